/*
 * Keeps a sheet's cells column by column, each column a vector that grows on write. Every text is
 * appended to one pool and held by offset and length. Set and SetText write through Slot, which
 * takes back the units of any text it replaces, so textUnits_ stays equal to the sum TextUnits
 * would scan. Coercion takes two calls: TextUnits sizes the text buffer, then PutColumn fills the
 * XLOPER12s and copies the texts into it.
 */
#include "standin/sheet.h"

#include <algorithm>
#include <cstring>

namespace standin {

// cols_ and textUnits_ grow together so a column index is valid in both. New cells start as Empty.
Sheet::Stored& Sheet::Slot(int row, int col) {
    if (static_cast<size_t>(col) >= cols_.size()) {
        cols_.resize(col + 1);
        textUnits_.resize(col + 1);
    }
    auto& column = cols_[col];
    if (static_cast<size_t>(row) >= column.size()) column.resize(row + 1);
    Stored& s = column[row];
    if (s.kind == Kind::Text) textUnits_[col] -= UnitsOf(s.text.length);  // every caller overwrites the cell
    return s;
}

size_t Sheet::TextUnits(int col, int first, int count) const {
    int n = 0;
    const Stored* s = StoredRows(col, first, count, n);
    // When the range holds no stored rows, or the column holds no texts, no scan is needed.
    if (n == 0 || textUnits_[col] == 0) return 0;
    auto unitsOf = [](const Stored* from, const Stored* to) {
        size_t units = 0;
        for (; from < to; ++from)
            if (from->kind == Kind::Text) units += UnitsOf(from->text.length);
        return units;
    };
    // The column's total less the rows outside the range, when they are fewer.
    const auto& column = cols_[col];
    // Scans whichever side is shorter. With 1000 stored rows and a range of 900, it sums the 100
    // rows outside and subtracts them from the total. With a range of 10, it sums those 10
    // directly. A 5-unit text counts as 6, the length prefix included.
    const size_t outside = column.size() - static_cast<size_t>(n);
    if (outside >= static_cast<size_t>(n)) return unitsOf(s, s + n);
    return textUnits_[col] - unitsOf(column.data(), s) - unitsOf(s + n, column.data() + column.size());
}

void Sheet::PutColumn(int col, int first, int count, XLOPER12* out, size_t stride, XCHAR*& text) const {
    int n = 0;
    const Stored* s = StoredRows(col, first, count, n);
    const char16_t* pool = textPool_.data();
    const size_t poolSize = textPool_.size();
    // out steps by stride, so with stride set to the grid's column count, one column of a
    // row-major array is filled.
    for (int i = 0; i < n; ++i, out += stride) {
        switch (s[i].kind) {
            case Kind::Num: out->xltype = xltypeNum; out->val.num = s[i].num; break;
            case Kind::Bool: out->xltype = xltypeBool; out->val.xbool = s[i].b; break;
            case Kind::Err: out->xltype = xltypeErr; out->val.err = s[i].err; break;
            case Kind::Text: {
                // Capped the same way UnitsOf caps it, so the units written match what TextUnits
                // counted.
                const size_t len = std::min<size_t>(s[i].text.length, 32767);
                const char16_t* from = pool + s[i].text.offset;
                text[0] = static_cast<XCHAR>(len);
                // A short text as a fixed 16 units (two vector moves): the
                // spare units are overwritten by the next text or fall in the
                // answer's slack.
                if (len <= kTextSlack && s[i].text.offset + kTextSlack <= poolSize)
                    std::memcpy(text + 1, from, kTextSlack * sizeof(XCHAR));
                else
                    std::memcpy(text + 1, from, len * sizeof(XCHAR));
                out->xltype = xltypeStr;
                out->val.str = text;
                // Moves past the prefix and the text, len + 1 units, the same amount UnitsOf
                // counts.
                text += len + 1;
                break;
            }
            default: out->xltype = xltypeNil; break;
        }
    }
    for (int i = n; i < count; ++i, out += stride) out->xltype = xltypeNil;
}

void Sheet::Set(int row, int col, const Value& v) {
    switch (v.kind) {
        // An empty value only clears the cell and leaves the used range alone. A text goes to the
        // pool through SetText.
        case Kind::Empty: Clear(row, col); return;
        case Kind::Text: SetText(row, col, v.text); return;
        default: break;
    }
    Stored& s = Slot(row, col);
    s.kind = v.kind;
    if (v.kind == Kind::Num) s.num = v.num;
    if (v.kind == Kind::Bool) s.b = v.b;
    if (v.kind == Kind::Err) s.err = v.err;
    // -1 means no cell has been written yet, so the first write sets both bounds.
    firstRow_ = firstRow_ < 0 ? row : std::min(firstRow_, row);
    lastRow_ = std::max(lastRow_, row);
    firstCol_ = firstCol_ < 0 ? col : std::min(firstCol_, col);
    lastCol_ = std::max(lastCol_, col);
}

void Sheet::SetNumber(int row, int col, double v) { Set(row, col, Value::Number(v)); }

void Sheet::SetText(int row, int col, std::u16string_view text) {
    Stored& s = Slot(row, col);
    s.kind = Kind::Text;
    s.text.offset = static_cast<uint32_t>(textPool_.size());
    s.text.length = static_cast<uint32_t>(text.size());
    textUnits_[col] += UnitsOf(s.text.length);
    textPool_.append(text);
    firstRow_ = firstRow_ < 0 ? row : std::min(firstRow_, row);
    lastRow_ = std::max(lastRow_, row);
    firstCol_ = firstCol_ < 0 ? col : std::min(firstCol_, col);
    lastCol_ = std::max(lastCol_, col);
}

// A cell outside the stored columns and rows is already empty, so nothing changes. The used range
// never shrinks.
void Sheet::Clear(int row, int col) {
    if (static_cast<size_t>(col) < cols_.size() && static_cast<size_t>(row) < cols_[col].size()) {
        Stored& s = cols_[col][row];
        if (s.kind == Kind::Text) textUnits_[col] -= UnitsOf(s.text.length);
        s.kind = Kind::Empty;
    }
}

bool Sheet::UsedRange(int& firstRow, int& lastRow, int& firstCol, int& lastCol) const {
    if (firstRow_ < 0) return false;
    firstRow = firstRow_;
    lastRow = lastRow_;
    firstCol = firstCol_;
    lastCol = lastCol_;
    return true;
}

void Sheet::SetRowHidden(int row, bool hidden) {
    if (hidden) hidden_.insert(row);
    else hidden_.erase(row);
}

// A hidden row reads 0 whatever height was set for it. A row never given a height reads 15 points.
double Sheet::RowHeight(int row) const {
    if (RowHidden(row)) return 0;
    auto it = heights_.find(row);
    return it == heights_.end() ? 15.0 : it->second;
}

// For a value that is not an array, cells() is the value itself and the grid is 1 x 1, so only (0,
// 0) reaches here.
CellView XlArrayGrid::at(int row, int col) const {
    return ViewOf(cells()[static_cast<size_t>(row) * cols() + col]);
}

}  // namespace standin
