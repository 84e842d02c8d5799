// Turning the selected rows of a query into its worksheet result: the cells
// of the return column or of all columns, their sum or count (one column, or
// per column), or the position and length of each block of adjacent rows.
#pragma once

#include "filter/column_reads.h"
#include "filter/row_intervals.h"
#include "toolkit/xloper.h"

enum class QueryMode : int {
    FilterMatchingRows = 0,  // FILTER.IFS, FILTER.SORTED
    SumMatchingRows = 1,     // ASUMIFS
    CountMatchingRows = 3,   // ACOUNTIFS
    MatchingBlocks = 5,      // FILTER.MATCH
};

// The return column that stands for all columns.
inline constexpr int kAllColumns = -1;

// Modes FilterMatchingRows, SumMatchingRows and CountMatchingRows over the
// (non-empty) list of data rows of `range`. returnColumn: 0-based, counted
// from the range's first column (it may lie beyond either side of the range),
// or kAllColumns. Sums and counts are added up from the cells themselves (as
// Excel's SUM and COUNTA count them), never by a call per interval. Column
// blocks the criteria read are reused from `blocks`.
void BuildQueryResult(xll::CXlOper& result, QueryMode mode, const xll::CXlOper& range, int returnColumn,
                      const RowIntervalList& rows, ColumnBlocks& blocks);

// FilterMatchingRows: copies the selected rows into `out`, which is already
// sized, in one pass over the columns' blocks (or one read per interval when
// the list is a few short intervals of a tall range).
void CopySelectedRows(xll::CXlOper& out, const xll::CXlOper& range, int returnColumn, const RowIntervalList& rows,
                      ColumnBlocks& blocks);

// MatchingBlocks: one row per interval, its 1-based row in the data range and
// its row count.
void BuildMatchingBlocks(xll::CXlOper& result, const RowIntervalList& rows);
