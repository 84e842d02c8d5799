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

constexpr unsigned kRangeArrayFlags = 1375731712u;  // the matrix reader's blank rules

constexpr xll::ArgSpec kMovAvgArgs[] = {
    {L"Range_Array", "Q", xll::ArgKind::Double, kRangeArrayFlags, L"0.0",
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

// ------------------------------------------------------------------ series

// One series of the input matrix: its values at a fixed step (1 along a
// row, the row length down a column), read in place.
class Series {
public:
    Series(const double* first, size_t step, int64_t length) : first_(first), step_(step), length_(length) {}
    double operator[](int64_t t) const { return first_[static_cast<size_t>(t) * step_]; }
    int64_t size() const { return length_; }

private:
    const double* first_;
    size_t step_;
    int64_t length_;
};

// The result cells of one series, each written once, in order of position:
// a finite average as a number, anything else as #NUM!. Numbers and errors
// own no memory, so the cells are written directly.
class Averages {
public:
    Averages(XLOPER12* first, size_t step) : first_(first), step_(step) {}
    void Put(int64_t t, double y) const {
        XLOPER12& cell = first_[static_cast<size_t>(t) * step_];
        if (std::isfinite(y)) cell.xltype = xltypeNum, cell.val.num = y;
        else cell.xltype = xltypeErr, cell.val.err = xlerrNum;
    }
    // Positions the method does not reach hold 0.
    void Zero(int64_t from, int64_t to) const {
        for (int64_t t = from; t < to; ++t) Put(t, 0.0);
    }

private:
    XLOPER12* first_;
    size_t step_;
};

// ------------------------------------------------------------------ sums

// A sum with Neumaier's compensation: adding and removing values leaves an
// error of a few units in the last place, not one growing with their count.
class CompensatedSum {
public:
    void Add(double v) {
        const double t = sum_ + v;
        // The larger of the two in magnitude first; chosen without a branch,
        // which the sign changes of a long series would mispredict.
        const bool sumLarger = std::abs(sum_) >= std::abs(v);
        const double larger = sumLarger ? sum_ : v, smaller = sumLarger ? v : sum_;
        carry_ += (larger - t) + smaller;
        sum_ = t;
    }
    double Value() const { return sum_ + carry_; }
    void Reset() { sum_ = carry_ = 0; }

private:
    double sum_ = 0, carry_ = 0;
};

double Mean(const Series& x, int64_t first, int64_t count) {
    CompensatedSum s;
    for (int64_t i = first; i < first + count; ++i) s.Add(x[i]);
    return s.Value() / static_cast<double>(count);
}

// The sums of the windows of n values, one after another: window w holds
// x[w] .. x[w + n - 1]. Each window updates the last by one value in and one
// out; every n windows the sum is taken afresh, so no error is carried
// further than that.
class WindowSums {
public:
    WindowSums(const Series& x, int64_t n) : x_(x), n_(n) {}
    int64_t Count() const { return x_.size() - n_ + 1; }
    double Next() {
        if (fresh_ == 0) {
            fresh_ = n_;
            sum_.Reset();
            for (int64_t i = w_; i < w_ + n_; ++i) sum_.Add(x_[i]);
        } else {
            sum_.Add(x_[w_ + n_ - 1]);
            sum_.Add(-x_[w_ - 1]);
        }
        ++w_;
        --fresh_;
        return sum_.Value();
    }

private:
    const Series& x_;
    const int64_t n_;
    int64_t w_ = 0, fresh_ = 0;
    CompensatedSum sum_;
};

// ------------------------------------------------------------------ methods

void SimpleAverage(const Series& x, int64_t n, const Averages& y) {
    WindowSums sums(x, n);
    y.Zero(0, n - 1);
    for (int64_t w = 0, count = sums.Count(); w < count; ++w) y.Put(w + n - 1, sums.Next() / static_cast<double>(n));
}

void CentralAverage(const Series& x, int64_t n, const Averages& y) {
    WindowSums sums(x, n);
    const int64_t L = x.size(), count = sums.Count();
    const double dn = static_cast<double>(n);
    if (n % 2) {
        y.Zero(0, (n - 1) / 2);
        for (int64_t s = 0; s < count; ++s) y.Put(s + (n - 1) / 2, sums.Next() / dn);
        y.Zero(count + (n - 1) / 2, L);
        return;
    }
    // Each position averages the means of two neighbouring windows.
    y.Zero(0, n / 2);
    double previous = sums.Next();
    for (int64_t p = n / 2; p <= L - 1 - n / 2; ++p) {
        const double next = sums.Next();
        y.Put(p, (previous / dn + next / dn) / 2);
        previous = next;
    }
    y.Zero(std::max(n / 2, L - n / 2), L);
}

void CumulativeAverage(const Series& x, const Averages& y) {
    double mean = x[0];
    y.Put(0, mean);
    for (int64_t t = 1; t < x.size(); ++t) {
        mean = (mean * static_cast<double>(t) + x[t]) / static_cast<double>(t + 1);
        y.Put(t, mean);
    }
}

// Weights n for the newest value down to 1: the weighted sum of the next
// window is this one's plus n times the new value minus the plain sum of this
// window; taken afresh every n windows, as the plain sums are.
void WeightedAverage(const Series& x, int64_t n, const Averages& y) {
    WindowSums sums(x, n);
    const double dn = static_cast<double>(n), weights = dn * (dn + 1) / 2;
    CompensatedSum weighted;
    double previousSum = 0;
    y.Zero(0, n - 1);
    for (int64_t w = 0, fresh = 0, count = sums.Count(); w < count; ++w, --fresh) {
        const int64_t end = w + n - 1;  // the newest value of the window
        if (fresh == 0) {
            fresh = n;
            weighted.Reset();
            for (int64_t i = 0; i < n; ++i) weighted.Add(static_cast<double>(n - i) * x[end - i]);
        } else {
            weighted.Add(dn * x[end]);
            weighted.Add(-previousSum);
        }
        previousSum = sums.Next();
        y.Put(end, weighted.Value() / weights);
    }
}

// The start value of the exponential average. N values to average are cut to
// the values the series has.
double ExponentialStart(const Series& x, int64_t n, int32_t startExp, double a) {
    const int64_t L = x.size();
    if (startExp == 1) return x[0];
    if (startExp == 0) return Mean(x, 0, std::min(n, L));
    if (startExp > 1) return Mean(x, 0, startExp);
    const int64_t k = std::min(n, L);
    double e = Mean(x, L - k, k);
    for (int64_t t = L - 2; t >= 0; --t) e = (1 - a) * e + a * x[t];
    return e;
}

void ExponentialAverage(const Series& x, int64_t n, int32_t startExp, const Averages& y) {
    const double a = 2.0 / (static_cast<double>(n) + 1.0);
    double e = ExponentialStart(x, n, startExp, a);
    y.Put(0, e);
    for (int64_t t = 1; t < x.size(); ++t) {
        e = a * x[t] + (1 - a) * e;
        y.Put(t, e);
    }
}

void DoubleExponentialAverage(const Series& x, int64_t n, int32_t startExp, const Averages& y) {
    const double a = 2.0 / (static_cast<double>(n) + 1.0);
    const int64_t L = x.size();
    double e1 = x[0], e2 = x[0];
    if (startExp < 0) {
        // Both averages run backwards over the series; the second starts from
        // the mean of the first's last five values (its last value in a short series).
        std::vector<double> b1(static_cast<size_t>(L));
        b1[L - 1] = x[L - 1];
        for (int64_t t = L - 2; t >= 0; --t) b1[t] = (1 - a) * b1[t + 1] + a * x[t];
        double b2 = L <= 8 ? b1[L - 1] : Mean(Series(b1.data(), 1, L), L - 5, 5);
        for (int64_t t = L - 2; t >= 0; --t) b2 = (1 - a) * b2 + a * b1[t];
        e1 = b1[0];
        e2 = b2;
    } else if (startExp != 1) {
        // The means of the first K values and of the first K running averages.
        const int64_t k = std::min<int64_t>(startExp == 0 ? n : startExp, L);
        e1 = Mean(x, 0, k);
        CompensatedSum firstAverages;
        double e = e1;
        firstAverages.Add(e);
        for (int64_t t = 1; t < k; ++t) {
            e = (1 - a) * e + a * x[t];
            firstAverages.Add(e);
        }
        e2 = firstAverages.Value() / static_cast<double>(k);
    }
    y.Put(0, 2 * e1 - e2);
    for (int64_t t = 1; t < L; ++t) {
        e1 = a * x[t] + (1 - a) * e1;
        e2 = a * e1 + (1 - a) * e2;
        y.Put(t, 2 * e1 - e2);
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
    XLOPER12* out = result.Ptr()->val.array.lparray;
    // Down: series s is column s, its values X.cols apart; across: row s.
    const size_t step = down ? static_cast<size_t>(X.cols) : 1;
    for (int s = 0; s < series; ++s) {
        const size_t first = down ? static_cast<size_t>(s) : static_cast<size_t>(s) * X.cols;
        const Series x(X.cells.data() + first, step, L);
        const Averages y(out + first, step);
        switch (method) {
            case Simple: SimpleAverage(x, n, y); break;
            case CentralSimple: CentralAverage(x, n, y); break;
            case Cumulative: CumulativeAverage(x, y); break;
            case Weighted: WeightedAverage(x, n, y); break;
            case Exponential: ExponentialAverage(x, n, startExp, y); break;
            case DoubleExponential: DoubleExponentialAverage(x, n, startExp, y); break;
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
