#include "filter/query_results.h"

#include <vector>

#include "addin/helpers.h"
#include "filter/criteria.h"
#include "toolkit/host.h"

using xll::CXlOper;

namespace {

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

CXlOper ReadPart(const CXlOper& range, int firstRow, int lastRow, int firstCol, int lastCol) {
    CXlOper values;
    if (ReadReferenceValues(ReferencePart(range, firstRow, lastRow, firstCol, lastCol), values) != xlretSuccess)
        throw xll::CXlRuntimeException(L"Runtime error - target must contain a value type");
    return values;
}

// Hands every selected cell of columns firstCol..lastCol of the range to
// `fn(row, column, cell)`, row by row (row counts the selected rows from 0,
// column from 0 at firstCol). The cells come from column blocks spanning the
// list (held, or read now: one read per column) when the cost rule finds one
// read of the span cheaper, else from one read of all the columns per
// interval.
template <class Fn>
void VisitSelectedCells(const CXlOper& range, int firstCol, int lastCol, const RowIntervalList& rows,
                        ColumnBlocks& blocks, Fn fn) {
    int rangeRows = 0, rangeCols = 0;
    range.GetDims(rangeRows, rangeCols);
    const int spanFirst = rows.Front().First, spanLast = rows.Back().Last;
    const int width = lastCol - firstCol + 1;
    std::vector<CXlOper> refs;
    std::vector<const ColumnBlock*> held(static_cast<size_t>(width), nullptr);
    int missing = 0;
    for (int c = 0; c < width; ++c) {
        refs.push_back(ReferencePart(range, 0, rangeRows - 1, firstCol + c, firstCol + c));
        held[c] = blocks.Find(refs[c], spanFirst, spanLast);
        missing += held[c] ? 0 : 1;
    }
    if (missing == 0 || ReadSpanAtOnce(rows, missing)) {
        for (int c = 0; c < width; ++c) {
            if (held[c]) continue;
            blocks.Share(refs[c]);  // kept while the other columns are read
            held[c] = blocks.Read(refs[c], spanFirst, spanLast);
            if (!held[c]) throw xll::CXlRuntimeException(L"Runtime error - target must contain a value type");
        }
        const int64_t top = range.FirstArea().rwFirst;
        int row = 0;
        for (const RowInterval& r : rows) {
            for (int d = r.First; d <= r.Last; ++d, ++row)
                for (int c = 0; c < width; ++c) fn(row, c, held[c]->Cell(top, d));
        }
        return;
    }
    int row = 0;
    for (const RowInterval& r : rows) {
        const CXlOper values = ReadPart(range, r.First, r.Last, firstCol, lastCol);
        ValueArrayView view;
        MakeValueArrayView(view, values);
        for (int i = 0; i < view.rows; ++i, ++row)
            for (int c = 0; c < view.columns; ++c) fn(row, c, view.Cell(i, c));
    }
}

}  // namespace

void CopySelectedRows(CXlOper& out, const CXlOper& range, int returnColumn, const RowIntervalList& rows,
                      ColumnBlocks& blocks) {
    int rangeRows = 0, columns = 0;
    range.GetDims(rangeRows, columns);
    const bool allColumns = returnColumn == kAllColumns;
    const int firstCol = allColumns ? 0 : returnColumn, lastCol = allColumns ? columns - 1 : returnColumn;
    VisitSelectedCells(range, firstCol, lastCol, rows, blocks, [&out](int row, int c, const XLOPER12& cell) {
        if (IsCopyableCell(cell)) out.Cell(row, c).AssignCell(cell);
    });
}

void BuildQueryResult(CXlOper& result, QueryMode mode, const CXlOper& range, int returnColumn,
                      const RowIntervalList& rows, ColumnBlocks& blocks) {
    int rangeRows = 0, columns = 0;
    range.GetDims(rangeRows, columns);
    const int64_t total = rows.RowCount();
    const bool allColumns = returnColumn == kAllColumns;
    const int firstCol = allColumns ? 0 : returnColumn, lastCol = allColumns ? columns - 1 : returnColumn;

    if (mode == QueryMode::FilterMatchingRows) {
        CXlOper out;
        if (total > xll::kMaxRows || !SizeResultArray(out, static_cast<int>(total), lastCol - firstCol + 1))
            throw xll::CXlErrorException(xlerrValue);
        CopySelectedRows(out, range, returnColumn, rows, blocks);
        result = std::move(out);
        return;
    }

    // Excel's SUM and COUNTA over the selected cells, added up here: SUM takes
    // the number cells, COUNTA every cell that is not empty (empty texts and
    // errors included); an error cell adds nothing to a sum.
    const bool count = mode == QueryMode::CountMatchingRows;
    std::vector<double> totals(static_cast<size_t>(lastCol - firstCol + 1), 0.0);
    VisitSelectedCells(range, firstCol, lastCol, rows, blocks, [&](int, int c, const XLOPER12& cell) {
        const DWORD type = cell.xltype & xltypeMask;
        if (count) totals[static_cast<size_t>(c)] += type != xltypeNil ? 1 : 0;
        else if (type == xltypeNum) totals[static_cast<size_t>(c)] += cell.val.num;
    });
    if (!allColumns) {
        result.SetNum(totals[0]);
        return;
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
