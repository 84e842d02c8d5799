// CXlOper: one Excel value in the XLOPER12 form, owning its memory, and
// CXlCell: a handle to one cell of an array value.
//
// Ownership: a value either owns nothing (plain scalars, or a view of an
// argument Excel passed in), memory the add-in allocated (handed to Excel
// marked xlbitDLLFree and returned through xlAutoFree12), or memory Excel
// allocated in a callback (given back with xlFree).
//
// Add-in arrays are one block: a small header, the cells, and the cells'
// texts in a few large chunks, so a result of a million cells costs a handful
// of allocations and is freed from the XLOPER12 alone, on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/exceptions.h"
#include "toolkit/xlcall.h"

namespace xll {

using XStringView = std::basic_string_view<XCHAR>;

// The text of a string value (xltypeStr) as UTF-16 code units, without
// copying; empty when it holds no text buffer.
inline XStringView StrViewOf(const XLOPER12& v) {
    const XCHAR* s = v.val.str;
    return s ? XStringView(s + 1, static_cast<uint16_t>(s[0])) : XStringView();
}

constexpr RW kMaxRows = 1048576;
constexpr COL kMaxCols = 16384;
constexpr int kMaxRows4 = 65536;
constexpr int kMaxCols4 = 256;
constexpr int kMaxTextLength = 32767;
// The most one answer may hold, counted as Excel holds it: 32 bytes a cell and
// 2 bytes a UTF-16 unit of each cell's text (with its length unit), a text
// shared by many cells counted in each. 4 GiB: a million rows by 128 columns
// of numbers, or a 1000-character text down a whole column. Every add-in
// array is held to it as it is built: its cells when they are allocated, and
// each text as a cell is given it, stored or shared (a cell written twice is
// counted twice: answers write each cell once); past it the building throws
// #NUM! (CXlErrorException), so no answer can pass it.
inline constexpr int64_t kAnswerBudgetBytes = int64_t{1} << 32;
// The budget arrays are built to: kAnswerBudgetBytes, unless a test lowered
// it (arrays take the budget in force when they are allocated).
int64_t AnswerBudgetBytes();
void SetAnswerBudgetBytes(int64_t bytes);
// Ends the building of an answer past the budget: #NUM!.
[[noreturn]] void ThrowOverBudget();

// The failure of a cell assignment given an array, reference or omitted value.
inline constexpr const wchar_t* kNotScalarMessage = L"Right-hand side of cell assignment must be a scalar value";

class CXlOper;

// Read operations shared by values and array cells.
template <class Derived>
class XlValueReads {
public:
    // The type code without the ownership bits; 0 for an uninitialised value.
    DWORD Type() const { return Raw().xltype & xltypeMask; }
    bool IsInitialized() const { return Type() != 0; }
    bool IsNum() const { return Type() == xltypeNum; }
    bool IsInt() const { return Type() == xltypeInt; }
    bool IsStr() const { return Type() == xltypeStr; }
    bool IsBool() const { return Type() == xltypeBool; }
    bool IsErr() const { return Type() == xltypeErr; }
    bool IsErr(int code) const { return IsErr() && Raw().val.err == code; }
    bool IsMulti() const { return Type() == xltypeMulti; }
    bool IsRef() const { return Type() == xltypeRef || Type() == xltypeSRef; }
    bool IsSRef() const { return Type() == xltypeSRef; }
    bool IsMissing() const { return Type() == xltypeMissing; }
    bool IsNil() const { return Type() == xltypeNil; }
    // An empty text.
    bool IsEmptyStr() const { return IsStr() && (Raw().val.str == nullptr || Raw().val.str[0] == 0); }

    double Num() const { return IsInt() ? Raw().val.w : Raw().val.num; }
    bool Bool() const { return Raw().val.xbool != 0; }
    int Err() const { return Raw().val.err; }
    // The text of a string value, as UTF-16 code units (empty for non-texts).
    XStringView StrView() const {
        return IsStr() ? StrViewOf(Raw()) : XStringView();
    }
    std::wstring Text() const { return WideFromXChars(StrView().data(), StrView().size()); }

    // Conversions: they never throw.
    // Number not 0; "true"/"false" in any case; numeric text as its number.
    bool ToBool() const;
    // Logical 1/0; numeric text as its number; anything else 0.
    double ToNum() const;
    // ToNum truncated when inside the 32-bit range, else 0.
    int ToInt() const;
    // Number with "%lf" (5.000000), logical TRUE/FALSE, text itself, others "".
    std::wstring ToText() const;

    // Order by type (number, text, logical, reference, error, array, missing,
    // empty), then numbers by value, texts shorter first then case-sensitive.
    int Compare(const XlValueReads& other) const;

    const XLOPER12& Raw() const { return static_cast<const Derived*>(this)->RawOper(); }
};

// A handle to one cell of an array: a view, not a copy. Writes go into the
// array (texts into the array's own text block) and accept scalars only.
class CXlCell : public XlValueReads<CXlCell> {
public:
    CXlCell(XLOPER12* cell, XLOPER12* arrayBase) : cell_(cell), base_(arrayBase) {}
    const XLOPER12& RawOper() const { return *cell_; }

    void SetNum(double v);
    void SetBool(bool v);
    void SetErr(int code);
    void SetNil();
    void SetText(XStringView text);
#if !defined(_WIN32)  // on Windows a wide text already is an XStringView
    void SetText(std::wstring_view text);
#endif
    // Copies a scalar value into the cell; an array or reference throws.
    void AssignCell(const XLOPER12& value) {
        const DWORD t = value.xltype & xltypeMask;
        if (base_ && (t == xltypeNum || t == xltypeBool || t == xltypeErr || t == xltypeNil)) {
            cell_->val = value.val;  // no memory to copy
            cell_->xltype = t;
            return;
        }
        AssignWithMemory(value);
    }
    template <class D>
    void AssignCell(const XlValueReads<D>& value) { AssignCell(value.Raw()); }
    // Sets the cell to the value of `other`, a cell of the same add-in array,
    // sharing its text rather than copying it (as FillCells shares one text
    // among its cells); a cell of another array is copied as AssignCell does.
    void ShareCell(const CXlCell& other) {
        if (base_ && other.base_ == base_) {
            if ((other.cell_->xltype & xltypeMask) == xltypeStr) ShareText(*other.cell_);  // counted here too
            *cell_ = *other.cell_;
        } else {
            AssignCell(*other.cell_);
        }
    }
    CXlCell& operator=(const CXlOper& value);

private:
    void AssignWithMemory(const XLOPER12& value);
    void ShareText(const XLOPER12& text);
    XLOPER12* cell_;
    XLOPER12* base_;  // first cell of the owning array (null: read-only view)
};

class CXlOper : public XlValueReads<CXlOper> {
public:
    enum class Owner : uint8_t { None, Dll, Excel };

    CXlOper() { op_.xltype = 0; }  // uninitialised
    explicit CXlOper(double v) : CXlOper() { SetNum(v); }
    explicit CXlOper(std::wstring_view text) : CXlOper() { SetText(text); }
    explicit CXlOper(const wchar_t* text) : CXlOper() { SetText(std::wstring_view(text)); }
    CXlOper(const CXlOper& other);
    CXlOper(CXlOper&& other) noexcept;
    CXlOper& operator=(const CXlOper& other);
    CXlOper& operator=(CXlOper&& other) noexcept;
    ~CXlOper() { Free(); }

    // Wraps an argument Excel passed, without copying (null: uninitialised).
    static CXlOper FromArg12(const XLOPER12* arg);
    // An argument of the older form, converted to the XLOPER12 form.
    static CXlOper FromArg4(const XLOPER* arg);
    static CXlOper Logical(bool v) { CXlOper x; x.SetBool(v); return x; }
    static CXlOper Error(int code) { CXlOper x; x.SetErr(code); return x; }
    static CXlOper Missing() { CXlOper x; x.SetMissing(); return x; }
    static CXlOper Nil() { CXlOper x; x.SetNil(); return x; }
    // A reference to one area of a sheet.
    static CXlOper Ref(IDSHEET sheet, const XLREF12& area);
    // Takes a value that Excel's callback filled (its memory is Excel's).
    static CXlOper FromExcelResult(const XLOPER12& result);

    const XLOPER12& RawOper() const { return op_; }
    // Pointer for passing the value to Excel (still owned by this object).
    LPXLOPER12 Ptr() { return &op_; }
    Owner OwnerKind() const { return owner_; }

    // Setters free the previous contents first.
    void SetNum(double v);
    void SetBool(bool v);
    void SetErr(int code);
    void SetNil();
    void SetMissing();
    void SetText(XStringView text);
#if !defined(_WIN32)  // on Windows a wide text already is an XStringView
    void SetText(std::wstring_view text);
#endif
    void Free();

    // A rows x cols array, every cell a copy of `fill` or, without one,
    // zeroed (the caller writes every cell). False, leaving the value
    // uninitialised, beyond 1048576 x 16384 cells or when memory runs out;
    // #NUM! when the cells (and a text fill in each) pass the answer budget.
    bool AllocArray(int64_t rows, int64_t cols, const CXlOper* fill = nullptr);

    // Copies a rows x cols block of plain values into this add-in array with
    // its top-left cell at (top, left); `from` holds the block row by row,
    // `stride` cells from one row to the next. The block's texts go into the
    // array's text storage in a few large runs, not one by one. A rectangle outside the array (or a
    // value that is no add-in array) throws CXlOutOfRangeException; an array
    // or reference cell in the block throws as a cell assignment does.
    void CopyCellsIn(int top, int left, const XLOPER12* from, int rows, int cols, size_t stride);
    // Sets every cell of the rows x cols rectangle at (top, left) of this
    // add-in array to `value`; a text is stored once and shared by them all.
    // Fails as CopyCellsIn does.
    void FillCells(int top, int left, int rows, int cols, const XLOPER12& value);
    // Sets the rows x cols rectangle at (top, left) of this add-in array to
    // the cells of the one at (fromTop, fromLeft), sharing their texts as
    // CXlCell::ShareCell does: an answer that repeats cells stores each text
    // once. With `down` and `across`, so many copies side by side from
    // (top, left), the source's texts measured once. Either rectangle
    // outside the array throws as CopyCellsIn does.
    void ShareCellsIn(int top, int left, int fromTop, int fromLeft, int rows, int cols, int down = 1, int across = 1);
    // Sets every cell of the rows x cols rectangle at (top, left) of this
    // add-in array to the value of its cell (row, col), sharing its text.
    // Fails as ShareCellsIn does.
    void ShareCellIn(int top, int left, int rows, int cols, int row, int col);
    // Copies whole rows of plain values into this add-in array, gathered:
    // its row top + j gets the `cols` cells at from + rows[j] * stride. The
    // rows' texts go into the array's text storage in one piece. Rows beyond
    // the array (or a value that is no add-in array) throw
    // CXlOutOfRangeException; an array or reference cell throws as a cell
    // assignment does.
    void CopyRowsIn(int top, const XLOPER12* from, size_t stride, std::span<const int> rows, int cols);
    // The same, scattered: row at[i] of this array gets the `cols` cells at
    // from + i * stride. The source is read once in its own order, and its
    // texts are laid one after another in that order, so that a permutation
    // costs little more than a plain copy. Fails as CopyRowsIn does.
    void CopyRowsTo(const XLOPER12* from, size_t stride, std::span<const int> at, int cols);

    // Rows and columns: a reference's first area, a scalar 1 x 1, an array
    // its size; missing, empty or error 0 x 0.
    int Rows() const;
    int Cols() const;
    // Cell (row, col) of an array, from 0; a scalar answers for (0, 0).
    // Cells are writable only in arrays the add-in allocated (AllocArray or
    // a copy); those of Excel's arrays and of arguments are read-only.
    CXlCell Cell(int row, int col) {
        if (IsMulti() && owner_ == Owner::Dll && InArray(row, col)) {
            XLOPER12* base = op_.val.array.lparray;
            return CXlCell(base + static_cast<size_t>(row) * op_.val.array.columns + col, base);
        }
        return CellOutOfLine(row, col);
    }
    CXlCell Cell(int row, int col) const {
        if (IsMulti() && InArray(row, col))
            return CXlCell(op_.val.array.lparray + static_cast<size_t>(row) * op_.val.array.columns + col, nullptr);
        return CellOutOfLine(row, col);
    }

    // ------------------------------------------------ references
    // Size of the first area of a reference (flag reserved, 0).
    void GetDims(int& rows, int& cols, int flag = 0) const;
    int AreaCount() const;
    // Area `index` (0-based) of a reference as a single-area reference.
    CXlOper Area(int index) const;
    // First area of a reference (the sheet id and rectangle).
    XLREF12 FirstArea() const;
    IDSHEET SheetId() const;
    // A reference to `area` on this reference's sheet, in its form: a
    // reference to the calling sheet (the short form, which names no sheet)
    // stays one, as a sheet reference needs the sheet's id.
    CXlOper SameSheetRef(const XLREF12& area) const;
    // The reference moved by rows/cols, kept within the sheet.
    CXlOper Offset(int rows, int cols) const;
    // The reference given rows x cols from its top-left cell, within the sheet.
    CXlOper Resize(int rows, int cols) const;
    // The values a reference holds (xlCoerce): one cell a single value (an
    // empty cell Nil), several cells an array; a value is copied as it is.
    CXlOper Coerce() const;
    // Coerced to one of the given types (xltypeNum, xltypeStr, xltypeMulti...).
    CXlOper Coerce(DWORD types) const;
    // "[Book]Sheet" of a reference.
    std::wstring GetSheetName() const;
    void GetBookAndSheet(std::wstring& book, std::wstring& sheet) const;
    // The calling cell or range of the current worksheet call (xlfCaller).
    static CXlOper GetCaller();

    // ------------------------------------------------ result hand-back
    // Takes what an implementation returned: null or this leaves the value;
    // the thread's result value is moved in; anything else is illegal.
    void HandleResult(CXlOper* returned);
    // Moves the value into the calling thread's return slot (XLOPER12 form).
    LPXLOPER12 Ret12();
    // The same for the older XLOPER form.
    LPXLOPER Ret4();

private:
    friend class CXlCell;
    bool InArray(int row, int col) const {
        return row >= 0 && col >= 0 && row < op_.val.array.rows && col < op_.val.array.columns;
    }
    CXlCell CellOutOfLine(int row, int col) const;
    void Reset() { op_.xltype = 0; owner_ = Owner::None; }
    void CopyFrom(const XLOPER12& src);
    void RequireRef() const;

    XLOPER12 op_;
    Owner owner_ = Owner::None;
};

inline CXlCell& CXlCell::operator=(const CXlOper& value) {
    AssignCell(value.Raw());
    return *this;
}

// The calling thread's result value, filled by XlResultError/XlResultText and
// returned by implementations that answer through it.
CXlOper* XlThreadResult();
CXlOper* XlResultError(int errorCode);
CXlOper* XlResultText(std::wstring_view pattern, std::initializer_list<std::wstring_view> args = {});

// Rows and columns of the calling range; false when there is none.
bool XlGetCallerSize(int& rows, int& cols);

// Frees memory the add-in allocated for a value (the xlAutoFree12 work).
void FreeDllMemory12(XLOPER12& op);
void FreeDllMemory4(XLOPER& op);

}  // namespace xll
