// The shared layer of the lookups: option arguments turned into settings,
// lookup keys prepared, column selectors turned into column numbers, table
// cells compared with keys, a remembered position rechecked and Excel's
// VLOOKUP called. Nothing here keeps state between calls.
//
// Texts stay in Excel's UTF-16 form throughout: keys are prepared into an
// array value, and table cells are compared where they lie, so that a search
// converts and allocates nothing per cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/case_fold.h"
#include "toolkit/host.h"
#include "toolkit/xloper.h"

// The declared order of the lookup columns.
enum SortOrder : int { Descending = -1, Unsorted = 0, Ascending = 1 };

// Which match a lookup answers: these, or n >= 1 for the Nth; below -3 is invalid.
enum LookupPosition : int { DefaultPosition = 0, AlwaysFirst = -1, AlwaysLast = -2, AllMatches = -3 };

// A read-only view of a value as an array cell, for the type and text reads.
inline xll::CXlCell ViewOf(const XLOPER12& v) { return xll::CXlCell(const_cast<XLOPER12*>(&v), nullptr); }

// The key text of one comparison: the key's text, case-folded unless the
// lookup is case-sensitive, taken once per search; isText tells whether the
// key is a text at all.
struct LookupKeyText {
    bool isText = false;
    XString text;
    void Set(const XLOPER12& key, bool caseSensitive);
};

// ------------------------------------------------------------------ tables

// The cells of a reference table, read one at a time through Excel's
// coerce, as a table is read only where a search needs it. The reference
// handed to Excel is built in place, so a read allocates nothing of ours.
class RangeCells {
public:
    // `first`: the top-left cell of the rows to read (a reference).
    explicit RangeCells(const xll::CXlOper& first);
    RangeCells(const RangeCells&) = delete;
    RangeCells& operator=(const RangeCells&) = delete;

    // The cell `row` rows and `col` columns (both 1-based) from the first
    // cell; null when Excel cannot read it. Valid until the next read.
    const XLOPER12* Read(int row, int col);
    // Rows `firstRow` to `lastRow` (1-based) of column `col`, as a reference
    // to pass to Excel; valid until the next call.
    LPXLOPER12 Column(int firstRow, int lastRow, int col);

private:
    LPXLOPER12 Area(int firstRow, int lastRow, int col);
    bool sref_;
    IDSHEET sheet_;
    int row0_, col0_;
    XLMREF12 mref_{};
    XLOPER12 ref_{};
    xll::CXlOper value_;
};

// The cells of an array table (or a single value, a 1 x 1 table).
class ArrayCells {
public:
    explicit ArrayCells(const xll::CXlOper& table);
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    // Element (row - 1, col - 1); null outside the array.
    const XLOPER12* Read(int row, int col) const {
        if (row < 1 || col < 1 || row > rows_ || col > cols_) return nullptr;
        return cells_ + static_cast<size_t>(row - 1) * cols_ + (col - 1);
    }

private:
    const XLOPER12* cells_;
    int rows_, cols_;
};

// Cell (row, col) of a prepared key array.
inline const XLOPER12& KeyAt(const xll::CXlOper& keys, int row, int col) {
    const XLOPER12& a = keys.Raw();
    return a.val.array.lparray[static_cast<size_t>(row) * a.val.array.columns + col];
}

// ------------------------------------------------------------------ options

SortOrder ReadSortOrderOption(const xll::CXlOper& sorted);
// `notFound` comes in as a copy of Exact_Match and leaves as the not-found
// value; answers whether only equal rows count as found.
bool ReadExactMatchOption(xll::CXlOper& notFound, int sortOrder);
// The memory kind (0 to 4), or -1 for an invalid value; `memoryName` is the
// text of a named memory.
int ReadMemoryType(const xll::CXlOper& memTypeName, std::wstring& memoryName);

// The Position argument of the NTH lookups: a long, 0 when omitted, empty or
// a text; anything else that is no 32-bit integer fails.
int ReadPositionOption(const xll::CXlOper& position);

// Prepares the keys: empty cells become 0, texts that Excel's DATEVALUE reads
// become date serials, other texts are case-folded unless the lookup is
// case-sensitive or they are regular-expression patterns (whose case-blindness
// comes from the expression's flag). Answers whether an unsorted, non-regular-
// expression lookup has a wildcard key. No cells: #VALUE!.
bool PrepareLookupValues(const xll::CXlOper& values, int rows, int cols, xll::CXlOper& prepared, int sortOrder,
                         bool regularExpression, bool caseSensitive);

// Column selectors (numbers, or header labels, which set `header`) into
// 1-based column numbers; 0 when every selector resolved. On a reference
// table Excel's MATCH finds labels in `headerRow`; on an array table a label
// equals a text of the array's first row apart from letter case.
int ResolveRangeColumnSelectors(std::vector<int32_t>& columns, int count, bool& header, int tableCols,
                                const xll::CXlOper& selectors, const xll::CXlOper& headerRow);
int ResolveArrayColumnSelectors(std::vector<int32_t>& columns, int count, bool& header, int tableCols,
                                const xll::CXlOper& selectors, const xll::CXlOper& table);

// ------------------------------------------------------------------ comparisons

// The sign of cell - key: non-texts by the value order (type, then value),
// texts after every non-text; texts by code point of their case-folded forms,
// or by the locale's collation when case-sensitive.
int CompareLookupKey(const XLOPER12& cell, const XLOPER12& key, const LookupKeyText& keyText, bool caseSensitive);

// A tie column that could not be read.
inline constexpr int kUnreadableTie = -9999999;

// With the first lookup column equal, compares the others of table row `row`
// in order: the first non-zero comparison, 0 when all are equal, or
// kUnreadableTie when a cell cannot be read. `scratch` holds each column's
// key text in turn.
template <class Cells>
int CompareTieColumns(Cells& cells, const xll::CXlOper& keys, int keyRow, const std::vector<int32_t>& columns,
                      int lookupCount, LookupKeyText& scratch, bool caseSensitive, int row) {
    for (int j = 1; j < lookupCount; ++j) {
        const XLOPER12& key = KeyAt(keys, keyRow, j);
        scratch.Set(key, caseSensitive);
        const XLOPER12* cell = cells.Read(row, columns[j]);
        if (!cell) return kUnreadableTie;
        if (int c = CompareLookupKey(*cell, key, scratch, caseSensitive)) return c;
    }
    return 0;
}

inline int CompareRangeRowKeys(RangeCells& body, const xll::CXlOper& keys, int keyRow,
                               const std::vector<int32_t>& columns, int lookupCount, LookupKeyText& scratch,
                               bool caseSensitive, int bodyRow) {
    return CompareTieColumns(body, keys, keyRow, columns, lookupCount, scratch, caseSensitive, bodyRow);
}

inline int CompareArrayRowKeys(const ArrayCells& table, const xll::CXlOper& keys, int keyRow,
                               const std::vector<int32_t>& columns, int lookupCount, LookupKeyText& scratch,
                               bool caseSensitive, int tableRow) {
    return CompareTieColumns(table, keys, keyRow, columns, lookupCount, scratch, caseSensitive, tableRow);
}

// 1 when the value at the 1-based `position` (moved by `offset`) of a lookup
// column or row (a reference or an array) still equals `key` as Excel's exact
// MATCH counts it (texts apart from letter case), else 0.
int CheckRememberedPosition(const xll::CXlOper& lookup, const xll::CXlOper& key, int position, bool vertical,
                            int offset);

// A key is handed to Excel's MATCH and VLOOKUP only when they take it; the
// lookups search any other key with their own comparison.
inline bool ExcelLookupTakes(const XLOPER12& key) {
    const xll::CXlCell k = ViewOf(key);
    return !k.IsStr() || k.StrView().size() <= xll::kExcelLookupTextLimit;
}

// The 1-based position in `line` (the values of one row or column) that
// Excel's MATCH answers for a text key, found without Excel (for a key too
// long for it): with match type 0 the first text the key matches as a
// wildcard pattern, letter case ignored; with a sorted match type the last
// text equal to the key apart from letter case, the end of the run of equal
// keys where a sorted MATCH lands. 0 when there is none.
int MatchTextKeyInLine(const xll::CXlOper& line, xll::XStringView key, int matchType);

// Excel's VLOOKUP(key, table, column, approximate); the host's return code,
// with Excel's answer (errors included) in `result`.
int CallExcelVlookup(xll::CXlOper& result, const XLOPER12& key, const xll::CXlOper& table, int column,
                     bool approximate);
