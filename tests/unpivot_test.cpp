// UNPIVOT, VECTOR and PREVIOUS through their exported entry points.
#include <limits>
#include <string>
#include <vector>

#include "entry_calls.h"

XLL_EXPORT LPXLOPER12 XLL_CALL UNPIVOT_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL VECTOR_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL PREVIOUS_12(LPXLOPER12);

using namespace testing_support;
using namespace entry_calls;

namespace {

Oper _ = Oper::Missing();  // an omitted argument

class UnpivotTest : public AddinTest {
protected:
    UnpivotTest() : sheet(excel.AddSheet(L"Book1", L"Calc")) {}
    std::string Unpivot(Oper table, Oper unpiv, Oper other, Oper names = _, Oper value = _, Oper header = _) {
        return ShowCells(
            Take(UNPIVOT_12(table.get(), unpiv.get(), other.get(), names.get(), value.get(), header.get())));
    }
    std::string Vector(Oper start, Oper end, Oper step = _, Oper row = _, Oper fill = _) {
        return ShowCells(Take(VECTOR_12(start.get(), end.get(), step.get(), row.get(), fill.get())));
    }
    void Caller(int rows, int cols) { standin::Excel::SetCaller(sheet, 0, 0, rows - 1, cols - 1); }
    standin::Sheet& sheet;
};

// Name, Jan, Feb / a, 1, 2 / b, 3, (empty)
const Oper kSales = Oper::Array(3, 3, {T("Name"), T("Jan"), T("Feb"), T("a"), N(1), N(2), T("b"), N(3), kEmpty});

TEST_F(UnpivotTest, ColumnsBecomeRows) {
    const std::string want = "Name,Attribute,Value/a,Jan,1/a,Feb,2/b,Jan,3";
    EXPECT_EQ(Unpivot(kSales, Arr(1, 2, {N(2), N(3)}), _), want);
    EXPECT_EQ(Unpivot(kSales, _, Num(1)), want);
    EXPECT_EQ(Unpivot(kSales, _, Num(1), Str("Month"), Str("Sales")), "Name,Month,Sales/a,Jan,1/a,Feb,2/b,Jan,3");
    // An empty text is a value: it gives a row.
    Oper withEmptyText = Arr(2, 3, {T("Name"), T("Jan"), T("Feb"), T("a"), T(""), N(2)});
    EXPECT_EQ(Unpivot(withEmptyText, _, Num(1)), "Name,Attribute,Value/a,Jan,/a,Feb,2");
}

TEST_F(UnpivotTest, HeaderRows) {
    Oper numbers = Arr(2, 3, {N(1), N(2), N(3), N(4), N(5), N(6)});
    EXPECT_EQ(Unpivot(numbers, _, Num(1), _, _, Num(0)), "1,Column1,2/1,Column2,3/4,Column1,5/4,Column2,6");
    EXPECT_EQ(Unpivot(numbers, _, Num(1)), "1,Column1,2/1,Column2,3/4,Column1,5/4,Column2,6");
    // An empty header cell repeats the attribute above it in the output, with
    // one header row as with two.
    Oper oneRow = Arr(3, 3, {T("Name"), T("Jan"), kEmpty, T("a"), N(1), N(2), T("b"), N(3), N(4)});
    EXPECT_EQ(Unpivot(oneRow, _, Num(1)), "Name,Attribute,Value/a,Jan,1/a,Jan,2/b,Jan,3/b,Jan,4");
    Oper years = Arr(3, 3, {T("K"), N(2020), kEmpty, T("x"), T("Q1"), T("Q2"), T("a"), N(1), N(2)});
    EXPECT_EQ(Unpivot(years, _, Num(1), _, _, Num(2)),
              "Kx,Attribute1,Attribute2,Value/a,2020,Q1,1/a,2020,Q2,2");
    // Names beyond those given are numbered as the default names are.
    EXPECT_EQ(Unpivot(years, _, Num(1), Str("Year"), _, Num(2)), "Kx,Year,Attribute2,Value/a,2020,Q1,1/a,2020,Q2,2");
    EXPECT_EQ(Unpivot(years, _, Num(1), _, _, Num(4)), "#VALUE!");
}

TEST_F(UnpivotTest, KeptColumnsFollowTheirListInHeaderAndData) {
    Oper table = Arr(2, 4, {T("A"), T("B"), T("X"), T("Y"), N(1), N(2), N(3), N(4)});
    EXPECT_EQ(Unpivot(table, Arr(1, 2, {N(3), N(4)}), Arr(1, 2, {N(2), N(1)})), "B,A,Attribute,Value/2,1,X,3/2,1,Y,4");
}

TEST_F(UnpivotTest, KeptCellsRepeatDownwards) {
    Oper table = Arr(3, 2, {T("Name"), T("Jan"), kEmpty, N(1), T("b"), N(3)});
    EXPECT_EQ(Unpivot(table, Num(2), _), "Name,Attribute,Value/,Jan,1/b,Jan,3");
    Oper gap = Arr(3, 2, {T("Name"), T("Jan"), T("a"), N(1), kEmpty, N(3)});
    EXPECT_EQ(Unpivot(gap, Num(2), _), "Name,Attribute,Value/a,Jan,1/a,Jan,3");
}

TEST_F(UnpivotTest, Failures) {
    EXPECT_EQ(Unpivot(kSales, _, _), "#Error: One or both of UnPiv andr Other is required");
    EXPECT_EQ(Unpivot(kSales, Arr(1, 3, {N(1), N(2), N(3)}), _), "#VALUE!");
    EXPECT_EQ(Unpivot(kSales, _, Num(1), _, Num(5)), "#VALUE!");
    EXPECT_EQ(Unpivot(kSales, Num(9), _).rfind("#Error: UnPiv Cols", 0), 0u);
    EXPECT_EQ(Unpivot(_, Num(2), _), "#VALUE!");
}

TEST_F(UnpivotTest, JoinedHeadersLongerThanACellAreValueErrors) {
    // Two header rows of 20,000 characters each join to 40,000: that header
    // is #VALUE!, never its first 32,767 characters; the rest stand.
    const Value half = Value::Text(std::u16string(20000, u'h'));
    Oper table = Arr(3, 3, {half, T("x"), T("2020"), half, T(""), T("Q1"), T("a"), N(1), N(2)});
    const Reading r = Take(UNPIVOT_12(table.get(), _.get(), Num(1).get(), _.get(), _.get(), Num(2).get()));
    ASSERT_EQ(r.rows, 3);
    ASSERT_EQ(r.cols, 4);
    EXPECT_TRUE(IsError(r.at(0, 0), xlerrValue));
    EXPECT_TRUE(IsText(r.at(0, 3), "Value"));
    EXPECT_TRUE(IsText(r.at(1, 0), "a"));
}

TEST_F(UnpivotTest, AnswersBeyondTheBudgetAreNum) {
    // A kept cell-long text repeats in each of its row's 16,383 output rows:
    // five such rows copy it 81,915 times (5.4 GB).
    std::vector<Value> cells(static_cast<size_t>(6) * 16384, N(1));
    for (size_t j = 0; j < 16384; ++j) cells[j] = T("c" + std::to_string(j));
    for (size_t r = 1; r < 6; ++r) cells[r * 16384] = Value::Text(std::u16string(32767, u'x'));
    Oper table = Arr(6, 16384, cells);
    EXPECT_EQ(Unpivot(table, _, Num(1)), "#NUM!");
}

TEST_F(UnpivotTest, VectorCountsInSteps) {
    Caller(1, 1);
    EXPECT_EQ(Vector(Num(1), Num(10), Num(3)), "1,4,7,10");
    EXPECT_EQ(Vector(Num(1), Num(10), Num(4)), "1,5,9");
    EXPECT_EQ(Vector(Num(10), Num(1), Num(3)), "10,7,4,1");
    EXPECT_EQ(Vector(Num(5), Num(5)), "5");
    EXPECT_EQ(Vector(Num(1), Num(3.9), Num(0), Num(0)), "1,2,3");
    EXPECT_EQ(Vector(Num(1), Num(3), _, Bool(false)), "1/2/3");
    EXPECT_EQ(Vector(Num(1), _), "#VALUE!");
    // 64-bit spans and steps: no wrap-around.
    EXPECT_EQ(Vector(Num(2147483647), Num(-2147483648.0), Num(-2147483648.0)), "2147483647,-1");
    // A step whose whole part is 0 behaves as 0 does, as 1; an end that is no number is none.
    EXPECT_EQ(Vector(Num(1), Num(3), Num(0.5)), "1,2,3");
    EXPECT_EQ(Vector(Num(1), Num(std::numeric_limits<double>::quiet_NaN())), "#VALUE!");
    Caller(1, 6);
    EXPECT_EQ(Vector(Num(1), Num(3)), "1,2,3,,,");
    EXPECT_EQ(Vector(Num(1), Num(3), _, _, Num(0)), "1,2,3,0,0,0");
    // The fill is one value: a one-cell array gives it, a larger one is #VALUE!.
    EXPECT_EQ(Vector(Num(1), Num(3), _, _, Arr(1, 1, {N(0)})), "1,2,3,0,0,0");
    EXPECT_EQ(Vector(Num(1), Num(3), _, _, Arr(1, 2, {N(0), N(1)})), "#VALUE!");
    Caller(4, 1);
    EXPECT_EQ(Vector(Num(1), Num(2), _, Bool(false), Str("-")), "1/2/-/-");
    standin::Excel::ClearCaller();
    EXPECT_EQ(Vector(Num(1), Num(3)), "#N/A");
}

TEST_F(UnpivotTest, PreviousAnswersTheCallersValuesAndSetsVolatility) {
    sheet.SetNumber(0, 0, 5);
    Caller(1, 1);
    Oper yes = _, no = Bool(false);
    const int before = excel.VolatileCalls();
    EXPECT_EQ(ShowCells(Take(PREVIOUS_12(yes.get()))), "5");
    EXPECT_EQ(ShowCells(Take(PREVIOUS_12(no.get()))), "5");
    EXPECT_EQ(excel.VolatileCalls(), before + 2);
    standin::Excel::ClearCaller();
    EXPECT_EQ(ShowCells(Take(PREVIOUS_12(yes.get()))), "#N/A");
}

}  // namespace
