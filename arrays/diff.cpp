// DIFF: lagged differences of the series down the columns or across the
// rows of a range, applied Order times, optionally from start values,
// aligned with the input (padded) or packed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "addin/orvandel.h"

namespace {

constexpr xll::ArgSpec kDiffArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"The range or array of values"},
    {L"StartValue", "U", xll::ArgKind::Reference, 0, L"", L"Optional. If given will be used as the first value of the series"},
    {L"Lag", "Q", xll::ArgKind::Int, 176, L"1", L"Optional - Default 1. The distance between successive terms to be differenced"},
    {L"Order", "Q", xll::ArgKind::Int, 176, L"1",
     L"Optional - Default 1. The number of times the Difference operation is to be applied: 2 is the same as DIFF(DIFF "
     L"...)"},
    {L"Align", "Q", xll::ArgKind::Value, 0, L"",
     L"Optional: Default is Aligned using 0.0. If Aligned DIFF output will be aligned with its corresponding Range_Array "
     L"position and padded with the supplied value. if FALSE returned DIFF values will not be aligned or padded."},
    {L"Down", "Q", xll::ArgKind::Value, 0, L"",
     L"Optional - Boolean. If Range_Array is a matrix  the direction to calculate differences. True causes calculation "
     L"as columns of differences. If not specified the direction is MAX(Rows,columns)"},
};

constexpr xll::FunctionSpec kDiff{L"DIFF", "DIFF_12", "DIFF_4", "RRRPPPP", 1, L"3", 245,
                                  xll::kThreadSafe | xll::kRemembers,
                                  L"Returns the differences between the succeeding values in Range_Array", kDiffArgs};

bool IsNumber(const XLOPER12& v) {
    const DWORD t = v.xltype & xltypeMask;
    return t == xltypeNum || t == xltypeInt;
}

double NumberOf(const XLOPER12& v) { return (v.xltype & xltypeMask) == xltypeInt ? v.val.w : v.val.num; }

// Cell (r, c) of a value that is an array or a single value.
const XLOPER12& CellOf(const CXlOper& values, int r, int c) {
    if (!values.IsMulti()) return values.Raw();
    return values.Raw().val.array.lparray[static_cast<size_t>(r) * values.Raw().val.array.columns + c];
}

// The values of an argument: a reference's first area coerced, anything
// else viewed as it is (not copied).
CXlOper ValuesOf(const CXlOper& arg) { return arg.IsRef() ? arg.Area(0).Coerce() : CXlOper::FromArg12(&arg.Raw()); }

}  // namespace

CXlOper* DIFF_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& StartValue, const CXlOper& Lag,
                      const CXlOper& Order, const CXlOper& Align, const CXlOper& Down) {
    static const xll::CScalarConvertParams<int32_t> lagParams{L"Lag", 176, 1};
    static const xll::CScalarConvertParams<int32_t> orderParams{L"Order", 176, 1};
    const int32_t lag = xll::XlReadScalarLong(Lag, lagParams);
    const int32_t order = xll::XlReadScalarLong(Order, orderParams);
    result.SetErr(xlerrValue);

    int rows = 0, cols = 0;
    if (!Range_Array.IsInitialized()) return nullptr;
    GetArgumentSize(Range_Array, rows, cols, false);
    if (rows < 1 || cols < 1) return nullptr;

    bool down = rows >= cols;
    if (Down.IsBool() || Down.IsNum() || Down.IsInt()) down = Down.ToBool();

    const bool hasStart = StartValue.IsInitialized() && !StartValue.IsMissing();
    if (hasStart) {
        int svRows = 0, svCols = 0;
        GetArgumentSize(StartValue, svRows, svCols, false);
        if (cols == 1 || down) {
            if (svRows != 1 || svCols != cols)
                return xll::XlResultText(L"# Number of Start Values is not equal number of Columns");
        } else if (svCols != 1 || svRows != rows) {
            return xll::XlResultText(L"# Number of Start Values is not equal number of Rows");
        }
    }
    if (order < 0) return xll::XlResultText(L"# Order must be a positive Integer");

    CXlOper values, starts;
    try {
        values = ValuesOf(Range_Array);
        if (hasStart) starts = ValuesOf(StartValue);
    } catch (const xll::CXlRuntimeException&) {
        return nullptr;  // a reference Excel could not turn into values
    }
    if (values.IsMulti() ? values.Rows() != rows || values.Cols() != cols : rows * cols != 1) return nullptr;

    // Aligned with a pad value, or packed.
    CXlOper pad(0.0);
    bool packed = false;
    if (Align.IsInitialized() && !Align.IsMissing()) {
        if (Align.IsMulti()) return nullptr;
        if (Align.IsBool() && !Align.Bool()) packed = true;
        else pad = Align;
    }

    // A single row is one series across, a single column one series down.
    if (rows == 1) down = false;
    else if (cols == 1) down = true;
    const int series = down ? cols : rows;
    const int64_t m = down ? rows : cols;
    const int64_t s = hasStart ? 1 : 0;
    const int64_t n = m + s;
    // |Lag| x Order in 64 bits: |-2147483648| and the largest product fit.
    const int64_t L = std::llabs(static_cast<int64_t>(lag));
    const int64_t k = L * order;
    const int64_t kept = n - k;  // valid elements per series after differencing
    if (packed && kept < 1) return nullptr;
    const int64_t length = packed ? kept : m;
    const int outRows = static_cast<int>(down ? length : rows), outCols = static_cast<int>(down ? cols : length);

    // Each cell is written once: a difference, or the pad in the cells that
    // no difference reaches (a packed answer has none).
    CXlOper out;
    SizeResultArrayForGaps(out, outRows, outCols);
    if (!out.IsMulti()) out.Cell(0, 0);  // a size refused: ends the call with the toolkit's error
    XLOPER12* cells = out.Ptr()->val.array.lparray;
    // Position p of series j in the result.
    const auto cellAt = [&](int j, int64_t p) -> XLOPER12& {
        return cells[down ? static_cast<size_t>(p) * outCols + j : static_cast<size_t>(j) * outCols + p];
    };
    // Positions `from` to `to` (exclusive) of series j hold the pad (a text stored once for them all).
    const auto padRange = [&](int j, int64_t from, int64_t to) {
        const int first = static_cast<int>(from), n = static_cast<int>(to - from);
        if (down) FillGap(out, first, j, n, 1, pad);
        else FillGap(out, j, first, 1, n, pad);
    };

    std::vector<double> v(static_cast<size_t>(n));
    for (int j = 0; j < series; ++j) {
        if (hasStart) {
            const XLOPER12& sv = starts.IsMulti() ? CellOf(starts, down ? 0 : j, down ? j : 0) : starts.Raw();
            if (!IsNumber(sv)) return xll::XlResultText(L"# Start Value not Numeric");
            v[0] = NumberOf(sv);
        }
        for (int64_t i = 0; i < m; ++i) {
            const XLOPER12& x = CellOf(values, down ? static_cast<int>(i) : j, down ? j : static_cast<int>(i));
            if (!IsNumber(x)) return xll::XlResultText(L"# Input Data not Numeric");
            v[static_cast<size_t>(i + s)] = NumberOf(x);
        }
        if (kept < 1) {  // every element lost: the series stays padded
            padRange(j, 0, length);
            continue;
        }
        // Each pass needs only the elements still valid after it; a pass that
        // would leave none is never reached, since kept >= 1.
        for (int64_t pass = 1; pass <= order; ++pass) {
            if (lag > 0) {
                for (int64_t x = n - 1; x >= L * pass; --x) v[x] -= v[x - L];
            } else {
                for (int64_t x = 0; x <= n - 1 - L * pass; ++x) v[x] -= v[x + L];
            }
        }
        // Lag > 0: elements k .. n-1, aligned at their own positions or packed
        // from 0; Lag < 0: elements 0 .. n-1-k from position 0. Numbers own no
        // memory, so the cells are written directly.
        const int64_t first = lag > 0 ? k : 0;
        const int64_t at = lag > 0 && !packed ? k - s : 0;
        padRange(j, 0, at);
        for (int64_t e = 0; e < kept; ++e) {
            XLOPER12& cell = cellAt(j, at + e);
            cell.xltype = xltypeNum;
            cell.val.num = v[static_cast<size_t>(first + e)];
        }
        padRange(j, at + kept, length);
    }
    result = std::move(out);
    CollapseSingleCell(result);
    return nullptr;
}

XLL_REGISTER(kDiff)
XLL_ENTRY12(DIFF_12, kDiff, DIFF_12_Impl, 6)
XLL_ENTRY4(DIFF_4, kDiff, DIFF_12_Impl, 6)
