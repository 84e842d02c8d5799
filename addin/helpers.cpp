#include "addin/helpers.h"

#include <algorithm>
#include <cstdint>

namespace {

void RequireCells(int rows, int cols) {
    if (int64_t{rows} * cols == 0) throw xll::CXlErrorException(xlerrValue);
}

}  // namespace

bool SizeResultArray(xll::CXlOper& result, int rows, int cols) {
    RequireCells(rows, cols);
    return result.AllocArray(rows, cols);
}

void SizeResultArrayWithFill(xll::CXlOper& result, int rows, int cols, const xll::CXlOper& fill) {
    RequireCells(rows, cols);
    result.AllocArray(rows, cols, &fill);
}

void SizeResultArrayWithFillOrFail(xll::CXlOper& result, int64_t rows, int64_t cols, const xll::CXlOper& fill) {
    const auto size = [](int64_t n) { return static_cast<int>(std::clamp<int64_t>(n, 0, INT32_MAX)); };
    SizeResultArrayWithFill(result, size(rows), size(cols), fill);
    result.Cell(0, 0);
}

void CollapseSingleCell(xll::CXlOper& result) {
    if (!result.IsMulti() || result.Rows() > 1 || result.Cols() > 1) return;
    // Copy the cell out of the array before the array is freed.
    xll::CXlOper view = xll::CXlOper::FromArg12(&result.Cell(0, 0).Raw());
    xll::CXlOper single(view);
    result = std::move(single);
}

xll::CXlCell GetArrayElement(const xll::CXlOper& array, int row, int col) { return array.Cell(row, col); }
xll::CXlCell GetArrayElement(xll::CXlOper& array, int row, int col) { return array.Cell(row, col); }

int ClipRowsToUsedRange(const xll::CXlOper& reference, int rows) {
    int firstUsed = 0, lastUsed = 0;
    if (rows <= kClipRowThreshold || !GetUsedRowBounds(reference, firstUsed, lastUsed)) return rows;
    // Keep every row from the reference's top to the sheet's last used row:
    // cutting by the used-row count would drop used rows below a gap at the top.
    int top = static_cast<int>(reference.FirstArea().rwFirst);
    return std::clamp(lastUsed - top + 1, 1, rows);
}

void GetArgumentSize(const xll::CXlOper& argument, int& rows, int& cols, bool clip) {
    rows = cols = 1;
    if (argument.IsRef()) {
        argument.GetDims(rows, cols);
        if (clip) rows = ClipRowsToUsedRange(argument, rows);
    } else if (argument.IsMulti()) {
        rows = argument.Rows();
        cols = argument.Cols();
    } else if (argument.IsMissing()) {
        rows = cols = 0;
    }
}

std::wstring GetReferenceSheetName(const xll::CXlOper& reference) { return reference.GetSheetName(); }
