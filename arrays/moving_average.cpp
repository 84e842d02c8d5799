// MOVAVG: moving averages of the series down the columns or across the rows
// of a range: simple, central, cumulative, weighted, exponential and double
// exponential (Brown's). Window sums run along the series (O(length), not
// O(length x N)), compensated and recomputed once per window so they stay
// within a few units in the last place of the direct sums.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "addin/allowed_values.h"
#include "addin/orvandel.h"

namespace {

// ------------------------------------------------------------------ record

constexpr xll::ArgSpec kMovAvgArgs[] = {
    {L"Range_Array", "Q", xll::ArgKind::Double, xll::kBlankMissing | xll::kBlankEmptyText, L"0.0",
     L"Range or array of data for the MA", xll::ArgDims::Matrix},
    {L"N", "J", xll::ArgKind::Int, 0, L"",
     L"Integer: Either the number of items per average for the MA  or for EMA/DEMA determines its smoothing constant "
     L"(2/N+1)"},
    {L"MA_Method", "J", xll::ArgKind::Int, 0, L"", L"The method used to calculate the Moving Average",
     xll::ArgDims::Scalar, &kMovAvgMethodPickList},
    {L"Down", "Q", xll::ArgKind::Boolean, 224, L"true",
     L"Optional: default True. True - the data is in columns, False - the data is in rows."},
    {L"StartExp", "Q", xll::ArgKind::Int, 224, L"1",
     L"Optional: Integer default 1. Method to calculate the starting value for Exponential MA.. -ve =Backcast, 0 = Avg "
     L"of first N values, 1= first value, +ve average of first +ve values"},
};
constexpr xll::FunctionSpec kMovAvg{
    L"MOVAVG", "MOVAVG_12", "MOVAVG_4", "RPJJPP", 1, L"3", 246, xll::kThreadSafe | xll::kRemembers,
    L"Calculates an array of moving averages (MA). Available methods are: 1= Simple MA, 2= Central MA, 3=Cumulative "
    L"MA, 4= WeightedMA, 5 = Exponential, 6= Double Exponential",
    kMovAvgArgs, L"MOVAVG"};

enum MovingAverageMethod { Simple = 1, CentralSimple, Cumulative, Weighted, Exponential, DoubleExponential };

// ------------------------------------------------------------------ sums

// A sum with Neumaier's compensation: adding and removing values leaves an
// error of a few units in the last place, not one growing with their count.
class CompensatedSum {
public:
    void Add(double v) {
        const double t = sum_ + v;
        carry_ += std::abs(sum_) >= std::abs(v) ? (sum_ - t) + v : (v - t) + sum_;
        sum_ = t;
    }
    double Value() const { return sum_ + carry_; }
    void Reset() { sum_ = carry_ = 0; }

private:
    double sum_ = 0, carry_ = 0;
};

double Mean(const double* x, int64_t count) {
    CompensatedSum s;
    for (int64_t i = 0; i < count; ++i) s.Add(x[i]);
    return s.Value() / static_cast<double>(count);
}

// The sums of every window of n values: sums[s] = x[s] + ... + x[s + n - 1].
// Each window updates the last by one value in and one out; every n windows
// the sum is taken afresh, so no error is carried further than that.
std::vector<double> WindowSums(const std::vector<double>& x, int64_t n) {
    const int64_t count = static_cast<int64_t>(x.size()) - n + 1;
    std::vector<double> sums(static_cast<size_t>(std::max<int64_t>(count, 0)));
    CompensatedSum s;
    for (int64_t w = 0, fresh = 0; w < count; ++w, --fresh) {
        if (fresh == 0) {
            fresh = n;
            s.Reset();
            for (int64_t i = w; i < w + n; ++i) s.Add(x[i]);
        } else {
            s.Add(x[w + n - 1]);
            s.Add(-x[w - 1]);
        }
        sums[w] = s.Value();
    }
    return sums;
}

// ------------------------------------------------------------------ methods

void SimpleAverage(const std::vector<double>& x, int64_t n, std::vector<double>& y) {
    const std::vector<double> sums = WindowSums(x, n);
    for (size_t w = 0; w < sums.size(); ++w) y[w + n - 1] = sums[w] / static_cast<double>(n);
}

void CentralAverage(const std::vector<double>& x, int64_t n, std::vector<double>& y) {
    const std::vector<double> sums = WindowSums(x, n);
    const int64_t L = static_cast<int64_t>(x.size());
    const double dn = static_cast<double>(n);
    if (n % 2) {
        for (size_t s = 0; s < sums.size(); ++s) y[s + (n - 1) / 2] = sums[s] / dn;
        return;
    }
    for (int64_t p = n / 2; p <= L - 1 - n / 2; ++p) y[p] = (sums[p - n / 2] / dn + sums[p - n / 2 + 1] / dn) / 2;
}

void CumulativeAverage(const std::vector<double>& x, std::vector<double>& y) {
    y[0] = x[0];
    for (size_t t = 1; t < x.size(); ++t) y[t] = (y[t - 1] * static_cast<double>(t) + x[t]) / static_cast<double>(t + 1);
}

// Weights n for the newest value down to 1: the weighted sum of the next
// window is this one's plus n times the new value minus the plain sum of this
// window; taken afresh every n windows, as the plain sums are.
void WeightedAverage(const std::vector<double>& x, int64_t n, std::vector<double>& y) {
    const std::vector<double> sums = WindowSums(x, n);
    const double dn = static_cast<double>(n), weights = dn * (dn + 1) / 2;
    CompensatedSum weighted;
    int64_t fresh = 0;
    for (size_t w = 0; w < sums.size(); ++w, --fresh) {
        const int64_t end = static_cast<int64_t>(w) + n - 1;  // the newest value of the window
        if (fresh == 0) {
            fresh = n;
            weighted.Reset();
            for (int64_t i = 0; i < n; ++i) weighted.Add(static_cast<double>(n - i) * x[end - i]);
        } else {
            weighted.Add(dn * x[end]);
            weighted.Add(-sums[w - 1]);
        }
        y[end] = weighted.Value() / weights;
    }
}

// The start value of the exponential average. N values to average are cut to
// the values the series has.
double ExponentialStart(const std::vector<double>& x, int64_t n, int32_t startExp, double a) {
    const int64_t L = static_cast<int64_t>(x.size());
    if (startExp == 1) return x[0];
    if (startExp == 0) return Mean(x.data(), std::min(n, L));
    if (startExp > 1) return Mean(x.data(), startExp);
    const int64_t k = std::min(n, L);
    double e = Mean(x.data() + (L - k), k);
    for (int64_t t = L - 2; t >= 0; --t) e = (1 - a) * e + a * x[t];
    return e;
}

void ExponentialAverage(const std::vector<double>& x, int64_t n, int32_t startExp, std::vector<double>& y) {
    const double a = 2.0 / (static_cast<double>(n) + 1.0);
    y[0] = ExponentialStart(x, n, startExp, a);
    for (size_t t = 1; t < x.size(); ++t) y[t] = a * x[t] + (1 - a) * y[t - 1];
}

void DoubleExponentialAverage(const std::vector<double>& x, int64_t n, int32_t startExp, std::vector<double>& y) {
    const double a = 2.0 / (static_cast<double>(n) + 1.0);
    const int64_t L = static_cast<int64_t>(x.size());
    double e1 = x[0], e2 = x[0];
    if (startExp < 0) {
        // Both averages run backwards over the series; the second starts from
        // the mean of the first's last five values (its last value in a short series).
        std::vector<double> b1(static_cast<size_t>(L));
        b1[L - 1] = x[L - 1];
        for (int64_t t = L - 2; t >= 0; --t) b1[t] = (1 - a) * b1[t + 1] + a * x[t];
        double b2 = L <= 8 ? b1[L - 1] : Mean(b1.data() + (L - 5), 5);
        for (int64_t t = L - 2; t >= 0; --t) b2 = (1 - a) * b2 + a * b1[t];
        e1 = b1[0];
        e2 = b2;
    } else if (startExp != 1) {
        // The means of the first K values and of the first K running averages.
        const int64_t k = std::min<int64_t>(startExp == 0 ? n : startExp, L);
        e1 = Mean(x.data(), k);
        CompensatedSum firstAverages;
        double e = e1;
        firstAverages.Add(e);
        for (int64_t t = 1; t < k; ++t) {
            e = (1 - a) * e + a * x[t];
            firstAverages.Add(e);
        }
        e2 = firstAverages.Value() / static_cast<double>(k);
    }
    y[0] = 2 * e1 - e2;
    for (int64_t t = 1; t < L; ++t) {
        e1 = a * x[t] + (1 - a) * e1;
        e2 = a * e1 + (1 - a) * e2;
        y[t] = 2 * e1 - e2;
    }
}

}  // namespace

CXlOper* MOVAVG_12_Impl(CXlOper& result, const CXlOper& Range_Array, int32_t N, int32_t MA_Method,
                        const CXlOper& Down, const CXlOper& StartExp) {
    static const xll::CScalarConvertParams<double> rangeParams{L"Range_Array",
                                                               xll::kBlankMissing | xll::kBlankEmptyText, 0.0};
    static const xll::CScalarConvertParams<bool> downParams{L"Down", 224, true};
    static const xll::CScalarConvertParams<int32_t> startParams{L"StartExp", 224, 1};
    const xll::DoubleMatrix X = xll::XlReadMatrixDouble(Range_Array, rangeParams);
    MovAvgMethodList.Check(MA_Method, L"MA_Method");
    const bool downOption = xll::XlReadScalarBool(Down, downParams);
    const int32_t startExp = xll::XlReadScalarLong(StartExp, startParams);
    result.SetErr(xlerrValue);
    if (X.rows < 1 || X.cols < 1) return nullptr;

    const bool down = X.rows > 1 && X.cols == 1 ? true : X.rows == 1 && X.cols > 1 ? false : downOption;
    const int64_t L = down ? X.rows : X.cols;
    const int series = down ? X.cols : X.rows;
    const int64_t n = N;
    const auto method = static_cast<MovingAverageMethod>(MA_Method);
    if (method != Cumulative && n <= 1) return xll::XlResultText(L"#ERROR: Number of Items per average must be >1");
    if ((method == Simple || method == CentralSimple || method == Weighted) && n >= L)
        return xll::XlResultText(down ? L"#ERROR: Number of Items per average must be < Number of Rows"
                                      : L"#ERROR: Number of Items per average must be < Number of Columnns");
    if ((method == Exponential || method == DoubleExponential) && startExp > L)
        return xll::XlResultText(L"#ERROR: StartExp must be <= Number of data points in the series");

    if (!SizeResultArray(result, X.rows, X.cols)) throw xll::CXlErrorException(xlerrValue);
    std::vector<double> x(static_cast<size_t>(L)), y(static_cast<size_t>(L));
    for (int s = 0; s < series; ++s) {
        for (int64_t t = 0; t < L; ++t) x[t] = down ? X.at(static_cast<int>(t), s) : X.at(s, static_cast<int>(t));
        std::fill(y.begin(), y.end(), 0.0);
        switch (method) {
            case Simple: SimpleAverage(x, n, y); break;
            case CentralSimple: CentralAverage(x, n, y); break;
            case Cumulative: CumulativeAverage(x, y); break;
            case Weighted: WeightedAverage(x, n, y); break;
            case Exponential: ExponentialAverage(x, n, startExp, y); break;
            case DoubleExponential: DoubleExponentialAverage(x, n, startExp, y); break;
        }
        // Straight into the result's cells (numbers and errors own no memory).
        XLOPER12* out = result.Ptr()->val.array.lparray;
        const size_t first = down ? static_cast<size_t>(s) : static_cast<size_t>(s) * X.cols;
        const size_t step = down ? static_cast<size_t>(X.cols) : 1;
        for (int64_t t = 0; t < L; ++t) {
            XLOPER12& cell = out[first + static_cast<size_t>(t) * step];
            if (std::isfinite(y[t])) cell.xltype = xltypeNum, cell.val.num = y[t];
            else cell.xltype = xltypeErr, cell.val.err = xlerrNum;
        }
    }
    CollapseSingleCell(result);
    return nullptr;
}

XLL_REGISTER(kMovAvg)
XLL_ENTRY_SIG(LPXLOPER12, RunEntry12, MOVAVG_12, kMovAvg, MOVAVG_12_Impl,
              (LPXLOPER12 Range_Array, int32_t N, int32_t MA_Method, LPXLOPER12 Down, LPXLOPER12 StartExp),
              (Range_Array, N, MA_Method, Down, StartExp))
XLL_ENTRY_SIG(LPXLOPER, RunEntry4, MOVAVG_4, kMovAvg, MOVAVG_12_Impl,
              (LPXLOPER Range_Array, int32_t N, int32_t MA_Method, LPXLOPER Down, LPXLOPER StartExp),
              (Range_Array, N, MA_Method, Down, StartExp))
