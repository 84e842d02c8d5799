// Value views and the row-interval lists of the criteria engine.
#include <gtest/gtest.h>

#include <vector>

#include "filter/criteria.h"
#include "filter/row_intervals.h"
#include "standin/oper.h"

using xll::CXlOper;

namespace {

TEST(ValueArrayViewTest, SingleValueIsOneByOneAtTheValueItself) {
    const CXlOper five(5.0);
    ValueArrayView view;
    MakeValueArrayView(view, five);
    EXPECT_EQ(view.rows, 1);
    EXPECT_EQ(view.columns, 1);
    EXPECT_EQ(view.first, &five.Raw());
    EXPECT_EQ(view.Cell(0, 0).val.num, 5.0);
}

TEST(ValueArrayViewTest, ArrayCellsAreRowMajor) {
    standin::Oper array = standin::Oper::Array(
        2, 3, {standin::Value::Number(1), standin::Value::Number(2), standin::Value::Number(3), standin::Value::Number(4),
               standin::Value::Number(5), standin::Value::Number(6)});
    const CXlOper value = CXlOper::FromArg12(array.get());
    ValueArrayView view;
    MakeValueArrayView(view, value);
    EXPECT_EQ(view.rows, 2);
    EXPECT_EQ(view.columns, 3);
    EXPECT_EQ(view.Cell(1, 0).val.num, 4.0);
    EXPECT_EQ(view.Cell(0, 2).val.num, 3.0);
}

TEST(ValueArrayViewTest, NonValuesThrowTheValueTypeMessage) {
    const CXlOper reference = CXlOper::Ref(1, XLREF12{0, 3, 0, 0});
    for (const CXlOper& v : {reference, CXlOper::Missing(), CXlOper()}) {
        ValueArrayView view;
        try {
            MakeValueArrayView(view, v);
            ADD_FAILURE() << "no exception for type " << v.Type();
        } catch (const xll::CXlRuntimeException& e) {
            EXPECT_EQ(e.Message(), L"Runtime error - target must contain a value type");
        }
    }
}

// ------------------------------------------------------------- row intervals

using Intervals = std::vector<std::pair<int, int>>;

RowIntervalList ListOf(const Intervals& items) {
    RowIntervalList list;
    for (auto [a, b] : items) AppendRowInterval(list, a, b);
    return list;
}

Intervals ItemsOf(const RowIntervalList& list) {
    Intervals out;
    for (const RowInterval& r : list) out.emplace_back(r.First, r.Last);
    return out;
}

TEST(RowIntervalsTest, AppendMergesOverlapsButKeepsTouchingIntervalsApart) {
    EXPECT_EQ(ItemsOf(ListOf({{5, 9}, {7, 12}})), (Intervals{{5, 12}}));
    const RowIntervalList touching = ListOf({{5, 9}, {10, 12}});
    EXPECT_EQ(ItemsOf(touching), (Intervals{{5, 9}, {10, 12}}));
    RowIntervalList normalised;
    NormaliseRowIntervals(normalised, touching);
    EXPECT_EQ(ItemsOf(normalised), (Intervals{{5, 12}}));
}

TEST(RowIntervalsTest, AppendGrowsPastTheInitialRoom) {
    RowIntervalList list;
    for (int i = 0; i < 250; ++i) AppendRowInterval(list, 3 * i, 3 * i + 1);
    EXPECT_EQ(list.Count, 250);
    EXPECT_EQ(list.RowCount(), 500);
    EXPECT_EQ(list.Back().Last, 748);
}

struct ClipCase {
    Intervals in;
    int first, last;
    Intervals want;
};

TEST(RowIntervalsTest, ClipKeepsTheRowsInsideTheBoundsInPlace) {
    const ClipCase cases[] = {
        {{{1, 3}, {6, 9}}, 5, 20, {{6, 9}}},
        {{{1, 3}, {6, 9}}, 2, 7, {{2, 3}, {6, 7}}},
        {{{1, 3}, {4, 9}}, 0, 20, {{1, 9}}},  // clipping normalises
        {{}, 0, 10, {}},
        {{{1, 3}}, 5, 9, {}},
    };
    for (const ClipCase& c : cases) {
        RowIntervalList list = ListOf(c.in);
        ClipRowIntervals(list, list, c.first, c.last);
        EXPECT_EQ(ItemsOf(list), c.want);
    }
}

TEST(RowIntervalsTest, UnionMergesOverlappingAndTouchingRuns) {
    RowIntervalList out;
    UnionRowIntervals(out, ListOf({{1, 3}, {10, 12}}), ListOf({{4, 5}, {11, 20}}));
    EXPECT_EQ(ItemsOf(out), (Intervals{{1, 5}, {10, 20}}));
    UnionRowIntervals(out, ListOf({}), ListOf({{2, 2}}));
    EXPECT_EQ(ItemsOf(out), (Intervals{{2, 2}}));
}

TEST(RowIntervalsTest, ACountOfZeroCountsNoRowsWhateverItemsHold) {
    RowIntervalList list = ListOf({{1, 100}});
    list.Count = 0;
    EXPECT_EQ(list.RowCount(), 0);
    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Items[0].First, -1);
}

}  // namespace
