// The stand-in's worksheet functions, called through FindWorksheetFunction
// with small grids; expected answers follow Excel's documented behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "standin/functions.h"

namespace standin {
namespace {

// Short constructors so the case tables read as N(1), T(u"x"), B(true) and E(kNA) instead of
// spelling out each Value factory.
Value N(double v) { return Value::Number(v); }
Value T(std::u16string s) { return Value::Text(std::move(s)); }
Value B(bool b) { return Value::Bool(b); }
Value E(int code) { return Value::Error(code); }
// A default-constructed Value, used throughout the tables as the empty cell or empty scalar.
const Value kEmpty{};

// A rectangle of owned cells, row-major: a reference, or an array constant.
class TestGrid : public Grid {
public:
    // The cells vector must hold exactly rows*cols values in row-major order, since at() indexes
    // it directly with no check against its size.
    TestGrid(int rows, int cols, std::vector<Value> cells, bool reference = true)
        : rows_(rows), cols_(cols), cells_(std::move(cells)), reference_(reference) {}
    // One cell per row. The reference flag lets the aggregate tests build the same cells once as a
    // reference (ref) and once as an array constant (arr), and expect the same answer from both.
    static TestGrid Column(std::vector<Value> cells, bool reference = true) {
        const int n = static_cast<int>(cells.size());
        return TestGrid(n, 1, std::move(cells), reference);
    }
    // Always built as a reference. The row tests care only about shape, not about reference versus
    // array.
    static TestGrid Row(std::vector<Value> cells) {
        const int n = static_cast<int>(cells.size());
        return TestGrid(1, n, std::move(cells));
    }
    int rows() const override { return rows_; }
    int cols() const override { return cols_; }
    // Row-major index r*cols+c, widened to size_t before the multiply. Example: in the 5x3 VLOOKUP
    // table, at(1,2) reads index 1*3+2 = 5, the empty cell of the "three" row.
    CellView at(int r, int c) const override { return cells_[static_cast<size_t>(r) * cols_ + c].view(); }
    // Tells the functions whether the cells came from a reference or an array constant.
    bool isReference() const override { return reference_; }

private:
    int rows_, cols_;
    std::vector<Value> cells_;
    bool reference_;
};

// One argument of a case: a scalar, a grid, or missing.
struct A {
    // Defaults to Missing with no value and a null grid. The implicit constructors let a Value or
    // a Grid sit directly in a brace-initialised argument list.
    Arg::Shape shape = Arg::Missing;
    Value value;
    // Only the address is kept, so each grid must outlive every call made with it. The tests keep
    // their grids as locals of the test body.
    const Grid* grid = nullptr;
    A(Value v) : shape(Arg::Scalar), value(std::move(v)) {}  // NOLINT: tables read better without wrapping
    A(const Grid& g) : shape(Arg::Grid2D), grid(&g) {}       // NOLINT
    A() = default;
};
// Stands for an omitted argument, such as the middle of COUNT(1,,3).
const A kMissing{};

std::string Narrow(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Renders a value for failure messages. %.15g shows enough digits to tell near misses apart, for
// example 1.0/3 prints as 0.333333333333333.
std::string Show(const Value& v) {
    switch (v.kind) {
    case Kind::Empty:
        return "empty";
    case Kind::Num: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15g", v.num);
        return buf;
    }
    case Kind::Text:
        return "\"" + Narrow(v.text) + "\"";
    case Kind::Bool:
        return v.b ? "TRUE" : "FALSE";
    case Kind::Err:
        return "error " + std::to_string(v.err);
    }
    // Reached only if kind holds a value outside the enumerators handled above.
    return "?";
}

// Joins the arguments with ", ", shown as values, <grid> or <missing>. This gives trace labels
// such as MATCH("banana", <grid>, 0).
std::string Show(const std::vector<A>& args) {
    std::string out;
    for (const A& a : args) {
        if (!out.empty()) out += ", ";
        out += a.shape == Arg::Scalar ? Show(a.value) : a.shape == Arg::Grid2D ? "<grid>" : "<missing>";
    }
    return out;
}

::testing::AssertionResult SameValue(const Value& got, const Value& want) {
    // The kinds must agree before anything else is compared.
    bool same = got.kind == want.kind;
    // Numbers match within 1e-9 relative to the expected value, or 1e-9 absolute below magnitude
    // 1. Example: want 45366 allows a difference of about 4.5e-5, while want 0.015 allows only
    // 1e-9.
    if (same && want.kind == Kind::Num)
        same = std::fabs(got.num - want.num) <= 1e-9 * std::max(1.0, std::fabs(want.num));
    // Texts are compared unit by unit, so expected results are case-sensitive even where the
    // lookup being tested is not.
    if (same && want.kind == Kind::Text) same = got.text == want.text;
    if (same && want.kind == Kind::Bool) same = got.b == want.b;
    if (same && want.kind == Kind::Err) same = got.err == want.err;
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << Show(got) << ", want " << Show(want);
}

// Looks the function up by name, turns each A into an Arg and invokes it. An unknown name records
// a test failure and returns a default Value, so that case fails instead of crashing.
Value Call(std::string_view name, const std::vector<A>& specs, const FunctionContext& ctx = {}) {
    const WorksheetFunction* f = FindWorksheetFunction(name);
    if (f == nullptr) {
        ADD_FAILURE() << "no function " << name;
        return Value{};
    }
    std::vector<Arg> args;
    for (const A& s : specs) {
        Arg a;
        a.shape = s.shape;
        // Only scalar arguments fill in the scalar view. For grids and missing arguments it stays
        // as Arg's default.
        if (s.shape == Arg::Scalar) a.scalar = s.value.view();
        // Copied for every shape, so scalars and missing arguments pass a null grid.
        a.grid = s.grid;
        args.push_back(a);
    }
    return f->fn(args.data(), static_cast<int>(args.size()), ctx);
}

// One table row: the function name, its arguments, and the value it must return.
struct Case {
    const char* fn;
    std::vector<A> args;
    Value want;
};

// Runs every case with the same context. The trace names the call, so a failure says which row
// broke. EXPECT rather than ASSERT lets the remaining rows still run.
void RunCases(const std::vector<Case>& cases, const FunctionContext& ctx = {}) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fn) + "(" + Show(c.args) + ")");
        EXPECT_TRUE(SameValue(Call(c.fn, c.args, ctx), c.want));
    }
}

// Short aliases for the error codes so the tables fit on one line.
constexpr int kNull = xlerrNull, kDiv0 = xlerrDiv0, kValue = xlerrValue, kRef = xlerrRef,
              kNum = xlerrNum, kNA = xlerrNA;

// ---- The table of functions -------------------------------------------------

TEST(WorksheetFunctionTable, FindsEachFunctionByNumberAndByName) {
    // Pairs each function number with the name the table must give it.
    const struct {
        int number;
        const char* name;
    } expected[] = {{0, "COUNT"},    {4, "SUM"},       {5, "AVERAGE"},   {6, "MIN"},        {7, "MAX"},
                    {12, "STDEV"},   {33, "VALUE"},    {46, "VAR"},      {48, "TEXT"},      {64, "MATCH"},
                    {102, "VLOOKUP"}, {140, "DATEVALUE"}, {169, "COUNTA"}, {183, "PRODUCT"}, {193, "STDEVP"},
                    {194, "VARP"},   {227, "MEDIAN"},  {498, "MODE.SNGL"}};
    // For each pair, lookup by number must find an entry with that exact name. Lookup by the
    // lowercased name must return the very same entry pointer, which shows that name lookup
    // ignores case. The entry's minArgs must not exceed its maxArgs.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const WorksheetFunction* byNumber = FindWorksheetFunction(e.number);
        ASSERT_NE(byNumber, nullptr);
        EXPECT_STREQ(byNumber->name, e.name);
        std::string lower = e.name;
        // Casting to unsigned char before std::tolower avoids passing a negative char, which
        // tolower does not accept.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(FindWorksheetFunction(std::string_view(lower)), byNumber);
        EXPECT_LE(byNumber->minArgs, byNumber->maxArgs);
    }
    // Number 1 has no entry, and "MODE" alone must not resolve to MODE.SNGL.
    EXPECT_EQ(FindWorksheetFunction(1), nullptr);
    EXPECT_EQ(FindWorksheetFunction(std::string_view("MODE")), nullptr);
}

// ---- MATCH -----------------------------------------------------------------

TEST(Match, ExactIsCaseBlindTypeStrictAndReadsWildcards) {
    // Positions are 1-based: apple 1, Banana 2, number 1 at 3, text "1" at 4, TRUE 5, 2.5 at 6,
    // empty 7, #N/A 8, abc 9, a*c 10, xzy 11, x?y 12, ~tilde 13, Ärger 14, banana 15.
    const TestGrid col = TestGrid::Column({
        T(u"apple"), T(u"Banana"), N(1), T(u"1"), B(true), N(2.5), kEmpty, E(kNA),
        T(u"abc"), T(u"a*c"), T(u"xzy"), T(u"x?y"), T(u"~tilde"), T(u"\u00C4rger"), T(u"banana"),
    });
    // With match type 0 the answer is the first position whose cell equals the key. Text
    // comparison ignores case and reads *, ? and ~ as wildcards. A 255-unit key is still searched
    // and simply not found (#N/A), while a 256-unit key gives #VALUE!. An error key is returned
    // unchanged.
    RunCases({
        {"MATCH", {T(u"banana"), col, N(0)}, N(2)},  // first of two, either case
        {"MATCH", {T(u"BANANA"), col, N(0)}, N(2)},
        {"MATCH", {N(1), col, N(0)}, N(3)},
        {"MATCH", {T(u"1"), col, N(0)}, N(4)},  // the text never meets the number
        {"MATCH", {B(true), col, N(0)}, N(5)},
        {"MATCH", {B(false), col, N(0)}, E(kNA)},
        {"MATCH", {N(2.5), col, N(0)}, N(6)},
        {"MATCH", {T(u"b*"), col, N(0)}, N(2)},
        {"MATCH", {T(u"*an*"), col, N(0)}, N(2)},
        {"MATCH", {T(u"?pple"), col, N(0)}, N(1)},
        {"MATCH", {T(u"appl"), col, N(0)}, E(kNA)},  // the whole text must match
        {"MATCH", {T(u"?"), col, N(0)}, N(4)},       // wildcards meet only texts: "1"
        {"MATCH", {T(u"a*c"), col, N(0)}, N(9)},     // * matches "abc" first
        {"MATCH", {T(u"a~*c"), col, N(0)}, N(10)},   // ~* is a literal star
        {"MATCH", {T(u"x?y"), col, N(0)}, N(11)},
        {"MATCH", {T(u"x~?y"), col, N(0)}, N(12)},
        {"MATCH", {T(u"~~tilde"), col, N(0)}, N(13)},
        {"MATCH", {T(u"\u00E4RGER"), col, N(0)}, N(14)},  // folding beyond ASCII
        {"MATCH", {T(u"zzz"), col, N(0)}, E(kNA)},
        {"MATCH", {N(3), col, N(0)}, E(kNA)},
        {"MATCH", {kEmpty, col, N(0)}, E(kNA)},
        {"MATCH", {E(kDiv0), col, N(0)}, E(kDiv0)},
        {"MATCH", {T(std::u16string(255, u'a')), col, N(0)}, E(kNA)},
        {"MATCH", {T(std::u16string(256, u'a')), col, N(0)}, E(kValue)},
    });
}

TEST(Match, ApproximateFindsTheLastValueNotPastTheKey) {
    // Ascending, with a repeated 3 at positions 2 and 3, to show that the last of equal values
    // wins.
    const TestGrid up = TestGrid::Column({N(1), N(3), N(3), N(5), N(7)});
    // Descending, for match type -1, with a repeated 7 at positions 2 and 3.
    const TestGrid down = TestGrid::Column({N(9), N(7), N(7), N(4), N(1)});
    // Cells of other kinds between the sorted values of each kind.
    const TestGrid mixed = TestGrid::Column(
        {N(1), T(u"apple"), N(3), T(u"banana"), B(true), N(5), T(u"cherry"), kEmpty, N(7)});
    // Type 1, or omitted, gives the last position whose value is not above the key: key 4 in up
    // gives 3. Type -1 gives the last position not below the key: 8 in down gives 1, and 5 gives
    // 3. A key below every value gives #N/A. In mixed, only cells of the key's own kind are
    // compared: text "zzz" lands on cherry at 7, and number 8 on 7 at 9.
    RunCases({
        {"MATCH", {N(0), up}, E(kNA)},
        {"MATCH", {N(1), up}, N(1)},
        {"MATCH", {N(3), up}, N(3)},  // the last of equal values
        {"MATCH", {N(4), up, N(1)}, N(3)},
        {"MATCH", {N(100), up}, N(5)},
        {"MATCH", {T(u"3"), up}, E(kNA)},
        {"MATCH", {N(10), down, N(-1)}, E(kNA)},
        {"MATCH", {N(9), down, N(-1)}, N(1)},
        {"MATCH", {N(8), down, N(-1)}, N(1)},
        {"MATCH", {N(5), down, N(-1)}, N(3)},
        {"MATCH", {N(0), down, N(-1)}, N(5)},
        {"MATCH", {N(4), mixed}, N(3)},
        {"MATCH", {N(8), mixed}, N(9)},
        {"MATCH", {N(0), mixed}, E(kNA)},
        {"MATCH", {T(u"b"), mixed}, N(2)},
        {"MATCH", {T(u"BANANA"), mixed}, N(4)},
        {"MATCH", {T(u"zzz"), mixed}, N(7)},
        {"MATCH", {T(u"a"), mixed}, E(kNA)},
        {"MATCH", {B(true), mixed}, N(5)},
        {"MATCH", {B(false), mixed}, E(kNA)},
    });
}

// Deseret letters lie beyond the basic plane: each is a surrogate pair, and
// its capital and small forms differ in the second unit.
TEST(Match, FoldsLettersBeyondTheBasicPlane) {
    // Position 2 holds two small Deseret letters, and position 3 holds "a", a capital letter, then
    // "b". The keys spell the same letters in the opposite case.
    const TestGrid col = TestGrid::Column({T(u"x"), T(u"\U00010428\U00010429"), T(u"a\U00010400b")});
    // Sorted for an approximate search. Each capital key must fold to its small form before it is
    // compared.
    const TestGrid sorted = TestGrid::Column({T(u"a"), T(u"\U00010428"), T(u"\U00010429")});
    RunCases({
        {"MATCH", {T(u"\U00010400\U00010401"), col, N(0)}, N(2)},
        {"MATCH", {T(u"A\U00010428B"), col, N(0)}, N(3)},
        {"MATCH", {T(u"\U00010400*"), col, N(0)}, N(2)},
        {"MATCH", {T(u"*\U00010428?"), col, N(0)}, N(3)},
        {"MATCH", {T(u"\U00010400"), sorted}, N(2)},
        {"MATCH", {T(u"\U00010401"), sorted}, N(3)},
    });
}

// Exercises how the third argument is coerced, and which shapes MATCH accepts as its lookup array.
TEST(Match, ReadsMatchTypeAndArrayShape) {
    const TestGrid col = TestGrid::Column({N(10), N(20), N(30)});
    const TestGrid row = TestGrid::Row({N(10), N(20), N(30)});
    // A 2x2 block is neither one row nor one column, so even a value it contains gives #N/A.
    const TestGrid square(2, 2, {N(1), N(2), N(3), N(4)});
    // The match type is truncated toward zero: 2.7 becomes 2, which still searches ascending,
    // while 0.9 and -0.5 become 0. TRUE reads as 1. FALSE and the empty cell read as 0. Text "1"
    // converts to a number, while "x" gives #VALUE! and an error is passed through.
    RunCases({
        {"MATCH", {N(25), col, kMissing}, N(2)},  // omitted: ascending
        {"MATCH", {N(25), col, N(2.7)}, N(2)},
        {"MATCH", {N(25), col, N(0.9)}, E(kNA)},   // truncates to 0: exact
        {"MATCH", {N(25), col, N(-0.5)}, E(kNA)},  // truncates to 0: exact
        {"MATCH", {N(25), col, B(true)}, N(2)},
        {"MATCH", {N(25), col, B(false)}, E(kNA)},
        {"MATCH", {N(25), col, kEmpty}, E(kNA)},  // an empty cell is 0
        {"MATCH", {N(25), col, T(u"1")}, N(2)},
        {"MATCH", {N(25), col, T(u"x")}, E(kValue)},
        {"MATCH", {N(25), col, E(kRef)}, E(kRef)},
        {"MATCH", {N(20), row, N(0)}, N(2)},
        {"MATCH", {N(2), square, N(0)}, E(kNA)},
        {"MATCH", {N(5), N(5), N(0)}, N(1)},  // a scalar is a one-cell array
    });
}

// A million-row column made on the fly: every 1000th row holds its row
// number, the others a text; or every row holds twice its row number.
class GeneratedColumn : public Grid {
public:
    // Cells are computed on demand, so a million rows need no storage.
    explicit GeneratedColumn(bool sparse) : sparse_(sparse) {}
    int rows() const override { return 1000000; }
    int cols() const override { return 1; }
    // The row index r is 0-based, so the matching MATCH position is r+1. Sparse rows divisible by
    // 1000 hold r and the rest hold "filler". Dense rows hold 2r.
    CellView at(int r, int) const override {
        CellView c;
        if (sparse_ && r % 1000 != 0) {
            c.kind = Kind::Text;
            c.text = u"filler";
        } else {
            c.kind = Kind::Num;
            c.num = sparse_ ? r : 2.0 * r;
        }
        return c;
    }
    bool isReference() const override { return true; }

private:
    bool sparse_;
};

// Worked answers: 1000 in dense sits at r=500, giving 501. The approximate key 777777 stops at
// r=388888 (value 777776), giving 388889. In sparse, 500500 stops at r=500000, giving 500001. The
// exact "FILLER" finds r=1, giving 2.
TEST(Match, SearchesLongColumns) {
    const GeneratedColumn dense(false), sparse(true);
    RunCases({
        {"MATCH", {N(1000), dense, N(0)}, N(501)},
        {"MATCH", {N(1999999), dense}, N(1000000)},
        {"MATCH", {N(1), dense}, N(1)},
        {"MATCH", {N(777777), dense}, N(388889)},
        {"MATCH", {N(500500), sparse}, N(500001)},
        {"MATCH", {N(999999), sparse}, N(999001)},
        {"MATCH", {T(u"FILLER"), sparse, N(0)}, N(2)},
        {"MATCH", {T(u"fill*"), sparse, N(0)}, N(2)},
    });
}

// ---- VLOOKUP ---------------------------------------------------------------

TEST(VLookup, AnswersFromTheFoundRow) {
    // Keys in the first column are 1, 3, 5, "Key", 7. The text row sits between numbers to test
    // that approximate search skips other kinds.
    const TestGrid table(5, 3, {
        N(1), T(u"one"), N(100),
        N(3), T(u"three"), kEmpty,
        N(5), T(u"five"), E(kDiv0),
        T(u"Key"), T(u"text row"), B(true),
        N(7), T(u"seven"), N(700),
    });
    // The column index is 1-based and truncated, so 2.9 reads as 2 and text "2" converts. Index 0
    // gives #VALUE! and 4, past three columns, gives #REF!. The text "false" acts as an exact
    // lookup, while "maybe" gives #VALUE!. An empty answer cell comes back as 0.
    RunCases({
        {"VLOOKUP", {N(3), table, N(2), B(false)}, T(u"three")},
        {"VLOOKUP", {N(3), table, N(3), B(false)}, N(0)},  // an empty answer cell is 0
        {"VLOOKUP", {N(5), table, N(3), B(false)}, E(kDiv0)},
        {"VLOOKUP", {T(u"KEY"), table, N(3), B(false)}, B(true)},
        {"VLOOKUP", {T(u"k*"), table, N(2), N(0)}, T(u"text row")},
        {"VLOOKUP", {T(u"3"), table, N(2), B(false)}, E(kNA)},
        {"VLOOKUP", {N(4), table, N(2), B(false)}, E(kNA)},
        {"VLOOKUP", {N(4), table, N(2), B(true)}, T(u"three")},
        {"VLOOKUP", {N(4), table, N(2)}, T(u"three")},  // omitted: approximate
        {"VLOOKUP", {N(6), table, N(2)}, T(u"five")},   // steps over the text row
        {"VLOOKUP", {N(8), table, N(3)}, N(700)},
        {"VLOOKUP", {N(0), table, N(2)}, E(kNA)},
        {"VLOOKUP", {N(4), table, N(2), T(u"false")}, E(kNA)},
        {"VLOOKUP", {N(4), table, N(2), T(u"maybe")}, E(kValue)},
        {"VLOOKUP", {N(3), table, N(2.9), B(false)}, T(u"three")},
        {"VLOOKUP", {N(3), table, T(u"2"), B(false)}, T(u"three")},
        {"VLOOKUP", {N(3), table, N(0), B(false)}, E(kValue)},
        {"VLOOKUP", {N(3), table, N(4), B(false)}, E(kRef)},
        {"VLOOKUP", {E(kNull), table, N(2), B(false)}, E(kNull)},
        {"VLOOKUP", {kEmpty, table, N(2), B(false)}, E(kNA)},
    });
}

// ---- VALUE -----------------------------------------------------------------

TEST(Value, ReadsNumbersTimesAndDates) {
    // The cases fix the accepted forms. Commas must group exactly three digits, so "1,23" and
    // "1234,567" fail. Parentheses negate but reject an inner minus. Times are fractions of a day:
    // 12:30 gives 12.5/24, about 0.5208, and hours may pass 24, so 36:00 gives 1.5. An exponent
    // out of range, like 1e999, gives #VALUE!. A logical gives #VALUE!, while an empty value gives
    // 0.
    RunCases({
        {"VALUE", {T(u"123")}, N(123)},
        {"VALUE", {T(u" 12.5 ")}, N(12.5)},
        {"VALUE", {T(u"-1,234.5")}, N(-1234.5)},
        {"VALUE", {T(u"1,234,567")}, N(1234567)},
        {"VALUE", {T(u"1,23")}, E(kValue)},
        {"VALUE", {T(u"1234,567")}, E(kValue)},
        {"VALUE", {T(u",123")}, E(kValue)},
        {"VALUE", {T(u"$1,000")}, N(1000)},
        {"VALUE", {T(u"-$5")}, N(-5)},
        {"VALUE", {T(u"$-5")}, N(-5)},
        {"VALUE", {T(u"(12)")}, N(-12)},
        {"VALUE", {T(u"($1,200.50)")}, N(-1200.5)},
        {"VALUE", {T(u"(-12)")}, E(kValue)},
        {"VALUE", {T(u"50%")}, N(0.5)},
        {"VALUE", {T(u"1E+05")}, N(100000)},
        {"VALUE", {T(u"1.5e-2")}, N(0.015)},
        {"VALUE", {T(u".5")}, N(0.5)},
        {"VALUE", {T(u"5.")}, N(5)},
        {"VALUE", {T(u"1 1/2")}, N(1.5)},  // a mixed number
        {"VALUE", {T(u"-2 3/4")}, N(-2.75)},
        {"VALUE", {T(u" 0 1/4 ")}, N(0.25)},
        {"VALUE", {T(u"1 1/0")}, E(kValue)},
        {"VALUE", {T(u"1 1/2x")}, E(kValue)},
        {"VALUE", {T(u"+3")}, N(3)},
        {"VALUE", {T(u".")}, E(kValue)},
        {"VALUE", {T(u"1e")}, E(kValue)},
        {"VALUE", {T(u"1e999")}, E(kValue)},
        {"VALUE", {T(u"12abc")}, E(kValue)},
        {"VALUE", {T(u"")}, E(kValue)},
        {"VALUE", {T(u"   ")}, E(kValue)},
        {"VALUE", {T(u"12:30")}, N(12.5 / 24)},
        {"VALUE", {T(u"6:00 PM")}, N(0.75)},
        {"VALUE", {T(u"12:00:30.5")}, N((43200 + 30.5) / 86400)},
        {"VALUE", {T(u"36:00")}, N(1.5)},
        {"VALUE", {T(u"1/1/2000")}, N(36526)},
        {"VALUE", {T(u"1/1/2000 12:00")}, N(36526.5)},
        {"VALUE", {N(5)}, N(5)},
        {"VALUE", {B(true)}, E(kValue)},
        {"VALUE", {kEmpty}, N(0)},
        {"VALUE", {E(kRef)}, E(kRef)},
    });
}

// ---- DATEVALUE and date serials ---------------------------------------------

TEST(DateValue, ReadsTheUsualDateForms) {
    // Every spelling of 15 March 2024 gives 45366. "March 2024" gives the first of the month,
    // 45366-14 = 45352. Two-digit years 00 to 29 read as 2000s and 30 to 99 as 1900s, so 1/1/29 is
    // 47119 but 1/1/30 is 10959. 1900 counts as a leap year, so 2/29/1900 is 60 and 3/1/1900 is
    // 61. Accepted dates run from 1 up to 12/31/9999 = 2958465. Numbers are rejected.
    RunCases({
        {"DATEVALUE", {T(u"2024-03-15")}, N(45366)},
        {"DATEVALUE", {T(u"2024/3/15")}, N(45366)},
        {"DATEVALUE", {T(u"3/15/2024")}, N(45366)},
        {"DATEVALUE", {T(u"3-15-2024")}, N(45366)},
        {"DATEVALUE", {T(u"15-Mar-2024")}, N(45366)},
        {"DATEVALUE", {T(u"15 March 2024")}, N(45366)},
        {"DATEVALUE", {T(u"March 15, 2024")}, N(45366)},
        {"DATEVALUE", {T(u"mar 15 2024")}, N(45366)},
        {"DATEVALUE", {T(u"  MARCH 15 2024 ")}, N(45366)},
        {"DATEVALUE", {T(u"March 2024")}, N(45352)},
        {"DATEVALUE", {T(u"1/1/00")}, N(36526)},
        {"DATEVALUE", {T(u"1/1/29")}, N(47119)},
        {"DATEVALUE", {T(u"1/1/30")}, N(10959)},
        {"DATEVALUE", {T(u"1/1/99")}, N(36161)},
        {"DATEVALUE", {T(u"1/1/1900")}, N(1)},
        {"DATEVALUE", {T(u"2/28/1900")}, N(59)},
        {"DATEVALUE", {T(u"2/29/1900")}, N(60)},
        {"DATEVALUE", {T(u"3/1/1900")}, N(61)},
        {"DATEVALUE", {T(u"12/31/9999")}, N(2958465)},
        {"DATEVALUE", {T(u"2/29/2024")}, N(45351)},
        {"DATEVALUE", {T(u"2024-03-15 10:30")}, N(45366)},  // the time is dropped
        {"DATEVALUE", {T(u"3/15/2024 6 PM")}, N(45366)},
        {"DATEVALUE", {T(u"2/29/2023")}, E(kValue)},
        {"DATEVALUE", {T(u"2/30/2024")}, E(kValue)},
        {"DATEVALUE", {T(u"13/1/2024")}, E(kValue)},
        {"DATEVALUE", {T(u"12/31/1899")}, E(kValue)},
        {"DATEVALUE", {T(u"1/1/10000")}, E(kValue)},
        {"DATEVALUE", {T(u"3/15/2024 25:99")}, E(kValue)},
        {"DATEVALUE", {T(u"3/15/2024x")}, E(kValue)},
        {"DATEVALUE", {T(u"15-Foo-2024")}, E(kValue)},
        {"DATEVALUE", {T(u"March")}, E(kValue)},
        {"DATEVALUE", {T(u"10:30")}, E(kValue)},
        {"DATEVALUE", {T(u"hello")}, E(kValue)},
        {"DATEVALUE", {T(u"")}, E(kValue)},
        {"DATEVALUE", {N(45366)}, E(kValue)},
        {"DATEVALUE", {B(true)}, E(kValue)},
        {"DATEVALUE", {kEmpty}, E(kValue)},
        {"DATEVALUE", {E(kNA)}, E(kNA)},
    });
}

// Pins the year so the results are fixed: 3/15/2023 is 45000. 2/29 fails because 2023 has no leap
// day. VALUE must use the same context year.
TEST(DateValue, TakesTheContextYearWhenTheTextNamesNone) {
    FunctionContext ctx;
    ctx.currentYear = 2023;
    RunCases(
        {
            {"DATEVALUE", {T(u"15-Mar")}, N(45000)},
            {"DATEVALUE", {T(u"Mar-15")}, N(45000)},
            {"DATEVALUE", {T(u"March 15")}, N(45000)},
            {"DATEVALUE", {T(u"3/15")}, N(45000)},
            {"DATEVALUE", {T(u"2/29")}, E(kValue)},  // not in 2023
            {"VALUE", {T(u"3/15")}, N(45000)},
        },
        ctx);
}

// Without a pinned year, a date naming none is in this year, as in Excel.
TEST(DateValue, TakesThisYearByDefault) {
    // Builds the full date text from CurrentLocalYear's decimal digits, widening each ASCII digit
    // to one UTF-16 unit. The yearless forms must then give the same serial.
    const std::string digits = std::to_string(CurrentLocalYear());
    const std::u16string year(digits.begin(), digits.end());
    const Value withYear = Call("DATEVALUE", {T(u"2/1/" + year)});
    ASSERT_EQ(withYear.kind, Kind::Num);
    RunCases({{"DATEVALUE", {T(u"2/1")}, withYear}, {"VALUE", {T(u"1-Feb")}, withYear}});
}

// Checks every serial from 1 to 2958465. ASSERT stops at the first mismatch, so one bug cannot
// flood the output with millions of failures.
TEST(DateSerials, RoundTripEveryDayAndKeepExcelsWeekdays) {
    for (int serial = 1; serial <= 2958465; ++serial) {
        int y, m, d;
        SerialToDate(serial, y, m, d);
        ASSERT_EQ(DateToSerial(y, m, d), serial) << y << "-" << m << "-" << d;
    }
    // Weekdays are numbered from 0 for Sunday, so Friday is 5.
    EXPECT_EQ(SerialWeekday(1), 0);      // 1900-01-01 is a Sunday in the 1900 system
    EXPECT_EQ(SerialWeekday(45366), 5);  // 2024-03-15, a Friday
    // An impossible day or a date before 1900 gives -1 instead of a serial.
    EXPECT_EQ(DateToSerial(1900, 2, 30), -1);
    EXPECT_EQ(DateToSerial(1899, 12, 31), -1);
}

// ---- TEXT ------------------------------------------------------------------

TEST(Text, FormatsNumbers) {
    // Rounding is half away from zero on the shown digits: -2.5 with "0" gives -3. Each trailing
    // comma divides by 1000, so ",," turns 1234567 into 1.234567, shown as 1.2M. "##0.0E+0" keeps
    // the exponent a multiple of three: 123456 becomes 123.5E+3. 99999 rounds to 10.0 and is
    // renormalised to 1.0E+05. A "?" left unused becomes a space. A number used as the format is
    // read as one.
    RunCases({
        {"TEXT", {N(1234.567), T(u"0.00")}, T(u"1234.57")},
        {"TEXT", {N(1234.567), T(u"#,##0.00")}, T(u"1,234.57")},
        {"TEXT", {N(1234567), T(u"#,##0")}, T(u"1,234,567")},
        {"TEXT", {N(0), T(u"#,##0")}, T(u"0")},
        {"TEXT", {N(0.5), T(u"#.00")}, T(u".50")},
        {"TEXT", {N(5), T(u"0,000")}, T(u"0,005")},
        {"TEXT", {N(2.675), T(u"0.00")}, T(u"2.68")},  // half away from zero on the shown digits
        {"TEXT", {N(0.5), T(u"0")}, T(u"1")},
        {"TEXT", {N(-2.5), T(u"0")}, T(u"-3")},
        {"TEXT", {N(0.125), T(u"0.0%")}, T(u"12.5%")},
        {"TEXT", {N(1234567), T(u"0.0,,\"M\"")}, T(u"1.2M")},
        {"TEXT", {N(1234567), T(u"#,##0,")}, T(u"1,235")},
        {"TEXT", {N(12345), T(u"0.00E+00")}, T(u"1.23E+04")},
        {"TEXT", {N(0.000123), T(u"0.0E-0")}, T(u"1.2E-4")},
        {"TEXT", {N(123456), T(u"##0.0E+0")}, T(u"123.5E+3")},
        {"TEXT", {N(99999), T(u"0.0E+00")}, T(u"1.0E+05")},
        {"TEXT", {N(1234.5), T(u"$#,##0.00")}, T(u"$1,234.50")},
        {"TEXT", {N(3.1), T(u"#.##")}, T(u"3.1")},
        {"TEXT", {N(3), T(u"#.##")}, T(u"3.")},
        {"TEXT", {N(1.5), T(u"0.0?")}, T(u"1.5 ")},
        {"TEXT", {N(123), T(u"00000")}, T(u"00123")},
        {"TEXT", {N(5551234567), T(u"000-000-0000")}, T(u"555-123-4567")},
        {"TEXT", {N(42), T(u"\\#0")}, T(u"#42")},
        {"TEXT", {N(42), T(u"[Red]0\" pcs\"")}, T(u"42 pcs")},
        {"TEXT", {N(5), T(u"[$\u20AC-407]0.00")}, T(u"\u20AC5.00")},
        {"TEXT", {N(-7), T(u"0_)")}, T(u"-7 ")},
        {"TEXT", {N(1234.5), T(u"General")}, T(u"1234.5")},
        {"TEXT", {N(1234), N(0)}, T(u"1234")},  // a number as the format
        {"TEXT", {N(5), T(u"")}, T(u"")},
    });
}

// Fractions as Excel's number-format rules describe them.
TEST(Text, FormatsFractions) {
    // With no whole part shown, "# ?/?" puts a space where it would be: 0.5 gives " 1/2". A whole
    // number blanks the fraction with spaces of the same width. Unfixed denominators take the
    // closest fraction that fits the digits: pi gives 3 1/7, 3 14/99 and 3 16/113. With a fixed
    // /4, 0.3 is 1.2 quarters and rounds to 1/4.
    RunCases({
        {"TEXT", {N(0.5), T(u"# ?/?")}, T(u" 1/2")},
        {"TEXT", {N(1.5), T(u"# ?/?")}, T(u"1 1/2")},
        {"TEXT", {N(0.5), T(u"0 ?/?")}, T(u"0 1/2")},
        {"TEXT", {N(2), T(u"# ?/?")}, T(u"2    ")},      // a whole number leaves the fraction blank
        {"TEXT", {N(0), T(u"# ?/?")}, T(u"0    ")},
        {"TEXT", {N(0.99), T(u"# ?/?")}, T(u"1    ")},   // rounds up to the next whole number
        {"TEXT", {N(1.5), T(u"?/?")}, T(u"3/2")},        // no whole part: improper
        {"TEXT", {N(0.5), T(u"?/4")}, T(u"2/4")},        // a fixed denominator is not reduced
        {"TEXT", {N(0.3), T(u"# ?/4")}, T(u" 1/4")},
        {"TEXT", {N(2.0625), T(u"# ?\?/16")}, T(u"2  1/16")},
        {"TEXT", {N(3.14159265), T(u"# ?/?")}, T(u"3 1/7")},
        {"TEXT", {N(3.14159265), T(u"# ?\?/??")}, T(u"3 14/99")},
        {"TEXT", {N(3.14159265), T(u"# ??\?/???")}, T(u"3  16/113")},
        {"TEXT", {N(0.25), T(u"# ?\?/??")}, T(u"  1/4 ")},  // numerator right, denominator left
        {"TEXT", {N(-1.5), T(u"# ?/?")}, T(u"-1 1/2")},
        {"TEXT", {N(0.5), T(u"# ?/? \\k\\g")}, T(u" 1/2 kg")},
    });
}

// Sections run positive;negative;zero. A number with no zero section uses the first. An empty
// negative section makes -5 print as nothing.
TEST(Text, PicksTheSectionBySign) {
    RunCases({
        {"TEXT", {N(5), T(u"0;(0)")}, T(u"5")},
        {"TEXT", {N(-5), T(u"0;(0)")}, T(u"(5)")},
        {"TEXT", {N(0), T(u"0;(0)")}, T(u"0")},
        {"TEXT", {N(0), T(u"0;(0);\"zero\"")}, T(u"zero")},
        {"TEXT", {N(-5), T(u"0;;")}, T(u"")},
        {"TEXT", {N(-1234.5), T(u"#,##0.0")}, T(u"-1,234.5")},
    });
}

// [conditions] choose the section: the first whose condition holds, a
// section without one taking the numbers left ("if, else if, else").
TEST(Text, PicksTheSectionByItsCondition) {
    // The phone format picks its section by size: 1234567898 is over 9999999, so the second
    // section applies. In grades, 3 fails both conditions and falls to "Average". A colour tag may
    // come before a condition, as in [Red][=7].
    const std::u16string phone = u"[<=9999999]###-####;(###) ###-####";
    const std::u16string grades = u"[<=2]\"Low\";[>=4]\"High\";\"Average\"";
    RunCases({
        {"TEXT", {N(1234567898), T(phone)}, T(u"(123) 456-7898")},
        {"TEXT", {N(5551234), T(phone)}, T(u"555-1234")},
        {"TEXT", {N(5), T(u"[>100]\"big\";\"small\"")}, T(u"small")},
        {"TEXT", {N(500), T(u"[>100]\"big\";\"small\"")}, T(u"big")},
        {"TEXT", {N(-3), T(u"[<0]\"neg\";\"pos\"")}, T(u"neg")},
        {"TEXT", {N(3), T(u"[<0]\"neg\";\"pos\"")}, T(u"pos")},
        {"TEXT", {N(0), T(grades)}, T(u"Low")},
        {"TEXT", {N(3), T(grades)}, T(u"Average")},
        {"TEXT", {N(4), T(grades)}, T(u"High")},
        {"TEXT", {N(0.5), T(u"[<1].00\"c\";$0.00")}, T(u".50c")},
        {"TEXT", {N(22.36), T(u"[<1].00\"c\";$0.00")}, T(u"$22.36")},
        {"TEXT", {N(-3), T(u"[<0]0;0")}, T(u"3")},       // a section for negatives shows the magnitude
        {"TEXT", {N(-5), T(u"[>100]0;0")}, T(u"-5")},    // any other keeps the sign
        {"TEXT", {N(7), T(u"[Red][=7]\"seven\";0")}, T(u"seven")},
        {"TEXT", {N(7), T(u"[<>7]0;\"seven\"")}, T(u"seven")},
        {"TEXT", {T(u"abc"), T(u"[>100]0;0")}, T(u"abc")},  // a text is not a number
    });
}

// [h] counts elapsed hours past a day, so 1.5 days gives 36. ".0" shows tenths of a second. The
// serial 1.999999999 rounds its seconds up into day 2, so both the day and the time change. Serial
// 60 shows the leap day 1900-02-29. Serials below 0 or past 2958465 give #VALUE!.
TEST(Text, FormatsDatesAndTimes) {
    RunCases({
        {"TEXT", {N(45366), T(u"yyyy-mm-dd")}, T(u"2024-03-15")},
        {"TEXT", {N(45366), T(u"m/d/yyyy")}, T(u"3/15/2024")},
        {"TEXT", {N(45366), T(u"dddd, mmmm d, yyyy")}, T(u"Friday, March 15, 2024")},
        {"TEXT", {N(45366), T(u"ddd d mmm yy")}, T(u"Fri 15 Mar 24")},
        {"TEXT", {N(45366), T(u"mmmmm")}, T(u"M")},
        {"TEXT", {N(45366), T(u"[$-409]mmm d")}, T(u"Mar 15")},
        {"TEXT", {N(45366.5208333333), T(u"h:mm AM/PM")}, T(u"12:30 PM")},
        {"TEXT", {N(0.75), T(u"hh:mm:ss")}, T(u"18:00:00")},
        {"TEXT", {N(0.25), T(u"h AM/PM")}, T(u"6 AM")},
        {"TEXT", {N(0.75), T(u"h:mm a/p")}, T(u"6:00 p")},
        {"TEXT", {N(1.5), T(u"[h]:mm")}, T(u"36:00")},
        {"TEXT", {N((45000 + 0.5) / 86400), T(u"hh:mm:ss.0")}, T(u"12:30:00.5")},
        {"TEXT", {N(61.0 / 86400), T(u"mm:ss")}, T(u"01:01")},  // mm before ss is minutes
        {"TEXT", {N(1.999999999), T(u"d h:mm:ss")}, T(u"2 0:00:00")},  // seconds round up into the next day
        {"TEXT", {N(60), T(u"yyyy-mm-dd")}, T(u"1900-02-29")},
        {"TEXT", {N(61), T(u"yyyy-mm-dd")}, T(u"1900-03-01")},
        {"TEXT", {N(1), T(u"dddd")}, T(u"Sunday")},
        {"TEXT", {N(-1), T(u"yyyy")}, E(kValue)},
        {"TEXT", {N(2958466), T(u"yyyy")}, E(kValue)},
    });
}

// A text passes through the numeric sections unchanged. A fourth section, or a lone section
// holding @, places the text where @ stands. A numeric or date text is converted and formatted as
// a number. A logical prints as TRUE unformatted, an empty value formats as 0, and an error in
// either argument is returned.
TEST(Text, FormatsTextsLogicalsAndErrors) {
    RunCases({
        {"TEXT", {T(u"abc"), T(u"0.00")}, T(u"abc")},
        {"TEXT", {T(u"abc"), T(u"0;0;0;\"<\"@\">\"")}, T(u"<abc>")},
        {"TEXT", {T(u"abc"), T(u"\"[\"@\"]\"")}, T(u"[abc]")},
        {"TEXT", {T(u"12"), T(u"0.00")}, T(u"12.00")},  // a numeric text is a number
        {"TEXT", {T(u"1/1/2000"), T(u"yyyy")}, T(u"2000")},
        {"TEXT", {B(true), T(u"0")}, T(u"TRUE")},
        {"TEXT", {kEmpty, T(u"0.0")}, T(u"0.0")},
        {"TEXT", {E(kNA), T(u"0")}, E(kNA)},
        {"TEXT", {N(1), E(kRef)}, E(kRef)},
    });
}

// Keeps the result to eleven characters. 12345678901 fits, while 123456789012 has twelve digits
// and becomes 1.23457E+11. 99999999999.5 rounds up to twelve digits, giving 1E+11. 0.1+0.2 prints
// as 0.3 because its error lies beyond eleven characters. Negative zero prints as "0".
TEST(FormatGeneral, ShowsNumbersInElevenCharacters) {
    const struct {
        double v;
        std::u16string want;
    } cases[] = {
        {0, u"0"},
        {-0.0, u"0"},
        {1234.5, u"1234.5"},
        {-1.5, u"-1.5"},
        {1.0 / 3, u"0.333333333"},
        {2.0 / 3, u"0.666666667"},
        {0.1 + 0.2, u"0.3"},
        {3.14159265358979, u"3.141592654"},
        {1234567.891234, u"1234567.891"},
        {12345678901, u"12345678901"},
        {123456789012, u"1.23457E+11"},
        {99999999999.5, u"1E+11"},
        {1e15, u"1E+15"},
        {1e100, u"1E+100"},
        {1.23456789e100, u"1.2346E+100"},
        {0.0001, u"0.0001"},
        {0.00001, u"1E-05"},
        {0.000012345, u"1.2345E-05"},
        {-1e-300, u"-1E-300"},
    };
    // Both sides go through Narrow so a failure prints readable strings. The expected texts are
    // ASCII, so nothing is turned into '?'.
    for (const auto& c : cases) EXPECT_EQ(Narrow(FormatGeneral(c.v)), Narrow(c.want)) << c.v;
}

// ---- Aggregates ------------------------------------------------------------

struct AggregateFixtures {
    // Numbers 1, 2, 4 among a numeric text, a logical, an empty cell and an empty text.
    std::vector<Value> mixedCells{N(1), N(2), T(u"3"), B(true), kEmpty, N(4), T(u"")};
    // The cells are 1, 2, "3", TRUE, empty, 4 and "". Taken from a grid only the numbers count,
    // giving a sum of 7 and a count of 3, whether the grid is a reference or an array.
    TestGrid ref = TestGrid::Column(mixedCells, true);
    TestGrid arr = TestGrid::Column(mixedCells, false);
    // Row-major order meets #DIV/0! before #N/A; column-major would not.
    TestGrid errors{2, 2, {N(1), E(kDiv0), E(kNA), N(2)}};
    // Holds no numbers, for the empty-input answers: MAX and MIN give 0, AVERAGE #DIV/0! and
    // MEDIAN #NUM!.
    TestGrid noNumbers = TestGrid::Column({T(u"a"), B(true), kEmpty});
    TestGrid negatives = TestGrid::Column({N(-5), N(-3), T(u"x")});
    // The mean is 5 and the squared deviations sum to 32, so VARP is 32/8 = 4 and VAR is 32/7.
    TestGrid stats = TestGrid::Column({N(2), N(4), N(4), N(4), N(5), N(5), N(7), N(9)}, false);
    // The deviations from the mean 1e9+10 are -6, -3, 3 and 6, with squares summing to 90. VAR is
    // 90/3 = 30 and VARP is 90/4 = 22.5. The large shared offset tests for cancellation when
    // squaring.
    TestGrid offset = TestGrid::Column({N(1e9 + 4), N(1e9 + 7), N(1e9 + 13), N(1e9 + 16)});
};

// Scalars are coerced: "3" and TRUE add 3+1 to the grid's 7, giving 11. Scalar "abc" or "" gives
// #VALUE!. The first error in argument order wins, so #REF! beats the grid's #DIV/0!. AVERAGE(ref,
// TRUE) is (7+1)/4 = 2. PRODUCT of the grid is 1*2*4 = 8.
TEST(Aggregates, TakeNumbersFromGridsAndCoerceScalars) {
    const AggregateFixtures f;
    RunCases({
        {"SUM", {f.ref}, N(7)},
        {"SUM", {f.arr}, N(7)},
        {"SUM", {f.ref, T(u"3"), B(true)}, N(11)},
        {"SUM", {kMissing, N(1)}, N(1)},
        {"SUM", {T(u"1/1/2000")}, N(36526)},
        {"SUM", {f.ref, T(u"abc")}, E(kValue)},
        {"SUM", {T(u"")}, E(kValue)},
        {"SUM", {N(1), E(kRef), f.errors}, E(kRef)},
        {"SUM", {f.errors}, E(kDiv0)},
        {"AVERAGE", {f.ref}, N(7.0 / 3)},
        {"AVERAGE", {f.ref, B(true)}, N(2)},
        {"AVERAGE", {f.noNumbers}, E(kDiv0)},
        {"MAX", {f.negatives}, N(-3)},
        {"MIN", {f.negatives}, N(-5)},
        {"MAX", {f.ref, T(u"10")}, N(10)},
        {"MAX", {f.noNumbers}, N(0)},
        {"MIN", {f.noNumbers}, N(0)},
        {"MIN", {f.errors}, E(kDiv0)},
        {"PRODUCT", {f.ref}, N(8)},
        {"PRODUCT", {f.ref, N(0.5)}, N(4)},
        {"PRODUCT", {f.noNumbers}, N(0)},
    });
}

// An omitted argument is the number 0, as Excel takes it: COUNT(1,,3) is 3.
TEST(Aggregates, TakeAnOmittedArgumentAsZero) {
    // Worked answers: AVERAGE(2,) is (2+0)/2 = 1. MEDIAN(4,,8) sorts 0, 4, 8 and gives 4. VARP(2,)
    // has mean 1 and gives 1. PRODUCT(5,) gives 0.
    RunCases({
        {"COUNT", {N(1), kMissing, N(3)}, N(3)},
        {"COUNTA", {N(1), kMissing, N(3)}, N(3)},
        {"MAX", {N(-1), kMissing}, N(0)},
        {"MIN", {N(1), kMissing}, N(0)},
        {"SUM", {N(2), kMissing}, N(2)},
        {"AVERAGE", {N(2), kMissing}, N(1)},
        {"PRODUCT", {N(5), kMissing}, N(0)},
        {"MEDIAN", {N(4), kMissing, N(8)}, N(4)},
        {"VARP", {N(2), kMissing}, N(1)},
    });
}

// COUNT takes the grid's 3 numbers plus scalar "3", TRUE and the omitted argument, giving 6, while
// "x" and #N/A are not counted. COUNTA counts every non-empty cell or argument, errors included.
TEST(Aggregates, CountWhatEachCountTakes) {
    const AggregateFixtures f;
    RunCases({
        {"COUNT", {f.ref}, N(3)},
        {"COUNT", {f.arr}, N(3)},
        {"COUNT", {f.errors}, N(2)},
        {"COUNT", {f.ref, T(u"3"), B(true), T(u"x"), E(kNA), kMissing}, N(6)},  // omitted: the number 0
        {"COUNTA", {f.ref}, N(6)},  // the empty text counts, the empty cell does not
        {"COUNTA", {f.arr}, N(6)},
        {"COUNTA", {f.errors}, N(4)},
        {"COUNTA", {T(u""), E(kNA), B(false), kMissing}, N(4)},
        {"COUNTA", {f.noNumbers}, N(2)},
    });
}

// VAR and STDEV of one number divide by n-1 = 0 and give #DIV/0!, while VARP gives 0. MEDIAN of
// eight values averages the middle pair 4 and 5. MODE.SNGL breaks ties by first appearance:
// 1,2,2,3,3 gives 2 but 3,3,2,2,1 gives 3. With no repeated value, or no numbers, it gives #N/A.
// STDEV of the errors grid returns its first error, #DIV/0!.
TEST(Aggregates, Statistics) {
    const AggregateFixtures f;
    RunCases({
        {"VAR", {f.stats}, N(32.0 / 7)},
        {"VARP", {f.stats}, N(4)},
        {"STDEV", {f.stats}, N(std::sqrt(32.0 / 7))},
        {"STDEVP", {f.stats}, N(2)},
        {"VAR", {f.offset}, N(30)},  // large values with a small spread
        {"VARP", {f.offset}, N(22.5)},
        {"VAR", {N(5)}, E(kDiv0)},
        {"STDEV", {N(5)}, E(kDiv0)},
        {"VARP", {N(5)}, N(0)},
        {"VARP", {f.noNumbers}, E(kDiv0)},
        {"STDEVP", {f.noNumbers}, E(kDiv0)},
        {"STDEV", {f.errors}, E(kDiv0)},
        {"MEDIAN", {f.stats}, N(4.5)},
        {"MEDIAN", {N(3), N(1), N(2)}, N(2)},
        {"MEDIAN", {f.ref}, N(2)},
        {"MEDIAN", {f.noNumbers}, E(kNum)},
        {"MODE.SNGL", {N(1), N(2), N(2), N(3), N(3)}, N(2)},
        {"MODE.SNGL", {N(3), N(3), N(2), N(2), N(1)}, N(3)},
        {"MODE.SNGL", {f.stats}, N(4)},
        {"MODE.SNGL", {N(1), N(2), N(3)}, E(kNA)},
        {"MODE.SNGL", {f.noNumbers}, E(kNA)},
    });
}

}  // namespace
}  // namespace standin
