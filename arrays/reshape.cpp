// PAD.ARRAY, RESIZE, REPEAT and REVERSE.ARRAY: one array cut or extended to
// a size (new cells take a fill value), tiled, or turned around. PAD.ARRAY
// and RESIZE also size their answer by the calling range. Sizes are worked
// out in 64 bits, so a size beyond Excel's limit is refused, never wrapped.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "addin/orvandel.h"

namespace {

// ------------------------------------------------------------------ records

constexpr unsigned kMET = xll::kBlankMissing | xll::kBlankEmptyText | xll::kBlankAnyText;  // 224
constexpr unsigned kMETZ = kMET | xll::kBlankZero;                                          // 240
constexpr unsigned kME = xll::kBlankMissing | xll::kBlankEmptyText;                         // 160

constexpr xll::ArgSpec kPadArrayArgs[] = {
    {L"Pad", "Q", xll::ArgKind::Value, 0, L"0", L"Optional. The Value to use for the expanded cells. Default is zero"},
    {L"InputArray", "Q", xll::ArgKind::Value, 0, L"", L"The array to be resized"},
    {L"NumRows", "Q", xll::ArgKind::Int, kMET, L"-1",
     L"Optional: the number of rows in the output array. can be smaller or larger than the input array. Default is "
     L"-1: output size is the number of rows in an array formula entered into multiple cells, or the number of input "
     L"rows in a single-cell formula."},
    {L"NumCols", "Q", xll::ArgKind::Int, kMET, L"-1",
     L"Optional: the number of columns in the output array. can be smaller or larger than the input array. Default "
     L"is -1: output size is the number of columns in an array formula entered into multiple cells, or the number of "
     L"input columns in a single-cell formula."},
};
constexpr xll::ArgSpec kResizeArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"The range or array to be resized"},
    {L"NumRows", "Q", xll::ArgKind::Int, kMET, L"-1",
     L"Optional: the number of rows in the output result. can be smaller or larger than the input Range_Array. "
     L"Default is -1=All: output size is the larger of the number of rows in an array formula entered into multiple "
     L"cells, or the number of resized rows in a single-cell or spill-ref formula."},
    {L"NumCols", "Q", xll::ArgKind::Int, kMET, L"-1",
     L"Optional: the number of columns in the output result. can be smaller or larger than the input Range_Array. "
     L"Default is -1=All: output size is the larger of the number of cols in an array formula entered into multiple "
     L"cells, or the number of resized cols in a single-cell or spill-ref formula."},
    {L"FirstRow", "Q", xll::ArgKind::Int, kMETZ, L"1", L"Optional: the start row number in Range_Array  for the resize"},
    {L"FirstColumn", "Q", xll::ArgKind::Int, kMETZ, L"1",
     L"Optional: the start column number in Range_Array for the resize"},
    {L"Fill", "Q", xll::ArgKind::Value, 0, L"0", L"Optional. The value used to fill any expanded cells. Default is zero"},
};
constexpr xll::ArgSpec kRepeatArgs[] = {
    {L"RangeArray", "Q", xll::ArgKind::Value, 0, L"", L"The range or array to be repeated"},
    {L"VerticalRepeats", "Q", xll::ArgKind::Int, kMETZ, L"1",
     L"Optional (Default 1) The number of times to stack a copy of the input Range vertically"},
    {L"HorizontalRepeats", "Q", xll::ArgKind::Int, kMETZ, L"1",
     L"Optional (Default 1) The number of times to stack a copy of the input Range horizontally"},
};
constexpr xll::ArgSpec kReverseArrayArgs[] = {
    {L"InputArray", "Q", xll::ArgKind::Value, 0, L"", L"The array to be reversed"},
    {L"ReverseRows", "Q", xll::ArgKind::Boolean, kME, L"true",
     L"Optional. TRUE to reverse the the rows of the array so that the last row becomes the first row. Default True"},
    {L"ReverseCols", "Q", xll::ArgKind::Boolean, kME, L"true",
     L"Optional. TRUE to reverse the columns of the array so that the last column becomes the first column. Default "
     L"True"},
};

constexpr xll::FunctionSpec kPadArray{
    L"PAD.ARRAY", "PAD_ARRAY_12", nullptr, nullptr, 0, L"5", 1054, xll::kThreadSafe,
    L"In Array formula PAD.ARRAY allows you to resize an array and control the Pad value to be used for  expanded "
    L"cells. Expanded cells are the cells in the output array that are not present in the input array.",
    kPadArrayArgs};
constexpr xll::FunctionSpec kResize{
    L"RESIZE", "RESIZE_12", nullptr, nullptr, 1, L"5", 0, xll::kThreadSafe,
    L"Resize an array or Spill ref and control the Fill value to be used for  expanded cells. Expanded cells are the "
    L"cells in the output array that are not present in the input array/spill ref.",
    kResizeArgs};
constexpr xll::FunctionSpec kRepeat{
    L"REPEAT", "REPEAT_12", nullptr, nullptr, 1, L"5", 244, xll::kThreadSafe,
    L"Produce an array containing a number of copies of the input range/array cells stacked veritically and/or "
    L"horizontally.The input range/array can be a single or multi-cell range/array.",
    kRepeatArgs};
constexpr xll::FunctionSpec kReverseArray{L"REVERSE.ARRAY", "REVERSE_ARRAY_12", nullptr, nullptr, 1, L"5", 1056,
                                          xll::kThreadSafe, L"Reverses rows or columns or both in an array",
                                          kReverseArrayArgs};

// ------------------------------------------------------------------ helpers

// Size of a value: an array its size, a single value 1 x 1.
void ValueSize(const CXlOper& v, int& rows, int& cols) {
    rows = v.IsMulti() ? v.Rows() : 1;
    cols = v.IsMulti() ? v.Cols() : 1;
}

// Cell (i, j) of a value: an array's cell, or the single value at (0, 0).
const XLOPER12& CellOf(const CXlOper& v, int i, int j) { return v.IsMulti() ? v.Cell(i, j).Raw() : v.Raw(); }

// The part of an ri x ci input a window answer shows: from (firstRow,
// firstCol) on, as far as the input, the window of rows x cols and the
// answer of outRows x outCols all reach; 0 x 0 when any of them is empty.
struct Window {
    int64_t height = 0, width = 0;
};
Window WindowOf(int64_t ri, int64_t ci, int64_t firstRow, int64_t firstCol, int64_t rows, int64_t cols,
                int64_t outRows, int64_t outCols) {
    const int64_t height = std::min({ri - firstRow, rows, outRows});
    const int64_t width = std::min({ci - firstCol, cols, outCols});
    if (height <= 0 || width <= 0) return {};
    return {height, width};
}

// The answer budget of an outRows x outCols answer showing `w` of the input
// from (firstRow, firstCol) and the fill in every other cell: the input's
// texts counted when `input` holds its values (null: only the cells and
// the fill, before a range is read).
void WindowBudget(int64_t outRows, int64_t outCols, Window w, const CXlOper& fill, const CXlOper* input,
                  int firstRow, int firstCol) {
    AnswerBudget budget(outRows, outCols);
    budget.AddTextsOf(fill, outRows * outCols - w.height * w.width);
    if (!input || w.height == 0) return;
    if (!input->IsMulti()) {
        budget.AddTextsOf(*input);
        return;
    }
    int64_t units = 0;
    for (int64_t i = 0; i < w.height; ++i) {
        const XLOPER12* row = &input->Cell(static_cast<int>(firstRow + i), firstCol).Raw();
        for (int64_t j = 0; j < w.width; ++j) units += AnswerBudget::TextUnits(row[j]);
    }
    budget.AddTextUnits(units);
}

// Copies the input's cells from (firstRow, firstCol) on into the result
// from its corner, as far as both reach (and no further than rows x cols),
// and sets the rest of the result to `fill`: each cell is written once.
void CopyWindow(CXlOper& result, const CXlOper& input, int firstRow, int firstCol, int64_t rows, int64_t cols,
                const CXlOper& fill) {
    int ri, ci;
    ValueSize(input, ri, ci);
    const Window window = WindowOf(ri, ci, firstRow, firstCol, rows, cols, result.Rows(), result.Cols());
    const int64_t height = window.height, width = window.width;
    if (height > 0 && !input.IsMulti()) {  // a single value: only at (0, 0)
        result.FillCells(0, 0, 1, 1, input.Raw());
    } else if (height > 0) {
        result.CopyCellsIn(0, 0, &CellOf(input, firstRow, firstCol), static_cast<int>(height),
                           static_cast<int>(width), static_cast<size_t>(ci));
    }
    const int h = static_cast<int>(height), w = static_cast<int>(width);
    FillGap(result, 0, w, h, result.Cols() - w, fill);
    FillGap(result, h, 0, result.Rows() - h, result.Cols(), fill);
}

}  // namespace

CXlOper* PAD_ARRAY_12_Impl(CXlOper& result, const CXlOper& Pad, const CXlOper& InputArray, const CXlOper& NumRows,
                           const CXlOper& NumCols) {
    static const xll::CScalarConvertParams<int32_t> kRows{L"NumRows", kMET, -1};
    static const xll::CScalarConvertParams<int32_t> kCols{L"NumCols", kMET, -1};
    const int64_t numRows = xll::XlReadScalarLong(NumRows, kRows), numCols = xll::XlReadScalarLong(NumCols, kCols);
    result.SetErr(xlerrValue);
    int rc, cc;
    if (!xll::XlGetCallerSize(rc, cc)) return xll::XlResultError(xlerrNA);
    if (!IsGiven(InputArray)) return nullptr;
    int ri, ci;
    ValueSize(InputArray, ri, ci);
    if (Pad.IsMulti()) return nullptr;
    const CXlOper fill = IsGiven(Pad) ? Pad : CXlOper(0.0);
    const int64_t rows = numRows >= 1 ? numRows : rc > 1 ? rc : ri;
    const int64_t cols = numCols >= 1 ? numCols : cc > 1 ? cc : ci;
    const bool range = rc > 1 || cc > 1;
    const int64_t outRows = range ? rc : rows, outCols = range ? cc : cols;
    WindowBudget(outRows, outCols, WindowOf(ri, ci, 0, 0, rows, cols, outRows, outCols), fill, &InputArray, 0, 0);
    SizeResultArrayForGapsOrFail(result, outRows, outCols);
    CopyWindow(result, InputArray, 0, 0, rows, cols, fill);
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* RESIZE_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& NumRows, const CXlOper& NumCols,
                        const CXlOper& FirstRow, const CXlOper& FirstColumn, const CXlOper& Fill) {
    static const xll::CScalarConvertParams<int32_t> kRows{L"NumRows", kMET, -1};
    static const xll::CScalarConvertParams<int32_t> kCols{L"NumCols", kMET, -1};
    static const xll::CScalarConvertParams<int32_t> kFirstRow{L"FirstRow", kMETZ, 1};
    static const xll::CScalarConvertParams<int32_t> kFirstCol{L"FirstColumn", kMETZ, 1};
    const int64_t numRows = xll::XlReadScalarLong(NumRows, kRows), numCols = xll::XlReadScalarLong(NumCols, kCols);
    const int64_t firstRow = xll::XlReadScalarLong(FirstRow, kFirstRow);
    const int64_t firstCol = xll::XlReadScalarLong(FirstColumn, kFirstCol);
    result.SetErr(xlerrValue);
    int rc, cc;
    if (!xll::XlGetCallerSize(rc, cc)) return xll::XlResultError(xlerrNA);
    if (!IsGiven(Range_Array)) return nullptr;
    int ri = 1, ci = 1;
    if (Range_Array.IsRef()) Range_Array.GetDims(ri, ci);
    else ValueSize(Range_Array, ri, ci);
    if (firstRow < 1 || firstCol < 1) return nullptr;

    CXlOper fill(0.0);
    if (Fill.IsMulti()) {
        if (int64_t{Fill.Rows()} * Fill.Cols() != 1) return xll::XlResultText(L"#Error: Fill has multiple Values", {});
        fill = CXlOper::FromArg12(&Fill.Cell(0, 0).Raw());
    } else if (IsGiven(Fill)) {
        fill = Fill;
    }

    const int64_t rowsWanted = numRows >= 1 ? numRows : ri - firstRow + 1;
    const int64_t colsWanted = numCols >= 1 ? numCols : ci - firstCol + 1;
    const int64_t rows = std::max<int64_t>(rowsWanted, rc), cols = std::max<int64_t>(colsWanted, cc);
    const int top = static_cast<int>(std::min<int64_t>(firstRow - 1, INT_MAX));
    const int left = static_cast<int>(std::min<int64_t>(firstCol - 1, INT_MAX));

    if (Range_Array.IsRef()) {
        // A window that fits inside the range, and is no smaller than the
        // calling range, is answered as a reference to it.
        if (rowsWanted >= rc && colsWanted >= cc && rowsWanted >= 1 && colsWanted >= 1 &&
            top + rowsWanted <= ri && left + colsWanted <= ci) {
            result = Range_Array.Resize(static_cast<int>(rowsWanted), static_cast<int>(colsWanted)).Offset(top, left);
            return nullptr;
        }
        // Only the window's own cells are shown (an array shows every cell
        // from its corner on): the rest of the answer is the fill.
        const Window window = WindowOf(ri, ci, top, left, rowsWanted, colsWanted, rows, cols);
        WindowBudget(rows, cols, window, fill, nullptr, top, left);  // before the range is read
        CXlOper values;
        try {
            values = Range_Array.Coerce();
        } catch (const xll::CXlRuntimeException&) {
            return nullptr;  // values Excel will not give (a reference of several areas): #VALUE!
        }
        if (!values.IsInitialized()) return nullptr;
        WindowBudget(rows, cols, window, fill, &values, top, left);
        SizeResultArrayForGapsOrFail(result, rows, cols);
        CopyWindow(result, values, top, left, rowsWanted, colsWanted, fill);
    } else {
        WindowBudget(rows, cols, WindowOf(ri, ci, top, left, rows, cols, rows, cols), fill, &Range_Array, top, left);
        SizeResultArrayForGapsOrFail(result, rows, cols);
        CopyWindow(result, Range_Array, top, left, rows, cols, fill);
    }
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* REPEAT_12_Impl(CXlOper& result, const CXlOper& RangeArray, const CXlOper& VerticalRepeats,
                        const CXlOper& HorizontalRepeats) {
    static const xll::CScalarConvertParams<int32_t> kV{L"VerticalRepeats", kMETZ, 1};
    static const xll::CScalarConvertParams<int32_t> kH{L"HorizontalRepeats", kMETZ, 1};
    const int64_t v = xll::XlReadScalarLong(VerticalRepeats, kV), h = xll::XlReadScalarLong(HorizontalRepeats, kH);
    result.SetErr(xlerrValue);
    if (!IsGiven(RangeArray) || v <= 0 || h <= 0) return nullptr;
    int ri, ci;
    ValueSize(RangeArray, ri, ci);
    AnswerBudget(v * ri, h * ci).AddTextsOf(RangeArray, v * h);
    SizeResultArrayForGapsOrFail(result, v * ri, h * ci);
    if (!RangeArray.IsMulti()) {
        result.FillCells(0, 0, result.Rows(), result.Cols(), RangeArray.Raw());
    } else {
        // The first copy holds the texts; the others share them. A slab of
        // the input's rows is copied, then repeated across, before the next;
        // the copies below repeat those rows whole: the result is written in
        // its own order.
        const XLOPER12* cells = RangeArray.Raw().val.array.lparray;
        for (int top = 0; top < ri; top += kCopySlabRows) {
            const int count = std::min(kCopySlabRows, ri - top);
            result.CopyCellsIn(top, 0, cells + static_cast<size_t>(top) * ci, count, ci, static_cast<size_t>(ci));
            result.ShareCellsIn(top, ci, top, 0, count, ci, 1, static_cast<int>(h - 1));
        }
        result.ShareCellsIn(ri, 0, 0, 0, ri, result.Cols(), static_cast<int>(v - 1));
    }
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* REVERSE_ARRAY_12_Impl(CXlOper& result, const CXlOper& InputArray, const CXlOper& ReverseRows,
                               const CXlOper& ReverseCols) {
    static const xll::CScalarConvertParams<bool> kRows{L"ReverseRows", kME, true};
    static const xll::CScalarConvertParams<bool> kCols{L"ReverseCols", kME, true};
    const bool rowsToo = xll::XlReadScalarBool(ReverseRows, kRows), colsToo = xll::XlReadScalarBool(ReverseCols, kCols);
    result.SetErr(xlerrValue);
    if (!IsGiven(InputArray)) return nullptr;
    if (!InputArray.IsMulti() || (!rowsToo && !colsToo)) {
        result = InputArray;
        return nullptr;
    }
    const int rows = InputArray.Rows(), cols = InputArray.Cols();
    if (!SizeResultArray(result, rows, cols)) return nullptr;
    if (!colsToo) {  // whole rows in reverse order, their texts in one piece each
        std::vector<int> order(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i) order[static_cast<size_t>(i)] = rows - 1 - i;
        result.CopyRowsIn(0, InputArray.Raw().val.array.lparray, static_cast<size_t>(cols), order, cols);
    } else {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                result.Cell(i, j).AssignCell(InputArray.Cell(rowsToo ? rows - 1 - i : i, cols - 1 - j));
    }
    CollapseSingleCell(result);
    return nullptr;
}

XLL_REGISTER(kPadArray)
XLL_REGISTER(kResize)
XLL_REGISTER(kRepeat)
XLL_REGISTER(kReverseArray)

XLL_ENTRY12(PAD_ARRAY_12, kPadArray, PAD_ARRAY_12_Impl, 4)
XLL_ENTRY12(RESIZE_12, kResize, RESIZE_12_Impl, 6)
XLL_ENTRY12(REPEAT_12, kRepeat, REPEAT_12_Impl, 3)
XLL_ENTRY12(REVERSE_ARRAY_12, kReverseArray, REVERSE_ARRAY_12_Impl, 3)
