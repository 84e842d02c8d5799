// VSTACK, VSTACKF, HSTACK, HSTACKF, ROW.ARRAY and COL.ARRAY through their
// exported entry points, and their registration records.
#include <array>
#include <atomic>
#include <string>
#include <utility>

#include "entry_calls.h"
#include "toolkit/entry_params.h"
#include "toolkit/records.h"
#include "toolkit/xloper.h"

// Each entry is called directly with 30 argument pointers, matching the 30 argument names the
// records test expects: Fill or Pad, then Arg1 to Arg29.
XLL_EXPORT LPXLOPER12 XLL_CALL VSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VSTACKF_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL HSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL HSTACKF_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL ROW_ARRAY_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL COL_ARRAY_12(XLL_PARAMS_30(LPXLOPER12));
// The header-matched entries are exercised only by HeaderMatchedStacking; no registration record
// is checked for them here.
XLL_EXPORT LPXLOPER12 XLL_CALL HDR_VSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL HDR_HSTACK_12(XLL_PARAMS_30(LPXLOPER12));

using namespace testing_support;
using entry_calls::Arr;
using entry_calls::E;
using entry_calls::kEmpty;
using entry_calls::N;
using entry_calls::Num;
using entry_calls::Result;
using entry_calls::T;

namespace {

using Entry = LPXLOPER12(XLL_CALL*)(XLL_PARAMS_30(LPXLOPER12));

// This is the fill used when Fill or Pad is omitted ("Default is #N/A" in the help text), so cells
// no block reaches come back as this error.
const Value kNA = Value::Error(xlerrNA);

// Appends "<empty>" for an Empty value, so a failure message tells an empty cell apart from a
// text.
std::string Show(const Value& v) { return standin::Utf8(standin::DisplayText(v)) + (v.kind == Kind::Empty ? "<empty>" : ""); }

// Reports every cell that differs from `want` (row-major).
void ExpectCells(const Reading& got, int rows, int cols, const std::vector<Value>& want, const std::string& label) {
    // The shape checks are fatal: the loop indexes `got.cells` by `want` and turns the index into
    // a row and column using `cols`. With the shape already matched, a size mismatch points at the
    // case table, not at the entry.
    ASSERT_EQ(got.rows, rows) << label;
    ASSERT_EQ(got.cols, cols) << label;
    ASSERT_EQ(want.size(), got.cells.size()) << label << ": the case lists the wrong number of cells";
    // A row-major index splits as (i / cols, i % cols). For example, in a 3 x 2 result, i = 5 is
    // cell (2, 1).
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(SameValue(got.cells[i], want[i]))
            << label << ": cell (" << i / cols << ", " << i % cols << ") is " << Show(got.cells[i]) << ", want "
            << Show(want[i]);
}

class StackingTest : public AddinTest {};

struct StackCase {
    const char* label;
    Entry fn;
    std::vector<Oper> args;  // Fill/Pad first, then Arg1 ...
    int rows, cols;          // 1 x 1: a single value, not an array
    std::vector<Value> want;
};

// Worked example for the first case: block2x2 is two columns wide and Num(5) adds one row, giving
// 3 x 2. VSTACK repeats the single value across its row as (5, 5). ROW.ARRAY puts it only in
// column 0 and fills the rest with #N/A.
TEST_F(StackingTest, EdgeCases) {
    const Oper missing = Oper::Missing();
    const Oper block2x2 = Arr(2, 2, {N(1), N(2), N(3), N(4)});
    const Oper column3 = Arr(3, 1, {T("a"), T("b"), T("c")});
    const Oper column3b = Arr(3, 1, {N(7), N(8), N(9)});
    const Oper fill2x2 = Arr(2, 2, {T("p"), T("q"), T("r"), T("s")});
    // Trace of the empty-text case: column3 gives three rows and the 1 x 2 block one row, so the
    // result is 3 x 3. The two cells below the 1 x 2 block take the "" fill. When Fill is itself
    // an array it is stacked as the first block, and with no block after it, it comes back
    // unchanged.
    const std::vector<StackCase> cases = {
        {"VSTACK: a single value spans its row", &VSTACK_12, {missing, block2x2, Num(5)}, 3, 2,
         {N(1), N(2), N(3), N(4), N(5), N(5)}},
        {"VSTACKF runs VSTACK", &VSTACKF_12, {missing, block2x2, Num(5)}, 3, 2, {N(1), N(2), N(3), N(4), N(5), N(5)}},
        {"ROW.ARRAY: a single value takes column 0", &ROW_ARRAY_12, {missing, block2x2, Num(5)}, 3, 2,
         {N(1), N(2), N(3), N(4), N(5), kNA}},
        {"VSTACK: fill 0 under a narrow block", &VSTACK_12, {Num(0), Arr(1, 2, {N(1), N(2)}), Arr(1, 1, {N(3)})}, 2, 2,
         {N(1), N(2), N(3), N(0)}},
        {"HSTACK: empty-text fill under a short block", &HSTACK_12,
         {Oper::Str(u""), column3, Arr(1, 2, {N(1), N(2)})}, 3, 3,
         {T("a"), N(1), N(2), T("b"), T(""), T(""), T("c"), T(""), T("")}},
        {"HSTACKF runs HSTACK", &HSTACKF_12, {missing, column3, Num(7), column3b}, 3, 3,
         {T("a"), N(7), N(7), T("b"), N(7), N(8), T("c"), N(7), N(9)}},
        {"HSTACK: a single value spans its column", &HSTACK_12, {missing, column3, Num(7), column3b}, 3, 3,
         {T("a"), N(7), N(7), T("b"), N(7), N(8), T("c"), N(7), N(9)}},
        {"COL.ARRAY: a single value takes row 0", &COL_ARRAY_12, {missing, column3, Num(7), column3b}, 3, 3,
         {T("a"), N(7), N(7), T("b"), kNA, N(8), T("c"), kNA, N(9)}},
        {"an omitted block adds nothing", &VSTACK_12, {missing, Num(1), missing, Num(2)}, 2, 1, {N(1), N(2)}},
        {"an array fill alone comes back unchanged", &VSTACK_12, {fill2x2}, 2, 2, {T("p"), T("q"), T("r"), T("s")}},
        {"an array fill is the first block", &VSTACK_12, {fill2x2, Arr(1, 3, {N(5), N(6), N(7)})}, 3, 3,
         {T("p"), T("q"), kNA, T("r"), T("s"), kNA, N(5), N(6), N(7)}},
        {"an array pad is the first block, side by side", &COL_ARRAY_12, {fill2x2, Num(9)}, 2, 3,
         {T("p"), T("q"), N(9), T("r"), T("s"), kNA}},
        {"VSTACK: an empty cell is a row of empties", &VSTACK_12, {missing, Arr(1, 2, {N(1), N(2)}), Oper::Nil()}, 2, 2,
         {N(1), N(2), kEmpty, kEmpty}},
        {"ROW.ARRAY: an empty cell is one empty", &ROW_ARRAY_12, {missing, Arr(1, 2, {N(1), N(2)}), Oper::Nil()}, 2, 2,
         {N(1), N(2), kEmpty, kNA}},
        {"HSTACK: an empty cell is a column of empties", &HSTACK_12, {missing, Arr(2, 1, {N(1), N(2)}), Oper::Nil()}, 2,
         2, {N(1), kEmpty, N(2), kEmpty}},
        {"COL.ARRAY: an empty cell is one empty", &COL_ARRAY_12, {missing, Arr(2, 1, {N(1), N(2)}), Oper::Nil()}, 2, 2,
         {N(1), kEmpty, N(2), kNA}},
        {"single values make a column", &VSTACK_12, {missing, Num(1), Oper::Str(u"a"), Oper::Bool(true)}, 3, 1,
         {N(1), T("a"), Value::Bool(true)}},
        {"single values make a row", &HSTACK_12, {missing, Num(1), Oper::Str(u"a")}, 1, 2, {N(1), T("a")}},
        {"one stacked value is that value", &VSTACK_12, {Num(0), Oper::Str(u"only")}, 1, 1, {T("only")}},
        {"a one-cell array collapses too", &HSTACK_12, {missing, Arr(1, 1, {N(4)})}, 1, 1, {N(4)}},
        {"an error fill is the fill", &ROW_ARRAY_12, {Oper::Err(xlerrDiv0), Arr(1, 2, {N(1), N(2)}), Num(3)}, 2, 2,
         {N(1), N(2), N(3), E(xlerrDiv0)}},
        {"an error block is data", &VSTACK_12, {missing, Oper::Err(xlerrDiv0)}, 1, 1, {E(xlerrDiv0)}},
        {"nothing to stack", &VSTACK_12, {}, 1, 1, {E(xlerrValue)}},
        {"only a single fill", &HSTACK_12, {Num(0), missing, missing}, 1, 1, {E(xlerrValue)}},
        {"a single pad, nothing else", &COL_ARRAY_12, {Oper::Str(u"x")}, 1, 1, {E(xlerrValue)}},
    };
    for (const StackCase& c : cases) {
        Result r = entry_calls::CallEntry(c.fn, c.args);
        ExpectCells(r.reading, c.rows, c.cols, c.want, c.label);
        // A result of more than one cell must come back as an array. A 1 x 1 result, including
        // each #VALUE! refusal, must come back as a single value.
        EXPECT_EQ(r.array, c.rows * c.cols > 1) << c.label << ": only a result of one cell is collapsed";
    }
}

// Worked example for the first case: the second block's headers QTY, name and Extra match Name and
// Qty without regard to letter case. Extra has no match and is dropped. Its data row (2, "b", 9)
// is reordered to ("b", 2), and the header row is not repeated, so the result is 3 x 2.
TEST_F(StackingTest, HeaderMatchedStacking) {
    const Oper missing = Oper::Missing();
    const Oper nameQty = Arr(2, 2, {T("Name"), T("Qty"), T("a"), N(1)});
    // Failures of the header rules come back as a single "#Error: ..." text, while a call with no
    // header table is #VALUE!. In the HDR_HSTACK case the first column holds the keys: "C" meets
    // row c and "a" meets row a. Row b has no key, so it takes "-" in both new columns, giving 3 x
    // 4.
    const std::vector<StackCase> cases = {
        {"columns line up by header, unmatched columns dropped, later headers not repeated", &HDR_VSTACK_12,
         {missing, nameQty, Arr(2, 3, {T("QTY"), T("name"), T("Extra"), N(2), T("b"), N(9)})}, 3, 2,
         {T("Name"), T("Qty"), T("a"), N(1), T("b"), N(2)}},
        {"a text header matches a number's and a logical's text form; a number never a text; the last match wins", &HDR_VSTACK_12,
         {missing, Arr(2, 3, {N(5), Value::Bool(true), T("5"), N(1), N(2), N(3)}),
          Arr(2, 3, {T("5.000000"), T("true"), N(5), N(7), N(8), N(9)})},
         3, 3, {N(5), Value::Bool(true), T("5"), N(1), N(2), N(3), N(9), N(8), kNA}},
        {"the last of two matching columns wins", &HDR_VSTACK_12,
         {missing, nameQty, Arr(2, 2, {T("Qty"), T("Qty"), N(2), N(3)})}, 3, 2,
         {T("Name"), T("Qty"), T("a"), N(1), kNA, N(3)}},
        {"a header row alone adds nothing, even unmatched", &HDR_VSTACK_12,
         {Num(0), nameQty, Arr(1, 2, {T("x"), T("y")})}, 2, 2, {T("Name"), T("Qty"), T("a"), N(1)}},
        {"a single value, and a one-cell array, fill a row", &HDR_VSTACK_12,
         {Num(0), nameQty, Num(7), Arr(1, 1, {T("z")})}, 4, 2,
         {T("Name"), T("Qty"), T("a"), N(1), N(7), N(7), T("z"), T("z")}},
        {"side by side: a key the table has no row for is the fill along the table's columns", &HDR_HSTACK_12,
         {Oper::Str(u"-"), Arr(3, 2, {T("a"), N(1), T("b"), N(2), T("c"), N(3)}),
          Arr(2, 3, {T("C"), N(7), N(8), T("a"), N(5), N(6)})},
         3, 4, {T("a"), N(1), N(5), N(6), T("b"), N(2), T("-"), T("-"), T("c"), N(3), N(7), N(8)}},
        {"a table as Fill is the header table and Arg1 is matched", &HDR_VSTACK_12,
         {nameQty, Arr(2, 1, {T("qty"), N(4)})}, 3, 2, {T("Name"), T("Qty"), T("a"), N(1), kNA, N(4)}},
        {"without Arg1 there is no header table", &HDR_VSTACK_12, {Num(0), missing, nameQty}, 1, 1, {E(xlerrValue)}},
        {"an empty header cell", &HDR_VSTACK_12, {missing, Arr(2, 2, {T("Name"), kEmpty, T("a"), N(1)})}, 1, 1,
         {T("#Error: Invalid header row")}},
        {"an error header cell, side by side", &HDR_HSTACK_12, {missing, Arr(2, 2, {T("Name"), T("a"), kNA, N(1)})},
         1, 1, {T("#Error: Invalid header column")}},
        {"no header matches", &HDR_VSTACK_12,
         {missing, nameQty, Num(1), Arr(2, 1, {T("other"), N(2)})}, 1, 1,
         {T("#Error: No header matches found for Arg3")}},
        {"letter case beyond ASCII", &HDR_VSTACK_12,
         {missing, Arr(2, 1, {T("Größe"), N(1)}), Arr(2, 1, {T("GRÖẞE"), N(2)}), Arr(2, 1, {T("größe"), N(3)})},
         4, 1, {T("Größe"), N(1), N(2), N(3)}},
        {"letter case beyond ASCII, one character to one, among other columns", &HDR_VSTACK_12,
         {missing, Arr(1, 2, {T("Größe"), T("n")}), Arr(2, 2, {T("n"), T("GRÖßE"), N(1), N(2)}),
          Arr(2, 2, {T("n"), T("GRÖSSE"), N(3), N(4)})},
         3, 2, {T("Größe"), T("n"), N(2), N(1), kNA, N(3)}},
        {"keys of one form all take its column; a number header matches only number keys", &HDR_VSTACK_12,
         {missing, Arr(2, 5, {T("Qty"), T("QTY"), N(5), T("5.000000"), N(0), N(1), N(2), N(3), N(4), N(6)}),
          Arr(2, 3, {T("qty"), T("5.000000"), N(-0.0), N(7), N(8), N(9)})},
         3, 5, {T("Qty"), T("QTY"), N(5), T("5.000000"), N(0), N(1), N(2), N(3), N(4), N(6), N(7), N(7), N(8), N(8), N(9)}},
        {"rows line up by the header column", &HDR_HSTACK_12,
         {missing, Arr(2, 2, {T("Name"), T("a"), T("Qty"), N(1)}),
          Arr(2, 2, {T("QTY"), N(2), T("NAME"), T("b")})},
         2, 3, {T("Name"), T("a"), T("b"), T("Qty"), N(1), N(2)}},
    };
    // Only cells and shape are checked here; whether a result is collapsed is covered by
    // EdgeCases.
    for (const StackCase& c : cases) {
        Result r = entry_calls::CallEntry(c.fn, c.args);
        ExpectCells(r.reading, c.rows, c.cols, c.want, c.label);
    }
}

// kMaxRows rows plus one more row from Num(2) cannot fit. The answer is a single text cell, and
// only its "#ERROR: " prefix is checked, via rfind at position 0.
TEST_F(StackingTest, ResultBeyondTheArrayLimitIsAnErrorText) {
    Oper tall = Oper::Array(xll::kMaxRows, 1, std::vector<Value>(xll::kMaxRows, N(1)));
    Result r = entry_calls::CallEntry(&VSTACK_12, {Oper::Missing(), tall, Num(2)});
    ASSERT_EQ(r.reading.cells.size(), 1u);
    EXPECT_EQ(r.reading.cells[0].kind, Kind::Text);
    EXPECT_EQ(r.reading.cells[0].text.rfind(u"#ERROR: ", 0), 0u) << standin::Utf8(r.reading.cells[0].text);
}

// Both refusals must be #NUM! as a single value, returned before any cells are allocated.
TEST_F(StackingTest, AnswersBeyondTheBudgetAreNum) {
    // 100,001 rows of 16,384 cells (52 GB), and a cell-long fill text in
    // each of 16 million cells: refused before anything is built.
    std::vector<Value> wide(16384, N(1)), header(16384);
    for (int j = 0; j < 16384; ++j) header[static_cast<size_t>(j)] = T("h" + std::to_string(j));
    const Oper column = Arr(100000, 1, std::vector<Value>(100000, N(2)));
    std::vector<Value> table(1000, N(3));
    table[0] = T("h0");
    const Oper longFill = Oper::Str(std::u16string(32767, u'x'));
    // A 1 x 16384 row stacked over a 100000-row column gives 100001 rows of 16384 cells. This
    // holds for both the spanning (VSTACK) and the padding (ROW.ARRAY) forms.
    for (Entry fn : {&VSTACK_12, &ROW_ARRAY_12}) {
        Result r = entry_calls::CallEntry(fn, {Oper::Missing(), Arr(1, 16384, wide), column});
        EXPECT_TRUE(entry_calls::IsSingle(r.reading, E(xlerrNum)));
    }
    // "h0" in the 1000-row block matches only column 0 of the 16384-wide header row. Each of its
    // 999 data rows therefore leaves 16383 columns to fill: 999 x 16383 = 16,366,017 cells, each
    // holding the 32767-character fill.
    Result r = entry_calls::CallEntry(&HDR_VSTACK_12, {longFill, Arr(1, 16384, header), Arr(1000, 1, table)});
    EXPECT_TRUE(entry_calls::IsSingle(r.reading, E(xlerrNum)));
}

TEST_F(StackingTest, CalculationThreadsGetIdenticalResults) {
    // Blocks of numbers and texts, different widths, a text fill.
    auto block = [](int rows, int cols, int seed) {
        std::vector<Value> cells;
        for (int i = 0; i < rows * cols; ++i)
            cells.push_back(i % 3 ? N(seed * 1000 + i) : Value::Text(u"t" + standin::Utf16(std::to_string(seed + i))));
        return Arr(rows, cols, cells);
    };
    // The arguments mix blocks of widths 3, 6 and 2 and heights 40, 25 and 1 with a single value
    // and an empty cell. This makes every entry both pad and span.
    const std::vector<Oper> args = {Oper::Str(u"-"), block(40, 3, 1), Num(5), block(25, 6, 2), Oper::Nil(),
                                    block(1, 2, 3)};
    const Entry entries[] = {&VSTACK_12, &HSTACK_12, &ROW_ARRAY_12, &COL_ARRAY_12};
    std::vector<Reading> expected;
    // The expected readings are taken on the test thread first. Every threaded call must then
    // reproduce them exactly.
    for (Entry e : entries) expected.push_back(entry_calls::CallEntry(e, args).reading);

    // Mismatches are counted in an atomic and asserted once on the test thread after all
    // calculation threads finish.
    std::atomic<int> mismatches{0};
    // 8 threads, each running 25 rounds over the 4 entries, give 800 concurrent calls compared
    // against the serial results.
    standin::Excel::RunOnCalculationThreads(8, [&](int) {
        for (int round = 0; round < 25; ++round)
            for (size_t k = 0; k < std::size(entries); ++k) {
                Reading got = entry_calls::CallEntry(entries[k], args).reading;
                bool same = got.rows == expected[k].rows && got.cols == expected[k].cols;
                for (size_t i = 0; same && i < got.cells.size(); ++i) same = SameValue(got.cells[i], expected[k].cells[i]);
                if (!same) ++mismatches;
            }
    });
    EXPECT_EQ(mismatches.load(), 0);
    // VSTACK rows: 40 + 1 (Num(5)) + 25 + 1 (the empty cell) + 1 (the 1 x 2 block) = 68.
    EXPECT_EQ(expected[0].rows, 40 + 1 + 25 + 1 + 1);
    // HSTACK columns: the same five blocks side by side give 3 + 1 + 6 + 1 + 2 = 13.
    EXPECT_EQ(expected[1].cols, 3 + 1 + 6 + 1 + 2);
}

// ------------------------------------------------------------- records

// The argument help texts of a record, `count` of them back to back.
std::vector<std::wstring> ArgumentHelps(const wchar_t* p, int count) {
    std::vector<std::wstring> out;
    for (int i = 0; i < count; ++i) {
        out.emplace_back(p);
        p += out.back().size() + 1;
    }
    return out;
}

TEST(StackingRecords, NamesTypesAndHelpTexts) {
    const std::wstring vstackHelp =
        L"Returns an array by appending up to 29 Range /Array arguments below one another row wise, including any "
        L"header rows. Missing cells in the output array can be filled with Fill characters, for example 0 or \"\".";
    const std::wstring hstackHelp =
        L"Returns an array by appending up to 29 Range /Array arguments alongside one another column wise, including "
        L"any header columns. Missing cells in the output array can be filled with Fill characters, for example 0 or "
        L"\"\".";
    // One expected registration per exported name. VSTACK and HSTACK and their F aliases take
    // "Fill", macro type 1 and help topic 0. ROW.ARRAY and COL.ARRAY take "Pad", macro type 0 and
    // topics 1052 and 1053.
    struct Want {
        const char* export12;
        const wchar_t* name;
        const wchar_t* first;
        int macroType, helpTopic;
        std::wstring help;
    };
    const Want wants[] = {
        {"VSTACK_12", L"VSTACK", L"Fill", 1, 0, vstackHelp},
        {"VSTACKF_12", L"VSTACKF", L"Fill", 1, 0, L"Alias of Tessivane VSTACK. " + vstackHelp},
        {"HSTACK_12", L"HSTACK", L"Fill", 1, 0, hstackHelp},
        {"HSTACKF_12", L"HSTACKF", L"Fill", 1, 0, L"Alias of Tessivane HSTACK. " + hstackHelp},
        {"ROW_ARRAY_12", L"ROW.ARRAY", L"Pad", 0, 1052,
         L"Returns an array by appending up to 29 Range /Array arguments below one another row wise. Missing cells in "
         L"the output array can be filled with Pad characters, for example 0 or \"\"."},
        {"COL_ARRAY_12", L"COL.ARRAY", L"Pad", 0, 1053,
         L"Returns an array by appending up to 29 Range /Array arguments alongside one another column wise. Missing "
         L"cells in the output array can be filled with Pad characters, for example 0 or \"\"."},
    };
    const std::wstring fillHelp =
        L"Optional: a cell or character or digit to be used to fill unused cells in the output array, for example 0 "
        L"or \"\". Default is #N/A";
    for (const Want& w : wants) {
        const xll::FunctionRecord* r = RecordExported(w.export12);
        ASSERT_NE(r, nullptr) << w.export12;
        // In Excel's type-text codes, U is the XLOPER12 return, the 30 Q's are the value
        // arguments, and the trailing $ marks the function thread-safe.
        EXPECT_STREQ(r->Xloper12Type, "UQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ$") << w.export12;
        // A name of "0" with no type text means no entry is registered for the older XLOPER
        // interface.
        EXPECT_STREQ(r->Xloper4Name, "0") << "no older-form entry";
        EXPECT_EQ(r->Xloper4Type, nullptr);
        EXPECT_STREQ(r->FunctionName, w.name);
        EXPECT_EQ(r->MacroType, w.macroType) << w.export12;
        EXPECT_STREQ(r->Category, L"5");
        EXPECT_EQ(r->HelpTopic, w.helpTopic) << w.export12;
        EXPECT_EQ(r->FunctionHelp, w.help) << w.export12;

        std::wstring names = w.first, descriptorArgs;
        std::vector<std::wstring> helps = {fillHelp};
        // Only Arg1 to Arg18 carry the help "Range or Array to be appended"; Arg19 to Arg29 have
        // empty help texts.
        for (int i = 1; i <= 29; ++i) {
            names += L",Arg" + std::to_wstring(i);
            helps.push_back(i <= 18 ? L"Range or Array to be appended" : L"");
        }
        EXPECT_EQ(r->ArgumentNames, names) << w.export12;
        EXPECT_EQ(ArgumentHelps(r->ArgumentHelps, 30), helps) << w.export12;

        const std::wstring descriptor = r->WizardDescriptor;
        // The function wizard descriptor must begin with "{NAME,". The probes below check the
        // first argument, the last argument with help (Arg18) and the last argument overall
        // (Arg29).
        EXPECT_EQ(descriptor.rfind(L"{" + std::wstring(w.name) + L",", 0), 0u) << w.export12;
        EXPECT_NE(descriptor.find(L"{0,{" + std::wstring(w.first) + L",Value,0,,"), std::wstring::npos);
        EXPECT_NE(descriptor.find(L"{0,{Arg18,Value,0,,Range or Array to be appended,,,,}}"), std::wstring::npos);
        EXPECT_NE(descriptor.find(L"{0,{Arg29,Value,0,,,,,,}}"), std::wstring::npos);
    }
    // Each F alias is exported at the same address as its base function, so calls through VSTACKF
    // and HSTACKF run VSTACK and HSTACK themselves.
    EXPECT_EQ(reinterpret_cast<void*>(&VSTACKF_12), reinterpret_cast<void*>(&VSTACK_12));
    EXPECT_EQ(reinterpret_cast<void*>(&HSTACKF_12), reinterpret_cast<void*>(&HSTACK_12));
}

}  // namespace
