// Bisection over lookup columns declared sorted: the first or the last row of
// the run of rows whose keys equal a lookup key, or, when no row equals it,
// the nearest row before it in the table's order (which only approximate
// lookups accept). Written once over a cell accessor, so reference tables
// (cells read through Excel one probe at a time) and array tables share it.
//
// The order assumed: rows sorted on the first lookup column in the declared
// direction, equal first columns sorted on the second, and so on, under
// CompareLookupKey; empty cells only after the last key. On a window that does
// not follow it the answers carry no further meaning.
#pragma once

#include <cstdint>
#include <vector>

#include "lookup/options.h"

// One key of a search: row `keyRow` of the prepared keys, found in the
// table's 1-based `columns` (the first compared first, the others breaking
// ties). The two key-text scratch values are reused from search to search.
struct SortedSearchKey {
    const xll::CXlOper& keys;
    int keyRow;
    const std::vector<int32_t>& columns;
    int lookupCount;
    bool caseSensitive;
    LookupKeyText& keyText;
    LookupKeyText& tieText;
};

// A table cell that could not be read: the search has no answer.
inline constexpr int kSearchFailed = -1;

// Rows lo..hi (1-based, inclusive; body rows of a reference table, rows of
// the whole array of an array table); `ascending` is the direction. Answer a
// row, 0 for none, or kSearchFailed. `exact` tells whether a probed row
// equalled the key on every lookup column.
int FindFirstSortedMatchInRange(RangeCells& body, const SortedSearchKey& key, int lo, int hi, bool ascending, bool& exact);
int FindLastSortedMatchInRange(RangeCells& body, const SortedSearchKey& key, int lo, int hi, bool ascending, bool& exact);
int FindFirstSortedMatchInArray(const ArrayCells& table, const SortedSearchKey& key, int lo, int hi, bool ascending,
                                bool& exact);
int FindLastSortedMatchInArray(const ArrayCells& table, const SortedSearchKey& key, int lo, int hi, bool ascending,
                               bool& exact);

// The same through either accessor.
inline int FindFirstSortedMatch(RangeCells& body, const SortedSearchKey& key, int lo, int hi, bool ascending, bool& exact) {
    return FindFirstSortedMatchInRange(body, key, lo, hi, ascending, exact);
}
inline int FindLastSortedMatch(RangeCells& body, const SortedSearchKey& key, int lo, int hi, bool ascending, bool& exact) {
    return FindLastSortedMatchInRange(body, key, lo, hi, ascending, exact);
}
inline int FindFirstSortedMatch(const ArrayCells& table, const SortedSearchKey& key, int lo, int hi, bool ascending,
                                bool& exact) {
    return FindFirstSortedMatchInArray(table, key, lo, hi, ascending, exact);
}
inline int FindLastSortedMatch(const ArrayCells& table, const SortedSearchKey& key, int lo, int hi, bool ascending,
                               bool& exact) {
    return FindLastSortedMatchInArray(table, key, lo, hi, ascending, exact);
}
