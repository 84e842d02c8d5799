// PAD.ARRAY, RESIZE, REPEAT and REVERSE.ARRAY through their exported entry
// points: sizing by the arguments and by the calling range, fill values,
// reference answers, and sizes beyond Excel's limits.
#include <string>
#include <vector>

#include "entry_calls.h"

XLL_EXPORT LPXLOPER12 XLL_CALL PAD_ARRAY_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL RESIZE_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL REPEAT_12(LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL REVERSE_ARRAY_12(LPXLOPER12, LPXLOPER12, LPXLOPER12);

using namespace testing_support;
using namespace entry_calls;

namespace {

Oper _ = Oper::Missing();  // an omitted argument

class ReshapeTest : public AddinTest {
protected:
    ReshapeTest() : data(excel.AddSheet(L"Book1", L"Data")) {
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 3; ++c) data.SetNumber(r, c, (r + 1) * 10 + c + 1);  // 11 12 13 / 21 22 23 ...
    }
    void Caller(int rows, int cols) { standin::Excel::SetCaller(data, 0, 7, rows - 1, 7 + cols - 1); }
    std::string Pad(Oper pad, Oper input, Oper rows, Oper cols) {
        return ShowCells(Take(PAD_ARRAY_12(pad.get(), input.get(), rows.get(), cols.get())));
    }
    LPXLOPER12 Resize(Oper in, Oper rows, Oper cols, Oper first, Oper firstCol, Oper fill) {
        return RESIZE_12(in.get(), rows.get(), cols.get(), first.get(), firstCol.get(), fill.get());
    }
    standin::Sheet& data;
};

const Oper k2x2 = Arr(2, 2, {N(1), N(2), N(3), N(4)});

TEST_F(ReshapeTest, PadArraySizesByItsArgumentsOrByTheCallingRange) {
    Caller(1, 1);
    EXPECT_EQ(Pad(_, k2x2, Num(3), Num(1)), "1/3/0");
    EXPECT_EQ(Pad(_, k2x2, Str("x"), Oper::Nil()), "1,2/3,4");  // text and empty read as -1
    EXPECT_EQ(Pad(Arr(1, 2, {N(0), N(0)}), k2x2, _, _), "#VALUE!");
    EXPECT_EQ(Pad(Err(xlerrNA), k2x2, Num(3), Num(1)), "1/3/#N/A");
    EXPECT_EQ(Pad(_, _, _, _), "#VALUE!");
    Caller(4, 3);
    EXPECT_EQ(Pad(_, k2x2, _, _), "1,2,0/3,4,0/0,0,0/0,0,0");
    EXPECT_EQ(Pad(_, k2x2, Num(1), _), "1,2,0/0,0,0/0,0,0/0,0,0");
    Caller(1, 5);
    EXPECT_EQ(Pad(_, Arr(3, 3, {N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9)}), _, _), "1,2,3,0,0");
    standin::Excel::ClearCaller();
    EXPECT_EQ(Pad(_, k2x2, _, _), "#N/A");
}

TEST_F(ReshapeTest, PadArrayOfAnImpossibleSizeIsRefusedNotWrapped) {
    Caller(1, 1);
    const std::string r = Pad(_, k2x2, Num(2147483647), Num(2147483647));
    EXPECT_EQ(r.rfind("#ERROR: ", 0), 0u) << r;
}

TEST_F(ReshapeTest, ResizeAnswersAReferenceWhenTheWindowFits) {
    Caller(1, 1);
    Oper range = standin::Excel::RefTo(data, 0, 0, 9, 2);
    LPXLOPER12 r = Resize(range, _, _, Num(3), _, _);
    ASSERT_EQ(r->xltype & xltypeMask, static_cast<unsigned>(xltypeRef));
    const XLREF12& area = r->val.mref.lpmref->reftbl[0];
    EXPECT_EQ(area.rwFirst, 2);
    EXPECT_EQ(area.rwLast, 9);
    EXPECT_EQ(area.colFirst, 0);
    EXPECT_EQ(area.colLast, 2);
    Take(r);
}

TEST_F(ReshapeTest, ResizeFillsWhatTheRangeDoesNotHold) {
    Caller(1, 1);
    Oper range = standin::Excel::RefTo(data, 0, 0, 9, 2);
    Reading twelve = Take(Resize(range, Num(12), _, _, _, _));
    ASSERT_EQ(twelve.rows, 12);
    EXPECT_EQ(ShowCells(twelve).substr(ShowCells(twelve).size() - 11), "0,0,0/0,0,0");
    EXPECT_EQ(ShowCells(Take(Resize(range, Num(8), _, Num(5), _, _))),
              "51,52,53/61,62,63/71,72,73/81,82,83/91,92,93/101,102,103/0,0,0/0,0,0");
    EXPECT_EQ(ShowCells(Take(Resize(range, Num(1), Num(4), Num(10), _, Str("")))), "101,102,103,");
    EXPECT_EQ(ShowCells(Take(Resize(range, Num(1), Num(4), Num(10), _, Arr(1, 1, {N(5)})))), "101,102,103,5");
    EXPECT_EQ(ShowCells(Take(Resize(range, _, _, _, _, Arr(1, 2, {N(1), N(2)})))), "#Error: Fill has multiple Values");
    EXPECT_EQ(ShowCells(Take(Resize(range, _, _, Num(-1), _, _))), "#VALUE!");
    // An array is copied to its end: the calling range, not NumRows, bounds the answer.
    Caller(5, 1);
    EXPECT_EQ(ShowCells(Take(Resize(Arr(5, 1, {N(1), N(2), N(3), N(4), N(5)}), Num(2), _, _, _, _))), "1/2/3/4/5");
    standin::Excel::ClearCaller();
    EXPECT_EQ(ShowCells(Take(Resize(range, _, _, _, _, _))), "#N/A");
}

// A window that does not fit the calling range: a reference shows only the
// window's own cells and the fill around them; an array shows every cell from
// the window's corner on, as far as the answer reaches.
TEST_F(ReshapeTest, ResizeOfAReferenceShowsOnlyItsWindowAnArrayEverythingFromItsCorner) {
    standin::Sheet& d = excel.AddSheet(L"Book1", L"D");
    const Value cells[3][3] = {{N(1), T("a"), kEmpty}, {N(2), T("b"), kEmpty}, {N(3), T("c"), kEmpty}};
    for (int r = 0; r < 3; ++r) {
        d.SetNumber(r, 0, r + 1);
        d.SetText(r, 1, std::u16string(1, static_cast<char16_t>(u'a' + r)));
    }
    // The same input as a range of D and as an array of its values.
    const auto input = [&](int r1, int c1, int r2, int c2, bool ref) {
        if (ref) return standin::Excel::RefTo(d, r1, c1, r2, c2);
        std::vector<Value> values;
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) values.push_back(r < 3 ? cells[r][c] : kEmpty);
        return Arr(r2 - r1 + 1, c2 - c1 + 1, values);
    };
    struct Case {
        int r1, c1, r2, c2;                     // the input: D's cells
        int callerRows, callerCols;             // the calling range
        Oper rows, cols, firstRow, firstCol, fill;
        const char* fromReference;
        const char* fromArray;
    };
    const Case cases[] = {
        // RESIZE(D!A1:A3, 1) from three rows
        {0, 0, 2, 0, 3, 1, Num(1), _, _, _, _, "1/0/0", "1/2/3"},
        // RESIZE(D!A1:B3, 1, 1) from two rows by two columns
        {0, 0, 2, 1, 2, 2, Num(1), Num(1), _, _, _, "1,0/0,0", "1,a/2,b"},
        // RESIZE(D!A2:C4, -1, 2, 2, 0, "-") from one row of five columns: the
        // window's third column is the fill for a reference, input for an array
        {1, 0, 3, 2, 1, 5, Num(-1), Num(2), Num(2), Num(0), Str("-"), "3,c,-,-,-/,,-,-,-", "3,c,,-,-/,,,-,-"},
        // A window taller than the input, below its top: alike
        {0, 0, 2, 1, 1, 1, Num(4), _, Num(2), _, _, "2,b/3,c/0,0/0,0", "2,b/3,c/0,0/0,0"},
        // A window wider than the input and a wider calling range: alike
        {0, 0, 1, 1, 2, 4, Num(1), Num(3), Num(2), _, _, "2,b,0,0/0,0,0,0", "2,b,0,0/0,0,0,0"},
    };
    for (const Case& c : cases) {
        standin::Excel::SetCaller(data, 0, 7, c.callerRows - 1, 7 + c.callerCols - 1);
        for (const bool ref : {true, false}) {
            const std::string got = ShowCells(
                Take(Resize(input(c.r1, c.c1, c.r2, c.c2, ref), c.rows, c.cols, c.firstRow, c.firstCol, c.fill)));
            EXPECT_EQ(got, ref ? c.fromReference : c.fromArray)
                << (ref ? "reference" : "array") << " D rows " << c.r1 + 1 << "-" << c.r2 + 1 << ", columns "
                << c.c1 + 1 << "-" << c.c2 + 1 << ", caller " << c.callerRows << "x" << c.callerCols;
        }
    }
}

// The values of a reference of several areas cannot be read as one table:
// #VALUE!, as Excel's own functions answer. A window inside its first area is
// still a reference.
TEST_F(ReshapeTest, ResizeOfSeveralAreasIsValueErrorUnlessAReferenceAnswers) {
    Caller(3, 2);
    const Oper areas = Oper::Ref(data.Id(), {{0, 1, 0, 1}, {3, 4, 3, 4}});  // A1:B2, D4:E5
    EXPECT_EQ(ShowCells(Take(Resize(areas, Num(3), Num(2), Num(2), Num(3), _))), "#VALUE!");
    EXPECT_EQ(ShowCells(Take(Resize(areas, Num(4), Num(2), _, _, Num(9)))), "#VALUE!");
    Caller(1, 1);
    LPXLOPER12 r = Resize(areas, Num(1), Num(1), Num(2), Num(2), _);
    ASSERT_EQ(r->xltype & xltypeMask, static_cast<unsigned>(xltypeRef));
    EXPECT_EQ(r->val.mref.lpmref->reftbl[0].rwFirst, 1);
    EXPECT_EQ(r->val.mref.lpmref->reftbl[0].colFirst, 1);
    Take(r);
}

TEST_F(ReshapeTest, RepeatTilesAndRefusesImpossibleSizes) {
    auto repeat = [](Oper in, Oper v, Oper h) { return ShowCells(Take(REPEAT_12(in.get(), v.get(), h.get()))); };
    EXPECT_EQ(repeat(Arr(1, 2, {N(1), N(2)}), Num(2), Num(3)), "1,2,1,2,1,2/1,2,1,2,1,2");
    EXPECT_EQ(repeat(Arr(2, 2, {T("a"), N(1), Value(), T("bc")}), Num(2), Num(2)), "a,1,a,1/,bc,,bc/a,1,a,1/,bc,,bc");
    EXPECT_EQ(repeat(Str("t"), Num(2), Num(3)), "t,t,t/t,t,t");
    EXPECT_EQ(repeat(Num(7), _, _), "7");
    EXPECT_EQ(repeat(Num(7), Num(0), Num(2)), "7,7");
    EXPECT_EQ(repeat(Num(7), Num(-1), _), "#VALUE!");
    const std::string huge = repeat(Arr(1, 2, {N(1), N(2)}), Num(1), Num(2147483647));
    EXPECT_EQ(huge.rfind("#ERROR: ", 0), 0u) << huge;
}

TEST_F(ReshapeTest, AnswersBeyondTheBudgetAreNumBeforeAnythingIsBuilt) {
    // Within Excel's grid but larger than memory: 512 GB of cells, or a
    // cell-long text copied into 100,000 cells (6.5 GB).
    Caller(1, 1);
    Oper longText = Oper::Str(std::u16string(32767, u'x'));
    auto repeat = [](Oper in, Oper v, Oper h) { return ShowCells(Take(REPEAT_12(in.get(), v.get(), h.get()))); };
    EXPECT_EQ(repeat(Num(5), Num(1048576), Num(16384)), "#NUM!");
    EXPECT_EQ(repeat(longText, Num(100000), _), "#NUM!");
    EXPECT_EQ(Pad(longText, Num(1), Num(1048576), Num(100)), "#NUM!") << "the pad text fills every new cell";
    EXPECT_EQ(ShowCells(Take(Resize(k2x2, Num(1048576), Num(16384), _, _, _))), "#NUM!");
    // A smaller tiling of the same text is answered whole.
    const Reading some = Take(REPEAT_12(longText.get(), Num(100).get(), Num(2).get()));
    ASSERT_EQ(some.rows, 100);
    ASSERT_EQ(some.cols, 2);
    EXPECT_EQ(some.at(99, 1).text.size(), 32767u);
    // A window of a range is answered as a reference, whatever its size.
    Oper sheet = standin::Excel::RefTo(data, 0, 0, 1048575, 16383);
    LPXLOPER12 whole = Resize(sheet, _, _, _, _, _);
    EXPECT_EQ(whole->xltype & xltypeMask, static_cast<unsigned>(xltypeRef));
    Take(whole);
}

TEST_F(ReshapeTest, ReverseArrayTurnsRowsColumnsOrBoth) {
    auto reverse = [](Oper in, Oper rows, Oper cols) {
        return ShowCells(Take(REVERSE_ARRAY_12(in.get(), rows.get(), cols.get())));
    };
    EXPECT_EQ(reverse(k2x2, _, _), "4,3/2,1");
    EXPECT_EQ(reverse(k2x2, _, Bool(false)), "3,4/1,2");
    EXPECT_EQ(reverse(k2x2, Bool(false), _), "2,1/4,3");
    EXPECT_EQ(reverse(k2x2, Bool(false), Num(0)), "1,2/3,4");
    const Oper texts = Arr(3, 2, {T("a"), T("b"), N(1), Value(), T(""), T("c")});
    EXPECT_EQ(reverse(texts, _, Bool(false)), ",c/1,/a,b");
    EXPECT_EQ(reverse(texts, _, _), "c,/,1/b,a");
    EXPECT_EQ(reverse(Str("x"), _, _), "x");
    EXPECT_EQ(reverse(_, _, _), "#VALUE!");
}

}  // namespace
