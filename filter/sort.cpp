#include "filter/sort.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <algorithm>
#include <numeric>
#include <string>

#include "addin/collation.h"
#include "addin/helpers.h"

namespace {

using xll::XStringView;
using XString = std::basic_string<XCHAR>;

int Sign(int v) { return (v > 0) - (v < 0); }
template <class T>
int Order(T a, T b) {
    return (a > b) - (a < b);
}

// The type code a cell sorts by: number 1, text 2, logical 4, error 16,
// empty 256 (other codes, which value arrays do not hold, sort by their own).
uint32_t SortTypeOf(const XLOPER12& cell) {
    const uint32_t t = cell.xltype & xltypeMask;
    return t == xltypeInt ? xltypeNum : t;
}


int CompareSortTexts(XStringView a, XStringView b, SortCompareMode mode) {
    if (mode == SortCompareMode::Binary) return Sign(a.compare(b));
    return CollateWithoutHyphens(a, b, mode == SortCompareMode::Collate);
}

// One key cell as the sort compares it: its type code and a value that
// orders cells of that type (a number, FALSE 0 / TRUE 1, an error code, or
// a text's rank among the column's texts).
struct KeyCell {
    double value;
    uint32_t type;
};

// Ranks the texts of `column` in rows [0, rows) of the view: equal texts
// (by the mode's comparison) share a rank, and ranks ascend with the order.
// Each distinct text is compared, and stripped, once per call.
void RankTexts(const ValueArrayView& view, int rows, int column, SortCompareMode mode, KeyCell* cells, size_t stride) {
    struct Hash {
        size_t operator()(XStringView s) const { return std::hash<XStringView>()(s); }
    };
    boost::unordered_flat_map<XStringView, uint32_t, Hash> ids;
    std::vector<XStringView> distinct;
    std::vector<uint32_t> idOfRow(static_cast<size_t>(rows), 0);
    for (int r = 0; r < rows; ++r) {
        const XLOPER12& cell = view.Cell(r, column);
        if ((cell.xltype & xltypeMask) != xltypeStr) continue;
        auto [it, added] = ids.try_emplace(xll::StrViewOf(cell), static_cast<uint32_t>(distinct.size()));
        if (added) distinct.push_back(it->first);
        idOfRow[r] = it->second;
    }
    if (distinct.empty()) return;

    // The comparison keys of the distinct texts: the collating modes strip
    // each text once.
    std::vector<XString> stripped;
    std::vector<XStringView> compared(distinct);
    if (mode != SortCompareMode::Binary) {
        stripped.resize(distinct.size());
        for (size_t i = 0; i < distinct.size(); ++i) compared[i] = WithoutHyphens(distinct[i], stripped[i]);
    }
    auto compare = [&](uint32_t a, uint32_t b) {
        if (mode == SortCompareMode::Binary) return Sign(distinct[a].compare(distinct[b]));
        return CollateStripped(compared[a], distinct[a].size(), compared[b], distinct[b].size(),
                               mode == SortCompareMode::Collate);
    };
    std::vector<uint32_t> byOrder(distinct.size());
    std::iota(byOrder.begin(), byOrder.end(), 0u);
    std::sort(byOrder.begin(), byOrder.end(), [&](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
    std::vector<uint32_t> rank(distinct.size());
    uint32_t current = 0;
    for (size_t i = 0; i < byOrder.size(); ++i) {
        if (i && compare(byOrder[i - 1], byOrder[i]) != 0) ++current;
        rank[byOrder[i]] = current;
    }
    for (int r = 0; r < rows; ++r)
        if (cells[r * stride].type == xltypeStr) cells[r * stride].value = rank[idOfRow[r]];
}

// The key cells of rows [0, rows), row-major (one per key), and the keys'
// directions.
struct PreparedKeys {
    std::vector<KeyCell> cells;
    std::vector<int> signs;
    size_t width = 0;

    // <0, 0 or >0 as row a sorts before, with or after row b.
    int Compare(int a, int b) const {
        const KeyCell* x = &cells[a * width];
        const KeyCell* y = &cells[b * width];
        for (size_t k = 0; k < width; ++k) {
            if (x[k].type != y[k].type) {
                const int c = x[k].type < y[k].type ? -1 : 1;
                // Empty cells come last in both directions.
                return x[k].type == xltypeNil || y[k].type == xltypeNil ? c : c * signs[k];
            }
            if (x[k].value != y[k].value) return (x[k].value < y[k].value ? -1 : 1) * signs[k];
        }
        return 0;
    }
};

PreparedKeys PrepareKeys(const ValueArrayView& view, int rows, SortCompareMode mode, std::span<const SortKey> keys) {
    PreparedKeys p;
    for (SortKey k : keys) {
        if (k == 0) continue;
        // The most negative int has no magnitude: it names no column.
        if (k < -view.columns || k > view.columns) throw xll::CXlErrorException(xlerrValue);
        p.signs.push_back(k < 0 ? -1 : 1);
    }
    p.width = p.signs.size();
    p.cells.resize(static_cast<size_t>(rows) * p.width);
    size_t slot = 0;
    for (SortKey k : keys) {
        if (k == 0) continue;
        const int column = (k < 0 ? -k : k) - 1;
        KeyCell* cells = p.cells.data() + slot;
        bool anyText = false;
        for (int r = 0; r < rows; ++r) {
            const XLOPER12& cell = view.Cell(r, column);
            KeyCell& out = cells[r * p.width];
            out.type = SortTypeOf(cell);
            switch (out.type) {
                case xltypeNum: out.value = (cell.xltype & xltypeMask) == xltypeInt ? cell.val.w : cell.val.num; break;
                case xltypeBool: out.value = cell.val.xbool ? 1 : 0; break;
                case xltypeErr: out.value = cell.val.err; break;
                case xltypeStr: anyText = true; [[fallthrough]];
                default: out.value = 0;
            }
        }
        if (anyText) RankTexts(view, rows, column, mode, cells, p.width);
        ++slot;
    }
    return p;
}

// Stable merge sort of order[first..last]: runs of at most 20 entries are
// insertion-sorted, then merged pairwise, pass after pass. `compare` answers
// <0, 0 or >0; an entry passes another only when it sorts strictly before.
template <class Compare>
void StableMergeSort(int* order, int first, int last, Compare compare) {
    if (last <= first) return;
    double count = last - first + 1.0;
    size_t runs = 1;
    while (count > 20.0) {
        count *= 0.25;
        runs *= 4;
    }
    std::vector<int> bounds(runs + 1);  // bounds[i]: the last index of run i
    bounds[0] = first - 1;
    for (size_t i = 1; i < runs; ++i) bounds[i] = first + static_cast<int>(static_cast<double>(i) * count);
    bounds[runs] = last;

    for (size_t i = 1; i <= runs; ++i) {
        const int start = bounds[i - 1] + 1;
        for (int p = start + 1; p <= bounds[i]; ++p) {
            const int e = order[p];
            int q = p;
            for (; q > start && compare(e, order[q - 1]) < 0; --q) order[q] = order[q - 1];
            order[q] = e;
        }
    }
    if (runs == 1) return;

    std::vector<int> scratch(order + first, order + last + 1);
    int* from = order;
    int* to = scratch.data() - first;  // indexed like `order`
    while (runs > 1) {
        size_t merged = 0;
        for (size_t i = 1; i <= runs; i += 2) {
            const int lo = bounds[i - 1] + 1, mid = bounds[i];
            const int hi = i + 1 <= runs ? bounds[i + 1] : mid;
            int l = lo, r = mid + 1, out = lo;
            if (r <= hi && compare(from[mid], from[r]) > 0) {
                while (l <= mid && r <= hi) to[out++] = compare(from[l], from[r]) > 0 ? from[r++] : from[l++];
            }
            // Already in order (or one run used up): the rest as it stands.
            std::copy(from + l, from + mid + 1, to + out);
            out += mid + 1 - l;
            std::copy(from + r, from + hi + 1, to + out);
            bounds[++merged] = hi;
        }
        runs = merged;
        std::swap(from, to);
    }
    if (from != order) std::copy(from + first, from + last + 1, order + first);
}

}  // namespace

int CompareRowsOnKey(const ValueArrayView& view, int rowA, int rowB, int column, SortCompareMode mode) {
    const XLOPER12& a = view.Cell(rowA, column);
    const XLOPER12& b = view.Cell(rowB, column);
    const uint32_t ta = SortTypeOf(a), tb = SortTypeOf(b);
    if (ta != tb) return ta < tb ? -1 : 1;
    switch (ta) {
        case xltypeNum: {
            auto num = [](const XLOPER12& x) { return (x.xltype & xltypeMask) == xltypeInt ? x.val.w : x.val.num; };
            return Order(num(a), num(b));
        }
        case xltypeBool: return Order(a.val.xbool != 0, b.val.xbool != 0);
        case xltypeErr: return Order(a.val.err, b.val.err);
        case xltypeStr: return CompareSortTexts(xll::StrViewOf(a), xll::StrViewOf(b), mode);
        default: return 0;
    }
}

void SortRowIndices(std::vector<int>& order, const ValueArrayView& view, int first, int last, SortCompareMode mode,
                    std::span<const SortKey> keys) {
    if (first < 0 || last >= static_cast<int>(order.size()) || last >= view.rows || last <= first) return;
    const PreparedKeys prepared = PrepareKeys(view, last + 1, mode, keys);
    StableMergeSort(order.data(), first, last, [&](int a, int b) { return prepared.Compare(a, b); });
}

std::vector<int> SortedRowOrder(const ValueArrayView& view, int rows, SortCompareMode mode,
                                std::span<const SortKey> keys) {
    rows = std::clamp(rows, 0, view.rows);
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    SortRowIndices(order, view, 0, rows - 1, mode, keys);
    return order;
}

int IndexSortRows(xll::CXlOper& result, const xll::CXlOper& data, int rows, int cols, SortCompareMode mode,
                  std::span<const SortKey> keys, bool indexOutput) {
    xll::CXlOper read;
    const xll::CXlOper* values = &data;
    if (data.IsRef()) {
        if (ReadReferenceValues(data.Resize(rows, cols), read) != xlretSuccess) return -1;
        values = &read;
    }
    ValueArrayView view;
    MakeValueArrayView(view, *values);
    rows = std::min(rows, view.rows);
    cols = std::min(cols, view.columns);
    const std::vector<int> order = SortedRowOrder(view, rows, mode, keys);

    if (indexOutput) {
        if (!SizeResultArray(result, rows, 1)) throw xll::CXlErrorException(xlerrValue);
        for (int j = 0; j < rows; ++j) result.Cell(j, 0).SetNum(order[j] + 1.0);
        return 0;
    }
    if (!SizeResultArray(result, rows, cols)) throw xll::CXlErrorException(xlerrValue);
    XLOPER12* base = result.Ptr()->val.array.lparray;
    for (int j = 0; j < rows; ++j) {
        XLOPER12* to = base + static_cast<size_t>(j) * cols;
        const XLOPER12* from = &view.Cell(order[j], 0);
        for (int c = 0; c < cols; ++c) xll::CXlCell(to + c, base).AssignCell(from[c]);
    }
    return 0;
}
