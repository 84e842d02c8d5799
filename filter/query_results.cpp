#include "filter/query_results.h"

#include <vector>

#include "addin/helpers.h"
#include "filter/criteria.h"
#include "toolkit/host.h"

using xll::CXlOper;

namespace {

// Selections denser than this (rows over span) are read in one piece.
constexpr double kBulkCopyDensity = 0.25;

// Cells whose type a result may hold; others leave their result cell as it was.
bool IsCopyableCell(const XLOPER12& cell) {
    switch (cell.xltype & xltypeMask) {
        case xltypeNum:
        case xltypeStr:
        case xltypeBool:
        case xltypeErr:
        case xltypeNil: return true;
        default: return false;
    }
}

// Copies rows firstRow..lastRow of `block` into `out` from row `outRow` on;
// returns the next free row of `out`.
int CopyRows(CXlOper& out, int outRow, const ValueArrayView& block, int firstRow, int lastRow) {
    for (int r = firstRow; r <= lastRow; ++r, ++outRow) {
        for (int c = 0; c < block.columns; ++c) {
            const XLOPER12& cell = block.Cell(r, c);
            if (IsCopyableCell(cell)) out.Cell(outRow, c).AssignCell(cell);
        }
    }
    return outRow;
}

CXlOper ReadPart(const CXlOper& range, int firstRow, int lastRow, int firstCol, int lastCol) {
    CXlOper values;
    if (ReadReferenceValues(ReferencePart(range, firstRow, lastRow, firstCol, lastCol), values) != xlretSuccess)
        throw xll::CXlRuntimeException(L"Runtime error - target must contain a value type");
    return values;
}

// Adds the number cells of a block to per-column sums, or counts its
// non-empty cells per column.
void Accumulate(const ValueArrayView& block, bool count, std::vector<double>& totals) {
    for (int r = 0; r < block.rows; ++r) {
        for (int c = 0; c < block.columns; ++c) {
            const DWORD type = block.Cell(r, c).xltype & xltypeMask;
            if (count) totals[c] += type != xltypeNil ? 1 : 0;
            else if (type == xltypeNum) totals[c] += block.Cell(r, c).val.num;
        }
    }
}

// The sum or count of one interval of one column: Excel's SUM or COUNTA over
// the reference; when SUM answers an error (an error cell among the rows),
// the interval's cells are read and only the error cells are left out, as
// the all-columns path does.
double AggregateInterval(const CXlOper& range, const RowInterval& r, int column, bool count) {
    const CXlOper part = ReferencePart(range, r.First, r.Last, column, column);
    CXlOper answer;
    if (xll::XlCallExcel(answer, count ? xlfCounta : xlfSum, {&part}) == xlretSuccess && answer.IsNum())
        return answer.Num();
    std::vector<double> total(1, 0.0);
    const CXlOper values = ReadPart(range, r.First, r.Last, column, column);
    ValueArrayView view;
    MakeValueArrayView(view, values);
    Accumulate(view, count, total);
    return total[0];
}

}  // namespace

void CopySelectedRows(CXlOper& out, const CXlOper& range, int returnColumn, const RowIntervalList& rows) {
    int rangeRows = 0, columns = 0;
    range.GetDims(rangeRows, columns);
    const int spanFirst = rows.Front().First, spanLast = rows.Back().Last;
    const bool allColumns = returnColumn == kAllColumns;
    const int firstCol = allColumns ? 0 : returnColumn, lastCol = allColumns ? columns - 1 : returnColumn;
    const CXlOper span = ReadPart(range, spanFirst, spanLast, firstCol, lastCol);
    if (!span.IsMulti()) {
        out.Cell(0, 0) = span;
        return;
    }
    ValueArrayView view;
    MakeValueArrayView(view, span);
    int outRow = 0;
    for (const RowInterval& r : rows) outRow = CopyRows(out, outRow, view, r.First - spanFirst, r.Last - spanFirst);
}

void BuildQueryResult(CXlOper& result, QueryMode mode, const CXlOper& range, int returnColumn,
                      const RowIntervalList& rows) {
    int rangeRows = 0, columns = 0;
    range.GetDims(rangeRows, columns);
    const int64_t total = rows.RowCount();
    const bool allColumns = returnColumn == kAllColumns;
    const int firstCol = allColumns ? 0 : returnColumn, lastCol = allColumns ? columns - 1 : returnColumn;

    if (mode == QueryMode::FilterMatchingRows) {
        CXlOper out;
        if (total > xll::kMaxRows || !SizeResultArray(out, static_cast<int>(total), lastCol - firstCol + 1))
            throw xll::CXlErrorException(xlerrValue);
        const int64_t span = int64_t{rows.Back().Last} - rows.Front().First + 1;
        if (static_cast<double>(total) / static_cast<double>(span) > kBulkCopyDensity) {
            CopySelectedRows(out, range, returnColumn, rows);
        } else {
            int outRow = 0;
            for (const RowInterval& r : rows) {
                const CXlOper values = ReadPart(range, r.First, r.Last, firstCol, lastCol);
                ValueArrayView view;
                MakeValueArrayView(view, values);
                outRow = CopyRows(out, outRow, view, 0, view.rows - 1);
            }
        }
        result = std::move(out);
        return;
    }

    const bool count = mode == QueryMode::CountMatchingRows;
    if (!allColumns) {
        double sum = 0;
        for (const RowInterval& r : rows) sum += AggregateInterval(range, r, returnColumn, count);
        result.SetNum(sum);
        return;
    }
    std::vector<double> totals(static_cast<size_t>(columns), 0.0);
    for (const RowInterval& r : rows) {
        const CXlOper values = ReadPart(range, r.First, r.Last, 0, columns - 1);
        ValueArrayView view;
        MakeValueArrayView(view, values);
        Accumulate(view, count, totals);
    }
    CXlOper out;
    if (!SizeResultArray(out, 1, columns)) throw xll::CXlErrorException(xlerrValue);
    for (int c = 0; c < columns; ++c) out.Cell(0, c).SetNum(totals[static_cast<size_t>(c)]);
    result = std::move(out);
}

void BuildMatchingBlocks(CXlOper& result, const RowIntervalList& rows) {
    CXlOper out;
    if (!SizeResultArray(out, rows.Count, 2)) throw xll::CXlErrorException(xlerrValue);
    int i = 0;
    for (const RowInterval& r : rows) {
        out.Cell(i, 0).SetNum(r.First + 1);
        out.Cell(i, 1).SetNum(int64_t{r.Last} - r.First + 1);
        ++i;
    }
    result = std::move(out);
}
