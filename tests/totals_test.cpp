// Column and row totals through their entry points: the simple sums, means
// and counts, Excel's aggregates by total type, exclusions, fixed and
// floating forms, and the error texts.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "addin/orvandel.h"
#include "entry_calls.h"
#include "toolkit/records.h"
#include "toolkit/text.h"

// Entry points the tests call directly. SUMCOLS through AVERAGEROWS take a table and an exclusion,
// COUNTCOLS and COUNTROWS add the All flag, and TOTALS, AGGREGATES and HTOTALS take a table, an
// exclusion, total types and the fixed flag.
XLL_EXPORT LPXLOPER12 XLL_CALL SUMCOLS_12(LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL SUMROWS_12(LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL AVERAGECOLS_12(LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL AVERAGEROWS_12(LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL COUNTCOLS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL COUNTROWS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL TOTALS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL AGGREGATES_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL HTOTALS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);

using namespace testing_support;
using namespace entry_calls;

namespace {

// A default Value, used as an empty cell in the grids and on the sheet.
const Value kEmpty{};

class TotalsTest : public AddinTest {
protected:
    // Every test in the fixture writes its cells to the same Data sheet through data.
    TotalsTest() : data(excel.AddSheet(L"Book1.xlsx", L"Data")) {}
    // Writes rows of cells from A1 on and answers the reference to them.
    Oper Sheet(const std::vector<std::vector<Value>>& rows) {
        // Cells are written from A1 row by row. The reference's width comes from the first row, so
        // rows must not be empty and the first row should be the widest.
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c) data.Set(static_cast<int>(r), static_cast<int>(c), rows[r][c]);
        return standin::Excel::RefTo(data, 0, 0, static_cast<int>(rows.size()) - 1,
                                     static_cast<int>(rows[0].size()) - 1);
    }
    standin::Sheet& data;
};

// A column of each kind of cell the walks tell apart: 1, text, TRUE, empty, 2.
Oper Mixed() { return Column({N(1), T("x"), B(true), kEmpty, N(2)}); }

TEST_F(TotalsTest, SumsMeansAndCounts) {
    // The mixed column 1, "x", TRUE, empty, 2 sums to 3. COUNTCOLS counts 4 cells when All is
    // omitted or TRUE, and only the 2 numbers when All is FALSE.
    struct Case {
        const char* label;
        std::string got, want;
    } cases[] = {
        {"SUMCOLS skips text and logicals", Call(SUMCOLS_12, {Grid(2, 2, {N(1), T("a"), B(true), N(2)})}),
         "{1,2}"},
        {"SUMCOLS error column", Call(SUMCOLS_12, {Grid(3, 2, {N(1), N(1), E(xlerrDiv0), N(1), N(3), N(1)})}),
         "{#DIV/0!,3}"},
        {"SUMCOLS one column collapses", Call(SUMCOLS_12, {Mixed()}), "3"},
        {"SUMROWS", Call(SUMROWS_12, {Grid(2, 3, {N(1), N(2), T("3"), N(4), E(xlerrNA), N(5)})}), "{3;#N/A}"},
        {"AVERAGECOLS of texts", Call(AVERAGECOLS_12, {Grid(2, 2, {T("a"), N(2), T("b"), N(5)})}), "{#DIV/0!,3.5}"},
        {"AVERAGECOLS error first", Call(AVERAGECOLS_12, {Column({E(xlerrNA), N(4)})}), "#N/A"},
        {"AVERAGECOLS error last", Call(AVERAGECOLS_12, {Column({N(4), E(xlerrNA)})}), "#N/A"},
        {"AVERAGEROWS", Call(AVERAGEROWS_12, {Grid(2, 2, {N(1), N(2), B(true), N(6)})}), "{1.5;6}"},
        {"COUNTCOLS All omitted", Call(COUNTCOLS_12, {Mixed()}), "4"},
        {"COUNTCOLS All TRUE", Call(COUNTCOLS_12, {Mixed(), kOmitted, Bool(true)}), "4"},
        {"COUNTCOLS All FALSE", Call(COUNTCOLS_12, {Mixed(), kOmitted, Bool(false)}), "2"},
        {"COUNTCOLS counts an empty text", Call(COUNTCOLS_12, {Column({T(""), kEmpty})}), "1"},
        {"COUNTROWS", Call(COUNTROWS_12, {Grid(2, 2, {N(1), T("a"), kEmpty, B(false)}), kOmitted, Bool(false)}),
         "{1;0}"},
        {"a single value", Call(SUMCOLS_12, {Num(7)}), "7"},
        {"a single error", Call(AVERAGEROWS_12, {Oper::Err(xlerrRef)}), "#REF!"},
        {"missing table", Call(SUMCOLS_12, {}), "#VALUE!"},
        {"bad All", Call(COUNTROWS_12, {kOmitted, kOmitted, Str("maybe")}), "#ERROR: Expected boolean for All"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

TEST_F(TotalsTest, ExclusionsShowEmptyTexts) {
    // A 3 by 3 table of 1 to 9, written on the sheet and passed as a reference: its column sums
    // are 12, 15 and 18, and its row sums are 6, 15 and 24.
    const Oper table = Sheet({{N(1), N(2), N(3)}, {N(4), N(5), N(6)}, {N(7), N(8), N(9)}});
    // Excluding column 2 leaves an empty text in its slot instead of 15.
    EXPECT_EQ(Call(SUMCOLS_12, {table, Num(2)}), "{12,,18}");
    // -1 picks the last row, so rows 1 and 3 are blank and only 15 is left.
    EXPECT_EQ(Call(SUMROWS_12, {table, Row({N(-1), N(1)})}), "{;15;}");
    // Labels are the first row's texts; a number label reads with six decimals.
    EXPECT_EQ(Call(COUNTCOLS_12, {table, Str("2.000000")}), "{3,,3}");
    // The text "2" does not equal the label as read, "2.000000", so no column is excluded.
    EXPECT_EQ(Call(COUNTCOLS_12, {table, Str("2")}), "{3,3,3}");
    // A same-sheet reference excludes the columns it overlaps.
    EXPECT_EQ(Call(AVERAGECOLS_12, {table, standin::Excel::RefTo(data, 9, 2, 9, 2)}), "{4,5,}");
    // Fixed TOTALS shows only the total row, with the excluded column 1 blank.
    EXPECT_EQ(Call(TOTALS_12, {table, Num(1), kOmitted, Bool(true)}), "{,15,18}");
    // HTOTALS excludes row 3, so the third row total is blank.
    EXPECT_EQ(Call(HTOTALS_12, {table, Num(3), kOmitted, Bool(true)}), "{6;15;}");
    // Numbers too large for an index are out of bounds, not a run over everything.
    EXPECT_EQ(Call(SUMCOLS_12, {table, Num(1e10)}), "#Error: SumCols Cols outside bounds of Range_Array");
    // Each error text names the function, or Exclude for TOTALS and AGGREGATES, then the argument
    // and the reason: TRUE and #N/A are not indexes, while 4, -4 and 9 lie beyond a table 3 cells
    // wide.
    struct Case {
        std::string got, want;
    } texts[] = {
        {Call(SUMROWS_12, {table, Bool(true)}), "#Error: SumRows Rows invalid Row/Column item"},
        {Call(AVERAGECOLS_12, {table, Num(4)}), "#Error: AverageCols Cols outside bounds of Range_Array"},
        {Call(AVERAGEROWS_12, {table, Num(-4)}), "#Error: AverageRows Rows outside bounds of Range_Array"},
        {Call(COUNTCOLS_12, {table, Oper::Err(xlerrNA)}), "#Error: CountCols Cols invalid Row/Column item"},
        {Call(COUNTROWS_12, {table, Num(9)}), "#Error: CountRows Rows outside bounds of Range_Array"},
        {Call(TOTALS_12, {table, Num(9)}), "#Error: Exclude Cols outside bounds of Range_Array"},
        {Call(AGGREGATES_12, {table, Num(9)}), "#Error: Exclude Cols outside bounds of Range_Array"},
        {Call(HTOTALS_12, {table, Num(9)}), "#Error: HTotals Rows outside bounds of Range_Array"},
    };
    for (const Case& c : texts) EXPECT_EQ(c.got, c.want);
}

TEST_F(TotalsTest, EachTotalTypeAnswersExcelsAggregate) {
    // A column with blanks, texts and a logical: the aggregates take the numbers 2, 4, 4, 9.
    const Oper column = Column({N(2), kEmpty, T("x"), N(4), B(true), N(4), N(9)});
    struct Case {
        // Code 1 averages 19 / 4 = 4.75, code 2 counts the 4 numbers, code 3 counts the 6
        // non-empty cells, code 6 multiplies 2 * 4 * 4 * 9 = 288, code 9 sums 19, code 12 takes
        // the median (4 + 4) / 2 = 4, and code 13 the mode 4.
        int code;
        std::string want;
    } cases[] = {
        {1, "4.75"}, {2, "4"},   {3, "6"}, {4, "9"},  {5, "2"},     {6, "288"},
        {7, "2.986078811"}, {8, "2.586020108"}, {9, "19"}, {10, "8.916666667"}, {11, "6.6875"}, {12, "4"},
        {13, "4"},
    };
    for (const Case& c : cases) {
        // Fixed: the total alone; floating, below a copy of the column.
        EXPECT_EQ(Call(TOTALS_12, {column, kOmitted, Num(c.code), Bool(true)}), c.want) << c.code;
        // AGGREGATES takes its fixed flag as a number, 1 here.
        EXPECT_EQ(Call(AGGREGATES_12, {column, kOmitted, Num(c.code), Num(1)}), c.want) << c.code;
        const Oper row = Row({N(2), kEmpty, T("x"), N(4), B(true), N(4), N(9)});
        // HTOTALS on the same cells laid out as a row must give the same totals.
        EXPECT_EQ(Call(HTOTALS_12, {row, kOmitted, Num(c.code), Bool(true)}), c.want) << c.code;
    }
    // With no repeated value there is no mode, so the floating total under 1 and 2 is #N/A.
    EXPECT_EQ(Call(TOTALS_12, {Column({N(1), N(2)}), kOmitted, Num(13)}), "{1;2;#N/A}");
    // A column of text alone has no numbers to average, so #DIV/0! appears below the copied "a".
    EXPECT_EQ(Call(TOTALS_12, {Column({T("a")}), kOmitted, Num(1)}), "{a;#DIV/0!}");
}

TEST_F(TotalsTest, TotalsLayoutsAndTypeLists) {
    const Oper table = Grid(3, 2, {N(1), N(2), N(3), N(4), N(5), N(6)});
    const Oper four = Grid(2, 4, {N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8)});
    // Per-column codes apply in order and later columns fall back to SUM: codes 1 and 2 on four
    // give the average 3 of 1 and 5 and the count 2, then the sums 10 and 12. Code 0 and an empty
    // code also sum, and 5 takes the minimum 3. In HTOTALS floating, codes 5 and 4 give the
    // minimum 1 and the maximum 4, and the third row sums to 11.
    struct Case {
        const char* label;
        std::string got, want;
    } cases[] = {
        {"floating", Call(TOTALS_12, {table}), "{1,2;3,4;5,6;9,12}"},
        {"fixed", Call(TOTALS_12, {table, kOmitted, kOmitted, Bool(true)}), "{9,12}"},
        {"any text is floating", Call(TOTALS_12, {table, kOmitted, kOmitted, Str("true")}), "{1,2;3,4;5,6;9,12}"},
        {"one code for all", Call(TOTALS_12, {four, kOmitted, Num(4), Bool(true)}), "{5,6,7,8}"},
        {"codes by column, then SUM", Call(TOTALS_12, {four, kOmitted, Row({N(1), N(2)}), Bool(true)}), "{3,2,10,12}"},
        {"0 and empty are SUM", Call(AGGREGATES_12, {four, kOmitted, Row({N(0), kEmpty, N(5)}), Bool(true)}),
         "{6,8,3,12}"},
        {"HTOTALS floating", Call(HTOTALS_12, {table, kOmitted, Column({N(5), N(4)})}), "{1,2,1;3,4,4;5,6,11}"},
        {"HTOTALS fixed", Call(HTOTALS_12, {four, kOmitted, kOmitted, Bool(true)}), "{10;26}"},
        {"a single cell", Call(TOTALS_12, {Num(4)}), "{4;4}"},
        {"a single error reaches Excel", Call(TOTALS_12, {Oper::Err(xlerrDiv0), kOmitted, Num(2)}), "{#DIV/0!;0}"},
        {"missing table", Call(TOTALS_12, {}), "#VALUE!"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

TEST_F(TotalsTest, ErrorsInTheData) {
    const Oper table = Sheet({{N(1), N(2)}, {E(xlerrRef), N(3)}, {E(xlerrNA), N(4)}});
    // The floating form copies the table, errors included, and adds the total row below it.
    EXPECT_EQ(Call(TOTALS_12, {table}), "{1,2;#REF!,3;#N/A,4;#REF!,9}");
    EXPECT_EQ(Call(TOTALS_12, {table, kOmitted, kOmitted, Bool(true)}), "{#N/A,9}");
    EXPECT_EQ(Call(TOTALS_12, {table, Num(1), kOmitted, Bool(true)}), "{,9}");  // excluded: no error shown
    // HTOTALS adds a third column of row totals, and a row holding an error totals to that error.
    EXPECT_EQ(Call(HTOTALS_12, {table}), "{1,2,3;#REF!,3,#REF!;#N/A,4,#N/A}");
}

// A reference is read in blocks of rows (or strips of columns): its answers
// are those of the same cells given as an array, wherever the block edges
// fall among its errors, texts and empty cells.
class TotalsInBlocksTest : public TotalsTest {
protected:
    // SetTotalsBlockCells returns the setting it replaces, so previous holds the block size in
    // force before the fixture set 1 << 18 cells. The destructor puts that size back for the tests
    // that follow.
    ~TotalsInBlocksTest() override { SetTotalsBlockCells(previous); }
    const int previous = SetTotalsBlockCells(1 << 18);
};

TEST_F(TotalsInBlocksTest, AnswersAsTheSameCellsInOneArray) {
    const std::vector<std::vector<Value>> rows = {
        {N(1), T("a"), kEmpty, N(2)},       {E(xlerrDiv0), N(3), T(""), B(true)}, {N(4), kEmpty, N(5), E(xlerrRef)},
        {T("b"), E(xlerrNA), N(6), N(7)},   {kEmpty, N(8), B(false), N(9)},       {N(10), N(11), N(12), E(xlerrNum)},
        {N(13), T("c"), E(xlerrValue), N(14)},
    };
    const Oper reference = Sheet(rows);
    std::vector<Value> cells;
    // The rows are flattened in row order to match Grid(7, 4, cells).
    for (const auto& row : rows) cells.insert(cells.end(), row.begin(), row.end());
    const Oper array = Grid(7, 4, cells);
    // One total type per column: 12, 2, 3 and 13.
    const Oper fixed = Bool(true), codes = Row({N(12), N(2), N(3), N(13)});
    const auto answers = [&](const Oper& table) {
        return std::vector<std::string>{
            Call(SUMCOLS_12, {table}),
            Call(SUMROWS_12, {table, Num(3)}),
            Call(AVERAGECOLS_12, {table, Num(2)}),
            Call(AVERAGEROWS_12, {table}),
            Call(COUNTCOLS_12, {table}),
            Call(COUNTROWS_12, {table, kOmitted, Bool(false)}),
            Call(TOTALS_12, {table}),
            Call(TOTALS_12, {table, Num(2), codes, fixed}),
            Call(AGGREGATES_12, {table, kOmitted, Num(3), fixed}),
            Call(HTOTALS_12, {table, Num(5), codes}),
            Call(HTOTALS_12, {table, kOmitted, Num(2), fixed}),
        };
    };
    const std::vector<std::string> want = answers(array);
    // Each column's first error from the top: #DIV/0! in row 2, #N/A in row 4, #VALUE! in row 7
    // and #REF! in row 3.
    EXPECT_EQ(want[0], "{#DIV/0!,#N/A,#VALUE!,#REF!}");
    // The sizes run from 1 cell to 28, the whole 7 by 4 table. They include 4 and 8, which end on
    // whole rows, and others that end a block mid-row.
    for (int blockCells : {1, 2, 3, 4, 5, 7, 8, 9, 13, 27, 28}) {
        SetTotalsBlockCells(blockCells);
        EXPECT_EQ(answers(reference), want) << blockCells << " cells a block";
    }
}

// Fails the `n`th coercion of a call (from 1) and passes the rest on.
std::atomic<int> gCoercionsToFail{0};
// fetch_sub returns the value before the decrement, so only the coercion that finds 1 fails. With
// gCoercionsToFail at 2, the first coercion sees 2 and passes and the second sees 1 and fails.
// From then on the counter is 0 or below, so every later coercion passes.
int XLL_CALL FailingNthCoercion(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result) {
    // Every callback other than the failing coercion goes on to the normal handler.
    if (xlfn == xlCoerce && gCoercionsToFail.fetch_sub(1) == 1) return xlretFailed;
    return standin::Excel::Callback(xlfn, count, opers, result);
}

TEST_F(TotalsInBlocksTest, ALaterBlockExcelCannotReadFailsTheWhole) {
    const Oper table = Sheet({{N(1), N(2)}, {N(3), N(4)}, {N(5), N(6)}});
    // Two cells a block lets the 3 by 2 table be read in more than one block, so a failure can
    // fall on a later block.
    SetTotalsBlockCells(2);
    // Excel callbacks go through FailingNthCoercion until the handler is restored at the end of
    // the test.
    SetExcel12EntryPt(&FailingNthCoercion);
    struct Case {
        const char* label;
        std::vector<std::string> want;  // by the coercion failed, from the first
        std::function<std::string()> call;
    } cases[] = {
        {"SUMCOLS", {"{#N/A,#N/A}", "{#N/A,#N/A}", "{#N/A,#N/A}"}, [&] { return Call(SUMCOLS_12, {table}); }},
        {"SUMROWS", {"{#N/A;#N/A;#N/A}", "{#N/A;#N/A;#N/A}", "{#N/A;#N/A;#N/A}"},
         [&] { return Call(SUMROWS_12, {table}); }},
        {"TOTALS floating", {"{#N/A,#N/A;#N/A,#N/A;#N/A,#N/A;#N/A,#N/A}", "{#N/A,#N/A;#N/A,#N/A;#N/A,#N/A;#N/A,#N/A}",
                             "{#N/A,#N/A;#N/A,#N/A;#N/A,#N/A;#N/A,#N/A}"},
         [&] { return Call(TOTALS_12, {table}); }},
        {"TOTALS fixed", {"{#N/A,#N/A}", "{#N/A,#N/A}"},
         [&] { return Call(TOTALS_12, {table, kOmitted, kOmitted, Bool(true)}); }},
        {"HTOTALS fixed", {"{#N/A;#N/A;#N/A}", "{#N/A;#N/A;#N/A}", "{#N/A;#N/A;#N/A}"},
         [&] { return Call(HTOTALS_12, {table, kOmitted, kOmitted, Bool(true)}); }},
    };
    for (const Case& c : cases)
        for (size_t n = 0; n < c.want.size(); ++n) {
            // n counts from 0, so n + 1 fails the first coercion when n is 0.
            gCoercionsToFail = static_cast<int>(n) + 1;
            EXPECT_EQ(c.call(), c.want[n]) << c.label << ", coercion " << n + 1 << " failed";
        }
    // The counter is reset and the normal callback restored so that later tests are not affected.
    gCoercionsToFail = 0;
    SetExcel12EntryPt(&standin::Excel::Callback);
}

TEST_F(TotalsTest, TotalTypesMustBeKnownCodes) {
    // The thirteen codes that the error text lists as allowed.
    const std::string thirteen = "1,2,3,4,5,6,7,8,9,10,11,12,13";
    const Oper table = Grid(1, 2, {N(1), N(2)});
    // The index in brackets counts the total types from 1.
    EXPECT_EQ(Call(TOTALS_12, {table, kOmitted, Num(14)}), "#ERROR: Expected one of " + thirteen + " for TotalTypes[1]");
    EXPECT_EQ(Call(AGGREGATES_12, {table, kOmitted, Row({N(9), N(14)})}),
              "#ERROR: Expected one of " + thirteen + " for TotalTypes[2]");
    EXPECT_EQ(Call(HTOTALS_12, {table, kOmitted, Column({N(-1)})}),
              "#ERROR: Expected one of " + thirteen + " for TotalTypes[1]");
    // The codes are read before the table, so even a missing table names them.
    EXPECT_EQ(Call(TOTALS_12, {kOmitted, kOmitted, Num(14)}), "#ERROR: Expected one of " + thirteen + " for TotalTypes[1]");
    // A 2 by 2 grid is neither a row nor a column, so it is rejected before any code is checked.
    EXPECT_EQ(Call(TOTALS_12, {table, kOmitted, Grid(2, 2, {N(1), N(1), N(1), N(1)})}),
              "#ERROR: Expected vector for TotalTypes");
}

TEST_F(TotalsTest, RecordsCarryTheTotalTypesPickList) {
    // Both TOTALS and HTOTALS must carry the TotalTypes pick-list entry in their wizard
    // descriptor.
    for (const std::wstring name : {L"TOTALS", L"HTOTALS"}) {
        const xll::FunctionRecord* r = RecordNamed(name);
        ASSERT_NE(r, nullptr) << xll::Utf8FromWide(name);
        const std::wstring d = r->WizardDescriptor;
        EXPECT_NE(d.find(L"{TotalTypes,Int,1509949472,9,"), std::wstring::npos) << xll::Utf8FromWide(d);
        // Only the TOTALS record holds this closing text ending at 13,MODE.SNGL; HTOTALS must not
        // hold it.
        const bool trailing = d.find(L"{13,MODE.SNGL}}},{1}}") != std::wstring::npos;
        EXPECT_EQ(trailing, name == L"TOTALS") << xll::Utf8FromWide(d);
    }
}

}  // namespace
