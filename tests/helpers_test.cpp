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

// A sheet used in rows 5 to 104 (B5:D104), with this thread as Excel's main
// thread and an empty used-row cache.
class UsedRowsTest : public AddinTest {
protected:
    UsedRowsTest() : sheet(excel.AddSheet(L"Book1", L"Data")) {
        sheet.SetNumber(4, 1, 1);
        sheet.SetNumber(103, 3, 1);
        EXPECT_EQ(DestroyStore(UsedTopBottomCache), 1);
    }
    entry_calls::MainThreadScope mainThread;
    // Rows firstRow..lastRow (0-based) of column A.
    CXlOper Rows(int firstRow, int lastRow) const { return CXlOper::Ref(sheet.Id(), XLREF12{firstRow, lastRow, 0, 0}); }
    CXlOper WholeColumn() const { return Rows(0, kSheetRows - 1); }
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

    standin::Sheet& sheet;

private:
};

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
        {"100001 rows are cut", Rows(0, 100000), true, 104, 1},
        {"whole column without clip", WholeColumn(), false, kSheetRows, 1},
        {"from row 50 down", Rows(49, kSheetRows - 1), true, 55, 1},
        {"wholly below the used rows", Rows(200, kSheetRows - 1), true, 1, 1},
        {"the first of two areas", CXlOper::FromArg12(twoAreas.get()), true, 4, 2},
    };
    for (const Case& c : cases) {
        int rows = -1, cols = -1;
        GetArgumentSize(c.arg, rows, cols, c.clip);
        EXPECT_EQ(rows, c.rows) << c.label;
        EXPECT_EQ(cols, c.cols) << c.label;
    }
}

// A whole column on a sheet used in rows 5 to 104 keeps every used row:
// rows 1 to 104, not the used-row count of 100 counted from row 1.
TEST_F(UsedRowsTest, WholeColumnKeepsUsedRowsBelowAGapAtTheTop) {
    int first = -1, last = -1;
    ASSERT_TRUE(GetUsedRowBounds(WholeColumn(), first, last));
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 103);
    EXPECT_EQ(ClippedRows(WholeColumn()), 104);
    EXPECT_EQ(ClipRowsToUsedRange(WholeColumn(), kSheetRows), 104);
    EXPECT_EQ(ClipRowsToUsedRange(Rows(0, 99999), 100000), 100000);
}

TEST_F(UsedRowsTest, MainThreadAsksOnceAndCaches) {
    EXPECT_EQ(ClippedRows(Rows(0, 99999)), 100000);
    EXPECT_EQ(excel.UsedRowQueries(), 0) << "a reference of 100000 rows is never asked about";

    int first = -1, last = -1;
    ASSERT_TRUE(GetUsedRowBounds(WholeColumn(), first, last));
    ASSERT_TRUE(GetUsedRowBounds(Rows(0, 0), first, last));
    EXPECT_EQ(excel.UsedRowQueries(), 1);

    // The cache is not refreshed when the sheet grows ...
    sheet.SetNumber(199, 0, 1);
    ASSERT_TRUE(GetUsedRowBounds(WholeColumn(), first, last));
    EXPECT_EQ(last, 103);
    // ... until it is emptied; then the main thread asks again.
    EXPECT_EQ(DestroyStore(UsedTopBottomCache), 1);
    ASSERT_TRUE(GetUsedRowBounds(WholeColumn(), first, last));
    EXPECT_EQ(last, 199);
    EXPECT_EQ(excel.UsedRowQueries(), 2);
}

TEST_F(UsedRowsTest, CalculationThreadOnlyReadsTheCache) {
    auto boundsOffMain = [this] {
        return OnCalculationThread([this] {
            int first = -1, last = -1;
            return GetUsedRowBounds(WholeColumn(), first, last) ? last : -1;
        });
    };
    EXPECT_EQ(boundsOffMain(), -1) << "a miss off the main thread finds no bounds";
    EXPECT_EQ(OnCalculationThread([this] { return ClippedRows(WholeColumn()); }), kSheetRows);
    EXPECT_EQ(excel.UsedRowQueries(), 0);

    int first = -1, last = -1;
    ASSERT_TRUE(GetUsedRowBounds(WholeColumn(), first, last));
    EXPECT_EQ(boundsOffMain(), 103) << "answered from the cache the main thread filled";
    EXPECT_EQ(OnCalculationThread([this] { return ClippedRows(WholeColumn()); }), 104);
    EXPECT_EQ(excel.UsedRowQueries(), 1);
}

TEST_F(UsedRowsTest, NoBoundsWithoutAnswer) {
    int first = -1, last = -1;
    EXPECT_FALSE(GetUsedRowBounds(CXlOper(5.0), first, last)) << "not a reference";

    ExcelVersion = 11;
    EXPECT_FALSE(GetUsedRowBounds(WholeColumn(), first, last));
    EXPECT_EQ(ClippedRows(WholeColumn()), kSheetRows) << "before version 12 nothing is clipped";
    ExcelVersion = 16;
    EXPECT_EQ(excel.UsedRowQueries(), 0);

    excel.FailFunction(xlPrivateUsedRows);
    EXPECT_FALSE(GetUsedRowBounds(WholeColumn(), first, last)) << "the object model fails";
    excel.ClearFailures();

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

    EXPECT_EQ(ClippedRows(WholeColumn()), 104) << "none of the failures was cached";
}

TEST_F(UsedRowsTest, ReferenceSheetName) {
    EXPECT_EQ(GetReferenceSheetName(WholeColumn()), L"[Book1]Data");
    EXPECT_THROW(GetReferenceSheetName(CXlOper(1.0)), xll::CXlBadOperTypeException);
}

}  // namespace
