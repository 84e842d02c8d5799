#include "filter/sort.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <numeric>
#include <string>

#include "addin/collation.h"
#include "addin/helpers.h"
#include "toolkit/text.h"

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

// Ranks the texts of `column` in rows [0, rows) of the view: equal texts
// (by the mode's comparison) share a rank, and ranks ascend with the order.
// Each distinct text is compared, and stripped, once per call. Answers the
// rank of each row (0 for rows holding no text).
std::vector<uint32_t> RankTexts(const ValueArrayView& view, int rows, int column, SortCompareMode mode) {
    struct Hash {
        using is_avalanching = void;
        size_t operator()(XStringView s) const { return xll::HashXChars(s.data(), s.size()); }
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
    if (distinct.empty()) return idOfRow;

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
    for (uint32_t& id : idOfRow) id = rank[id];
    return idOfRow;
}

// A row's sort code on one key column: a class and a value, compared as
// unsigned numbers in that order, the key's direction already applied, so
// that sorting needs no cell, text or sign. Classes ascend number, text,
// logical, error (then the codes value arrays do not hold); an empty cell
// is last in both directions.
struct SortCode {
    uint64_t value;
    uint32_t row;
    uint8_t cls;
};
constexpr uint8_t kEmptyClass = 255;

uint8_t ClassOf(uint32_t type) {
    switch (type) {
        case xltypeNum: return 0;
        case xltypeStr: return 1;
        case xltypeBool: return 2;
        case xltypeErr: return 3;
        case xltypeNil: return kEmptyClass;
        default: return static_cast<uint8_t>(4 + std::countr_zero(type));
    }
}

// The codes of rows [0, rows) on one key (a SortKey naming a column).
void KeyCodes(const ValueArrayView& view, int rows, SortCompareMode mode, SortKey key, std::vector<uint64_t>& values,
              std::vector<uint8_t>& classes) {
    const int column = (key < 0 ? -key : key) - 1;
    values.assign(static_cast<size_t>(rows), 0);
    classes.assign(static_cast<size_t>(rows), 0);
    bool anyText = false;
    for (int r = 0; r < rows; ++r) {
        const XLOPER12& cell = view.Cell(r, column);
        const uint32_t type = SortTypeOf(cell);
        classes[r] = ClassOf(type);
        switch (type) {
            case xltypeNum: {
                double v = (cell.xltype & xltypeMask) == xltypeInt ? cell.val.w : cell.val.num;
                if (v == 0) v = 0;  // -0 equals 0
                // The double's bits, flipped so that they order as the numbers do.
                const uint64_t bits = std::bit_cast<uint64_t>(v);
                values[r] = bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
                break;
            }
            case xltypeBool: values[r] = cell.val.xbool ? 1 : 0; break;
            case xltypeErr: values[r] = static_cast<uint32_t>(cell.val.err); break;
            case xltypeStr: anyText = true; break;
            default: break;
        }
    }
    if (anyText) {
        const std::vector<uint32_t> ranks = RankTexts(view, rows, column, mode);
        for (int r = 0; r < rows; ++r)
            if (classes[r] == 1) values[r] = ranks[r];
    }
    if (key > 0) return;
    for (int r = 0; r < rows; ++r)
        if (classes[r] != kEmptyClass) {
            classes[r] = static_cast<uint8_t>(kEmptyClass - 1 - classes[r]);
            values[r] = ~values[r];
        }
}

// Sorts order[first..last] stably by the keys' codes: a least-significant-
// digit radix sort, the last key first, each key by its value's bytes and
// then its class; digits on which all the rows agree are skipped. Each pass
// is a stable counting sort, so rows equal on every key keep their order.
void RadixSortRows(int* order, int first, int last, const ValueArrayView& view, SortCompareMode mode,
                   std::span<const SortKey> keys) {
    const size_t n = static_cast<size_t>(last - first + 1);
    std::vector<SortCode> codes(n), scratch(n);
    std::vector<uint64_t> values;
    std::vector<uint8_t> classes;
    for (size_t i = 0; i < n; ++i) codes[i].row = static_cast<uint32_t>(order[first + i]);
    for (size_t k = keys.size(); k-- > 0;) {
        if (keys[k] == 0) continue;
        KeyCodes(view, last + 1, mode, keys[k], values, classes);
        // Eight value bytes and the class: their counts, in one pass.
        constexpr int kDigits = 9;
        std::vector<std::array<uint32_t, 256>> counts(kDigits);
        for (auto& c : counts) c.fill(0);
        for (SortCode& c : codes) {
            c.value = values[c.row];
            c.cls = classes[c.row];
            for (int d = 0; d < 8; ++d) ++counts[d][(c.value >> (8 * d)) & 0xFF];
            ++counts[8][c.cls];
        }
        for (int d = 0; d < kDigits; ++d) {
            auto& count = counts[d];
            auto digit = [d](const SortCode& c) -> unsigned {
                return d == 8 ? c.cls : static_cast<unsigned>((c.value >> (8 * d)) & 0xFF);
            };
            if (count[digit(codes[0])] == n) continue;  // every row has the same digit
            uint32_t start = 0;
            for (uint32_t& c : count) start += std::exchange(c, start);
            for (const SortCode& c : codes) scratch[count[digit(c)]++] = c;
            codes.swap(scratch);
        }
    }
    for (size_t i = 0; i < n; ++i) order[first + i] = static_cast<int>(codes[i].row);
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
    for (SortKey k : keys)
        // The most negative int has no magnitude: it names no column.
        if (k != 0 && (k < -view.columns || k > view.columns)) throw xll::CXlErrorException(xlerrValue);
    RadixSortRows(order.data(), first, last, view, mode, keys);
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
    result.CopyRowsIn(0, view.first, static_cast<size_t>(view.columns), order, cols);
    return 0;
}
