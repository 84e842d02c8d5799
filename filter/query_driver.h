// The data-range query behind FILTER.IFS, FILTER.SORTED, FILTER.MATCH,
// ASUMIFS and ACOUNTIFS: checks the arguments, resolves every criterion
// column, parses and types the criteria, splits them into OR groups, narrows
// each group's rows by the sorted search and the passes, unites the groups and
// builds the result.
#pragma once

#include <span>

#include "filter/criteria.h"
#include "filter/query_results.h"

// Fills `result`. `pairs` holds Col1, Crit1, ..., Col18, Crit18 in argument
// order (36 values).
void QueryDataRange(xll::CXlOper& result, QueryMode mode, const xll::CXlOper& nSorted, const xll::CXlOper& range,
                    const xll::CXlOper& returnColumn, std::span<const xll::CXlOper* const> pairs);

// The return column: a header label (sets headerUsed) or a number n, giving
// n - 1, so that 0 gives kAllColumns. Returns 0, or -1 when a label is not in
// the header row.
int ResolveReturnColumn(const xll::CXlOper& headerBlock, const xll::CXlOper& returnColumn, int& column,
                        bool& headerUsed);

// Resolves Col_k of a data-column pair: a header label or a number gives the
// record's Column, "#OR" or "#OR#" makes the record an OR marker. Returns 0,
// or -1 when Col_k cannot be resolved.
int ResolveCriteriaColumn(const xll::CXlOper& headerBlock, const xll::CXlOper& column, CriterionRecord& record,
                          bool& headerUsed);

// dst := rows firstRow .. firstRow + rows - 1, columns firstColumn ..
// lastColumn of src: read through Excel for a reference (the return code),
// copied into the already sized dst for an array (0).
int CopyRangeBlock(xll::CXlOper& dst, const xll::CXlOper& src, int firstRow, int firstColumn, int lastColumn, int rows);

// Lines separate columns and value arrays up with the data rows (RowOffset)
// and sets HeaderFlag. Returns 0, or -1 when a column's length fits no rule.
int CheckCriteriaColumnSizes(const xll::CXlOper* columns, CriterionRecord* records, int lastRow, int count,
                             bool headerUsed);
