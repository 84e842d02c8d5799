// Narrowing an OR group's rows by bisection on columns the data are sorted
// by (nSorted), instead of reading every cell. Each sorted criterion costs
// about 2 log2(rows) single-cell reads. Criteria that do not qualify are left
// to the passes.
#pragma once

#include "filter/criteria.h"
#include "filter/row_intervals.h"

enum class BisectStatus : int {
    Inconsistent = -1,  // the search for the last equal row did not end on an equal row
    EqualBlock = 0,     // some rows equal the value
    AllAfter = 1,       // every row is after the value
    Between = 2,        // no row equals it: the last row before and the first after are known
    AllBefore = 3,      // every row is before the value
};

// Sets SortedDone on the leading criteria of the group [start, end] that the
// sorted search can apply: at most `sortedCount` of them, on data or separate
// columns, comparison operators with a non-empty value and no AnyType, each
// following an equality on an earlier column or a criterion on its own
// column, and none after a not-equal. `allowed` is false when the data's
// first row looks like a header that no label named.
void MarkSortedCriteria(CriterionRecord* records, int start, int end, int sortedCount, bool allowed);

// Lower-bound search of the record's value in rows [first, last] of `column`
// (a reference; rows of the column), empty cells after everything, in the
// group's direction `order`. Returns 0, or -1 when a cell cannot be read.
int BisectSortedCriterion(const CriterionRecord& record, const xll::CXlOper& column, int first, int last, int& outFirst,
                          int& outLast, BisectStatus& status, int order);

// After EqualBlock: `first` holds the first equal row and `last` a row after
// the equal rows (or the range's last row); on return `last` holds the last
// equal row, or status is Inconsistent. Returns 0, or -1 on a failed read.
int BisectSortedCriterionFallback(const CriterionRecord& record, const xll::CXlOper& column, int& first, int& last,
                                  BisectStatus& status, int order);

// The sorted stage of one group: applies its SortedDone criteria from
// `start` on, in order, to the data rows [firstRow, lastRow]; `rows` receives
// the group's rows (possibly none) and `next` the index of the first
// criterion left to the passes. Returns 0, or -1 when a read fails or a
// search is inconsistent.
int ApplySortedCriteria(const xll::CXlOper& range, const CriterionRecord* records, const xll::CXlOper* columns,
                        int start, int end, int order, int firstRow, int lastRow, RowIntervalList& rows, int& next);
