// The aggregates: SUM, COUNT, COUNTA, AVERAGE, MAX, MIN, PRODUCT, STDEV,
// STDEVP, VAR, VARP, MEDIAN and MODE.SNGL. They differ only in which values
// they take and in the final formula, so one table row describes each.
//
// Which values count:
//   - cells of a grid (a reference or an array constant alike): numbers;
//     texts, logicals and empty cells are skipped; an error propagates
//     (the first in row-major order). COUNT skips errors, COUNTA counts
//     every non-empty cell, errors and empty texts included.
//   - scalar arguments: numbers, logicals as 1/0 and texts read as numbers
//     by VALUE's rules; any other text is #VALUE!, an error propagates.
//     COUNT counts those same scalars and skips the rest; COUNTA counts any
//     scalar that is not empty. An omitted argument is the number 0 to all,
//     as in Excel (COUNT(1,,3) is 3, MAX(-1,) is 0); empty scalars are
//     skipped by all.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "standin/functions.h"
#include "standin/sheet.h"

namespace standin {
namespace {

constexpr int kNoError = -1;

enum class Takes : uint8_t {
    Numbers,        // every aggregate but the two counts
    CountNumbers,   // COUNT: as Numbers, but errors and non-numeric texts are skipped
    CountNonEmpty,  // COUNTA
};

// Running totals; every value is kept too when the final formula needs them.
struct Tally {
    double count = 0;
    double sum = 0;
    double product = 1;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    bool keep = false;
    std::vector<double> values;

    void add(double v) {
        ++count;
        sum += v;
        product *= v;
        min = std::min(min, v);
        max = std::max(max, v);
        if (keep) values.push_back(v);
    }
};

// Sum of squared deviations from the mean, in two passes; the second term
// corrects the rounding left in the mean.
double SquaredDeviations(const Tally& t) {
    const double mean = t.sum / t.count;
    double squares = 0, deviations = 0;
    for (double v : t.values) {
        const double d = v - mean;
        squares += d * d;
        deviations += d;
    }
    return squares - deviations * deviations / t.count;
}

Value Div0() { return Value::Error(xlerrDiv0); }

Value FinishCount(Tally& t) { return Value::Number(t.count); }
Value FinishSum(Tally& t) { return Value::Number(t.sum); }
Value FinishAverage(Tally& t) { return t.count == 0 ? Div0() : Value::Number(t.sum / t.count); }
Value FinishMax(Tally& t) { return Value::Number(t.count == 0 ? 0 : t.max); }
Value FinishMin(Tally& t) { return Value::Number(t.count == 0 ? 0 : t.min); }
Value FinishProduct(Tally& t) { return Value::Number(t.count == 0 ? 0 : t.product); }
Value FinishVar(Tally& t) { return t.count < 2 ? Div0() : Value::Number(SquaredDeviations(t) / (t.count - 1)); }
Value FinishVarP(Tally& t) { return t.count < 1 ? Div0() : Value::Number(SquaredDeviations(t) / t.count); }
Value FinishStDev(Tally& t) { return t.count < 2 ? Div0() : Value::Number(std::sqrt(SquaredDeviations(t) / (t.count - 1))); }
Value FinishStDevP(Tally& t) { return t.count < 1 ? Div0() : Value::Number(std::sqrt(SquaredDeviations(t) / t.count)); }

Value FinishMedian(Tally& t) {
    std::vector<double>& v = t.values;
    if (v.empty()) return Value::Error(xlerrNum);
    const auto mid = v.begin() + static_cast<long>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (v.size() % 2 == 1) return Value::Number(*mid);
    return Value::Number((*std::max_element(v.begin(), mid) + *mid) / 2);
}

// The most frequent value; among equally frequent ones the first met.
Value FinishMode(Tally& t) {
    std::vector<double> sorted = t.values;
    std::sort(sorted.begin(), sorted.end());
    long best = 1;
    double mode = 0;
    for (double v : t.values) {
        const auto range = std::equal_range(sorted.begin(), sorted.end(), v);
        const long n = range.second - range.first;
        if (n > best) {
            best = n;
            mode = v;
        }
    }
    return best < 2 ? Value::Error(xlerrNA) : Value::Number(mode);
}

struct AggregateRule {
    int number;
    Takes takes;
    bool keepsValues;
    Value (*finish)(Tally&);
};

const AggregateRule kRules[] = {
    {0, Takes::CountNumbers, false, FinishCount},     // COUNT
    {4, Takes::Numbers, false, FinishSum},            // SUM
    {5, Takes::Numbers, false, FinishAverage},        // AVERAGE
    {6, Takes::Numbers, false, FinishMin},            // MIN
    {7, Takes::Numbers, false, FinishMax},            // MAX
    {12, Takes::Numbers, true, FinishStDev},          // STDEV
    {46, Takes::Numbers, true, FinishVar},            // VAR
    {169, Takes::CountNonEmpty, false, FinishCount},  // COUNTA
    {183, Takes::Numbers, false, FinishProduct},      // PRODUCT
    {193, Takes::Numbers, true, FinishStDevP},        // STDEVP
    {194, Takes::Numbers, true, FinishVarP},          // VARP
    {227, Takes::Numbers, true, FinishMedian},        // MEDIAN
    {498, Takes::Numbers, true, FinishMode},          // MODE.SNGL
};

int FeedGrid(const Grid& g, Takes takes, Tally& t) {
    int error = kNoError;  // the first error met in row-major order
    if (const auto* array = dynamic_cast<const XlArrayGrid*>(&g); array && takes == Takes::Numbers) {
        // An array's numbers straight from its cells, the common case.
        const XLOPER12* cells = array->cells();
        const size_t n = static_cast<size_t>(g.rows()) * g.cols();
        for (size_t i = 0; i < n; ++i) switch (cells[i].xltype & xltypeMask) {
                case xltypeNum: t.add(cells[i].val.num); break;
                case xltypeInt: t.add(cells[i].val.w); break;
                case xltypeErr: return cells[i].val.err;
                default: break;
            }
        return kNoError;
    }
    VisitCells(g, [&](size_t, const CellView& cell) {
        switch (takes) {
        case Takes::Numbers:
            if (cell.kind == Kind::Num) t.add(cell.num);
            else if (cell.kind == Kind::Err) error = cell.err;
            break;
        case Takes::CountNumbers:
            if (cell.kind == Kind::Num) ++t.count;
            break;
        case Takes::CountNonEmpty:
            if (cell.kind != Kind::Empty) ++t.count;
            break;
        }
        return error == kNoError;
    });
    return error;
}

int FeedScalar(const CellView& v, Takes takes, const FunctionContext& ctx, Tally& t) {
    if (takes == Takes::CountNonEmpty) {
        if (v.kind != Kind::Empty) ++t.count;
        return kNoError;
    }
    const bool skipBad = takes == Takes::CountNumbers;
    double d = 0;
    switch (v.kind) {
    case Kind::Empty:
        return kNoError;
    case Kind::Num:
        d = v.num;
        break;
    case Kind::Bool:
        d = v.b ? 1 : 0;
        break;
    case Kind::Text:
        if (!ParseNumberText(v.text, d, ctx)) return skipBad ? kNoError : xlerrValue;
        break;
    case Kind::Err:
        return skipBad ? kNoError : v.err;
    }
    t.add(d);
    return kNoError;
}

}  // namespace

namespace fn {

Value Aggregate(int number, const Arg* args, int count, const FunctionContext& ctx) {
    const AggregateRule* rule = nullptr;
    for (const AggregateRule& r : kRules)
        if (r.number == number) rule = &r;
    if (rule == nullptr) return Value::Error(xlerrValue);

    Tally tally;
    tally.keep = rule->keepsValues;
    for (int i = 0; i < count; ++i) {
        const Arg& arg = args[i];
        int err = kNoError;
        if (arg.shape == Arg::Missing) err = FeedScalar(Value::Number(0).view(), rule->takes, ctx, tally);
        else if (arg.shape == Arg::Scalar) err = FeedScalar(arg.scalar, rule->takes, ctx, tally);
        else if (arg.shape == Arg::Grid2D && arg.grid != nullptr) err = FeedGrid(*arg.grid, rule->takes, tally);
        if (err != kNoError) return Value::Error(err);
    }
    Value result = rule->finish(tally);
    if (result.kind == Kind::Num && !std::isfinite(result.num)) return Value::Error(xlerrNum);
    return result;
}

}  // namespace fn
}  // namespace standin
