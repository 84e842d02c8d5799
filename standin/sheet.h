// The stand-in's workbook model: sheets of cells (numbers, texts, logicals,
// errors, empties), hidden rows, row heights and each sheet's used range.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "standin/grid.h"
#include "toolkit/xlcall.h"

namespace standin {

class Sheet {
public:
    Sheet(std::wstring book, std::wstring name, IDSHEET id) : book_(std::move(book)), name_(std::move(name)), id_(id) {}

    const std::wstring& Book() const { return book_; }
    const std::wstring& Name() const { return name_; }
    // "[Book]Sheet"
    std::wstring FullName() const { return L"[" + book_ + L"]" + name_; }
    IDSHEET Id() const { return id_; }

    // Rows and columns are 0-based.
    void Set(int row, int col, const Value& v);
    void SetNumber(int row, int col, double v);
    void SetText(int row, int col, std::u16string_view text);
    void Clear(int row, int col);
    CellView Get(int row, int col) const {
        if (col < 0 || static_cast<size_t>(col) >= cols_.size()) return {};
        const auto& column = cols_[col];
        if (row < 0 || static_cast<size_t>(row) >= column.size()) return {};
        return View(column[row]);
    }

    // Offset from `first` of the first of `count` rows of column `col` whose
    // cell satisfies `match`, or -1. Rows never written are empty and are not
    // offered (an empty cell is never a match here).
    template <class Match>
    int FindInColumn(int col, int first, int count, Match match) const {
        if (col < 0 || static_cast<size_t>(col) >= cols_.size() || first < 0) return -1;
        const auto& column = cols_[col];
        const int end = static_cast<int>(std::min<size_t>(column.size(), static_cast<size_t>(first) + count));
        for (int r = first; r < end; ++r)
            if (column[r].kind != Kind::Empty && match(View(column[r]))) return r - first;
        return -1;
    }

    // Calls `visit(offset, cell)` for rows first.. of column `col`, at most
    // `count`, as far as the column holds cells (the rows after are empty);
    // stops early when `visit` answers false. Answers how many rows it visited.
    template <class Visit>
    int VisitColumn(int col, int first, int count, Visit visit) const {
        if (col < 0 || static_cast<size_t>(col) >= cols_.size() || first < 0) return 0;
        const auto& column = cols_[col];
        const int end = static_cast<int>(std::min<size_t>(column.size(), static_cast<size_t>(first) + count));
        for (int r = first; r < end; ++r)
            if (!visit(r - first, View(column[r]))) return r - first + 1;
        return std::max(0, end - first);
    }

    // Coercion's two steps for rows first.. of column `col`, at most `count`:
    // the text units their texts take (each a length prefix and at most
    // 32767 characters), and the cells written as XLOPER12s to out[0],
    // out[stride], ... with their texts copied to `text` (advanced past them).
    // Rows beyond the stored ones are nil. `text` must have kTextSlack units
    // to spare after the texts.
    static constexpr size_t kTextSlack = 16;
    size_t TextUnits(int col, int first, int count) const;
    void PutColumn(int col, int first, int count, XLOPER12* out, size_t stride, XCHAR*& text) const;

    // Used range (0-based, inclusive); false when the sheet is empty.
    bool UsedRange(int& firstRow, int& lastRow, int& firstCol, int& lastCol) const;

    void SetRowHidden(int row, bool hidden);
    bool RowHidden(int row) const { return hidden_.count(row) != 0; }
    void SetRowHeight(int row, double points) { heights_[row] = points; }
    // Height in points; 0 for a hidden row.
    double RowHeight(int row) const;

private:
    static size_t UnitsOf(uint32_t length) { return std::min<size_t>(length, 32767) + 1; }
    struct Stored {
        Kind kind = Kind::Empty;
        union {
            double num;
            int32_t err;
            bool b;
            struct {
                uint32_t offset, length;  // in textPool_
            } text;
        };
        Stored() : num(0) {}
    };
    CellView View(const Stored& s) const {
        CellView v;
        v.kind = s.kind;
        switch (s.kind) {
            case Kind::Num: v.num = s.num; break;
            case Kind::Text: v.text = std::u16string_view(textPool_.data() + s.text.offset, s.text.length); break;
            case Kind::Bool: v.b = s.b; break;
            case Kind::Err: v.err = s.err; break;
            default: break;
        }
        return v;
    }
    Stored& Slot(int row, int col);

    std::wstring book_, name_;
    IDSHEET id_;
    // The rows first.. of column `col` that are stored, at most `count`.
    const Stored* StoredRows(int col, int first, int count, int& stored) const {
        stored = 0;
        if (col < 0 || static_cast<size_t>(col) >= cols_.size() || first < 0) return nullptr;
        const auto& column = cols_[col];
        if (static_cast<size_t>(first) >= column.size()) return nullptr;
        stored = static_cast<int>(std::min<size_t>(column.size() - first, static_cast<size_t>(std::max(count, 0))));
        return column.data() + first;
    }

    std::vector<std::vector<Stored>> cols_;
    std::vector<size_t> textUnits_;  // per column, the text units of its texts (as TextUnits counts them)
    std::u16string textPool_;  // every text of the sheet back to back, so scans read memory in order
    int firstRow_ = -1, lastRow_ = -1, firstCol_ = -1, lastCol_ = -1;
    std::unordered_set<int> hidden_;
    std::unordered_map<int, double> heights_;
};

// A rectangle of a sheet seen as a Grid (0-based, inclusive bounds). Reads
// beyond the sheet's used range are empty cells and cost nothing.
class SheetGrid final : public Grid {
public:
    SheetGrid(const Sheet& sheet, int firstRow, int firstCol, int rows, int cols)
        : sheet_(sheet), row0_(firstRow), col0_(firstCol), rows_(rows), cols_(cols) {}
    int rows() const override { return rows_; }
    int cols() const override { return cols_; }
    CellView at(int row, int col) const override { return sheet_.Get(row0_ + row, col0_ + col); }
    bool isReference() const override { return true; }
    template <class Visit>
    int VisitColumn(int col, int count, Visit visit) const {
        return sheet_.VisitColumn(col0_ + col, row0_, std::min(count, rows_), visit);
    }
    // The first cell of column `col` (of this grid) that satisfies `match`.
    template <class Match>
    int FindInColumn(int col, int count, Match match) const {
        return sheet_.FindInColumn(col0_ + col, row0_, std::min(count, rows_), match);
    }
    // Coercion of the whole grid: the text units its texts take, then its
    // cells written row-major to `cells` with their texts after them in `text`
    // (which has Sheet::kTextSlack units to spare).
    size_t TextUnits() const {
        size_t units = 0;
        for (int c = 0; c < cols_; ++c) units += sheet_.TextUnits(col0_ + c, row0_, rows_);
        return units;
    }
    // A tile of rows at a time, column by column within it, so that the
    // writes a row apart stay in the processor's caches.
    void Put(XLOPER12* cells, XCHAR* text) const {
        const int tile = cols_ == 1 ? rows_ : std::max(1, 4096 / cols_);
        for (int top = 0; top < rows_; top += tile) {
            const int n = std::min(tile, rows_ - top);
            XLOPER12* row = cells + static_cast<size_t>(top) * cols_;
            for (int c = 0; c < cols_; ++c)
                sheet_.PutColumn(col0_ + c, row0_ + top, n, row + c, static_cast<size_t>(cols_), text);
        }
    }
    int usedRows() const override {
        int r0, r1, c0, c1;
        if (!sheet_.UsedRange(r0, r1, c0, c1)) return 0;
        return std::clamp(r1 - row0_ + 1, 0, rows_);
    }

private:
    const Sheet& sheet_;
    int row0_, col0_, rows_, cols_;
};

// An array constant held in memory.
class ArrayGrid final : public Grid {
public:
    ArrayGrid(int rows, int cols) : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows) * cols) {}
    int rows() const override { return rows_; }
    int cols() const override { return cols_; }
    CellView at(int row, int col) const override { return cells_[static_cast<size_t>(row) * cols_ + col].view(); }
    bool isReference() const override { return false; }
    Value& cell(int row, int col) { return cells_[static_cast<size_t>(row) * cols_ + col]; }

private:
    int rows_, cols_;
    std::vector<Value> cells_;
};

// An XLOPER12 array seen as a Grid, without copying; any other value as a
// grid of that one cell.
class XlArrayGrid final : public Grid {
public:
    explicit XlArrayGrid(const XLOPER12& array) : a_(array) {}
    int rows() const override { return IsArray() ? a_.val.array.rows : 1; }
    int cols() const override { return IsArray() ? a_.val.array.columns : 1; }
    CellView at(int row, int col) const override;
    bool isReference() const override { return false; }
    const XLOPER12* cells() const { return IsArray() ? a_.val.array.lparray : &a_; }

private:
    bool IsArray() const { return (a_.xltype & xltypeMask) == xltypeMulti; }
    const XLOPER12& a_;
};

// A view of one XLOPER12 scalar.
inline CellView ViewOf(const XLOPER12& v) {
    CellView c;
    switch (v.xltype & xltypeMask) {
        case xltypeNum: c.kind = Kind::Num; c.num = v.val.num; break;
        case xltypeInt: c.kind = Kind::Num; c.num = v.val.w; break;
        case xltypeStr:
            c.kind = Kind::Text;
            if (v.val.str)
                c.text = std::u16string_view(reinterpret_cast<const char16_t*>(v.val.str + 1),
                                             static_cast<uint16_t>(v.val.str[0]));
            break;
        case xltypeBool: c.kind = Kind::Bool; c.b = v.val.xbool != 0; break;
        case xltypeErr: c.kind = Kind::Err; c.err = v.val.err; break;
        default: break;
    }
    return c;
}

// Calls `visit(index, cell)` for the cells of a grid in row-major order
// (index = row * cols + col), stopping early when it answers false. Answers
// how many cells it visited: every cell after them is empty. A one-column
// sheet range is read straight from the sheet's storage.
template <class Visit>
size_t VisitCells(const Grid& g, Visit visit) {
    const int cols = g.cols(), used = g.usedRows();
    if (cols == 1)
        if (const auto* sheet = dynamic_cast<const SheetGrid*>(&g))
            return static_cast<size_t>(
                sheet->VisitColumn(0, used, [&](int r, const CellView& v) { return visit(static_cast<size_t>(r), v); }));
    if (const auto* array = dynamic_cast<const XlArrayGrid*>(&g)) {  // an array's cells in place
        const XLOPER12* cells = array->cells();
        const size_t n = static_cast<size_t>(used) * cols;
        for (size_t i = 0; i < n; ++i)
            if (!visit(i, standin::ViewOf(cells[i]))) return i + 1;
        return n;
    }
    size_t i = 0;
    for (int r = 0; r < used; ++r)
        for (int c = 0; c < cols; ++c, ++i)
            if (!visit(i, g.at(r, c))) return i + 1;
    return i;
}

}  // namespace standin
