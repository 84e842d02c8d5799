// GINICOEFF (the Gini inequality coefficient by Deaton's formula), LINTERP2D
// (bilinear interpolation in a table labelled along its first row and
// column) and VLINTERP2 (linear interpolation down a vertical table).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "addin/orvandel.h"
#include "toolkit/host.h"

namespace {

// ------------------------------------------------------------------ records

constexpr unsigned kGiniInputFlags = 1358955522u;
// The default text for InputValues matches the kBlank sentinel in GINICOEFF_12_Impl, so blank and
// missing cells arrive as -9e37 and are skipped there.
constexpr xll::ArgSpec kGiniArgs[] = {
    {L"InputValues", "Q", xll::ArgKind::Double, kGiniInputFlags, L"-9E+37",
     L"The series of number for which the Gini Coefficient will be calculated.", xll::ArgDims::Vector},
    {L"Sorted", "Q", xll::ArgKind::Int, 240, L"0", L"Optional. 1=Ascending, 0=Unsorted, -1=Descending. Default is Unsorted"},
    {L"BiasCorrect", "Q", xll::ArgKind::Boolean, 160, L"true",
     L"Optional. True applies the Deaton Gini bias correction factor, False omits it. Default is TRUE"},
};
constexpr xll::FunctionSpec kGini{
    L"GINICOEFF", "GINICOEFF_12", nullptr, nullptr, 1, L"4", 1003, xll::kThreadSafe,
    L"Calculates the Gini Inequality coefficient using a formula by Angus Deaton. Empty cells and blank cells are "
    L"ignored. The data is offset by the largest negative number found in the InputValues. Bias correction is optional "
    L"but applied by default.",
    kGiniArgs};

// Table_Values is taken as a reference kind, so NumberTable can read a worksheet range cell by
// cell instead of receiving the whole range as values.
constexpr xll::ArgSpec kLinterp2dArgs[] = {
    {L"Lookup_1stCol", "Q", xll::ArgKind::Double, 0, L"",
     L"Value(s) to lookup in the first column of Table_Range. Multiple values will be paired with multiple values of "
     L"Lookup_1stRow, and will produce a corresponding vector of results..",
     xll::ArgDims::Vector},
    {L"Table_Values", "U", xll::ArgKind::Reference, 0, L"",
     L"a Rectangular set of values to be used for the interpolation. The First Column and First Row must contain the "
     L"Lookup Values to be used in the interpolation."},
    {L"Lookup_1stRow", "Q", xll::ArgKind::Double, 0, L"",
     L"Value(s) to lookup in the first row of Table_Range. Multiple values will be paired with multiple values of "
     L"Lookup_1stColumn, and will produce a corresponding vector of results..",
     xll::ArgDims::Vector},
};
constexpr xll::FunctionSpec kLinterp2d{
    L"LINTERP2D", "LINTERP2D_12", nullptr, nullptr, 1, L"3", 1001, xll::kThreadSafe,
    L"Returns the result(s) of row and column linear interpolation(s) in a table. The Table should contain lookup "
    L"values in the first row and column. Multiple lookup values will be treated as pairs from 1stRow and 1stCol and "
    L"return a vector of values.",
    kLinterp2dArgs};

// Col_Return_Nums and Lookup_ColNum are 1-based column numbers within Table_Values; the
// implementation subtracts 1 before indexing.
constexpr xll::ArgSpec kVlinterp2Args[] = {
    {L"Lookup_Values", "Q", xll::ArgKind::Double, 0, L"",
     L"Value(s) to lookup in the lookup column of Table_Range. Multiple values will produce a column of results "
     L"corresponding to the Lookup_Values.",
     xll::ArgDims::Vector},
    {L"Table_Values", "U", xll::ArgKind::Reference, 0, L"", L"a Rectangular set of values to be used for the interpolation. "},
    {L"Col_Return_Nums", "Q", xll::ArgKind::Int, 0, L"",
     L"The column number(s) within Table_Values to return the interpolated values from. Multiple column numbers will "
     L"produce a row of results corresponding to the requested columns.",
     xll::ArgDims::Vector},
    {L"Lookup_ColNum", "Q", xll::ArgKind::Int, 240, L"1",
     L"Optional. Default 1. The column number within Table_Values to use as the Lookup Column"},
    {L"Extrapolate", "Q", xll::ArgKind::Boolean, 32, L"true",
     L"Optional: True (default) to allow extrapolation beyond Table_Range"},
};
constexpr xll::FunctionSpec kVlinterp2{
    L"VLINTERP2", "VLINTERP2_12", nullptr, nullptr, 1, L"3", 1002, xll::kThreadSafe,
    L"Returns the result(s) of linear interpolation(s) in a vertical table. A single Lookup_Value and Col_Return_Num "
    L"will return a single value. Multiple lookup values will return a column of values, multiple Col_Return_Nums will "
    L"return a row of values.",
    kVlinterp2Args};

// ------------------------------------------------------------------ tables

// A table of numbers read on demand: an array directly, a reference (its
// first area, a tall one cut to the rows holding data) one cell at a time. Every
// value reads as a number without failing (anything else as 0).
class NumberTable {
public:
    // False when `arg` is neither a reference nor an array.
    bool Open(const CXlOper& arg) {
        // Only a pointer to the argument is kept, so the NumberTable must not outlive `arg`.
        if (arg.IsMulti()) {
            array_ = &arg;
            rows_ = arg.Rows();
            cols_ = arg.Cols();
            return true;
        }
        // A scalar or missing argument fails here; callers have already preset #VALUE!, which
        // becomes the answer.
        if (!arg.IsRef()) return false;
        ref_ = &arg;
        // Row and column offsets passed to At are relative to this area's top-left cell.
        // GetArgumentSize with `true` gives the trimmed size the class comment describes.
        area_ = arg.FirstArea();
        GetArgumentSize(arg, rows_, cols_, true);
        return true;
    }
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    bool IsReference() const { return ref_ != nullptr; }
    // No bounds check is made. For a reference, each call builds a one-cell same-sheet reference
    // and coerces it, so reading many cells is costlier than one ReadRowPair.
    double At(int r, int c) const {
        if (array_) return array_->Cell(r, c).ToNum();
        const RW row = area_.rwFirst + r;
        const COL col = area_.colFirst + c;
        return ref_->SameSheetRef(XLREF12{row, row, col, col}).Coerce().ToNum();
    }
    // Rows r and r + 1 of columns first .. last into `out` (row-major, two
    // rows of last - first + 1): a reference table's through one coercion.
    void ReadRowPair(int r, int first, int last, std::vector<double>& out) const {
        // Example: first 2, last 4 gives width 3 and six values, with row r in out[0..2] and row r
        // + 1 in out[3..5]. Row r + 1 must exist, so callers pass r at most Rows() - 2.
        const int width = last - first + 1;
        out.resize(2 * static_cast<size_t>(width));
        if (array_) {
            for (int i = 0; i < 2; ++i)
                for (int c = 0; c < width; ++c) out[static_cast<size_t>(i) * width + c] = At(r + i, first + c);
            return;
        }
        const RW row = area_.rwFirst + r;
        // One two-row reference is coerced in a single call, instead of 2 * width single-cell
        // coercions through At.
        const CXlOper values =
            ref_->SameSheetRef(XLREF12{row, row + 1, area_.colFirst + first, area_.colFirst + last}).Coerce();
        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < width; ++c) out[static_cast<size_t>(i) * width + c] = values.Cell(i, c).ToNum();
    }
    // Rows 0 .. Rows()-1 of column c as a reference (reference tables only).
    CXlOper Column(int c) const {
        // Valid only after Open took a reference, since ref_ is dereferenced unchecked; VLINTERP2
        // passes this column to MATCH.
        const COL col = area_.colFirst + c;
        return ref_->SameSheetRef(XLREF12{area_.rwFirst, area_.rwFirst + rows_ - 1, col, col});
    }

private:
    // After a successful Open, exactly one of array_ and ref_ is set. area_ is used only on the
    // reference path.
    const CXlOper* array_ = nullptr;
    const CXlOper* ref_ = nullptr;
    XLREF12 area_{};
    int rows_ = 0, cols_ = 0;
};

// The pair (lo, lo + 1) of positions first .. last of a sorted sequence that
// brackets g, found by bisection: the last step whose key is not above g.
template <class Key>
int Bisect(int first, int last, double g, Key key) {
    // lo only moves to positions whose key is at most g, and hi only to positions whose key is
    // above g. Example: keys 10, 20, 30, 40 at positions 1..4 with g = 25 give mid 2 (lo = 2),
    // then mid 3 (hi = 3), so the result is 2. Since mid is always below hi, g equal to key(last)
    // returns last - 1, the final bracket.
    int lo = first, hi = last;
    while (hi - lo >= 2) {
        const int mid = lo + (hi - lo) / 2;
        if (key(mid) > g) hi = mid;
        else lo = mid;
    }
    return lo;
}

// Key lists: every element a number (an empty cell 0), no blank rules.
std::vector<double> ReadKeys(const CXlOper& arg, const wchar_t* name) {
    const xll::CScalarConvertParams<double> params{name, 0, 0.0};
    return xll::XlReadVectorDouble(arg, params);
}

}  // namespace

CXlOper* GINICOEFF_12_Impl(CXlOper& result, const CXlOper& InputValues, const CXlOper& Sorted,
                           const CXlOper& BiasCorrect) {
    constexpr double kBlank = -9e37;
    static const xll::CScalarConvertParams<double> inputParams{L"InputValues",
                                                               xll::kBlankMissing | xll::kBlankEmptyText, kBlank};
    static const xll::CScalarConvertParams<int32_t> sortedParams{L"Sorted", 240, 0};
    static const xll::CScalarConvertParams<bool> biasParams{L"BiasCorrect", 160, true};
    std::vector<double> x = xll::XlReadVectorDouble(InputValues, inputParams);
    while (!x.empty() && x.back() == kBlank) x.pop_back();  // trailing blanks are dropped
    const int32_t sorted = xll::XlReadScalarLong(Sorted, sortedParams);
    const bool biasCorrect = xll::XlReadScalarBool(BiasCorrect, biasParams);
    // Presetting #VALUE! makes every later early return without a value answer #VALUE!, including
    // empty input.
    result.SetErr(xlerrValue);
    if (x.empty()) return nullptr;
    // Trailing blanks are already gone, so a lone element is a real value; it yields 1 whatever it
    // is.
    if (x.size() == 1) {
        result.SetNum(1);
        return nullptr;
    }
    // Any positive Sorted is taken as ascending and any negative one as descending, without
    // checking the order.
    if (sorted == 0) std::sort(x.begin(), x.end());
    // Walk from the smallest end; the element at step s weighs m - s.
    const size_t m = x.size();
    // n counts usable values, S sums the shifted values, T sums them weighted by position, and o
    // is the shift that lifts negatives to zero.
    double n = 0, S = 0, T = 0, o = 0;
    for (size_t s = 0; s < m; ++s) {
        // Descending input is walked from its end, so s always runs from the smallest value.
        const double v = sorted < 0 ? x[m - 1 - s] : x[s];
        // Interior blanks (and NaN, where the comparison is false) are skipped, but they still
        // advance s.
        if (!(v > kBlank)) continue;
        // The first negative met sets the shift. Example: -2, 1, 3 gives o = 2, so the values used
        // are 0, 3, 5.
        if (o == 0 && v < 0) o = -v;
        n += 1;
        S += v + o;
        // Weights run from m for the smallest value down to 1 for the largest. Example: 0, 3, 5
        // gives S = 8 and T = 3*0 + 2*3 + 1*5 = 11.
        T += static_cast<double>(m - s) * (v + o);
    }
    // Fewer than two usable values, or nothing but zeros: a division by zero.
    if (n < 2 || S == 0) {
        result.SetErr(xlerrDiv0);
        return nullptr;
    }
    const double u = S / n;
    // Continuing the example: n = 3 and u = 8/3, so g = 4/2 - 22/16 = 0.625; without bias
    // correction, 0.625 * 2/3 ≈ 0.4167.
    double g = (n + 1) / (n - 1) - 2 * T / ((n - 1) * n * u);
    if (!biasCorrect) g = g * (n - 1) / n;
    // Sums beyond the largest number overflow: #NUM!, as Excel's own sums.
    if (std::isfinite(S) && std::isfinite(T) && std::isfinite(g)) result.SetNum(g);
    else result.SetErr(xlerrNum);
    return nullptr;
}

CXlOper* LINTERP2D_12_Impl(CXlOper& result, const CXlOper& Lookup_1stCol, const CXlOper& Table_Values,
                           const CXlOper& Lookup_1stRow) {
    const std::vector<double> colKeys = ReadKeys(Lookup_1stCol, L"Lookup_1stCol");
    const std::vector<double> rowKeys = ReadKeys(Lookup_1stRow, L"Lookup_1stRow");
    result.SetErr(xlerrValue);
    // Keys are paired by position (colKeys[p] with rowKeys[p]), so their counts must match;
    // otherwise the answer is #VALUE!.
    if (colKeys.size() != rowKeys.size()) return nullptr;
    int callerRows = 0, callerCols = 0;
    // The caller's shape decides the output orientation; a call with no caller size answers #N/A.
    if (!xll::XlGetCallerSize(callerRows, callerCols)) {
        result.SetErr(xlerrNA);
        return nullptr;
    }
    const int k = static_cast<int>(colKeys.size());
    if (k == 0) return nullptr;
    // A caller wider than tall gets a row of results; otherwise, including a single cell, it gets
    // a column.
    const bool asRow = callerRows < callerCols;

    NumberTable table;
    if (!table.Open(Table_Values)) return nullptr;
    const int R = table.Rows(), C = table.Cols();
    // Labels down column 0 and along row 0 need three rows and three columns.
    if (R < 3 || C < 3) return nullptr;
    // Only the end labels are checked for ascending order; the bisection relies on the labels
    // between them being ascending too.
    const double xFirst = table.At(1, 0), xLast = table.At(R - 1, 0);
    const double yFirst = table.At(0, 1), yLast = table.At(0, C - 1);
    if (!(xFirst < xLast && yFirst < yLast)) return nullptr;

    std::vector<double> out(static_cast<size_t>(k));
    for (int p = 0; p < k; ++p) {
        const double g = colKeys[p], h = rowKeys[p];
        // An out-of-range key makes the whole call answer with this text, dropping pairs already
        // computed; there is no extrapolation here.
        if (g < xFirst || g > xLast) return xll::XlResultText(L"# Lookup _1stCol outside range of 1st Column");
        if (h < yFirst || h > yLast) return xll::XlResultText(L"# Lookup _1stRow outside range of 1st Row");
        // With at least three label rows, lo falls in 1..R-2, so lo + 1 stays inside the table.
        const int lo = Bisect(1, R - 1, g, [&](int r) { return table.At(r, 0); });
        const int hi = std::min(lo + 1, R - 1);
        const int lo2 = Bisect(1, C - 1, h, [&](int c) { return table.At(0, c); });
        const int hi2 = std::min(lo2 + 1, C - 1);
        const double x0 = table.At(lo, 0), x1 = table.At(hi, 0), y0 = table.At(0, lo2), y1 = table.At(0, hi2);
        // Equal labels would divide by zero, so the weight becomes 0 and the lo row or column is
        // used alone.
        const double wx = x1 == x0 ? 0 : (g - x0) / (x1 - x0);
        const double wy = y1 == y0 ? 0 : (h - y0) / (y1 - y0);
        // The four weights sum to 1. Example: wx = 0.5 and wy = 0 give the mean of At(lo, lo2) and
        // At(hi, lo2).
        out[p] = (1 - wy) * (1 - wx) * table.At(lo, lo2) + wy * (1 - wx) * table.At(lo, hi2) +
                 wx * (1 - wy) * table.At(hi, lo2) + wx * wy * table.At(hi, hi2);
    }
    // All results are computed before `result` is sized, so the text answers above can still leave
    // early.
    if (!SizeResultArray(result, asRow ? 1 : k, asRow ? k : 1)) throw xll::CXlErrorException(xlerrValue);
    for (int p = 0; p < k; ++p) (asRow ? result.Cell(0, p) : result.Cell(p, 0)).SetNum(out[p]);
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* VLINTERP2_12_Impl(CXlOper& result, const CXlOper& Lookup_Values, const CXlOper& Table_Values,
                           const CXlOper& Col_Return_Nums, const CXlOper& Lookup_ColNum, const CXlOper& Extrapolate) {
    static const xll::CScalarConvertParams<int32_t> returnParams{L"Col_Return_Nums", 0, 0};
    static const xll::CScalarConvertParams<int32_t> colParams{L"Lookup_ColNum", 240, 1};
    static const xll::CScalarConvertParams<bool> extrapolateParams{L"Extrapolate", 32, true};
    const std::vector<double> keys = ReadKeys(Lookup_Values, L"Lookup_Values");
    const std::vector<int32_t> returnCols = xll::XlReadVectorLong(Col_Return_Nums, returnParams);
    const int32_t lookupCol = xll::XlReadScalarLong(Lookup_ColNum, colParams);
    const bool extrapolate = xll::XlReadScalarBool(Extrapolate, extrapolateParams);
    result.SetErr(xlerrValue);
    const int n = static_cast<int>(keys.size()), c = static_cast<int>(returnCols.size());
    // An empty key list or an empty column list answers #VALUE!.
    if (n == 0 || c == 0) return nullptr;

    NumberTable table;
    if (!table.Open(Table_Values)) return nullptr;
    const int R = table.Rows(), C = table.Cols();
    // The 64-bit product keeps a huge range from overflowing int. A one-row table with several
    // columns is still caught below, since its first and last keys are the same cell.
    if (R * static_cast<int64_t>(C) < 2) return nullptr;
    if (lookupCol < 1 || lookupCol > C) return nullptr;
    for (int32_t r : returnCols)
        if (r < 1 || r > C) return nullptr;
    const int w = lookupCol - 1;
    const double xFirst = table.At(0, w), xLast = table.At(R - 1, w);
    // Equal or descending end keys answer #VALUE!. Passing this check implies R >= 2, so R - 2
    // below is a valid row.
    if (!(xFirst < xLast)) return nullptr;

    // The bracket's two rows are read once per lookup, across the columns
    // from the first to the last one used.
    int firstCol = w, lastCol = w;
    // The span covers the lookup column and every return column, so one ReadRowPair yields both x
    // and y. Example: w = 0 with return columns 3 and 5 gives columns 0..4, width 5.
    for (int32_t r : returnCols) firstCol = std::min(firstCol, r - 1), lastCol = std::max(lastCol, r - 1);
    const int width = lastCol - firstCol + 1;
    std::vector<double> bracket;

    // The rows from a failed MATCH on are #N/A.
    const CXlOper notAvailable = CXlOper::Error(xlerrNA);
    CXlOper out;
    SizeResultArrayForGaps(out, n, c);
    // The column reference is built once, outside the loop; for an array table it stays empty and
    // unused.
    const CXlOper column = table.IsReference() ? table.Column(w) : CXlOper();
    int i = 0;
    for (; i < n; ++i) {
        const double g = keys[i];
        int lo;
        if (g < xFirst || g > xLast) {
            if (!extrapolate) {
                for (int j = 0; j < c; ++j) out.Cell(i, j).SetErr(xlerrValue);
                continue;
            }
            // Extrapolation extends the line through the first or last pair of rows. Example: x =
            // 1, 2 with y = 10, 20 and g = 0 gives (0 - 1) * 10 / 1 + 10 = 0.
            lo = g < xFirst ? 0 : R - 2;
        } else if (!table.IsReference()) {
            lo = Bisect(0, R - 1, g, [&](int r) { return table.At(r, w); });
        } else {
            CXlOper position;
            const CXlOper key(g), type(1.0);
            // MATCH with type 1 returns the 1-based position of the largest key not above g in
            // ascending data.
            const int rc = xll::XlCallExcel(position, xlfMatch, {&key, &column, &type});
            // A failed MATCH stops the loop; this row and every later one become #N/A through
            // FillGap.
            if (!xll::XlCallSucceeded(rc, position) || position.ToNum() < 1) break;
            // Capping at R - 2 makes a key equal to the last label use the final pair of rows,
            // since row lo + 1 must exist.
            lo = std::min(static_cast<int>(position.ToNum()) - 1, R - 2);
        }
        table.ReadRowPair(lo, firstCol, lastCol, bracket);
        const auto at = [&](int row, int col) { return bracket[static_cast<size_t>(row) * width + (col - firstCol)]; };
        const double x0 = at(0, w), x1 = at(1, w);
        for (int j = 0; j < c; ++j) {
            xll::CXlCell cell = out.Cell(i, j);
            // Equal keys in the bracket would divide by zero, so every cell in that result row
            // becomes #VALUE!.
            if (x1 == x0) {
                cell.SetErr(xlerrValue);
                continue;
            }
            const int r = returnCols[j] - 1;
            const double y0 = at(0, r), y1 = at(1, r);
            cell.SetNum((g - x0) * (y1 - y0) / (x1 - x0) + y0);
        }
    }
    // When the loop finishes normally, i equals n and no rows are filled.
    FillGap(out, i, 0, n - i, c, notAvailable);
    result = std::move(out);
    CollapseSingleCell(result);
    return nullptr;
}

// The count in each entry matches its implementation's parameters after `result`: 3, 3 and 5.
XLL_REGISTER(kGini)
XLL_REGISTER(kLinterp2d)
XLL_REGISTER(kVlinterp2)
XLL_ENTRY12(GINICOEFF_12, kGini, GINICOEFF_12_Impl, 3)
XLL_ENTRY12(LINTERP2D_12, kLinterp2d, LINTERP2D_12_Impl, 3)
XLL_ENTRY12(VLINTERP2_12, kVlinterp2, VLINTERP2_12_Impl, 5)
