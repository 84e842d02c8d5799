// SLICES, SPLICECELLS, SPLICEROWS and SPLICECOLS: chosen rows and columns
// of a range or array (a reference when they form one block of a range),
// single cells replaced, and runs of rows or columns removed and replaced.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "addin/orvandel.h"
#include "addin/selectors.h"

namespace {

// ------------------------------------------------------------------ records

constexpr unsigned kMET = xll::kBlankMissing | xll::kBlankEmptyText | xll::kBlankAnyText;  // 224

// SLICES takes all three arguments as references, so Range_Array can arrive as a range that
// SLICES_12_Impl resizes and offsets instead of reading its values.
constexpr xll::ArgSpec kSlicesArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"The range or array to slice"},
    {L"SliceRows", "U", xll::ArgKind::Reference, 0, L"",
     L"Optional, default 0. Range or expression giving the Rows to return: 0 returns all rows, -ve returns row from "
     L"bottom up"},
    {L"SliceColumns", "U", xll::ArgKind::Reference, 0, L"",
     L"Optional, Defaullt 0. Range or expression giving the Columns to return: 0 returns all columns, -ve returns "
     L"columns from the right"},
};

constexpr const wchar_t* kSpliceRowsHelp =
    L"Optional: default -1 the row number(s) in Range_Array at which the cell(s) will be replaced, - n = nth row from "
    L"the bottom up, +n  = at the start of Range_Array";
constexpr const wchar_t* kSpliceColsHelp =
    L"Optional: default -1 the column number(s) in Range_Array at which the cell(s) will be replaced, - n = nth "
    L"column from the right, +n  =nth Column from the left";
constexpr const wchar_t* kSpliceHelp =
    L"Optional. Expression, constant,  array, range or spill ref to replace the cell(s) at Row(s) and Col(s) "
    L"intersection";
// One Rows/Cols/Splice group for SPLICECELLS: the row and column positions come in as references,
// defaulting to -1, and the splice comes in as a plain value.
#define ORV_SPLICE_TRIPLE(rows, cols, splice, colsDefault, spliceDefault)                      \
    {rows, "U", xll::ArgKind::Reference, 0, L"-1", kSpliceRowsHelp},                        \
        {cols, "U", xll::ArgKind::Reference, 0, colsDefault, kSpliceColsHelp},               \
        {splice, "Q", xll::ArgKind::Value, 0, spliceDefault, kSpliceHelp}
// Range_Array plus five groups of three gives the 16 arguments that the SPLICECELLS entry
// declares.
constexpr xll::ArgSpec kSpliceCellsArgs[] = {
    {L"Range_Array", "Q", xll::ArgKind::Value, 0, L"", L"The range, array or spill reference whose cells are replaced"},
    ORV_SPLICE_TRIPLE(L"Rows", L"Cols", L"Splice", L"0", L""),
    ORV_SPLICE_TRIPLE(L"Rows2", L"Cols2", L"Splice2", L"-1", L"-1"),
    ORV_SPLICE_TRIPLE(L"Rows3", L"Cols3", L"Splice3", L"-1", L""),
    ORV_SPLICE_TRIPLE(L"Rows4", L"Cols4", L"Splice4", L"-1", L""),
    ORV_SPLICE_TRIPLE(L"Rows5", L"Cols5", L"Splice5", L"-1", L""),
};
#undef ORV_SPLICE_TRIPLE

// AfterRow and RemoveRows are converted as integers under kMET, with -1 and 0 as their defaults;
// the five arguments match the SPLICEROWS entry.
constexpr xll::ArgSpec kSpliceRowsArgs[] = {
    {L"Range_Array", "Q", xll::ArgKind::Value, 0, L"", L"The range, array or spill reference to splice"},
    {L"AfterRow", "Q", xll::ArgKind::Int, kMET, L"-1",
     L"Optional: default -1 the row number in Range_Array after which rows will be inserted or deleted, -1 = at the "
     L"end of Range_array, 0 = at the start of Range_Array"},
    {L"RemoveRows", "Q", xll::ArgKind::Int, kMET, L"0",
     L"Optional: the number of rows to be removed from the Range_Array, Default 0 = no rows, -1 = all rows after "
     L"AfterRow"},
    {L"Splice", "Q", xll::ArgKind::Value, 0, L"",
     L"Optional. the array, range or spill ref to be inserted into the Range_Array after AfterRow"},
    {L"Fill", "Q", xll::ArgKind::Value, 0, L"",
     L"Optional. The value used to fill any missing cells after Spliceing. Default is #N/A"},
};
// The same shape as the SPLICEROWS table, with columns in place of rows, so both functions can
// share Splice.
constexpr xll::ArgSpec kSpliceColsArgs[] = {
    {L"Range_Array", "Q", xll::ArgKind::Value, 0, L"", L"The range, array or spill reference to splice"},
    {L"AfterColumn", "Q", xll::ArgKind::Int, kMET, L"-1",
     L"Optional: default -1 the column number in Range_Array after which columns will be inserted or deleted, -1 = at "
     L"the right of Range_array, 0 = at the left of Range_Array"},
    {L"RemoveColumns", "Q", xll::ArgKind::Int, kMET, L"0",
     L"Optional: the number of columns to be removed from the Range_Array, Default 0 = no columns, -1 = all columns "
     L"after AfterColumn"},
    {L"Splice", "Q", xll::ArgKind::Value, 0, L"",
     L"Optional. the array, range or spill ref to be inserted into the Range_Array after AfterRow"},
    {L"Fill", "Q", xll::ArgKind::Value, 0, L"",
     L"Optional. The value used to fill any missing cells after Spliceing. Default is #N/A"},
};

// Each spec pairs the sheet name with its exported entry name and its argument table, and marks
// the function thread-safe.
constexpr xll::FunctionSpec kSlices{
    L"SLICES", "SLICES_12", nullptr, nullptr, 1, L"5", 0, xll::kThreadSafe,
    L"Returns slices of one or more columns and rows from a range or array. Contiguous slices from a range are "
    L"returned as a single reference, otherwise Slice returns an array.",
    kSlicesArgs};
constexpr xll::FunctionSpec kSpliceCells{L"SPLICECELLS", "SPLICECELLS_12", nullptr, nullptr, 1, L"5", 0,
                                         xll::kThreadSafe, L"Replace cells within a range, array or Spill reference",
                                         kSpliceCellsArgs};
constexpr xll::FunctionSpec kSpliceRows{
    L"SPLICEROWS", "SPLICEROWS_12", nullptr, nullptr, 1, L"5", 0, xll::kThreadSafe,
    L"Remove and/or replace rows within a range, array or Spill reference. after a specified row", kSpliceRowsArgs};
constexpr xll::FunctionSpec kSpliceCols{
    L"SPLICECOLS", "SPLICECOLS_12", nullptr, nullptr, 1, L"5", 0, xll::kThreadSafe,
    L"Remove and/or replace columns within a range, array or Spill reference. after a specified column",
    kSpliceColsArgs};

// ------------------------------------------------------------------ helpers

// The one value of a one-cell argument: a single value, a one-cell array, or
// the values of a one-cell reference; false for anything larger.
bool OneCellValue(const CXlOper& v, CXlOper& out) {
    // A reference must be one area of exactly one cell; its value is read with Coerce, and a read
    // that is uninitialised or still an array counts as failure.
    if (v.IsRef()) {
        int rows = 0, cols = 0;
        v.GetDims(rows, cols);
        if (v.AreaCount() != 1 || rows != 1 || cols != 1) return false;
        out = v.Coerce();
        return out.IsInitialized() && !out.IsMulti();
    }
    if (v.IsMulti()) {
        // The product is taken in 64 bits so that a large array cannot overflow int.
        if (int64_t{v.Rows()} * v.Cols() != 1) return false;
        out = CXlOper::FromArg12(&v.Cell(0, 0).Raw());
        return true;
    }
    // Any other value (number, text, error or missing) is already a single value and passes
    // through unchanged.
    out = v;
    return true;
}

// A table seen with rows along the splicing direction (SPLICEROWS) or with
// rows and columns exchanged (SPLICECOLS).
struct Orientation {
    // True for SPLICEROWS, where a line is a row; false for SPLICECOLS, where a line is a column
    // and every index pair is swapped.
    bool rows;
    // A non-array counts as one line one cell wide, so a scalar splice behaves like a 1x1 block.
    int Along(const CXlOper& v) const { return !v.IsMulti() ? 1 : rows ? v.Rows() : v.Cols(); }
    int Across(const CXlOper& v) const { return !v.IsMulti() ? 1 : rows ? v.Cols() : v.Rows(); }
    const XLOPER12& At(const CXlOper& v, int along, int across) const {
        // A scalar gives itself at every position, so it repeats wherever it is placed.
        if (!v.IsMulti()) return v.Raw();
        return rows ? v.Cell(along, across).Raw() : v.Cell(across, along).Raw();
    }
    // Copies `count` lines of array `v` from line `first` on, their first
    // `across` cells, into the result from line `at` on.
    void CopyLines(CXlOper& result, int at, const CXlOper& v, int64_t first, int64_t count, int across) const {
        if (count <= 0 || across <= 0) return;
        // Array cells are stored row by row, so the stride between rows is the column count.
        const XLOPER12* cells = v.Raw().val.array.lparray;
        const size_t stride = static_cast<size_t>(v.Cols()), n = static_cast<size_t>(count);
        // By rows, copying starts at row `first`; by columns, it starts at column `first` of row 0
        // and takes `across` rows of `n` columns. For example, with a 3x4 source, first=2 and n=1,
        // the source starts at cells+2 and is read with stride 4.
        if (rows) result.CopyCellsIn(at, 0, cells + static_cast<size_t>(first) * stride, static_cast<int>(n), across, stride);
        else result.CopyCellsIn(0, at, cells + first, across, static_cast<int>(n), stride);
    }
    // What the texts of the first `across` cells of `count` lines of `v` from
    // line `first` on take (AnswerBudget::TextUnits).
    int64_t LineUnits(const CXlOper& v, int64_t first, int64_t count, int64_t across) const {
        if (count <= 0 || across <= 0) return 0;
        // A scalar stands in every one of the count*across cells, so its text is counted that many
        // times.
        if (!v.IsMulti()) return AnswerBudget::TextUnits(v.Raw()) * count * across;
        const XLOPER12* cells = v.Raw().val.array.lparray;
        const size_t stride = static_cast<size_t>(v.Cols());
        int64_t units = 0;
        for (int64_t i = first; i < first + count; ++i)
            for (int64_t j = 0; j < across; ++j)
                units += AnswerBudget::TextUnits(rows ? cells[i * stride + j] : cells[j * stride + i]);
        return units;
    }
    // Sets the cells `from` to `to` (exclusive) across of `count` lines from
    // line `at` on to `value`.
    void FillLines(CXlOper& result, int at, int64_t count, int from, int to, const XLOPER12& value) const {
        const int n = static_cast<int>(count);
        // By columns, the `from`..`to` range runs over rows and the `count` lines are columns.
        if (rows) result.FillCells(at, from, n, to - from, value);
        else result.FillCells(from, at, to - from, n, value);
    }
};

// Lays out the head lines kept before the splice point, then the splice, then the tail lines kept
// after the removed run, for either orientation.
CXlOper* Splice(CXlOper& result, Orientation o, const CXlOper& rangeArray, int64_t after, int64_t remove,
                const CXlOper& splice, const CXlOper& fillArg) {
    // Starting as #VALUE! means every early return of nullptr reports #VALUE!.
    result.SetErr(xlerrValue);
    if (!IsGiven(rangeArray) || !rangeArray.IsMulti()) return nullptr;
    const int64_t n = o.Along(rangeArray), width = o.Across(rangeArray);
    // A one-cell table, an `after` past the last line, or a removal count larger than the table is
    // rejected.
    if (n * width == 1 || after > n || remove > n) return nullptr;
    // A splice that is not given adds no lines and has no width.
    const int64_t spliceRows = IsGiven(splice) ? o.Along(splice) : 0, spliceWidth = IsGiven(splice) ? o.Across(splice) : 0;

    // #N/A fills the cells that a narrower splice leaves empty, unless Fill gives a value.
    CXlOper fill = CXlOper::Error(xlerrNA);
    // A multi-cell array as Fill returns a message instead of choosing one of its values.
    if (fillArg.IsMulti() && int64_t{fillArg.Rows()} * fillArg.Cols() != 1)
        return xll::XlResultText(L"#Error: Fill has multiple Values", {});
    if (IsGiven(fillArg)) OneCellValue(fillArg, fill);

    // Head rows, the splice, then the tail from row `tail` (none when negative).
    int64_t head, tail;
    // With nothing removed, a non-negative `after` splits the table there; any negative `after`
    // appends the splice after all n lines with no tail.
    if (remove == 0) {
        head = after >= 0 ? after : n;
        tail = after >= 0 ? after : -1;
    } else if (remove > 0) {
        // Only rows that exist are removed: a run past the end stops there.
        const int64_t removable = after >= 0 ? std::min(remove, n - after) : remove;
        // A negative `after` removes the last `remove` lines. For example, with n=5 and remove=2,
        // head=3 and the splice goes at the end.
        head = after >= 0 ? after : n - removable;
        tail = after >= 0 ? after + removable : -1;
    } else {
        // A negative removal count drops every line after `after`. When `after` is negative,
        // head=n, so nothing is dropped.
        head = after > 0 ? after : after == 0 ? 0 : n;
        tail = -1;
    }
    const int64_t tailRows = tail >= 0 ? n - tail : 0;
    // For example, with n=5, after=2, remove=1 and a two-line splice: head=2, tail=3, tailRows=2,
    // so out=6.
    const int64_t out = head + spliceRows + tailRows;
    // An empty result, such as removing every line with no splice, stays #VALUE!.
    if (out < 1) return nullptr;
    const int across = static_cast<int>(width);
    // The texts each cell shows: the rows kept, the splice (a one-wide splice
    // fills whole rows), and the fill only where a splice is narrower.
    const int64_t copied = std::min(spliceWidth, width);
    // The budget counts the out*width cells and the text each of them shows before the result is
    // sized.
    AnswerBudget budget(out, width);
    budget.AddTextUnits(o.LineUnits(rangeArray, 0, head, width) + o.LineUnits(rangeArray, tail, tailRows, width));
    // A one-wide splice has each of its values repeated across the whole line, so its texts count
    // `width` times.
    if (spliceWidth == 1) budget.AddTextsOf(splice, width);
    else budget.AddTextUnits(o.LineUnits(splice, 0, spliceRows, copied));
    if (spliceWidth > 1) budget.AddTextsOf(fill, spliceRows * (width - copied));
    // By columns, the result has `width` rows and `out` columns.
    SizeResultArrayForGapsOrFail(result, o.rows ? out : width, o.rows ? width : out);

    // Each cell is written once: the head, the splice (the fill where it is
    // narrower than the table), then the tail.
    int cursor = static_cast<int>(head);
    o.CopyLines(result, 0, rangeArray, 0, head, across);
    if (spliceWidth == 1) {  // a one-wide splice fills whole lines
        // For a scalar splice, spliceRows is 1 and At returns the scalar itself, so one whole line
        // holds it.
        for (int i = 0; i < spliceRows; ++i) o.FillLines(result, cursor + i, 1, 0, across, o.At(splice, i, 0));
    } else if (spliceRows > 0) {
        o.CopyLines(result, cursor, splice, 0, spliceRows, static_cast<int>(copied));
        // The cells to the right of the copied splice cells, up to the table width, get the fill
        // value.
        o.FillLines(result, cursor, spliceRows, static_cast<int>(copied), across, fill.Raw());
    }
    cursor += static_cast<int>(spliceRows);
    // The tail runs from line `tail` to the end of the table.
    if (tail >= 0) o.CopyLines(result, cursor, rangeArray, tail, n - tail, across);
    // A 1x1 result is returned as its single value.
    CollapseSingleCell(result);
    return nullptr;
}

// The 0-based position a SPLICECELLS Rows or Cols argument names among
// `count` rows or columns: missing the last; n from the start, -n from the
// end; false for 0, beyond the table, or anything but one number.
bool SplicePosition(const CXlOper& arg, int count, int& position) {
    // A missing position means the last row or column.
    if (!IsGiven(arg)) {
        position = count - 1;
        return true;
    }
    CXlOper v;
    if (!OneCellValue(arg, v) || !(v.IsNum() || v.IsInt())) return false;
    const double d = v.Num();
    // The range check comes before the cast so the conversion stays defined; NaN fails both
    // comparisons and is rejected.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return false;
    const int64_t k = static_cast<int64_t>(d);  // truncated toward zero
    // For example, with count=4: 2 gives position 1, -1 gives 3, -4 gives 0, and 0 or 5 is
    // rejected.
    if (k == 0 || k > count || k < -int64_t{count}) return false;
    position = static_cast<int>(k > 0 ? k - 1 : count + k);
    return true;
}

}  // namespace

CXlOper* SLICES_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& SliceRows,
                        const CXlOper& SliceColumns) {
    // Every early nullptr return leaves #VALUE!.
    result.SetErr(xlerrValue);
    if (!IsGiven(Range_Array)) return nullptr;
    // A scalar counts as a 1x1 table.
    int rows = 1, cols = 1;
    if (Range_Array.IsRef()) Range_Array.GetDims(rows, cols);
    else if (Range_Array.IsMulti()) rows = Range_Array.Rows(), cols = Range_Array.Cols();

    std::vector<int> rowList, colList;
    int nr = -1, nc = -1;
    // The same flag goes to both resolver calls and is read after the second one.
    bool consecutive = true;
    std::wstring message = L"Slices ";
    if (!ResolveRowColSelector(true, Range_Array, SliceRows, nr, message, rowList, consecutive))
        return xll::XlResultText(message, {});
    // Each resolver call starts from the same message prefix.
    message = L"Slices ";
    if (!ResolveRowColSelector(false, Range_Array, SliceColumns, nc, message, colList, consecutive))
        return xll::XlResultText(message, {});
    // If no rows or no columns are chosen, the result is #VALUE!.
    if (nr <= 0 || nc <= 0) return nullptr;
    constexpr const wchar_t* kRowsOutside = L"#Error: SliceRows - Outside bounds of Range_Array";
    constexpr const wchar_t* kColsOutside = L"#Error: SliceCols - Outside bounds of Range_Array";

    // A run of a reference is returned as a reference. For example, rowList starting at 1 with
    // nr=3 and colList starting at 0 with nc=2 becomes Resize(3,2).Offset(1,0).
    if (Range_Array.IsRef() && consecutive) {
        const int64_t r0 = rowList[0], c0 = colList[0];
        // The whole run must fit inside the range, checked from its first index and its length.
        if (r0 < 0 || r0 + nr > rows) return xll::XlResultText(kRowsOutside, {});
        if (c0 < 0 || c0 + nc > cols) return xll::XlResultText(kColsOutside, {});
        result = Range_Array.Resize(nr, nc).Offset(static_cast<int>(r0), static_cast<int>(c0));
        return nullptr;
    }
    AnswerBudget budget(nr, nc);  // the cells, before the range is read
    CXlOper read;
    try {
        // A reference is read; an array is read where it is, not copied.
        read = Range_Array.IsRef() ? Range_Array.Coerce() : CXlOper::FromArg12(&Range_Array.Raw());
    } catch (const xll::CXlRuntimeException&) {
        return nullptr;  // an unreadable range is #VALUE!, never a slice of zeros
    }
    const CXlOper& values = read;
    // Each chosen index is bounds-checked before any cell is read.
    for (int r : rowList)
        if (r < 0 || r >= rows) return xll::XlResultText(kRowsOutside, {});
    for (int c : colList)
        if (c < 0 || c >= cols) return xll::XlResultText(kColsOutside, {});
    // Only text cells add to the budget, by their length, once for each time they are chosen.
    if (values.IsMulti()) {
        for (int r : rowList)
            for (int c : colList) {
                const xll::CXlCell cell = values.Cell(r, c);
                if (cell.IsStr()) budget.AddText(static_cast<int64_t>(cell.StrView().size()));
            }
    } else {
        // A non-array value stands in all nr*nc cells.
        budget.AddTextsOf(values, int64_t{nr} * nc);
    }
    SizeResultArray(result, nr, nc);
    // The fast row copy needs the read values to have the dimensions measured earlier and the
    // chosen columns to be adjacent in order.
    bool columnRun = values.IsMulti() && values.Rows() == rows && values.Cols() == cols;
    for (int j = 1; j < nc && columnRun; ++j) columnRun = colList[j] == colList[0] + j;
    // A row or column chosen again shares the cells of its first copy.
    std::vector<int> firstRow(static_cast<size_t>(rows), -1), firstCol(static_cast<size_t>(cols), -1);
    // Records whether any row index appears twice, which rules out copying all rows in one call.
    bool rowsRepeat = false;
    for (int i = 0; i < nr; ++i) {
        int& first = firstRow[static_cast<size_t>(rowList[i])];
        if (first < 0) first = i;
        else rowsRepeat = true;
    }
    // Each column index maps to the first output column that chose it.
    for (int j = 0; j < nc; ++j)
        if (int& first = firstCol[static_cast<size_t>(colList[j])]; first < 0) first = j;
    // The first chosen column of row 0; each chosen row is found from here by steps of the full
    // row width.
    const XLOPER12* runStart = columnRun ? values.Raw().val.array.lparray + colList[0] : nullptr;
    if (!values.IsMulti()) {
        result.FillCells(0, 0, nr, nc, values.Raw());  // the one value in every cell
    } else if (columnRun && !rowsRepeat) {
        // Adjacent columns: the chosen rows gathered whole, their texts in one piece each.
        result.CopyRowsIn(0, runStart, static_cast<size_t>(cols), rowList, nc);
    } else {
        for (int i = 0; i < nr; ++i) {
            // A row chosen earlier shares the cells of its first output row instead of copying
            // them again.
            if (const int first = firstRow[static_cast<size_t>(rowList[i])]; first < i) {
                result.ShareCellsIn(i, 0, first, 0, 1, nc);
            } else if (columnRun) {
                result.CopyRowsIn(i, runStart, static_cast<size_t>(cols), std::span<const int>(&rowList[i], 1), nc);
            } else {
                for (int j = 0; j < nc; ++j) {
                    xll::CXlCell out = result.Cell(i, j);
                    // A repeated column shares the cell already written in the same output row.
                    if (const int k = firstCol[static_cast<size_t>(colList[j])]; k < j) out.ShareCell(result.Cell(i, k));
                    else out.AssignCell(values.Cell(rowList[i], colList[j]).Raw());
                }
            }
        }
    }
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* SPLICECELLS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Rows, const CXlOper& Cols,
                             const CXlOper& Splice, const CXlOper& Rows2, const CXlOper& Cols2,
                             const CXlOper& Splice2, const CXlOper& Rows3, const CXlOper& Cols3,
                             const CXlOper& Splice3, const CXlOper& Rows4, const CXlOper& Cols4,
                             const CXlOper& Splice4, const CXlOper& Rows5, const CXlOper& Cols5,
                             const CXlOper& Splice5) {
    result.SetErr(xlerrValue);
    // The table must be an array of more than one cell, and the first Splice must be given.
    if (!Range_Array.IsMulti() || int64_t{Range_Array.Rows()} * Range_Array.Cols() == 1 || !IsGiven(Splice))
        return nullptr;
    const int rows = Range_Array.Rows(), cols = Range_Array.Cols();
    // The cells are replaced in a copy, so the argument itself is left unchanged.
    CXlOper copy(Range_Array);
    const CXlOper* triples[5][3] = {{&Rows, &Cols, &Splice},
                                    {&Rows2, &Cols2, &Splice2},
                                    {&Rows3, &Cols3, &Splice3},
                                    {&Rows4, &Cols4, &Splice4},
                                    {&Rows5, &Cols5, &Splice5}};
    for (const auto& t : triples) {
        // A group whose splice is not given is skipped, even if its Rows and Cols are set.
        if (!IsGiven(*t[2])) continue;
        int r, c;
        CXlOper value;
        // A splice of several cells cannot go into one cell.
        if (!SplicePosition(*t[0], rows, r) || !SplicePosition(*t[1], cols, c) || !OneCellValue(*t[2], value))
            return xll::XlResultError(xlerrValue);
        // Groups are applied in order, so a later group naming the same cell overwrites an earlier
        // one.
        copy.Cell(r, c).AssignCell(value);
    }
    result = std::move(copy);
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* SPLICEROWS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& AfterRow,
                            const CXlOper& RemoveRows, const CXlOper& Splice, const CXlOper& Fill) {
    // The static conversion parameters give the argument name for messages, the kMET flags and the
    // default of -1.
    static const xll::CScalarConvertParams<int32_t> kAfter{L"AfterRow", kMET, -1};
    static const xll::CScalarConvertParams<int32_t> kRemove{L"RemoveRows", kMET, 0};
    // Both values are widened to 64 bits before Splice compares them with the table size.
    const int64_t after = xll::XlReadScalarLong(AfterRow, kAfter), remove = xll::XlReadScalarLong(RemoveRows, kRemove);
    // Orientation {true} makes rows the lines that Splice inserts and removes.
    return ::Splice(result, {true}, Range_Array, after, remove, Splice, Fill);
}

CXlOper* SPLICECOLS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& AfterColumn,
                            const CXlOper& RemoveColumns, const CXlOper& Splice, const CXlOper& Fill) {
    static const xll::CScalarConvertParams<int32_t> kAfter{L"AfterColumn", kMET, -1};
    static const xll::CScalarConvertParams<int32_t> kRemove{L"RemoveColumns", kMET, 0};
    const int64_t after = xll::XlReadScalarLong(AfterColumn, kAfter);
    const int64_t remove = xll::XlReadScalarLong(RemoveColumns, kRemove);
    // Orientation {false} makes columns the lines, and Splice swaps the result dimensions to
    // match.
    return ::Splice(result, {false}, Range_Array, after, remove, Splice, Fill);
}

// Each entry's argument count matches its table: 3 for SLICES, 16 for SPLICECELLS and 5 each for
// the two splice-lines functions.
XLL_REGISTER(kSlices)
XLL_REGISTER(kSpliceCells)
XLL_REGISTER(kSpliceRows)
XLL_REGISTER(kSpliceCols)

XLL_ENTRY12(SLICES_12, kSlices, SLICES_12_Impl, 3)
XLL_ENTRY12(SPLICECELLS_12, kSpliceCells, SPLICECELLS_12_Impl, 16)
XLL_ENTRY12(SPLICEROWS_12, kSpliceRows, SPLICEROWS_12_Impl, 5)
XLL_ENTRY12(SPLICECOLS_12, kSpliceCols, SPLICECOLS_12_Impl, 5)
