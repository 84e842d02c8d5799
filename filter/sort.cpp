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
    return t == xltypeInt ? uint32_t{xltypeNum} : t;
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

// Turns rows' codes on one key into dense ranks, in place: ranks ascend
// with (class, value) and equal codes share one. Answers the number of ranks.
uint64_t RankCodes(std::vector<uint64_t>& values, const std::vector<uint8_t>& classes) {
    const size_t n = values.size();
    std::vector<uint64_t>& ranks = values;
    // One class whose values lie within 2^32 of each other (text ranks,
    // logicals, errors): the distance from the smallest ranks them.
    bool oneClass = true;
    uint64_t lo = values[0], hi = values[0];
    for (size_t i = 0; i < n; ++i) {
        oneClass &= classes[i] == classes[0];
        lo = std::min(lo, values[i]);
        hi = std::max(hi, values[i]);
    }
    if (oneClass && hi - lo < (uint64_t{1} << 32)) {
        for (size_t i = 0; i < n; ++i) ranks[i] = values[i] - lo;
        return hi - lo + 1;
    }
    // Otherwise (numbers): the distinct codes, each row's id among them,
    // the ids ordered.
    struct Code {
        uint64_t value;
        uint8_t cls;
        bool operator==(const Code&) const = default;
    };
    struct Hash {
        size_t operator()(const Code& c) const { return static_cast<size_t>(c.value ^ (uint64_t{c.cls} << 56)); }
    };
    boost::unordered_flat_map<Code, uint32_t, Hash> ids;
    std::vector<Code> distinct;
    for (size_t i = 0; i < n; ++i) {
        const auto [it, added] = ids.try_emplace(Code{values[i], classes[i]}, static_cast<uint32_t>(distinct.size()));
        if (added) distinct.push_back(it->first);
        ranks[i] = it->second;
    }
    std::vector<uint32_t> byOrder(distinct.size());
    std::iota(byOrder.begin(), byOrder.end(), 0u);
    std::sort(byOrder.begin(), byOrder.end(), [&](uint32_t a, uint32_t b) {
        return distinct[a].cls != distinct[b].cls ? distinct[a].cls < distinct[b].cls
                                                  : distinct[a].value < distinct[b].value;
    });
    std::vector<uint64_t> rankOfId(distinct.size());
    for (size_t i = 0; i < byOrder.size(); ++i) rankOfId[byOrder[i]] = i;
    for (uint64_t& r : ranks) r = rankOfId[r];
    return distinct.size();
}

// Sorts order[first..last] stably by one code per row: a least-significant-
// digit radix sort by the code's bytes, skipping those on which all the rows
// agree. Each pass is a stable counting sort. Codes that fit 32 bits are
// sorted as such, moving half the bytes.
template <class Code>
void RadixSortByCode(int* order, int first, int last, const std::vector<uint64_t>& code) {
    struct Entry {
        Code code;
        uint32_t row;
    };
    constexpr int kDigits = sizeof(Code);
    const size_t n = static_cast<size_t>(last - first + 1);
    std::vector<Entry> entries(n), scratch(n);
    std::array<std::array<uint32_t, 256>, kDigits> counts{};
    for (size_t i = 0; i < n; ++i) {
        const auto row = static_cast<uint32_t>(order[first + i]);
        entries[i] = {static_cast<Code>(code[row]), row};
        for (int d = 0; d < kDigits; ++d) ++counts[d][(entries[i].code >> (8 * d)) & 0xFF];
    }
    for (int d = 0; d < kDigits; ++d) {
        auto& count = counts[d];
        const int shift = 8 * d;
        if (count[(entries[0].code >> shift) & 0xFF] == n) continue;  // every row has this byte
        uint32_t start = 0;
        for (uint32_t& c : count) start += std::exchange(c, start);
        for (const Entry& e : entries) scratch[count[(e.code >> shift) & 0xFF]++] = e;
        entries.swap(scratch);
    }
    for (size_t i = 0; i < n; ++i) order[first + i] = static_cast<int>(entries[i].row);
}

// Sorts order[first..last] stably by the keys: each key's codes are ranked,
// and the ranks of consecutive keys are joined into one number per row while
// their product of rank counts fits 64 bits; the joined codes are then
// sorted from the last to the first, so that the first key decides first and
// rows equal on every key keep their order.
void SortRowsByKeys(int* order, int first, int last, const ValueArrayView& view, SortCompareMode mode,
                    std::span<const SortKey> keys) {
    const int rows = last + 1;
    std::vector<std::vector<uint64_t>> joined;  // one code per row for each run of keys
    std::vector<uint64_t> spans;                // the number of codes of each run
    std::vector<uint64_t> ranks;
    std::vector<uint8_t> classes;
    for (SortKey key : keys) {
        if (key == 0) continue;
        KeyCodes(view, rows, mode, key, ranks, classes);
        const uint64_t count = RankCodes(ranks, classes);
        if (joined.empty() || spans.back() > UINT64_MAX / count) {
            joined.push_back(std::move(ranks));  // a run's first key: its ranks are the codes
            spans.push_back(count);
            continue;
        }
        std::vector<uint64_t>& code = joined.back();
        for (int r = 0; r < rows; ++r) code[r] = code[r] * count + ranks[r];
        spans.back() *= count;
    }
    for (size_t g = joined.size(); g-- > 0;) {
        if (spans[g] <= uint64_t{1} << 32) RadixSortByCode<uint32_t>(order, first, last, joined[g]);
        else RadixSortByCode<uint64_t>(order, first, last, joined[g]);
    }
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
    SortRowsByKeys(order.data(), first, last, view, mode, keys);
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
