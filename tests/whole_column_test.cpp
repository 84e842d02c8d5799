// Whole columns read as users have them: the same answer as over the rows
// holding data, whether the sheet's used rows are unknown (a calculation
// thread before any main-thread call), asked of Excel or cached, on the main
// thread and on eight calculation threads at once, and after the sheet grows.
#include <atomic>
#include <string>
#include <vector>

#include "entry_calls.h"
#include "lookup/advanced_lookup.h"
#include "memory/stores.h"
#include "toolkit/entry_params.h"

XLL_EXPORT LPXLOPER12 XLL_CALL FILTER_IFS_12(XLL_PARAMS_39(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL ACOUNTIFS_12(XLL_PARAMS_39(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VSORTB_INDEX_12(XLL_PARAMS_16(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL COUNTDISTINCTS_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL LISTDISTINCTS_SUM_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL COMPARE_LISTS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL ALL_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL AND_CELLS_12(XLL_PARAMS_28(LPXLOPER12));

namespace {

using namespace entry_calls;

constexpr int kLastSheetRow = 1048575;

// Data!A1:E11: Item, Category, Price, Qty, Date and ten rows; Data!F1:F8
// numbers ending above the table's last row; Data!H40 a note, so that the
// sheet's used rows reach below the table.
class WholeColumnTest : public testing_support::AddinTest {
protected:
    WholeColumnTest() : data(excel.AddSheet(L"Book1", L"Data")), calc(excel.AddSheet(L"Book1", L"Calc")) {
        const char16_t* header[] = {u"Item", u"Category", u"Price", u"Qty", u"Date"};
        for (int c = 0; c < 5; ++c) data.SetText(0, c, header[c]);
        for (int r = 1; r <= 10; ++r) PutRow(r, r);
        for (int r = 0; r < 8; ++r) data.SetNumber(r, 5, r % 3);
        data.SetText(39, 7, u"note");
    }
    void PutRow(int row, int i) {
        const char16_t* items[] = {u"apple", u"pear", u"fig", u"kiwi", u"plum", u"lime"};
        data.SetText(row, 0, items[i % 6]);
        data.SetText(row, 1, i % 2 ? u"fruit" : u"tree");
        data.SetNumber(row, 2, 0.5 * i);
        data.SetNumber(row, 3, 30 * i);
        data.SetNumber(row, 4, 45000 + i);
    }
    // Columns c1..c2 of Data, rows 1..lastRow + 1.
    Oper Cols(int c1, int c2, int lastRow) const { return standin::Excel::RefTo(data, 0, c1, lastRow, c2); }

    // The calls of the table, each reading Data down to `lastRow`, from a
    // calling cell of Calc: what each shows.
    std::vector<std::string> Answers(int lastRow) const {
        standin::Excel::SetCaller(calc, 0, 0, 0, 0);
        const Oper table = Cols(0, 4, lastRow), items = Cols(0, 0, lastRow);
        std::vector<std::string> out = {
            Call(&FILTER_IFS_12, {Num(0), table, Str("Item"), Str("Qty"), Str(">100")}),
            Call(&ACOUNTIFS_12, {Num(0), table, Str("Item"), Str("Qty"), Str(">100")}),
            Call(&VSORTB_INDEX_12, {items}),
            Call(&COUNTDISTINCTS_12, {items}),
            Call(&LISTDISTINCTS_SUM_12, {items, Cols(3, 3, lastRow)}),
            Call(&COMPARE_LISTS_12, {Col({T("plum"), T("pear"), T("date")}), items, Num(3)}),
            Call(&AMATCH2_12, {Str("lime"), items}),
            Call(&ALL_12, {Cols(3, 3, lastRow)}),
            // C ends on the table's last row, F above it: read side by side all the same.
            Call(&AND_CELLS_12, {Cols(2, 2, lastRow), Cols(5, 5, lastRow)}),
        };
        standin::Excel::ClearCaller();
        return out;
    }
    // How many of eight calculation threads, calling at once, got other answers than `want`.
    int WrongOnCalculationThreads(const std::vector<std::string>& want) const {
        std::atomic<int> wrong{0};
        standin::Excel::RunOnCalculationThreads(8, [&](int) {
            if (Answers(kLastSheetRow) != want) ++wrong;
        });
        return wrong.load();
    }

    MainThreadScope mainThread;  // the used rows start unknown
    standin::Sheet& data;
    standin::Sheet& calc;
};

TEST_F(WholeColumnTest, AnswersDoNotDependOnTheThreadOrTheCache) {
    const std::vector<std::string> want = Answers(10);
    ASSERT_EQ(want[1], "7") << "rows 4 to 10 have a Qty above 100";
    EXPECT_EQ(WrongOnCalculationThreads(want), 0) << "used rows unknown";
    EXPECT_EQ(excel.UsedRowQueries(), 0);
    EXPECT_EQ(Answers(kLastSheetRow), want) << "used rows asked of Excel on the main thread";
    EXPECT_GT(excel.UsedRowQueries(), 0);
    UsedRows cached;
    ASSERT_TRUE(FindUsedTopBottom(L"[Book1]Data", cached));
    EXPECT_EQ(cached, UsedRows(0, 39));
    EXPECT_EQ(WrongOnCalculationThreads(want), 0) << "used rows cached";
}

// Ten rows appended below the cached bounds (after a gap) count on every
// thread, as they do for AMATCH2.
TEST_F(WholeColumnTest, RowsAppendedAfterTheBoundsWereCachedCount) {
    ASSERT_EQ(Answers(kLastSheetRow), Answers(10));
    for (int r = 45; r < 55; ++r) PutRow(r, r);
    const std::vector<std::string> want = Answers(54);
    ASSERT_NE(want, Answers(10));
    EXPECT_EQ(WrongOnCalculationThreads(want), 0);
    EXPECT_EQ(Answers(kLastSheetRow), want);
    UsedRows cached;
    ASSERT_TRUE(FindUsedTopBottom(L"[Book1]Data", cached));
    EXPECT_EQ(cached.second, 54) << "the main thread asked Excel again";
}

// A first calculation on calculation threads, the sheet grows, a second one.
TEST_F(WholeColumnTest, SheetGrowingBetweenTwoCalculations) {
    EXPECT_EQ(WrongOnCalculationThreads(Answers(10)), 0);
    for (int r = 11; r < 21; ++r) PutRow(r, r);
    EXPECT_EQ(WrongOnCalculationThreads(Answers(20)), 0);
    EXPECT_EQ(Answers(kLastSheetRow), Answers(20));
    for (int r = 21; r < 31; ++r) PutRow(r, r);
    EXPECT_EQ(WrongOnCalculationThreads(Answers(30)), 0) << "cached bounds from before the growth";
}

}  // namespace
