#include "filter/query_results.h"

#include <algorithm>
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

// Hands the selected cells of columns firstCol..lastCol of the range to
// `fn(row, column, first, rows, cols, stride)` in blocks: rows x cols cells
// from `first`, `stride` cells from one row to the next, their top-left
// cell at (row, column) of the selection (row counts the selected rows from
// 0, column from 0 at firstCol). The cells come from column blocks spanning
// the list (held, or read now: one read per column), a slab of rows of each
// column at a time, when the cost rule finds one read of the span cheaper,
// else from one read of all the columns per interval.
template <class Fn>
void VisitSelectedBlocks(const CXlOper& range, int firstCol, int lastCol, const RowIntervalList& rows,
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
        // A slab of rows across all the columns at a time: the selection is
        // visited nearly in its own order.
        const int64_t top = range.FirstArea().rwFirst;
        int row = 0;
        for (const RowInterval& r : rows) {
            for (int d = r.First; d <= r.Last; d += kCopySlabRows) {
                const int count = std::min(kCopySlabRows, r.Last - d + 1);
                for (int c = 0; c < width; ++c) fn(row, c, &held[c]->Cell(top, d), count, 1, size_t{1});
                row += count;
            }
        }
        return;
    }
    int row = 0;
    for (const RowInterval& r : rows) {
        const CXlOper values = ReadPart(range, r.First, r.Last, firstCol, lastCol);
        ValueArrayView view;
        MakeValueArrayView(view, values);
        fn(row, 0, view.first, view.rows, view.columns, static_cast<size_t>(view.columns));
        row += view.rows;
    }
}

}  // namespace

void CopySelectedRows(CXlOper& out, const CXlOper& range, int returnColumn, const RowIntervalList& rows,
                      ColumnBlocks& blocks) {
    int rangeRows = 0, columns = 0;
    range.GetDims(rangeRows, columns);
    const bool allColumns = returnColumn == kAllColumns;
    const int firstCol = allColumns ? 0 : returnColumn, lastCol = allColumns ? columns - 1 : returnColumn;
    VisitSelectedBlocks(range, firstCol, lastCol, rows, blocks,
                        [&out](int row, int col, const XLOPER12* first, int count, int cols, size_t stride) {
                            bool plain = true;
                            for (int i = 0; i < count && plain; ++i)
                                for (int c = 0; c < cols; ++c) plain = plain && IsCopyableCell(first[i * stride + c]);
                            // A block of plain values goes in whole, its texts in one run.
                            if (plain) {
                                out.CopyCellsIn(row, col, first, count, cols, stride);
                                return;
                            }
                            for (int i = 0; i < count; ++i)
                                for (int c = 0; c < cols; ++c)
                                    if (IsCopyableCell(first[i * stride + c]))
                                        out.Cell(row + i, col + c).AssignCell(first[i * stride + c]);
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
    VisitSelectedBlocks(range, firstCol, lastCol, rows, blocks,
                        [&](int, int col, const XLOPER12* first, int rowCount, int cols, size_t stride) {
                            for (int i = 0; i < rowCount; ++i)
                                for (int c = 0; c < cols; ++c) {
                                    const XLOPER12& cell = first[i * stride + c];
                                    const DWORD type = cell.xltype & xltypeMask;
                                    double& total = totals[static_cast<size_t>(col + c)];
                                    if (count) total += type != xltypeNil ? 1 : 0;
                                    else if (type == xltypeNum) total += cell.val.num;
                                }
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
