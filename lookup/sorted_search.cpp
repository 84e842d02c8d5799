#include "lookup/sorted_search.h"

namespace {

// Keeps L and R such that rows up to L lie before the key and rows from R on
// at or after it (first-row search), or rows up to L at or before it and rows
// from R on after it (last-row search); "before" follows the direction.
template <class Cells>
int SortedSearch(Cells& cells, const SortedSearchKey& k, int lo, int hi, bool ascending, bool lastOfRun, bool& exact) {
    exact = false;
    const XLOPER12& key = KeyAt(k.keys, k.keyRow, 0);
    k.keyText.Set(key, k.caseSensitive);
    int left = lo - 1, right = hi + 1;
    while (right - left > 1) {
        const int mid = (left + right) >> 1;
        const XLOPER12* cell = cells.Read(mid, k.columns[0]);
        if (!cell) return kSearchFailed;
        if (ViewOf(*cell).IsNil()) {  // empty cells lie after every key
            right = mid;
            continue;
        }
        int c = CompareLookupKey(*cell, key, k.keyText, k.caseSensitive);
        if (c == 0 && k.lookupCount >= 2) {
            c = CompareTieColumns(cells, k.keys, k.keyRow, k.columns, k.lookupCount, k.tieText, k.caseSensitive,
                                  mid);
            if (c <= kUnreadableTie) return kSearchFailed;
        }
        if (c == 0) exact = true;
        const bool before = ascending ? c < 0 : c > 0;
        const bool after = ascending ? c > 0 : c < 0;
        if (lastOfRun) (after ? right : left) = mid;
        else (before ? left : right) = mid;
    }
    if (!lastOfRun && exact) return right;
    return right > lo ? left : 0;
}

}  // namespace

int FindFirstSortedMatchInRange(RangeCells& body, const SortedSearchKey& key, int lo, int hi, bool ascending, bool& exact) {
    return SortedSearch(body, key, lo, hi, ascending, false, exact);
}

int FindLastSortedMatchInRange(RangeCells& body, const SortedSearchKey& key, int lo, int hi, bool ascending, bool& exact) {
    return SortedSearch(body, key, lo, hi, ascending, true, exact);
}

int FindFirstSortedMatchInArray(const ArrayCells& table, const SortedSearchKey& key, int lo, int hi, bool ascending,
                                bool& exact) {
    return SortedSearch(table, key, lo, hi, ascending, false, exact);
}

int FindLastSortedMatchInArray(const ArrayCells& table, const SortedSearchKey& key, int lo, int hi, bool ascending,
                               bool& exact) {
    return SortedSearch(table, key, lo, hi, ascending, true, exact);
}
