// The row set of the criteria engine: a sorted list of inclusive ranges of
// data rows, never one flag per row. Rows count from 0 at the top of the data
// range (a header row, when there is one, is row 0).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

struct RowInterval {
    int32_t First;
    int32_t Last;
};

// Only Items[0] to Items[Count - 1] are in the list; Items may be longer.
// Intervals are sorted by First, do not overlap, and have First <= Last.
struct RowIntervalList {
    int32_t Count = 0;
    std::vector<RowInterval> Items = std::vector<RowInterval>(100);

    bool Empty() const { return Count == 0; }
    void Clear() {
        Count = 0;
        if (Items.empty()) Items.resize(1);
        Items[0] = {-1, -1};
    }
    const RowInterval& Front() const { return Items[0]; }
    const RowInterval& Back() const { return Items[Count - 1]; }
    const RowInterval* begin() const { return Items.data(); }
    const RowInterval* end() const { return Items.data() + Count; }
    // The number of rows in the list.
    int64_t RowCount() const;
};

// Appends [first, last], which must not start before the last interval
// starts; an overlapping interval is merged, a touching one kept apart.
inline void AppendRowInterval(RowIntervalList& list, int first, int last) {
    if (list.Count > 0 && first <= list.Items[list.Count - 1].Last) {
        RowInterval& back = list.Items[list.Count - 1];
        back.First = std::min(back.First, first);
        back.Last = std::max(back.Last, last);
        return;
    }
    ++list.Count;
    if (list.Items.size() < static_cast<size_t>(list.Count)) list.Items.resize(2 * static_cast<size_t>(list.Count));
    list.Items[list.Count - 1] = {first, last};
}
// out := in with overlapping and touching intervals merged (out may be in).
void NormaliseRowIntervals(RowIntervalList& out, const RowIntervalList& in);
// out := the rows of `in` within [first, last], normalised (out may be in).
void ClipRowIntervals(RowIntervalList& out, const RowIntervalList& in, int first, int last);
// out := the rows in a or in b, normalised; out is a third list.
void UnionRowIntervals(RowIntervalList& out, const RowIntervalList& a, const RowIntervalList& b);
