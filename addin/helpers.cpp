/*
 * Counts an answer's cost before it is built, sizes result arrays, and supplies the small
 * conversions and measurements the worksheet implementations share. AnswerBudget starts from the
 * toolkit's byte allowance and charges each cell the size of an XLOPER12 and each text its UTF-16
 * units plus one. It throws through the toolkit's over-budget error as soon as a charge would pass
 * what is left. The sizing functions run in a fixed order: a zero-cell check, then a budget built
 * for the size, then the allocation, so a size failing either check throws before the result is
 * touched. RepeatedValue remembers the first cell it writes so later cells share that cell instead
 * of storing the value again.
 */
#include "addin/helpers.h"

#include <algorithm>
#include <cstdint>

#include "toolkit/case_fold.h"

namespace {

// A zero in either dimension is #VALUE!. The product is taken in 64 bits so that 65536 x 65536
// does not wrap to 0 in int arithmetic and raise a false #VALUE!. A negative size gives a nonzero
// product and passes here; AnswerBudget then leaves it uncounted.
void RequireCells(int rows, int cols) {
    if (int64_t{rows} * cols == 0) throw xll::CXlErrorException(xlerrValue);
}

// Each answer cell costs one XLOPER12, and each text costs one XCHAR per UTF-16 unit, matching how
// TextUnits counts.
constexpr int64_t kCellBytes = sizeof(XLOPER12);
constexpr int64_t kUnitBytes = sizeof(XCHAR);

// Marked noreturn so that a failed budget test never falls through to the subtraction after it.
[[noreturn]] void OverBudget() { xll::ThrowOverBudget(); }

// Target is either a CXlOper& or a CXlCell handle taken by value, and Text is either view type.
// The overloads below all route through this one length test.
template <class Target, class Text>
void SetTextOrValueError(Target&& target, Text text) {
    // The length is checked before writing, so an overlong text leaves #VALUE! in the target and
    // is never cut.
    if (FitsInCell(text)) target.SetText(text);
    else target.SetErr(xlerrValue);
}

}  // namespace

// A non-positive or out-of-grid size leaves counted_ false, which turns every later Spend into a
// no-op.
AnswerBudget::AnswerBudget(int64_t rows, int64_t cols) {
    if (rows <= 0 || cols <= 0 || rows > xll::kMaxRows || cols > xll::kMaxCols) return;
    counted_ = true;
    // Compares against left_ divided by the cell size instead of multiplying, so the test cannot
    // overflow. With left_ = 100 and 32-byte cells, 100/32 = 3, so 3 cells pass and 4 cells (128
    // bytes) throw.
    if (rows * cols > left_ / kCellBytes) OverBudget();
    left_ -= rows * cols * kCellBytes;
}

// Uses the same division test: with left_ = 100, bytes = 30 and times = 4, 30 > 100/4 = 25 throws,
// since 120 bytes exceed 100. Non-positive bytes or times cost nothing.
void AnswerBudget::Spend(int64_t bytes, int64_t times) {
    if (!counted_ || bytes <= 0 || times <= 0) return;
    if (bytes > left_ / times) OverBudget();
    left_ -= bytes * times;
}

// Adds one unit per text for its length unit, as TextUnits does. For example, "abc" five times
// becomes AddTextUnits(4, 5).
void AnswerBudget::AddText(int64_t units, int64_t times) { AddTextUnits(units + 1, times); }

// Every text charge ends here, converting units to bytes and leaving the overflow test to Spend.
void AnswerBudget::AddTextUnits(int64_t units, int64_t times) { Spend(units * kUnitBytes, times); }

// A scalar is charged its own TextUnits, which is 0 for a non-text. An array's units are summed
// over all its cells and charged times copies in one Spend. For example, {"ab", 1, "c"} sums 3 + 0
// + 2 = 5 units.
void AnswerBudget::AddTextsOf(const xll::CXlOper& value, int64_t times) {
    if (!value.IsMulti()) {
        AddTextUnits(TextUnits(value.Raw()), times);
        return;
    }
    const XLOPER12* cell = value.Raw().val.array.lparray;
    // The flat lparray holds rows x cols cells, multiplied in size_t to index it.
    const size_t count = static_cast<size_t>(value.Rows()) * static_cast<size_t>(value.Cols());
    int64_t units = 0;
    for (size_t i = 0; i < count; ++i) units += TextUnits(cell[i]);
    AddTextUnits(units, times);
}

// With no cells to fill, the value is neither charged nor type-checked. An array or reference
// value therefore fails only when at least one cell needs it.
void RepeatedValue::Count(AnswerBudget& budget, int64_t cells) const {
    if (cells <= 0) return;
    if (value_.IsMulti() || value_.IsRef()) throw xll::CXlBadOperTypeException(xll::kNotScalarMessage);
    budget.AddTextsOf(value_, cells);
}

// The first call copies the value into the cell and records its position. Later calls share that
// cell. The recorded position is read in whatever answer is passed, so every call on one
// RepeatedValue must pass the same answer.
void RepeatedValue::Put(xll::CXlOper& answer, int row, int col) {
    xll::CXlCell cell = answer.Cell(row, col);
    if (row_ >= 0) {
        cell.ShareCell(answer.Cell(row_, col_));
        return;
    }
    cell.AssignCell(value_);
    row_ = row;
    col_ = col;
}

// An empty rectangle returns before storing, so row_ stays -1 and the next Put or Fill still
// stores the value. Otherwise the rectangle's top-left cell becomes the stored cell.
void RepeatedValue::Fill(xll::CXlOper& answer, int top, int left, int rows, int cols) {
    if (rows <= 0 || cols <= 0) return;
    if (row_ >= 0) {
        answer.ShareCellIn(top, left, rows, cols, row_, col_);
        return;
    }
    answer.FillCells(top, left, rows, cols, value_.Raw());
    row_ = top;
    col_ = left;
}

// Measured in XCHAR units; a text exactly at the limit fits.
bool FitsInCell(xll::XStringView text) { return text.size() <= static_cast<size_t>(xll::kMaxTextLength); }
void SetAnswerText(xll::CXlOper& result, xll::XStringView text) { SetTextOrValueError(result, text); }
void SetAnswerText(xll::CXlCell cell, xll::XStringView text) { SetTextOrValueError(cell, text); }

#if !defined(_WIN32)
// Off Windows the length is taken through XCharLength, not the wide string's own size, so the
// limit is applied in XCHAR units.
bool FitsInCell(std::wstring_view text) { return xll::XCharLength(text) <= static_cast<size_t>(xll::kMaxTextLength); }
void SetAnswerText(xll::CXlOper& result, std::wstring_view text) { SetTextOrValueError(result, text); }
void SetAnswerText(xll::CXlCell cell, std::wstring_view text) { SetTextOrValueError(cell, text); }
#endif

// Returns AllocArray's answer, which is false when the toolkit refuses the size.
bool SizeResultArray(xll::CXlOper& result, int rows, int cols) {
    RequireCells(rows, cols);
    // The budget is built only for its constructor's cell-count test and then discarded.
    static_cast<void>(AnswerBudget(rows, cols));
    return result.AllocArray(rows, cols);
}

// Charges the cells and then the fill's text rows x cols times before anything is allocated. For
// example, a 3 x 4 answer filled with "ab" charges 12 cells plus 3 units x 12.
void SizeResultArrayWithFill(xll::CXlOper& result, int rows, int cols, const xll::CXlOper& fill) {
    RequireCells(rows, cols);
    AnswerBudget(rows, cols).AddTextsOf(fill, int64_t{rows} * cols);
    result.AllocArray(rows, cols, &fill);
}

// Sizes exactly as SizeResultArray does; the gap fills are charged later, cell by cell, as they
// are written.
bool SizeResultArrayForGaps(xll::CXlOper& result, int rows, int cols) { return SizeResultArray(result, rows, cols); }

void FillGap(xll::CXlOper& result, int top, int left, int rows, int cols, const xll::CXlOper& fill) {
    // A refused size leaves the result without an array, so the fill is skipped and the next value
    // write is the one that fails.
    if (result.IsMulti()) result.FillCells(top, left, rows, cols, fill.Raw());
}

namespace {

// A size worked out in 64 bits, kept beyond Excel's limits rather than wrapped.
int SizeOf(int64_t n) { return static_cast<int>(std::clamp<int64_t>(n, 0, INT32_MAX)); }

}  // namespace

void SizeResultArrayWithFillOrFail(xll::CXlOper& result, int64_t rows, int64_t cols, const xll::CXlOper& fill) {
    // SizeOf turns 5000000000 rows into INT32_MAX, which is beyond the grid, so the budget skips
    // it and the toolkit refuses the size. A negative count becomes 0 and throws #VALUE!.
    SizeResultArrayWithFill(result, SizeOf(rows), SizeOf(cols), fill);
    // Asked for only for its range check, so a refused size ends the call here rather than at some
    // later write.
    result.Cell(0, 0);
}

void SizeResultArrayForGapsOrFail(xll::CXlOper& result, int64_t rows, int64_t cols) {
    SizeResultArrayForGaps(result, SizeOf(rows), SizeOf(cols));
    result.Cell(0, 0);
}

void ThrowBeyondGrid() { throw xll::CXlOutOfRangeException(L"Array index out of range"); }

void CollapseSingleCell(xll::CXlOper& result) {
    // Non-arrays and arrays with more than one row or column are left as they are.
    if (!result.IsMulti() || result.Rows() > 1 || result.Cols() > 1) return;
    // Copy the cell out of the array before the array is freed.
    xll::CXlOper view = xll::CXlOper::FromArg12(&result.Cell(0, 0).Raw());
    xll::CXlOper single(view);
    // The move assignment releases the old array; view points into it and must not be used after
    // this.
    result = std::move(single);
}

xll::CXlCell GetArrayElement(const xll::CXlOper& array, int row, int col) { return array.Cell(row, col); }
xll::CXlCell GetArrayElement(xll::CXlOper& array, int row, int col) { return array.Cell(row, col); }

void GetArgumentSize(const xll::CXlOper& argument, int& rows, int& cols, bool clip) {
    // The default of 1 x 1 covers any scalar value.
    rows = cols = 1;
    if (argument.IsRef()) {
        argument.GetDims(rows, cols);
        // Only the rows are cut to the used range; the columns keep the reference's full width.
        if (clip) rows = ClipRowsToUsedRange(argument, rows);
    } else if (argument.IsMulti()) {
        rows = argument.Rows();
        cols = argument.Cols();
    } else if (argument.IsMissing()) {
        rows = cols = 0;
    }
}

void FoldTextFormInto(const XLOPER12& value, std::basic_string<XCHAR>& out) {
    // The const_cast only lets the cell handle wrap the value; the handle is used for reading
    // alone.
    const xll::CXlCell cell(const_cast<XLOPER12*>(&value), nullptr);  // read only
    if (cell.IsStr()) {
        FoldCaseInto(cell.StrView(), out);
        return;
    }
    const std::wstring shown = cell.ToText();  // numbers, TRUE, FALSE: ASCII
    // out may still hold an earlier value's text, so it is emptied before the folded characters
    // are appended.
    out.clear();
    // Each wide unit is folded as its own code point, which holds because the shown forms are
    // ASCII.
    for (const wchar_t c : shown) out.push_back(static_cast<XCHAR>(FoldCodePoint(static_cast<char32_t>(c))));
}

int RowsSideBySide(const xll::CXlOper& argument, int clippedRows, int reach) {
    // Arrays and values always keep the rows they were measured with.
    if (!argument.IsRef()) return clippedRows;
    int rows = 0, cols = 0;
    argument.GetDims(rows, cols);
    // Only references taller than kClipRowThreshold are lengthened to reach, capped at their own
    // height. Two whole-column references with data ending at rows 10 and 40 and reach 40 both
    // give 40 rows; a short reference keeps clippedRows.
    return rows > kClipRowThreshold ? std::min(rows, std::max(reach, clippedRows)) : clippedRows;
}

// Forwards to the toolkit; the header states what happens for non-reference values.
std::wstring GetReferenceSheetName(const xll::CXlOper& reference) { return reference.GetSheetName(); }
