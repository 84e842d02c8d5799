// Small helpers nearly every worksheet implementation uses: sizing the
// result, collapsing a one-cell result, reading array elements, measuring
// arguments (cutting whole columns to the rows holding data), labels and sheet texts.
#pragma once

#include <cstdint>
#include <string>

#include "addin/used_rows.h"
#include "toolkit/readers.h"
#include "toolkit/xloper.h"

using xll::FormatArgumentLabel;

// Makes `result` a rows x cols array of zeroed cells (the caller writes each
// one). Zero cells throw #VALUE! before anything changes; false when the
// toolkit refuses the size (the result is then left without a value).
bool SizeResultArray(xll::CXlOper& result, int rows, int cols);
// The same with every cell a copy of `fill`; a refused size leaves the
// result without a value and the first cell write fails.
void SizeResultArrayWithFill(xll::CXlOper& result, int rows, int cols, const xll::CXlOper& fill);

// An argument the caller gave: neither omitted nor absent.
inline bool IsGiven(const xll::CXlOper& v) { return v.IsInitialized() && !v.IsMissing(); }

// The same for sizes worked out in 64 bits: a size beyond Excel's limits
// stays beyond them instead of wrapping, and a size the toolkit refuses ends
// the call here with its over-the-limit error.
void SizeResultArrayWithFillOrFail(xll::CXlOper& result, int64_t rows, int64_t cols, const xll::CXlOper& fill);

// A result array of one cell becomes that cell's value.
void CollapseSingleCell(xll::CXlOper& result);

// A handle to cell (row, col) of an array, not a copy; out of range throws.
xll::CXlCell GetArrayElement(const xll::CXlOper& array, int row, int col);
xll::CXlCell GetArrayElement(xll::CXlOper& array, int row, int col);

// Rows and columns of an argument: a reference its first area (cut to the
// rows holding data when `clip` is set), an array its size, an omitted argument 0 x 0,
// any other value 1 x 1.
void GetArgumentSize(const xll::CXlOper& argument, int& rows, int& cols, bool clip);

// For arguments read side by side, row against row: the rows of `argument`
// (`clippedRows` as GetArgumentSize with clip measured it) when the most rows
// any of them has is `reach`. A tall reference keeps `reach` rows (at most
// its own), so that equally tall references stay equally tall when their
// data end on different rows; other arguments keep theirs.
int RowsSideBySide(const xll::CXlOper& argument, int clippedRows, int reach);

// "[Book]Sheet" of a reference; other values throw.
std::wstring GetReferenceSheetName(const xll::CXlOper& reference);
