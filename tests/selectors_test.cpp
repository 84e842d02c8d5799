// Row and column selectors: numbers from either end, runs, labels,
// same-sheet references and the error texts.
#include <string>
#include <vector>

#include "addin/selectors.h"
#include "entry_calls.h"
#include "toolkit/xloper.h"

using namespace testing_support;
using namespace entry_calls;
using xll::CXlOper;

namespace {

// The outputs of one ResolveRowColSelector call: whether it succeeded, the chosen zero-based
// positions in the order the selector names them, the prefix text as the call left it, and whether
// each index is one more than the one before.
struct Resolved {
    bool ok = false;
    std::vector<int> indexes;
    std::string message;
    bool consecutive = true;
};

// Both sheets sit in one workbook, so a reference to Other lies on another sheet than the range,
// which Ref builds on Data unless told otherwise.
class RowColSelectorTest : public AddinTest {
protected:
    RowColSelectorTest() {
        data = &excel.AddSheet(L"Book1.xlsx", L"Data");
        other = &excel.AddSheet(L"Book1.xlsx", L"Other");
    }
    // Arguments are zero-based first row, first column, last row, last column: Ref(1, 1, 8, 5) is
    // B2:F9.
    Oper Ref(int r1, int c1, int r2, int c2, standin::Sheet* sheet = nullptr) {
        return standin::Excel::RefTo(sheet ? *sheet : *data, r1, c1, r2, c2);
    }
    // rows picks the direction, true for rows and false for columns. The prefix goes in as the
    // caller's function name and is read back as message, since the call rewrites it on success
    // and on failure alike.
    static Resolved Resolve(bool rows, Oper range, Oper selector, std::wstring prefix = L"SumCols ") {
        Resolved r;
        // Starts at -1 so that a success which never sets the count fails the check below.
        int count = -1;
        r.ok = ResolveRowColSelector(rows, CXlOper::FromArg12(range.get()), CXlOper::FromArg12(selector.get()), count,
                                     prefix, r.indexes, r.consecutive);
        r.message = xll::Utf8FromWide(prefix);
        // On every successful call the reported count must equal the number of indexes.
        if (r.ok) {
            EXPECT_EQ(count, static_cast<int>(r.indexes.size()));
        }
        return r;
    }
    standin::Sheet* data;
    standin::Sheet* other;
};

// A 3 x 5 value table (columns mode has extent 5, rows mode extent 3).
Oper Table() { return Oper::Array(3, 5, std::vector<Value>(15, N(1))); }

// Numbers are one-based and negative ones count from the end, so with five columns {2,-1} gives
// indexes 1 and 4. A 0 between two numbers runs from one to the other ({2,0,4} gives 1, 2, 3); a
// leading 0 runs from the first column and a trailing 0 to the last. Fractions cut toward zero:
// 2.9 is column 2, and -2.9 is column -2, which is index 3.
TEST_F(RowColSelectorTest, NumbersAndRunsOverFiveColumns) {
    struct Case {
        const char* label;
        Oper selector;
        std::vector<int> want;
        bool consecutive;
    } cases[] = {
        {"omitted", Oper::Missing(), {0, 1, 2, 3, 4}, true},
        {"{2,-1}", Row({N(2), N(-1)}), {1, 4}, false},
        {"{2,0,4}", Row({N(2), N(0), N(4)}), {1, 2, 3}, true},
        {"{0,3}", Row({N(0), N(3)}), {0, 1, 2}, true},
        {"{3,0}", Row({N(3), N(0)}), {2, 3, 4}, true},
        {"{3,1}", Row({N(3), N(1)}), {2, 0}, false},
        {"{1,2,3}", Row({N(1), N(2), N(3)}), {0, 1, 2}, true},
        {"{0,-2}", Row({N(0), N(-2)}), {0, 1, 2, 3}, true},
        {"{2.9}", Num(2.9), {1}, true},
        {"{-2.9}", Num(-2.9), {3}, true},
        {"{4,0,2} (run ends before it starts)", Row({N(4), N(0), N(2)}), {3}, true},
        {"{1,1} repeats stay", Row({N(1), N(1)}), {0, 0}, false},
        {"{0,0}", Row({N(0), N(0)}), {}, true},
        {"{0,5;3,2} reads every item once", Oper::Array(2, 2, {N(0), N(5), N(3), N(2)}), {0, 1, 2, 4, 1}, false},
        {"{0;3} run down a column", Oper::Array(2, 1, {N(0), N(3)}), {0, 1, 2}, true},
        {"{2,0;0,4}: the last 0 finds its number already read", Oper::Array(2, 2, {N(2), N(0), N(0), N(4)}), {1, 2, 3, 4}, true},
    };
    // Even on success the prefix comes back as the error text with the direction added, so every
    // case checks it too.
    for (Case& c : cases) {
        Resolved r = Resolve(false, Table(), c.selector);
        EXPECT_TRUE(r.ok) << c.label << ": " << r.message;
        EXPECT_EQ(r.indexes, c.want) << c.label;
        EXPECT_EQ(r.consecutive, c.consecutive) << c.label;
        EXPECT_EQ(r.message, "#Error: SumCols Cols") << c.label;
    }
}

// Bounds are checked on the number as read, so 1E10 and 2^31 fail as out of bounds rather than
// wrapping into range or acting as the 0 of a run. Logicals, errors and empty items fail as
// invalid items instead.
TEST_F(RowColSelectorTest, InvalidItemsGiveTheirTexts) {
    const std::string bounds = "#Error: SumCols Cols outside bounds of Range_Array";
    const std::string invalid = "#Error: SumCols Cols invalid Row/Column item";
    struct Case {
        const char* label;
        Oper selector;
        std::string want;
    } cases[] = {
        {"{6}", Row({N(6)}), bounds},
        {"{-6}", Row({N(-6)}), bounds},
        {"1E10 is no run", Num(1e10), bounds},
        {"-1E10", Num(-1e10), bounds},
        {"2^31", Num(2147483648.0), bounds},
        {"a run to 1E10", Row({N(0), N(1e10)}), bounds},
        {"a run to 6", Row({N(0), N(6)}), bounds},
        {"a run to -6", Row({N(0), N(-6)}), bounds},
        {"TRUE", Oper::Bool(true), invalid},
        {"an error", Oper::Err(xlerrNA), invalid},
        {"an empty cell", Row({N(1), Value{}}), invalid},
    };
    for (Case& c : cases) {
        Resolved r = Resolve(false, Table(), c.selector);
        EXPECT_FALSE(r.ok) << c.label;
        EXPECT_EQ(r.message, c.want) << c.label;
    }
    // The prefix and the direction come from the caller.
    Resolved rows = Resolve(true, Table(), Num(4), L"HTotals ");
    EXPECT_FALSE(rows.ok);
    EXPECT_EQ(rows.message, "#Error: HTotals Rows outside bounds of Range_Array");
}

// Rows are matched against the first column and columns against the first row, ignoring case, and
// every matching line is taken: "A" finds rows 0 and 2. A label that matches nothing, such as
// "none", adds no index, and a number keeps its positional meaning, so 1 gives index 0.
TEST_F(RowColSelectorTest, LabelsIgnoreCase) {
    // Rows by the first column: a, b, A; columns by the first row.
    const Oper table = Oper::Array(3, 3, {T("a"), N(1), T("Price"), T("b"), N(2), N(3), T("A"), N(5), N(6)});
    Resolved r = Resolve(true, table, Oper::Str(u"A"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.indexes, (std::vector<int>{0, 2}));
    EXPECT_FALSE(r.consecutive);

    r = Resolve(false, table, Row({T("PRICE"), T("none"), N(1)}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.indexes, (std::vector<int>{2, 0}));

    // Numbers in the label line read with six decimals.
    r = Resolve(false, table, Row({T("1.000000")}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.indexes, (std::vector<int>{1}));

    // Labels of a reference; letters beyond ASCII fold too.
    data->Set(0, 1, T("Région"));
    data->Set(0, 2, T("Total"));
    // The reference B1:C5 takes its labels from B1 and C1, so "total" gives 1 and "RÉGION" gives
    // 0, in selector order.
    r = Resolve(false, Ref(0, 1, 4, 2), Row({T("total"), T("RÉGION")}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.indexes, (std::vector<int>{1, 0}));
}

// Positions are relative to the range: column C is index 1 of B2:F9, and rows 4 and 5 are indexes
// 2 and 3. Areas are read in their own order, so F1 then C1 give 4 then 1. If any area of a
// multi-area reference falls outside the range, the whole selector fails with the union message.
TEST_F(RowColSelectorTest, SameSheetReferencesSelectWhatTheyOverlap) {
    const Oper range = Ref(1, 1, 8, 5);  // B2:F9
    Resolved r = Resolve(false, range, Ref(0, 2, 0, 3));  // C1:D1: columns C and D, whatever its rows
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.indexes, (std::vector<int>{1, 2}));

    r = Resolve(true, range, Ref(3, 0, 4, 0));  // A4:A5: rows 4 and 5
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.indexes, (std::vector<int>{2, 3}));

    r = Resolve(false, range, Oper::Ref(data->Id(), {{0, 0, 5, 5}, {0, 0, 2, 2}}));  // F1, C1 (two areas)
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.indexes, (std::vector<int>{4, 1}));
    EXPECT_FALSE(r.consecutive);

    r = Resolve(false, range, Oper::Ref(data->Id(), {{0, 0, 2, 3}, {0, 0, 7, 7}}));  // C1:D1,H1: H misses
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "#Error: SumCols Cols - Union of References do not Intersect Range_Array");
}

// Cells on Other hold 2 and -1, which give the same 1 and 4 as those numbers typed in.
TEST_F(RowColSelectorTest, OtherSheetReferencesAreReadAsValues) {
    other->Set(0, 0, N(2));
    other->Set(0, 1, N(-1));
    Resolved r = Resolve(false, Ref(1, 1, 8, 5), Ref(0, 0, 0, 1, other));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.indexes, (std::vector<int>{1, 4}));
    // A one-area same-sheet reference that misses is read as values too.
    data->Set(0, 7, N(3));
    r = Resolve(false, Ref(1, 1, 8, 5), Ref(0, 7, 0, 7));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.indexes, (std::vector<int>{2}));
}

// A:A has 1048576 rows. {1,0,-1} runs from the first row to the last once and fills exactly that
// count, while 200 such triples, the two areas A:A and A1, or all 16384 columns plus one repeat
// each go past it. Likewise 1048576 labels matched once fit, but matched twice, by "A" and "a",
// they go past.
TEST_F(RowColSelectorTest, SelectionsAreBoundedBeforeTheyGrow) {
    // A run, a label or an area may repeat rows, but a selection never holds
    // more indexes than the sheet has rows (columns): beyond that it is out
    // of bounds at once, not after a billion indexes.
    const std::string rowsOutside = "#Error: SumCols Rows outside bounds of Range_Array";
    const Oper column = Ref(0, 0, 1048575, 0);  // A:A
    std::vector<Value> triples;
    for (int i = 0; i < 200; ++i) triples.insert(triples.end(), {N(1), N(0), N(-1)});
    Resolved r = Resolve(true, column, Row({N(1), N(0), N(-1)}));
    EXPECT_TRUE(r.ok) << "a whole column once";
    EXPECT_EQ(r.indexes.size(), 1048576u);
    r = Resolve(true, column, Row(triples));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, rowsOutside);
    r = Resolve(true, column, Oper::Ref(data->Id(), {{0, 1048575, 0, 0}, {0, 0, 0, 0}}));  // A:A,A1
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, rowsOutside);
    r = Resolve(false, Ref(0, 0, 0, 16383), Row({N(1), N(0), N(-1), N(-1)}));  // 1:1, every column and one more
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "#Error: SumCols Cols outside bounds of Range_Array");
    const Oper labels = Oper::Array(1048576, 1, std::vector<Value>(1048576, T("a")));
    r = Resolve(true, labels, Row({T("A")}));
    EXPECT_TRUE(r.ok);
    r = Resolve(true, labels, Row({T("A"), T("a")}));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, rowsOutside);
}

// Without a range there is no extent for the columns, so the call throws instead of returning
// false; the exception's code must be #VALUE!.
TEST_F(RowColSelectorTest, ValueTableWithoutColumnsIsValueError) {
    int count = -1;
    std::wstring message = L"Exclude ";
    std::vector<int> indexes;
    bool consecutive = true;
    try {
        ResolveRowColSelector(false, CXlOper::Missing(), CXlOper::Missing(), count, message, indexes, consecutive);
        FAIL() << "no exception";
    } catch (const xll::CXlErrorException& e) {
        EXPECT_EQ(e.ErrorCode(), xlerrValue);
    }
}

}  // namespace
