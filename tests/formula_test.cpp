// The parser of one worksheet call, and the arguments it hands to Excel.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "standin/excel.h"
#include "standin/formula.h"

namespace {

using standin::Kind;
using standin::ParseCall;
using standin::ParsedArg;
using standin::ParsedCall;
using standin::Value;

std::string Describe(const Value& v) {
    switch (v.kind) {
        case Kind::Num: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.17g", v.num);
            return buf;
        }
        case Kind::Text: return "\"" + standin::Utf8(v.text) + "\"";
        case Kind::Bool: return v.b ? "TRUE" : "FALSE";
        case Kind::Err: return standin::Utf8(standin::ErrorText(v.err));
        default: return "empty";
    }
}

// "NAME a b c": each argument as a literal, {array}, sheet!rR1cC1:rR2cC2 (0-based) or _ (omitted).
std::string Describe(const ParsedCall& call) {
    std::string out = call.name;
    for (const ParsedArg& a : call.args) {
        out += " ";
        switch (a.kind) {
            case ParsedArg::Kind::Missing: out += "_"; break;
            case ParsedArg::Kind::Literal: out += Describe(a.literal); break;
            case ParsedArg::Kind::Array:
                out += "{";
                for (int r = 0; r < a.rows; ++r)
                    for (int c = 0; c < a.cols; ++c)
                        out += (c ? "," : r ? ";" : "") + Describe(a.values[static_cast<size_t>(r) * a.cols + c]);
                out += "}";
                break;
            case ParsedArg::Kind::Reference:
                out += a.sheet + "!r" + std::to_string(a.area.firstRow) + "c" + std::to_string(a.area.firstCol) + ":r" +
                       std::to_string(a.area.lastRow) + "c" + std::to_string(a.area.lastCol);
                break;
        }
    }
    return out;
}

struct ParseCase {
    const char* formula;
    const char* expected;
};

const ParseCase kParses[] = {
    // names and argument counts
    {"F()", "F"},
    {"  =F( )  ", "F"},
    {"Case.AVLOOKUP2(1)", "Case.AVLOOKUP2 1"},
    {"Put_RowIDString(\"x\")", "Put_RowIDString \"x\""},
    {"_xlfn.LOG10(1)", "_xlfn.LOG10 1"},
    {"F(1,,3)", "F 1 _ 3"},
    {"F(1,)", "F 1 _"},
    {"F(,)", "F _ _"},
    {"F( , 2 )", "F _ 2"},
    // numbers
    {"F(1, -2.5, 1E3, 1e-2, .5, -.25, +4, 3.)", "F 1 -2.5 1000 0.01 0.5 -0.25 4 3"},
    // too small for a double: 0, as Excel reads it (and no negative zero)
    {"F(1e-400, -1e-400, 0.000e-999999, 0.0001e-320, 120e-330, -0)", "F 0 0 0 0 0 0"},
    // texts, logicals, errors
    {"F(\"abc\", \"say \"\"hi\"\"\", \"\", \"a,b)\")", "F \"abc\" \"say \"hi\"\" \"\" \"a,b)\""},
    {"F(TRUE, false, True)", "F TRUE FALSE TRUE"},
    {"F(#N/A,#VALUE!,#REF!,#DIV/0!,#NUM!,#NAME?,#NULL!,#n/a)", "F #N/A #VALUE! #REF! #DIV/0! #NUM! #NAME? #NULL! #N/A"},
    {"F(#GETTING_DATA, {#getting_data})", "F #GETTING_DATA {#GETTING_DATA}"},  // as a CSV cell holding it
    // array constants
    {"F({1,2;3,4})", "F {1,2;3,4}"},
    {"F({ \"a\" , TRUE,#N/A,-1 })", "F {\"a\",TRUE,#N/A,-1}"},
    {"F({1;2;3})", "F {1;2;3}"},
    // references
    {"F(Sheet!A1)", "F Sheet!r0c0:r0c0"},
    {"F(Sheet!A1:B5)", "F Sheet!r0c0:r4c1"},
    {"F(Sheet!B5:A1)", "F Sheet!r0c0:r4c1"},
    {"F(Sheet!A:A)", "F Sheet!r0c0:r1048575c0"},
    {"F(Sheet!C:A)", "F Sheet!r0c0:r1048575c2"},
    {"F(Sheet!1:3)", "F Sheet!r0c0:r2c16383"},
    {"F(Sheet!$A$1:$B2)", "F Sheet!r0c0:r1c1"},
    {"F(Data.Old!XFD1048576)", "F Data.Old!r1048575c16383:r1048575c16383"},
    {"F('My Sheet'!A1)", "F My Sheet!r0c0:r0c0"},
    {"F('It''s'!AA10)", "F It's!r9c26:r9c26"},
    {"F([Book1]Data!A1)", "F [Book1]Data!r0c0:r0c0"},
    {"F('[Book 2]My Sheet'!A1)", "F [Book 2]My Sheet!r0c0:r0c0"},
    {"F(TRUE!A1)", "F TRUE!r0c0:r0c0"},
    {"F(A1:B2, c3, 2:2, b:b)", "F !r0c0:r1c1 !r2c2:r2c2 !r1c0:r1c16383 !r0c1:r1048575c1"},
    {"F(\"café\", 'Données'!A1)", "F \"café\" Données!r0c0:r0c0"},
};

TEST(FormulaParse, Cases) {
    for (const ParseCase& c : kParses) {
        SCOPED_TRACE(c.formula);
        try {
            EXPECT_EQ(Describe(ParseCall(c.formula)), c.expected);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(FormulaParse, TextsAreUtf16) {
    ParsedCall call = ParseCall("F(\"café €\")");
    ASSERT_EQ(call.args.size(), 1u);
    EXPECT_EQ(call.args[0].literal.text, u"café €");
}

// Each bad formula fails with a message naming the fault.
const ParseCase kErrors[] = {
    {"", "expected a function name"},
    {"1(2)", "expected a function name"},
    {"SUM", "expected '(' after the function name"},
    {"SUM(1", "missing ')'"},
    {"SUM(1,", "missing ')'"},
    {"SUM(1 2)", "expected ',' or ')' at position 7"},
    {"SUM(1)+1", "unexpected text after ')'"},
    {"SUM(SUM(1))", "expected a reference"},
    {"F(\"abc)", "unterminated text"},
    {"F('Sheet!A1)", "unterminated sheet name"},
    {"F(''!A1)", "empty sheet name"},
    {"F('My Sheet'A1)", "expected '!'"},
    {"F([Book]!A1)", "expected a sheet name after the workbook name"},
    {"F([Book!A1)", "missing ']'"},
    {"F(#BAD!)", "unknown error value"},
    {"F({1,2;3})", "differ in length"},
    {"F({1,,2})", "expected a value in the array constant"},
    {"F({})", "expected a value in the array constant"},
    {"F({1,2)", "expected ',', ';' or '}'"},
    {"F({1,2", "missing '}'"},
    {"F({A1})", "expected a number, text, TRUE, FALSE or an error value"},
    {"F(-)", "expected a number"},
    {"F(1E)", "exponent"},
    {"F(1e999)", "number out of range"},
    {"F(0.00001e314)", "number out of range"},
    {"F(+-5)", "expected a number"},
    {"F(Sheet!A0)", "row out of range"},
    {"F(Sheet!A1048577)", "row out of range"},
    {"F(XFE1)", "column out of range"},
    {"F(Sheet!)", "expected a reference"},
    {"F(Sheet!A)", "expected a reference"},
    {"F(1:A)", "expected a reference"},
    {"F(A1:B)", "expected a reference"},
    {"F(A1B)", "unexpected character in a reference"},
    {"F(NAME)", "expected a reference"},
};

TEST(FormulaParse, Errors) {
    for (const ParseCase& c : kErrors) {
        SCOPED_TRACE(c.formula);
        try {
            ParsedCall call = ParseCall(c.formula);
            ADD_FAILURE() << "parsed as " << Describe(call);
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// ---------------------------------------------------------------- ToOper

class FormulaArgs : public ::testing::Test {
protected:
    FormulaArgs() {
        data = &excel.AddSheet(L"Book1", L"Data");
        other = &excel.AddSheet(L"Book1", L"My Sheet");
    }
    ~FormulaArgs() override { standin::Excel::ClearCaller(); }

    standin::Oper Arg(const std::string& formula, const std::string& defaultSheet = "") {
        ParsedCall call = ParseCall("F(" + formula + ")");
        return standin::ToOper(call.args.at(0), excel, defaultSheet);
    }
    static void ExpectArea(const XLREF12& r, const XLREF12& area) {
        EXPECT_EQ(r.rwFirst, area.rwFirst);
        EXPECT_EQ(r.rwLast, area.rwLast);
        EXPECT_EQ(r.colFirst, area.colFirst);
        EXPECT_EQ(r.colLast, area.colLast);
    }
    static void ExpectRef(const standin::Oper& o, const standin::Sheet& sheet, XLREF12 area) {
        const XLOPER12& x = o.raw();
        ASSERT_EQ(x.xltype & xltypeMask, xltypeRef);
        EXPECT_EQ(x.val.mref.idSheet, sheet.Id());
        ASSERT_EQ(x.val.mref.lpmref->count, 1);
        ExpectArea(x.val.mref.lpmref->reftbl[0], area);
    }

    static void ExpectShortRef(const standin::Oper& o, XLREF12 area) {
        ASSERT_EQ(o.raw().xltype & xltypeMask, xltypeSRef);
        ExpectArea(o.raw().val.sref.ref, area);
    }

    standin::Excel excel;
    standin::Sheet* data;
    standin::Sheet* other;
};

TEST_F(FormulaArgs, ValuesBecomeTheirXlopers) {
    EXPECT_EQ(Arg(",").raw().xltype, xltypeMissing);  // F(,)
    EXPECT_EQ(Arg("-2.5").raw().xltype, xltypeNum);
    EXPECT_EQ(Arg("-2.5").raw().val.num, -2.5);
    EXPECT_EQ(standin::Read(Arg("\"a\"\"b\"").raw()).cells.at(0).text, u"a\"b");
    EXPECT_EQ(Arg("#DIV/0!").raw().val.err, xlerrDiv0);
    standin::Oper array = Arg("{1,\"x\";TRUE,#N/A}");
    standin::Reading r = standin::Read(array.raw());
    ASSERT_EQ(array.raw().xltype, xltypeMulti);
    ASSERT_EQ(r.rows, 2);
    ASSERT_EQ(r.cols, 2);
    EXPECT_EQ(r.at(0, 1).text, u"x");
    EXPECT_EQ(r.at(1, 1).err, xlerrNA);
}

TEST_F(FormulaArgs, ReferencesNameTheirSheet) {
    ExpectRef(Arg("Data!B2:C3"), *data, {1, 2, 1, 2});
    ExpectRef(Arg("'my sheet'!A:A"), *other, {0, standin::kLastRow, 0, 0});
    ExpectRef(Arg("[Book1]Data!A1"), *data, {0, 0, 0, 0});
}

TEST_F(FormulaArgs, BareReferenceTakesTheCallersSheetThenTheDefault) {
    EXPECT_THROW(Arg("A1"), std::runtime_error);  // neither a caller nor a default
    ExpectRef(Arg("A1", "Data"), *data, {0, 0, 0, 0});
    standin::Excel::SetCaller(*other, 4, 4, 4, 4);
    ExpectShortRef(Arg("A1:B2", "Data"), {0, 1, 0, 1});
}

// Excel passes a reference to the calling cell's sheet in its short form.
TEST_F(FormulaArgs, ReferencesToTheCallersSheetComeInTheShortForm) {
    standin::Excel::SetCaller(*data, 4, 4, 4, 4);
    ExpectShortRef(Arg("Data!B2:C3"), {1, 2, 1, 2});
    ExpectShortRef(Arg("B2"), {1, 1, 1, 1});
    ExpectRef(Arg("'my sheet'!A1"), *other, {0, 0, 0, 0});
}

TEST_F(FormulaArgs, UnknownSheetIsNamed) {
    for (const char* f : {"Nope!A1", "[Book2]Data!A1"}) {
        try {
            Arg(f);
            ADD_FAILURE() << f;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("unknown sheet"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(Arg("A1", "Nope"), std::runtime_error);
}

}  // namespace
