// The shared result helpers, argument sizes and the used-row bounds of
// sheets (the per-sheet cache, the main-thread rule, whole-column clipping).
#include <future>
#include <thread>

#include "addin/orvandel.h"
#include "memory/stores.h"
#include "entry_calls.h"
#include "support.h"
#include "toolkit/platform.h"

using namespace testing_support;

namespace {

constexpr int kSheetRows = 1048576;

int ErrorCodeOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const xll::CXlErrorException& e) {
        return e.ErrorCode();
    }
    return -1;
}

// ------------------------------------------------------------- result sizing

TEST(SizeResult, ZeroCellsThrowValueBeforeTouchingTheResult) {
    for (auto [rows, cols] : {std::pair{0, 5}, {5, 0}, {0, 0}}) {
        CXlOper result(7.0);
        EXPECT_EQ(ErrorCodeOf([&] { SizeResultArray(result, rows, cols); }), xlerrValue) << rows << "x" << cols;
        EXPECT_EQ(ErrorCodeOf([&] { SizeResultArrayWithFill(result, rows, cols, CXlOper(1.0)); }), xlerrValue);
        EXPECT_TRUE(result.IsNum()) << "nothing allocated, the result untouched";
    }
}

TEST(SizeResult, SizesFillsOrIsRefused) {
    CXlOper result;
    ASSERT_TRUE(SizeResultArray(result, 2, 3));
    EXPECT_EQ(result.Rows(), 2);
    EXPECT_EQ(result.Cols(), 3);
    EXPECT_FALSE(result.Cell(1, 2).IsInitialized()) << "cells are zeroed for the caller to write";

    SizeResultArrayWithFill(result, 3, 2, CXlOper(L"x"));
    ASSERT_TRUE(result.IsMulti());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(result.Cell(r, c).Text(), L"x");

    EXPECT_FALSE(SizeResultArray(result, xll::kMaxRows + 1, 1));
    EXPECT_FALSE(result.IsInitialized());
    EXPECT_FALSE(SizeResultArray(result, 1, xll::kMaxCols + 1));

    // A refused size gives no sign; the first write to the result fails.
    SizeResultArrayWithFill(result, xll::kMaxRows + 1, 1, CXlOper(0.0));
    EXPECT_FALSE(result.IsInitialized());
    EXPECT_THROW(result.Cell(0, 0).SetNum(1), xll::CXlOutOfRangeException);
}

// ------------------------------------------------------------- answer limits

TEST(AnswerBudget, CellsAndTextsAsExcelHoldsThemUpToFourGiB) {
    // 2^20 rows x 128 columns of 32-byte cells is the whole budget.
    EXPECT_EQ(ErrorCodeOf([] { AnswerBudget(xll::kMaxRows, 128); }), -1);
    EXPECT_EQ(ErrorCodeOf([] { AnswerBudget(xll::kMaxRows, 129); }), xlerrNum);
    EXPECT_EQ(ErrorCodeOf([] { AnswerBudget(xll::kMaxRows, 128).AddText(0); }), xlerrNum) << "a text's length unit";
    // A text repeated in many cells counts in each: 65,536 bytes a copy here.
    EXPECT_EQ(ErrorCodeOf([] { AnswerBudget(1, 1).AddText(32767, 65535); }), -1);
    EXPECT_EQ(ErrorCodeOf([] { AnswerBudget(1, 1).AddText(32767, 65536); }), xlerrNum);
    EXPECT_EQ(ErrorCodeOf([] { AnswerBudget(1, 1).AddText(32767, INT64_MAX); }), xlerrNum) << "no overflow";
    CXlOper texts;
    ASSERT_TRUE(texts.AllocArray(1, 2));
    texts.Cell(0, 0).SetText(std::wstring_view(std::wstring(32767, L'x')));
    texts.Cell(0, 1).SetNum(1);
    EXPECT_EQ(ErrorCodeOf([&] { AnswerBudget(1, 2).AddTextsOf(texts, 65535); }), -1);
    EXPECT_EQ(ErrorCodeOf([&] { AnswerBudget(1, 2).AddTextsOf(texts, 65536); }), xlerrNum);
    // Beyond Excel's grid nothing is counted: the toolkit refuses the size itself.
    EXPECT_EQ(ErrorCodeOf([] { AnswerBudget(xll::kMaxRows + 1, xll::kMaxCols).AddText(32767, 1 << 30); }), -1);
    // The sizing helpers keep to the same budget, a text fill in every cell.
    CXlOper result(7.0);
    EXPECT_EQ(ErrorCodeOf([&] { SizeResultArray(result, xll::kMaxRows, xll::kMaxCols); }), xlerrNum);
    EXPECT_EQ(ErrorCodeOf([&] { SizeResultArrayWithFill(result, 65536, 1, CXlOper(std::wstring(32767, L'x'))); }),
              xlerrNum);
    EXPECT_TRUE(result.IsNum()) << "refused before anything was built";
}

TEST(AnswerText, LongerThanACellHoldsIsValueErrorNeverCut) {
    const std::wstring fits(32767, L'a'), over(32768, L'a');
    CXlOper result;
    SetAnswerText(result, std::wstring_view(fits));
    EXPECT_EQ(result.StrView().size(), 32767u);
    SetAnswerText(result, std::wstring_view(over));
    EXPECT_TRUE(result.IsErr(xlerrValue));
    // Lengths count UTF-16 units: 16,384 characters beyond the basic plane take 32,768.
    std::wstring pairs, fewer;
    for (int i = 0; i < 16384; ++i) xll::AppendCodePoint(pairs, U'\U0001F600');
    for (int i = 0; i < 16383; ++i) xll::AppendCodePoint(fewer, U'\U0001F600');
    CXlOper array;
    ASSERT_TRUE(array.AllocArray(1, 2));
    SetAnswerText(array.Cell(0, 0), std::wstring_view(pairs));
    SetAnswerText(array.Cell(0, 1), std::wstring_view(fewer));
    EXPECT_TRUE(array.Cell(0, 0).IsErr(xlerrValue)) << "only the cell that does not fit";
    EXPECT_EQ(array.Cell(0, 1).StrView().size(), 32766u);
}

TEST(WholeCharacters, CutsNeverSplitASurrogatePair) {
    const std::u16string text = u"a\U0001F600b";  // a, a pair, b: four units
    const std::u16string_view v(text);
    EXPECT_EQ(xll::WholeCharactersPrefix(v, 2), 1u) << "the pair left out";
    EXPECT_EQ(xll::WholeCharactersPrefix(v, 3), 3u);
    EXPECT_EQ(xll::WholeCharactersPrefix(v, 9), 4u);
    EXPECT_EQ(xll::WholeCharactersSuffix(v, 2), 3u) << "the pair left out";
    EXPECT_EQ(xll::WholeCharactersSuffix(v, 3), 1u);
    EXPECT_EQ(xll::WholeCharactersSuffix(v, 9), 0u);
    const std::u16string lone = u"\xD83D" u"x";  // a lone high surrogate is one unit, cut anywhere
    EXPECT_EQ(xll::WholeCharactersPrefix(std::u16string_view(lone), 1), 1u);
}

TEST(CollapseSingleCell, OnlyAOneCellArrayBecomesItsValue) {
    CXlOper text;
    ASSERT_TRUE(text.AllocArray(1, 1));
    text.Cell(0, 0).SetText(L"abc");
    CollapseSingleCell(text);
    ASSERT_TRUE(text.IsStr());
    EXPECT_EQ(text.Text(), L"abc") << "the text survives the array being freed";
    EXPECT_EQ(text.OwnerKind(), CXlOper::Owner::Dll);

    CXlOper empty, nil = CXlOper::Nil(), five(5.0);
    ASSERT_TRUE(empty.AllocArray(1, 1, &nil));
    CollapseSingleCell(empty);
    EXPECT_TRUE(empty.IsNil());

    for (auto [rows, cols] : {std::pair{1, 2}, {2, 1}}) {
        CXlOper a;
        ASSERT_TRUE(a.AllocArray(rows, cols, &five));
        CollapseSingleCell(a);
        EXPECT_TRUE(a.IsMulti()) << rows << "x" << cols;
    }
    CXlOper scalar(5.0), missing = CXlOper::Missing();
    CollapseSingleCell(scalar);
    CollapseSingleCell(missing);
    EXPECT_EQ(scalar.Num(), 5);
    EXPECT_TRUE(missing.IsMissing());
}

TEST(GetArrayElement, IsAViewIntoTheArray) {
    CXlOper a;
    CXlOper zero(0.0);
    ASSERT_TRUE(a.AllocArray(2, 2, &zero));
    GetArrayElement(a, 1, 0).SetNum(9);
    const CXlOper& ca = a;
    EXPECT_EQ(GetArrayElement(ca, 1, 0).Num(), 9);
    EXPECT_EQ(&GetArrayElement(ca, 1, 0).Raw(), &GetArrayElement(ca, 1, 0).Raw());
    EXPECT_THROW(GetArrayElement(ca, 2, 0), xll::CXlOutOfRangeException);
    EXPECT_THROW(GetArrayElement(ca, 0, -1), xll::CXlOutOfRangeException);
}

// ------------------------------------------------------------- sheets and used rows

// A sheet used in rows 5 to 104 (B5:D104) whose column A holds values in A5
// and A100, with this thread as Excel's main thread and an empty used-row
// cache.
class UsedRowsTest : public AddinTest {
protected:
    UsedRowsTest() : sheet(excel.AddSheet(L"Book1", L"Data")) {
        sheet.SetNumber(4, 1, 1);
        sheet.SetNumber(103, 3, 1);
        sheet.SetNumber(4, 0, 1);
        sheet.SetText(99, 0, u"");  // an empty text is a value
        EXPECT_EQ(DestroyStore(UsedTopBottomCache), 1);
    }
    entry_calls::MainThreadScope mainThread;
    // Rows firstRow..lastRow (0-based) of column `col` (A by default).
    CXlOper Rows(int firstRow, int lastRow, int col = 0) const {
        return CXlOper::Ref(sheet.Id(), XLREF12{firstRow, lastRow, col, col});
    }
    CXlOper WholeColumn(int col = 0) const { return Rows(0, kSheetRows - 1, col); }
    int ClippedRows(const CXlOper& arg) const {
        int rows = 0, cols = 0;
        GetArgumentSize(arg, rows, cols, true);
        return rows;
    }
    // Runs `fn` on one calculation thread and waits.
    template <class Fn>
    static auto OnCalculationThread(Fn fn) {
        decltype(fn()) out{};
        standin::Excel::RunOnCalculationThreads(1, [&](int) { out = fn(); });
        return out;
    }
    int CachedLastRow() const {
        UsedRows rows{-2, -2};
        return FindUsedTopBottom(L"[Book1]Data", rows) ? rows.second : -2;
    }

    standin::Sheet& sheet;
};

// Tall references keep the rows down to their last value, wherever the used
// rows end: column A down to A100 although the sheet is used down to row 104.
TEST_F(UsedRowsTest, ArgumentSizes) {
    CXlOper array;
    ASSERT_TRUE(array.AllocArray(2, 3));
    Oper twoAreas = Oper::Ref(sheet.Id(), {{0, 3, 0, 1}, {10, 200000, 0, 0}});
    struct Case {
        const char* label;
        CXlOper arg;
        bool clip;
        int rows, cols;
    };
    const Case cases[] = {
        {"omitted", CXlOper::Missing(), true, 0, 0},
        {"empty cell", CXlOper::Nil(), true, 1, 1},
        {"error", CXlOper::Error(xlerrNA), true, 1, 1},
        {"text", CXlOper(L"a"), true, 1, 1},
        {"array", array, true, 2, 3},
        {"A1:C3", CXlOper::Ref(sheet.Id(), XLREF12{0, 2, 0, 2}), true, 3, 3},
        {"100000 rows are never cut", Rows(0, 99999), true, 100000, 1},
        {"100001 rows are cut", Rows(0, 100000), true, 100, 1},
        {"whole column without clip", WholeColumn(), false, kSheetRows, 1},
        {"from row 50 down", Rows(49, kSheetRows - 1), true, 51, 1},
        {"wholly below the data", Rows(200, kSheetRows - 1), true, 1, 1},
        {"a column holding no value", WholeColumn(2), true, 1, 1},
        {"the column ending the used rows", WholeColumn(3), true, 104, 1},
        {"columns A:D", CXlOper::Ref(sheet.Id(), XLREF12{0, kSheetRows - 1, 0, 3}), true, 104, 4},
        {"the first of two areas", CXlOper::FromArg12(twoAreas.get()), true, 4, 2},
    };
    for (const Case& c : cases) {
        int rows = -1, cols = -1;
        GetArgumentSize(c.arg, rows, cols, c.clip);
        EXPECT_EQ(rows, c.rows) << c.label;
        EXPECT_EQ(cols, c.cols) << c.label;
    }
}

// The cut is the same whether the used rows are unknown (a calculation
// thread before any main-thread call), asked of Excel, or cached.
TEST_F(UsedRowsTest, TheCutDoesNotDependOnWhatIsKnown) {
    const std::pair<CXlOper, int> refs[] = {{WholeColumn(), 100}, {WholeColumn(3), 104}, {Rows(49, kSheetRows - 1), 51}};
    for (const auto& [ref, rows] : refs) {
        EXPECT_EQ(OnCalculationThread([&] { return ClippedRows(ref); }), rows) << "unknown";
        EXPECT_EQ(ClipRowsToUsedRange(ref, ref.Rows()), rows) << "asked on the main thread";
        EXPECT_EQ(OnCalculationThread([&] { return ClippedRows(ref); }), rows) << "cached";
    }
    EXPECT_EQ(excel.UsedRowQueries(), 1);
    int first = -1, last = -1;
    ASSERT_TRUE(GetUsedRowBounds(WholeColumn(), first, last));
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 103);
}

TEST_F(UsedRowsTest, MainThreadAsksOnceAndCaches) {
    EXPECT_EQ(ClippedRows(Rows(0, 99999)), 100000);
    EXPECT_EQ(excel.UsedRowQueries(), 0) << "a reference of 100000 rows is never asked about";

    int first = -1, last = -1;
    ASSERT_TRUE(GetUsedRowBounds(WholeColumn(), first, last));
    ASSERT_TRUE(GetUsedRowBounds(Rows(0, 0), first, last));
    EXPECT_EQ(excel.UsedRowQueries(), 1);
    EXPECT_EQ(DestroyStore(UsedTopBottomCache), 1);
    ASSERT_TRUE(GetUsedRowBounds(WholeColumn(), first, last));
    EXPECT_EQ(excel.UsedRowQueries(), 2) << "after the cache is emptied the main thread asks again";
}

// Rows appended below the cached bounds, after a gap, are found on every
// thread; the main thread then asks Excel again.
TEST_F(UsedRowsTest, CachedBoundsDoNotHideRowsTheSheetGained) {
    ASSERT_EQ(ClippedRows(WholeColumn()), 100);
    ASSERT_EQ(CachedLastRow(), 103);
    sheet.SetNumber(149, 0, 7);
    EXPECT_EQ(OnCalculationThread([this] { return ClippedRows(WholeColumn()); }), 150);
    EXPECT_EQ(CachedLastRow(), 103) << "a calculation thread does not ask Excel";
    EXPECT_EQ(ClippedRows(WholeColumn()), 150);
    EXPECT_EQ(CachedLastRow(), 149) << "the main thread replaced the out-of-date bounds";
    EXPECT_EQ(excel.UsedRowQueries(), 2);
    // Gained in another column only: column A's cut stands, the cache is not asked about again.
    sheet.SetNumber(300, 5, 1);
    EXPECT_EQ(ClippedRows(WholeColumn()), 150);
    EXPECT_EQ(excel.UsedRowQueries(), 2);
}

TEST_F(UsedRowsTest, NoBoundsWithoutAnswer) {
    int first = -1, last = -1;
    EXPECT_FALSE(GetUsedRowBounds(CXlOper(5.0), first, last)) << "not a reference";

    ExcelVersion = 11;
    EXPECT_FALSE(GetUsedRowBounds(WholeColumn(), first, last));
    EXPECT_EQ(ClippedRows(WholeColumn()), 100) << "the data rows are found without bounds";
    ExcelVersion = 16;
    EXPECT_EQ(excel.UsedRowQueries(), 0);

    // Someone else is asking Excel for longer than the deadline.
    std::promise<void> held, release;
    std::thread asker([&] {
        std::unique_lock lock(UsedRangeLock);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    EXPECT_FALSE(GetUsedRowBounds(WholeColumn(), first, last));
    release.set_value();
    asker.join();
    EXPECT_TRUE(GetUsedRowBounds(WholeColumn(), first, last)) << "a lock time-out is not remembered";

    // Excel cannot count the cells: the reference keeps every row.
    excel.FailFunction(xlfCounta);
    EXPECT_EQ(ClippedRows(WholeColumn()), kSheetRows);
    excel.ClearFailures();
}

// A sheet Excel's object model cannot answer for (a macro sheet) is asked
// about once, until the cache is emptied.
TEST_F(UsedRowsTest, AFailedQueryIsRemembered) {
    int first = -1, last = -1;
    excel.FailFunction(xlPrivateUsedRows);
    EXPECT_FALSE(GetUsedRowBounds(WholeColumn(), first, last));
    EXPECT_EQ(ClippedRows(WholeColumn()), 100);
    excel.ClearFailures();
    EXPECT_FALSE(GetUsedRowBounds(WholeColumn(), first, last)) << "not asked again";
    EXPECT_EQ(ClippedRows(WholeColumn()), 100);
    EXPECT_EQ(excel.UsedRowQueries(), 0);
    EXPECT_EQ(DestroyStore(UsedTopBottomCache), 1);
    EXPECT_TRUE(GetUsedRowBounds(WholeColumn(), first, last));
    EXPECT_EQ(excel.UsedRowQueries(), 1);
}

TEST_F(UsedRowsTest, ReferenceSheetName) {
    EXPECT_EQ(GetReferenceSheetName(WholeColumn()), L"[Book1]Data");
    EXPECT_THROW(GetReferenceSheetName(CXlOper(1.0)), xll::CXlBadOperTypeException);
}

}  // namespace
