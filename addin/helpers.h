// Small helpers nearly every worksheet implementation uses: sizing the
// result, collapsing a one-cell result, reading array elements, measuring
// arguments (cutting whole columns to the rows holding data), labels and sheet texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "addin/used_rows.h"
#include "toolkit/readers.h"
#include "toolkit/xloper.h"

using xll::FormatArgumentLabel;

// ------------------------------------------------------------------ answer limits

// The size of an answer, counted before it is built, by the rules the
// answer's own array counts itself by as it is built (xll::kAnswerBudgetBytes):
// a function that knows its answer's size ahead refuses it at once, before
// any of it is built. Each step throws #NUM! once the answer passes the
// budget. An answer beyond Excel's grid is not counted: it cannot be built
// at all, and the toolkit refuses its size.
class AnswerBudget {
public:
    // An answer of rows x cols cells.
    AnswerBudget(int64_t rows, int64_t cols);
    // `times` copies of a text of `units` UTF-16 units.
    void AddText(int64_t units, int64_t times = 1);
    // `times` copies of every text of a value (an array's cells, or the value).
    void AddTextsOf(const xll::CXlOper& value, int64_t times = 1);
    // `times` copies of texts taking `units` in all, as TextUnits counts them.
    void AddTextUnits(int64_t units, int64_t times = 1);
    // What the text of a cell takes: its UTF-16 units and its length unit; 0
    // for a cell that holds no text.
    static int64_t TextUnits(const XLOPER12& cell) {
        return (cell.xltype & xltypeMask) == xltypeStr ? static_cast<int64_t>(xll::StrViewOf(cell).size()) + 1 : 0;
    }

private:
    void Spend(int64_t bytes, int64_t times);
    int64_t left_ = xll::AnswerBudgetBytes();
    bool counted_ = false;  // false beyond the grid
};

// A caller's value that many cells of an answer repeat (a fill, a
// not-found value): counted against the answer budget in every cell it
// fills, as Excel holds it, but stored once in the answer, every cell
// sharing its one text. A value that is no single value fails, as a cell
// assignment does, once it is needed.
class RepeatedValue {
public:
    explicit RepeatedValue(const xll::CXlOper& value) : value_(value) {}
    // Counts `cells` copies against `budget`; any cell at all needs a single value.
    void Count(AnswerBudget& budget, int64_t cells) const;
    // Writes the value into cell (row, col) of the add-in array `answer`:
    // the first write stores it, later ones share it.
    void Put(xll::CXlOper& answer, int row, int col);
    // The same into every cell of the rows x cols rectangle at (top, left).
    void Fill(xll::CXlOper& answer, int top, int left, int rows, int cols);

private:
    const xll::CXlOper& value_;
    int row_ = -1, col_ = -1;  // the cell that stores it, once written
};

// Excel's cells hold at most 32767 UTF-16 units of text. A text answer that
// would be longer is #VALUE! where it would stand (the whole answer, or its
// cell of an array answer), never cut: as Excel's own text functions answer.
bool FitsInCell(xll::XStringView text);
void SetAnswerText(xll::CXlOper& result, xll::XStringView text);
void SetAnswerText(xll::CXlCell cell, xll::XStringView text);
#if !defined(_WIN32)  // on Windows a wide text already is an XStringView
bool FitsInCell(std::wstring_view text);
void SetAnswerText(xll::CXlOper& result, std::wstring_view text);
void SetAnswerText(xll::CXlCell cell, std::wstring_view text);
#endif

// ------------------------------------------------------------------ sizing

// Makes `result` a rows x cols array of zeroed cells (the caller writes each
// one). Zero cells throw #VALUE! and cells beyond the answer budget #NUM!,
// before anything changes; false when the toolkit refuses the size (the
// result is then left without a value).
bool SizeResultArray(xll::CXlOper& result, int rows, int cols);
// The same with every cell a copy of `fill` (a text fill counted in every
// cell against the budget); a refused size leaves the result without a value
// and the first cell write fails.
void SizeResultArrayWithFill(xll::CXlOper& result, int rows, int cols, const xll::CXlOper& fill);

// For an answer whose cells hold values with a fill in the gaps they leave:
// sized as SizeResultArray, the cells left zeroed so that each one is
// written once: the values, then the fill into the gaps only (FillGap),
// counted in the cells it shows in as the answer's array counts every text
// written. A refused size leaves the result without a value, as
// SizeResultArrayWithFill does: the first write of a value then fails.
bool SizeResultArrayForGaps(xll::CXlOper& result, int rows, int cols);
// Sets the rows x cols rectangle at (top, left) of such an answer to `fill`
// (a text stored once for all its cells); nothing to a result whose size was
// refused, so that such a call still ends at its first value written.
void FillGap(xll::CXlOper& result, int top, int left, int rows, int cols, const xll::CXlOper& fill);

// Answers copied from blocks side by side are written a slab of this many
// rows across all the blocks at a time: the slab stays in the processor's
// caches, and the answer is written nearly in its own order.
inline constexpr int kCopySlabRows = 256;

// An argument the caller gave: neither omitted nor absent.
inline bool IsGiven(const xll::CXlOper& v) { return v.IsInitialized() && !v.IsMissing(); }

// The same for sizes worked out in 64 bits: a size beyond Excel's limits
// stays beyond them instead of wrapping, and a size the toolkit refuses ends
// the call here with its over-the-limit error.
void SizeResultArrayWithFillOrFail(xll::CXlOper& result, int64_t rows, int64_t cols, const xll::CXlOper& fill);
void SizeResultArrayForGapsOrFail(xll::CXlOper& result, int64_t rows, int64_t cols);

// Ends a call whose answer would be taller or wider than Excel's grid as a
// write into an answer the toolkit refused to size ends it: with the
// toolkit's out-of-range error. For answers found row by row, so that the
// search stops at the row past the grid.
[[noreturn]] void ThrowBeyondGrid();

// A result array of one cell becomes that cell's value.
void CollapseSingleCell(xll::CXlOper& result);

// A handle to cell (row, col) of an array, not a copy; out of range throws.
xll::CXlCell GetArrayElement(const xll::CXlOper& array, int row, int col);
xll::CXlCell GetArrayElement(xll::CXlOper& array, int row, int col);

// Rows and columns of an argument: a reference its first area (cut to the
// rows holding data when `clip` is set), an array its size, an omitted argument 0 x 0,
// any other value 1 x 1.
void GetArgumentSize(const xll::CXlOper& argument, int& rows, int& cols, bool clip);

// The case-folded text form of a value, as labels and headers compare with
// texts: a text folded, a number with six decimals, a logical "true" or
// "false", anything else the empty text.
void FoldTextFormInto(const XLOPER12& value, std::basic_string<XCHAR>& out);

// For arguments read side by side, row against row: the rows of `argument`
// (`clippedRows` as GetArgumentSize with clip measured it) when the most rows
// any of them has is `reach`. A tall reference keeps `reach` rows (at most
// its own), so that equally tall references stay equally tall when their
// data end on different rows; other arguments keep theirs.
int RowsSideBySide(const xll::CXlOper& argument, int clippedRows, int reach);

// "[Book]Sheet" of a reference; other values throw.
std::wstring GetReferenceSheetName(const xll::CXlOper& reference);
