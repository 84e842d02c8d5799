// MOVAVG through both entry points: the six methods on a short series worked
// out by hand, start values, N beyond the series, direction, the check
// texts, the allowed methods, and running sums against direct sums.
#include <cmath>
#include <random>

#include "entry_calls.h"
#include "toolkit/records.h"

XLL_EXPORT LPXLOPER12 XLL_CALL MOVAVG_12(LPXLOPER12 Range_Array, int32_t N, int32_t MA_Method, LPXLOPER12 Down,
                                         LPXLOPER12 StartExp);
XLL_EXPORT LPXLOPER XLL_CALL MOVAVG_4(LPXLOPER Range_Array, int32_t N, int32_t MA_Method, LPXLOPER Down,
                                      LPXLOPER StartExp);

using namespace entry_calls;

namespace {

class MovAvgTest : public testing_support::AddinTest {};

Reading MovAvg(Oper range, int n, int method, Oper down = Oper::Missing(), Oper startExp = Oper::Missing()) {
    return testing_support::Take(MOVAVG_12(range.get(), n, method, down.get(), startExp.get()));
}

const Oper kOneToFive = Col({N(1), N(2), N(3), N(4), N(5)});

TEST_F(MovAvgTest, EachMethodOnAShortSeries) {
    const Oper m = Oper::Missing();
    const struct {
        const char* label;
        int n, method;
        Oper startExp;
        std::vector<double> want;
    } cases[] = {
        {"simple", 2, 1, m, {0, 1.5, 2.5, 3.5, 4.5}},
        {"simple over 3", 3, 1, m, {0, 0, 2, 3, 4}},
        {"central, odd", 3, 2, m, {0, 2, 3, 4, 0}},
        {"central, even: neighbouring means", 2, 2, m, {0, 2, 3, 4, 0}},
        {"central over 4", 4, 2, m, {0, 0, 3, 0, 0}},
        {"cumulative", 0, 3, m, {1, 1.5, 2, 2.5, 3}},
        {"weighted", 2, 4, m, {0, 5.0 / 3, 8.0 / 3, 11.0 / 3, 14.0 / 3}},
        {"weighted over 3", 3, 4, m, {0, 0, 14.0 / 6, 20.0 / 6, 26.0 / 6}},
        {"exponential from the first value", 3, 5, m, {1, 1.5, 2.25, 3.125, 4.0625}},
        {"exponential from the mean of N", 3, 5, Num(0), {2, 2, 2.5, 3.25, 4.125}},
        {"exponential from the mean of 2", 3, 5, Num(2), {1.5, 1.75, 2.375, 3.1875, 4.09375}},
        {"exponential back-cast", 3, 5, Num(-1), {1.875, 1.9375, 2.46875, 3.234375, 4.1171875}},
        {"double exponential", 3, 6, m, {1, 1.75, 2.75, 3.8125, 4.875}},
        // E1 = (1 + 2) / 2 and E2 = (1.5 + 1.75) / 2: sums of K terms divided by K.
        {"double exponential from the first two", 3, 6, Num(2), {1.375, 1.8125, 2.71875, 3.765625, 4.8359375}},
    };
    for (const auto& c : cases) EXPECT_TRUE(IsNear(MovAvg(kOneToFive, c.n, c.method, m, c.startExp), 5, 1, c.want)) << c.label;
}

// Averages of N values where N exceeds the series take the values it has:
// nothing beyond the series is read.
TEST_F(MovAvgTest, StartValuesOfNBeyondTheSeriesUseTheValuesThatExist) {
    const Oper m = Oper::Missing();
    const double a = 2.0 / 11;
    std::vector<double> fromMean(5), backCast(5);
    fromMean[0] = 3;
    double e = 3;  // the mean of all five values
    for (int t = 3; t >= 0; --t) e = (1 - a) * e + a * (t + 1);
    backCast[0] = e;
    for (int t = 1; t < 5; ++t) {
        fromMean[t] = a * (t + 1) + (1 - a) * fromMean[t - 1];
        backCast[t] = a * (t + 1) + (1 - a) * backCast[t - 1];
    }
    EXPECT_TRUE(IsNear(MovAvg(kOneToFive, 10, 5, m, Num(0)), 5, 1, fromMean));
    EXPECT_TRUE(IsNear(MovAvg(kOneToFive, 10, 5, m, Num(-1)), 5, 1, backCast));
    const Reading allFive = MovAvg(kOneToFive, 10, 6, m, Num(5));
    EXPECT_TRUE(IsTable(MovAvg(kOneToFive, 10, 6, m, Num(0)), allFive.rows, allFive.cols, allFive.cells))
        << "StartExp 0 with N 10 averages the five values there are";
    std::vector<double> fromFirst(5, 1.0);
    for (int t = 1; t < 5; ++t) fromFirst[t] = a * (t + 1) + (1 - a) * fromFirst[t - 1];
    EXPECT_TRUE(IsNear(MovAvg(kOneToFive, 10, 5), 5, 1, fromFirst))
        << "N 10 over five values with StartExp 1 is accepted";
}

TEST_F(MovAvgTest, SeriesRunDownColumnsOrAlongRows) {
    const Oper twoColumns = Arr(3, 2, {N(1), N(10), N(2), N(20), N(3), N(30)});
    const Reading both = MovAvg(twoColumns, 2, 6);
    const Reading left = MovAvg(Col({N(1), N(2), N(3)}), 2, 6), right = MovAvg(Col({N(10), N(20), N(30)}), 2, 6);
    ASSERT_EQ(both.rows, 3);
    ASSERT_EQ(both.cols, 2);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(both.at(r, 0).num, left.cells[r].num);
        EXPECT_EQ(both.at(r, 1).num, right.cells[r].num);
    }
    const Oper block = Arr(3, 3, {N(1), N(2), N(3), N(10), N(20), N(30), N(5), N(5), N(5)});
    EXPECT_TRUE(IsNear(MovAvg(block, 2, 1, Bool(false)), 3, 3, {0, 1.5, 2.5, 0, 15, 25, 0, 5, 5})) << "along the rows";
    EXPECT_TRUE(IsNear(MovAvg(block, 2, 1, Str("FALSE")), 3, 3, {0, 0, 0, 5.5, 11, 16.5, 7.5, 12.5, 17.5}))
        << "any text as Down is TRUE";
    EXPECT_TRUE(IsNear(MovAvg(Row({N(1), N(2), N(3)}), 2, 1, Bool(true)), 1, 3, {0, 1.5, 2.5})) << "a row runs across";
    EXPECT_TRUE(IsNear(MovAvg(Col({N(1), kEmpty, T(""), B(true), T("4")}), 0, 3), 5, 1, {1, 0.5, 1.0 / 3, 0.5, 1.2}))
        << "empty cells and empty texts are 0, a logical 1, a numeric text its number";
    EXPECT_TRUE(IsSingle(MovAvg(Num(4), 3, 5), N(4))) << "one cell";
}

TEST_F(MovAvgTest, ChecksAnswerWithTheirTexts) {
    const Oper m = Oper::Missing();
    const Oper row5 = Row({N(1), N(2), N(3), N(4), N(5)});
    const struct {
        const char* label;
        Reading got;
        Value want;
    } cases[] = {
        {"N 1, simple", MovAvg(kOneToFive, 1, 1), T("#ERROR: Number of Items per average must be >1")},
        {"N 0, exponential", MovAvg(kOneToFive, 0, 5), T("#ERROR: Number of Items per average must be >1")},
        {"N of the series, down", MovAvg(kOneToFive, 5, 1), T("#ERROR: Number of Items per average must be < Number of Rows")},
        {"N of the series, across", MovAvg(row5, 5, 4), T("#ERROR: Number of Items per average must be < Number of Columnns")},
        {"N huge, central", MovAvg(kOneToFive, 2147483647, 2), T("#ERROR: Number of Items per average must be < Number of Rows")},
        {"StartExp beyond the series", MovAvg(kOneToFive, 3, 5, m, Num(6)),
         T("#ERROR: StartExp must be <= Number of data points in the series")},
        {"method 7", MovAvg(kOneToFive, 3, 7), T("#ERROR: Expected one of 1,2,3,4,5,6 for MA_Method")},
        {"method 0", MovAvg(kOneToFive, 3, 0), T("#ERROR: Expected one of 1,2,3,4,5,6 for MA_Method")},
        {"a text value", MovAvg(Col({N(1), T("x")}), 2, 3), T("#ERROR: Expected number for Range_Array[2, 1]")},
        {"no values", MovAvg(m, 2, 1), E(xlerrValue)},
        {"a bad StartExp", MovAvg(kOneToFive, 3, 5, m, Num(1e12)), T("#ERROR: Expected long integer for StartExp")},
    };
    for (const auto& c : cases) EXPECT_TRUE(IsSingle(c.got, c.want)) << c.label;
    EXPECT_EQ(MovAvg(kOneToFive, 1, 3).rows, 5) << "the cumulative average needs no N";
    EXPECT_EQ(MovAvg(kOneToFive, 2147483647, 6).rows, 5) << "N only sets the smoothing constant, without overflow";
}

// Running sums against direct sums over a long series of values that are
// not exact in binary: within a few units in the last place.
TEST_F(MovAvgTest, RunningSumsStayCloseToDirectSums) {
    constexpr int L = 20000, n = 97;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1000, 1000);
    std::vector<Value> cells(L);
    std::vector<double> x(L);
    for (int i = 0; i < L; ++i) cells[i] = N(x[i] = dist(rng) / 3);
    const Oper series = Arr(L, 1, cells);
    const Reading simple = MovAvg(series, n, 1), weighted = MovAvg(series, n, 4);
    double worst = 0;
    for (int t = n - 1; t < L; ++t) {
        double s = 0, w = 0, sAbs = 0, wAbs = 0;
        for (int i = 0; i < n; ++i) {
            s += x[t - i];
            sAbs += std::abs(x[t - i]);
            w += (n - i) * x[t - i];
            wAbs += (n - i) * std::abs(x[t - i]);
        }
        worst = std::max(worst, std::abs(simple.cells[t].num - s / n) / (sAbs / n));
        worst = std::max(worst, std::abs(weighted.cells[t].num - w / (n * (n + 1) / 2.0)) / (wAbs / (n * (n + 1) / 2.0)));
    }
    EXPECT_LT(worst, 1e-13) << "relative to the sum of magnitudes";
}

TEST_F(MovAvgTest, OlderValueFormRunsTheSameImplementation) {
    XLOPER cells[5]{}, range{}, missing{};
    for (int i = 0; i < 5; ++i) {
        cells[i].xltype = xltypeNum;
        cells[i].val.num = i + 1;
    }
    range.xltype = xltypeMulti;
    range.val.array = {cells, 5, 1};
    missing.xltype = xltypeMissing;
    LPXLOPER r = MOVAVG_4(&range, 2, 1, &missing, &missing);
    ASSERT_EQ(r->xltype & xltypeMask, static_cast<DWORD>(xltypeMulti));
    EXPECT_EQ(r->val.array.lparray[4].val.num, 4.5);
    xlAutoFree(r);
}

TEST(MovAvgRecord, BothFormsIntegersAndThePickList) {
    const xll::FunctionRecord* found = testing_support::RecordNamed(L"MOVAVG");
    ASSERT_NE(found, nullptr);
    const xll::FunctionDefinition def(*found);
    EXPECT_EQ(def.xloper12Type, "UQJJQQ$");
    EXPECT_EQ(def.xloper4Name, "MOVAVG_4");
    EXPECT_EQ(def.xloper4Type, "RPJJPP");
    EXPECT_EQ(def.helpTopic, 246);
    EXPECT_NE(def.descriptor.find(L"{6,Double Exponentail MA (Browns) (DEMA)}}},{1}"), std::wstring::npos) << def.descriptor;
    EXPECT_NE(def.descriptor.find(L",3,1,33,U,"), std::wstring::npos);
    // Range_Array carries the matrix reader's flags.
    EXPECT_NE(def.descriptor.find(L"{0,{Range_Array,Double,1375731712,0.0,"), std::wstring::npos) << def.descriptor;
}

}  // namespace
