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

int RowsSideBySide(const xll::CXlOper& argument, int clippedRows, int reach) {
    if (!argument.IsRef()) return clippedRows;
    int rows = 0, cols = 0;
    argument.GetDims(rows, cols);
    return rows > kClipRowThreshold ? std::min(rows, std::max(reach, clippedRows)) : clippedRows;
}

std::wstring GetReferenceSheetName(const xll::CXlOper& reference) { return reference.GetSheetName(); }
