// The stable multi-key sort of a table's rows: row numbers are sorted, the
// cells stay where they are. Rows equal on every key keep their input order,
// ascending and descending alike; empty cells sort after every value in both
// directions. Used by the VSORT functions and to order the distinct lists.
#pragma once

#include <span>
#include <vector>

#include "filter/criteria.h"
#include "toolkit/xloper.h"

// How two texts compare.
enum class SortCompareMode : int {
    Binary = 0,       // UTF-16 code units, case-sensitive, no locale rules
    Collate = 1,      // the locale's collation, ignoring case
    CollateCase = 2,  // the locale's collation, with case
};

// A 1-based column number of the table: positive sorts that column
// ascending, negative descending; 0 ends a key list.
using SortKey = int;

// The most keys a sort call takes.
inline constexpr int kMaxSortKeys = 15;

// <0, 0 or >0 as row rowA sorts before, with or after row rowB on the
// 0-based `column`, ascending, by type first (number, text, logical, error,
// empty), then by value. This is the comparison itself, cell by cell; the
// sort below reads keys it prepared once per call and gives the same order.
int CompareRowsOnKey(const ValueArrayView& view, int rowA, int rowB, int column, SortCompareMode mode);

// Sorts order[first..last] (row numbers of `view`) stably by the key list:
// its non-zero slots in order, each a SortKey. Keys must name columns of the
// view (|key| <= columns); a key that does not throws #VALUE!.
void SortRowIndices(std::vector<int>& order, const ValueArrayView& view, int first, int last, SortCompareMode mode,
                    std::span<const SortKey> keys);

// The first `rows` rows of `view` in sorted order (0-based row numbers).
std::vector<int> SortedRowOrder(const ValueArrayView& view, int rows, SortCompareMode mode,
                                std::span<const SortKey> keys);

// Sorts rows x cols of `data` (a reference is cut to that size from its
// top-left cell and read through Excel; an array or single value is used as
// it is) and writes either the sorted rows or, with `indexOutput`, the
// 1-based input row numbers in sorted order as a column. 0 on success, -1
// when Excel cannot read the reference; nothing to return throws #VALUE!.
int IndexSortRows(xll::CXlOper& result, const xll::CXlOper& data, int rows, int cols, SortCompareMode mode,
                  std::span<const SortKey> keys, bool indexOutput);
