/*
 * Implements the lookups' shared helpers: option readers, key preparation, column-selector
 * resolution, key comparison, rechecking of a remembered position, a text search for keys too long
 * for Excel's MATCH, and the VLOOKUP call. Table cells are reached in one of two ways. RangeCells
 * coerces one cell at a time through a reference it rebuilds in place on each read. ArrayCells
 * points straight into an array value's storage. Both take 1-based row and column numbers and
 * answer null where no cell can be read, so the comparison and recheck code can be written once as
 * templates over either.
 */
#include "lookup/options.h"

#include <optional>

#include "toolkit/case_fold.h"

#include "addin/collation.h"
#include "addin/helpers.h"
#include "addin/wildcards.h"
#include "toolkit/host.h"

using xll::CXlOper;

// When the key is not a text, `text` keeps whatever an earlier key left there; this is harmless
// because CompareLookupKey reads `text` only when both the cell and the key are texts.
void LookupKeyText::Set(const XLOPER12& key, bool caseSensitive) {
    xll::CXlCell k = ViewOf(key);
    isText = k.IsStr();
    if (!isText) return;
    if (caseSensitive) text.assign(k.StrView());
    else FoldCaseInto(k.StrView(), text);
}

// ------------------------------------------------------------------ tables

RangeCells::RangeCells(const CXlOper& first)
    : sref_(first.IsSRef()), sheet_(first.SheetId()), row0_(first.FirstArea().rwFirst), col0_(first.FirstArea().colFirst) {
    // The multi-area form always holds one area: Area rewrites only reftbl[0], so the count is set
    // once here.
    mref_.count = 1;
}

// Turns 1-based offsets into sheet coordinates: with the table's top row at 0-based row 4,
// firstRow 1 gives rwFirst 4. Every call overwrites `ref_`, so a pointer from an earlier call then
// describes the new area.
LPXLOPER12 RangeCells::Area(int firstRow, int lastRow, int col) {
    const XLREF12 area{row0_ + firstRow - 1, row0_ + lastRow - 1, col0_ + col - 1, col0_ + col - 1};
    if (sref_) {
        ref_.xltype = xltypeSRef;
        ref_.val.sref.count = 1;
        ref_.val.sref.ref = area;
    } else {
        mref_.reftbl[0] = area;
        ref_.xltype = xltypeRef;
        ref_.val.mref.lpmref = &mref_;
        ref_.val.mref.idSheet = sheet_;
    }
    return &ref_;
}

const XLOPER12* RangeCells::Read(int row, int col) {
    // The sum is taken in 64 bits so it cannot overflow before the bounds check. A cell outside
    // the sheet answers null without calling Excel.
    const int64_t r = int64_t{row0_} + row - 1, c = int64_t{col0_} + col - 1;
    if (r < 0 || c < 0 || r >= xll::kMaxRows || c >= xll::kMaxCols) return nullptr;
    LPXLOPER12 args[1] = {Area(row, row, col)};
    XLOPER12 out;
    out.xltype = xltypeNil;
    // Frees the previous read's value, so the pointer returned by an earlier Read must not be used
    // after this call.
    value_.Free();
    if (xll::Excel12v(xlCoerce, &out, 1, args) != xlretSuccess) return nullptr;
    value_ = CXlOper::FromExcelResult(out);
    return &value_.Raw();
}

LPXLOPER12 RangeCells::Column(int firstRow, int lastRow, int col) { return Area(firstRow, lastRow, col); }

// A non-array value becomes a 1 x 1 table that points at the value itself. The view borrows
// `table`'s storage, so `table` must outlive it.
ArrayCells::ArrayCells(const CXlOper& table) {
    if (table.IsMulti()) {
        cells_ = table.Raw().val.array.lparray;
        rows_ = table.Raw().val.array.rows;
        cols_ = table.Raw().val.array.columns;
    } else {
        cells_ = &table.Raw();
        rows_ = cols_ = 1;
    }
}

// ------------------------------------------------------------------ options

namespace {

// The first three characters of a text, case-folded; shorter texts as they are.
XString FirstThreeFolded(xll::XStringView text) { return FoldCase(text.substr(0, 3)); }

bool HasWildcard(xll::XStringView s) {
    for (XCHAR c : s)
        if (c == '*' || c == '?') return true;
    return false;
}

// Only a three-character head can match, so "as" or "no" read as Unsorted.
bool Is(const XString& s, const char* word) {
    return s.size() == 3 && s[0] == static_cast<XCHAR>(word[0]) && s[1] == static_cast<XCHAR>(word[1]) &&
           s[2] == static_cast<XCHAR>(word[2]);
}

}  // namespace

// Numbers go by sign: 5 gives Ascending, -1 Descending, 0 Unsorted. Texts go by their first three
// letters, case ignored: "Ascending", "TRUE" and "yes" give Ascending, "desc" gives Descending,
// and any other text gives Unsorted. TRUE gives Ascending and FALSE gives Unsorted.
SortOrder ReadSortOrderOption(const CXlOper& sorted) {
    if (sorted.IsNum() || sorted.IsInt()) {
        int n = sorted.ToInt();
        return n < 0 ? Descending : n > 0 ? Ascending : Unsorted;
    }
    if (sorted.IsStr()) {
        XString head = FirstThreeFolded(sorted.StrView());
        if (Is(head, "asc") || Is(head, "tru") || Is(head, "yes")) return Ascending;
        if (Is(head, "des")) return Descending;
        return Unsorted;
    }
    if (sorted.IsBool()) return sorted.Bool() ? Ascending : Unsorted;
    return Unsorted;  // omitted, empty cell, error, array
}

// If the argument is missing, the match is exact and the not-found value is #N/A. A non-boolean
// value gives an exact match and stays as the value answered when nothing is found. A boolean
// gives an exact match only when it is TRUE or the data is unsorted, and it is replaced by #N/A.
bool ReadExactMatchOption(CXlOper& notFound, int sortOrder) {
    if (notFound.IsMissing()) {
        notFound.SetErr(xlerrNA);
        return true;
    }
    if (!notFound.IsBool()) return true;
    const bool exact = notFound.Bool() || sortOrder == Unsorted;
    notFound.SetErr(xlerrNA);
    return exact;
}

// Memory kinds: missing or empty text gives 2, a non-empty text gives 4 and sets its name, and
// numbers 0 to 3 stand as they are. Any other number, for example 5, and any other type give -1,
// which MEMLOOKUP and MEMMATCH treat as a stop.
int ReadMemoryType(const CXlOper& memTypeName, std::wstring& memoryName) {
    if (memTypeName.IsMissing()) return 2;
    if (memTypeName.IsStr()) {
        memoryName = memTypeName.Text();
        return memoryName.empty() ? 2 : 4;
    }
    if (memTypeName.IsNum() || memTypeName.IsInt()) {
        int n = memTypeName.ToInt();
        return n >= 0 && n <= 3 ? n : -1;
    }
    return -1;
}

int ReadPositionOption(const CXlOper& position) {
    static const xll::CScalarConvertParams<int32_t> kPosition{
        L"Position", xll::kBlankMissing | xll::kBlankAnyText | xll::kBlankEmptyText, 0};
    return xll::XlReadScalarLong(position, kPosition);
}

bool PrepareLookupValues(const CXlOper& values, int rows, int cols, CXlOper& prepared, int sortOrder,
                         bool regularExpression, bool caseSensitive) {
    // The 64-bit product cannot overflow; a table with no cells fails with #VALUE!.
    if (int64_t{rows} * cols == 0) throw xll::CXlErrorException(xlerrValue);
    if (!prepared.AllocArray(rows, cols)) throw xll::CXlErrorException(xlerrValue);
    XString folded;
    bool wildcard = false;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            xll::CXlCell in = values.Cell(i, j);
            xll::CXlCell out = prepared.Cell(i, j);
            if (in.IsNil()) {
                out.SetNum(0);
                continue;
            }
            if (!in.IsStr()) {
                out.AssignCell(in);
                continue;
            }
            CXlOper text = CXlOper::FromArg12(&in.Raw());
            CXlOper date;
            // Runs before case folding, so a text that DATEVALUE reads becomes a number: it is
            // never folded and never counts as a wildcard key.
            if (xll::XlCallExcel(date, xlfDatevalue, {&text}) == xlretSuccess && date.IsNum()) {
                out.SetNum(date.Num());
                continue;
            }
            xll::XStringView s = in.StrView();
            // Only * and ? are checked, and only for unsorted searches that are not regular
            // expressions.
            if (sortOrder == Unsorted && !regularExpression && HasWildcard(s)) wildcard = true;
            if (caseSensitive || regularExpression) {
                out.SetText(s);
            } else {
                FoldCaseInto(s, folded);
                out.SetText(xll::XStringView(folded));
            }
        }
    }
    return wildcard;
}

namespace {

// Numbers are columns as they stand; labels go to `findLabel`, which answers
// a column or 0. Every item is looked at, but none is stored after a failure.
template <class FindLabel>
int ResolveSelectors(std::vector<int32_t>& columns, int count, bool& header, int tableCols, const CXlOper& selectors,
                     FindLabel findLabel) {
    // A negative count leaves `columns` empty. After the first failure the loop keeps going, so
    // later labels still set `header` and still reach `findLabel`, but nothing more is stored. For
    // selectors {2, "x" (not found), 3} on 5 columns, `columns` becomes {2, 0, 0} and the result
    // is 1.
    columns.assign(count > 0 ? count : 0, 0);
    bool failed = false;
    for (int i = 0; i < count; ++i) {
        xll::CXlCell item = selectors.Cell(0, i);
        int column = 0;
        if (item.IsStr()) {
            header = true;
            column = findLabel(item);
        } else if (item.IsNum() || item.IsInt()) {
            column = item.ToInt();
        } else {
            failed = true;
            continue;
        }
        if (failed || column < 1 || column > tableCols) failed = true;
        else columns[i] = column;
    }
    return failed ? 1 : 0;
}

}  // namespace

int ResolveRangeColumnSelectors(std::vector<int32_t>& columns, int count, bool& header, int tableCols,
                                const CXlOper& selectors, const CXlOper& headerRow) {
    // The header row is coerced only when a label is longer than MATCH's text limit, and at most
    // once once that coerce succeeds. A failed coerce resolves that label to 0.
    CXlOper headerValues;  // read once, for labels too long for Excel's MATCH
    return ResolveSelectors(columns, count, header, tableCols, selectors, [&](const xll::CXlCell& label) {
        if (!ExcelLookupTakes(label.Raw())) {
            if (!headerValues.IsInitialized() && xll::XlCallExcel(headerValues, xlCoerce, {&headerRow}) != xlretSuccess)
                return 0;
            return MatchTextKeyInLine(headerValues, label.StrView(), 0);
        }
        CXlOper text = CXlOper::FromArg12(&label.Raw());
        CXlOper exact(0.0), found;
        // Match type 0 asks for an exact match; an error from Excel resolves the label to 0, which
        // fails the selector.
        int rc = xll::XlCallExcel(found, xlfMatch, {&text, &headerRow, &exact});
        return rc == xlretSuccess && !found.IsErr() ? found.ToInt() : 0;
    });
}

int ResolveArrayColumnSelectors(std::vector<int32_t>& columns, int count, bool& header, int tableCols,
                                const CXlOper& selectors, const CXlOper& table) {
    ArrayCells cells(table);
    return ResolveSelectors(columns, count, header, tableCols, selectors, [&](const xll::CXlCell& label) {
        // Labels are compared case-blind against row 1 of the array, and the first hit wins; since
        // Excel is not used here, wildcards have no effect.
        for (int c = 1; c <= cells.Cols(); ++c) {
            xll::CXlCell cell = ViewOf(*cells.Read(1, c));
            if (cell.IsStr() && CaseBlindEqual(cell.StrView(), label.StrView())) return c;
        }
        return 0;
    });
}

// ------------------------------------------------------------------ comparisons

int CompareLookupKey(const XLOPER12& cellValue, const XLOPER12& keyValue, const LookupKeyText& keyText,
                     bool caseSensitive) {
    // Texts sort after non-texts, so a text cell against a number key gives 1.
    xll::CXlCell cell = ViewOf(cellValue);
    const bool cellIsText = cell.IsStr();
    if (cellIsText && !keyText.isText) return 1;
    if (!cellIsText && keyText.isText) return -1;
    if (!cellIsText) return cell.Compare(ViewOf(keyValue));
    xll::XStringView a = cell.StrView();
    xll::XStringView b(keyText.text);
    if (caseSensitive) return CollateCompareUtf16(a, b, false);
    return CaseBlindCompare(a, b);  // the key is folded already; folding is idempotent
}

namespace {

// Equal as Excel's exact MATCH counts it: the same kind and value, texts
// apart from letter case.
bool EqualsAsMatchKey(const XLOPER12* cell, const CXlOper& key) {
    // An unreadable cell counts as unequal.
    if (!cell) return false;
    const xll::CXlCell v = ViewOf(*cell);
    if (v.IsStr() && key.IsStr()) return CaseBlindEqual(v.StrView(), key.StrView());
    return v.Compare(ViewOf(key.Raw())) == 0;
}

}  // namespace

int CheckRememberedPosition(const CXlOper& lookup, const CXlOper& key, int position, bool vertical, int offset) {
    // For position 3 and offset 1 (one header cell), index is 3 and row 4 is read. References are
    // checked only against the sheet's bounds here, so callers keep the position within the keys,
    // as MEMLOOKUP does with `keys`.
    const int index = position + offset - 1;
    if (lookup.IsRef()) {
        if (index < 0) return 0;
        RangeCells cells(lookup);
        return EqualsAsMatchKey(vertical ? cells.Read(index + 1, 1) : cells.Read(1, index + 1), key) ? 1 : 0;
    }
    ArrayCells cells(lookup);
    return EqualsAsMatchKey(vertical ? cells.Read(index + 1, 1) : cells.Read(1, index + 1), key) ? 1 : 0;
}

int MatchTextKeyInLine(const CXlOper& line, xll::XStringView key, int matchType) {
    const ArrayCells cells(line);
    // MATCH takes only a single row or column, so a block answers 0.
    if (cells.Rows() > 1 && cells.Cols() > 1) return 0;  // a block is no line
    // Cells are visited in row-major order: in a row of 5, i = 3 reads (1, 4).
    const int64_t count = int64_t{cells.Rows()} * cells.Cols();
    const std::optional<WildcardPattern> pattern =
        matchType == 0 ? std::optional<WildcardPattern>(std::in_place, xll::WideFromXChars(key.data(), key.size()), false)
                       : std::nullopt;
    int found = 0;
    for (int64_t i = 0; i < count; ++i) {
        const xll::CXlCell cell = ViewOf(*cells.Read(static_cast<int>(i / cells.Cols()) + 1,
                                                     static_cast<int>(i % cells.Cols()) + 1));
        if (!cell.IsStr()) continue;
        if (pattern ? pattern->MatchesUtf16(cell.StrView()) : CaseBlindEqual(cell.StrView(), key)) {
            found = static_cast<int>(i) + 1;
            // A wildcard search stops at the first hit; a sorted search keeps going so the last
            // equal text wins. For "a", "A", "b" with match type 1 and key "a", the answer is 2.
            if (pattern) break;
        }
    }
    return found;
}

// `column` is 1-based, and `approximate` is passed as VLOOKUP's range_lookup.
int CallExcelVlookup(CXlOper& result, const XLOPER12& key, const CXlOper& table, int column, bool approximate) {
    CXlOper k = CXlOper::FromArg12(&key);
    CXlOper col(static_cast<double>(column));
    CXlOper approx = CXlOper::Logical(approximate);
    return xll::XlCallExcel(result, xlfVlookup, {&k, &table, &col, &approx});
}
