// The criteria an OR group still has to apply after the sorted search (the
// driver has cut a tall range's rows below its last value): the rows may have
// their start moved by one call of Excel's MATCH; then three passes — value arrays,
// columns of the data range, separate columns — narrow the row list criterion
// by criterion, in an order planned by cost. Each criterion's cells come from
// one block spanning the list (kept for later criteria and the result when
// the column is needed again) or one block per interval, by the cost rule of
// column_reads.h; results never depend on the plan or the read mode.
#pragma once

#include "filter/column_reads.h"
#include "filter/criteria.h"
#include "filter/row_intervals.h"

// Applies the criteria firstIndex..lastIndex that have neither SortedDone nor
// OrGroup to the (non-empty) list `current`, using `spare` as working room.
// Column blocks come from and go to `blocks`. Returns 0, or -1 when a read
// fails.
int FilterRowsByCriteria(const xll::CXlOper& dataRange, RowIntervalList& current, RowIntervalList& spare,
                         int firstIndex, int lastIndex, const CriterionRecord* records, const xll::CXlOper* columns,
                         ColumnBlocks& blocks);

// Keys (kind class + type class) x 100 + index for positions firstIndex to
// lastIndex of `plan`, sorted ascending, criteria of one class on the same
// column next to each other (0 for entries no pass applies);
// matchIndex: the group's first equality on a column (-1 when none);
// dataColumnCount: the number of its data-column criteria.
void PlanCriteriaOrder(int* plan, const CriterionRecord* records, int firstIndex, int lastIndex, int& matchIndex,
                       int& dataColumnCount);

// Whether Excel's MATCH finding the record's value answers the engine's own
// equality: a logical, or a short plain text without "~" (MATCH's escape).
bool MatchShortcutAgrees(const CriterionRecord& record);

// Asks Excel's MATCH for the first row of rows first..last (data rows) of the
// column whose cell equals the record's value; true and `first` moved there
// when found, false when the call fails or finds nothing (no shortcut).
bool NarrowRowsByMatch(const xll::CXlOper& column, const CriterionRecord& record, int& first, int last);

// Tests data rows first..last of one criterion against the cells of `view`
// (row d is view row d + RowOffset - blockFirstRow) and appends the runs of
// matching rows to `out`.
void FilterIntervalsByCriterion(const ValueArrayView& view, int blockFirstRow, int first, int last,
                                const CriterionRecord& record, RowIntervalList& out);
