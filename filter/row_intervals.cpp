#include "filter/row_intervals.h"

#include <algorithm>

int64_t RowIntervalList::RowCount() const {
    int64_t n = 0;
    for (const RowInterval& r : *this) n += int64_t{r.Last} - r.First + 1;
    return n;
}

namespace {

// Appends `r` to `out`, merging it into the last interval when they overlap
// or touch.
void AppendMerged(RowIntervalList& out, RowInterval r) {
    if (out.Count > 0 && r.First <= out.Items[out.Count - 1].Last + 1) {
        RowInterval& back = out.Items[out.Count - 1];
        back.Last = std::max(back.Last, r.Last);
        return;
    }
    AppendRowInterval(out, r.First, r.Last);
}

}  // namespace

void NormaliseRowIntervals(RowIntervalList& out, const RowIntervalList& in) {
    RowIntervalList merged;
    merged.Clear();
    for (const RowInterval& r : in) AppendMerged(merged, r);
    out = std::move(merged);
}

void ClipRowIntervals(RowIntervalList& out, const RowIntervalList& in, int first, int last) {
    RowIntervalList parts;
    parts.Clear();
    for (const RowInterval& r : in) {
        const int a = std::max(r.First, first), b = std::min(r.Last, last);
        if (a <= b) AppendMerged(parts, {a, b});
    }
    out = std::move(parts);
}

void UnionRowIntervals(RowIntervalList& out, const RowIntervalList& a, const RowIntervalList& b) {
    out.Clear();
    out.Items.resize(std::max<size_t>(1, static_cast<size_t>(a.Count) + b.Count));
    const RowInterval *i = a.begin(), *j = b.begin();
    while (i != a.end() || j != b.end()) {
        const bool takeA = j == b.end() || (i != a.end() && i->First <= j->First);
        AppendMerged(out, takeA ? *i++ : *j++);
    }
}
