#include "filter/sort.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

// Dense ranks of distinct items in the order `compare` (<0, 0, >0) gives:
// items that compare equal share a rank. Answers the number of ranks.
template <class Compare>
uint32_t RankDistinct(size_t count, Compare compare, std::vector<uint32_t>& rank) {
    std::vector<uint32_t> byOrder(count);
    std::iota(byOrder.begin(), byOrder.end(), 0u);
    std::sort(byOrder.begin(), byOrder.end(), [&](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
    rank.resize(count);
    uint32_t current = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i && compare(byOrder[i - 1], byOrder[i]) != 0) ++current;
        rank[byOrder[i]] = current;
    }
    return count ? current + 1 : 0;
}

// The ranks of distinct texts by the mode's comparison; the collating modes
// strip each text once.
uint32_t RankTexts(const std::vector<XStringView>& texts, SortCompareMode mode, std::vector<uint32_t>& rank) {
    if (mode == SortCompareMode::Binary)
        return RankDistinct(texts.size(), [&](uint32_t a, uint32_t b) { return Sign(texts[a].compare(texts[b])); },
                            rank);
    std::vector<XString> buffers(texts.size());
    std::vector<XStringView> stripped(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) stripped[i] = WithoutHyphens(texts[i], buffers[i]);
    const bool ignoreCase = mode == SortCompareMode::Collate;
    return RankDistinct(
        texts.size(),
        [&](uint32_t a, uint32_t b) {
            return CollateStripped(stripped[a], texts[a].size(), stripped[b], texts[b].size(), ignoreCase);
        },
        rank);
}

// Sorts `order` (row numbers, or ids) stably by their codes (each below
// `span`): a least-significant-digit radix sort with as few passes
// of at most 11 bits as the span needs, each a stable counting sort; a single
// pass when the span is small.
template <class Code>
void RadixSortByCode(std::span<int> order, const std::vector<Code>& code, uint64_t span) {
    const int bits = std::bit_width(span - 1);
    if (bits == 0) return;  // one code: nothing moves
    constexpr int kMaxDigitBits = 11;
    const int passes = (bits + kMaxDigitBits - 1) / kMaxDigitBits;
    const int digitBits = (bits + passes - 1) / passes;
    const size_t buckets = size_t{1} << digitBits;
    auto digit = [&](int row, int pass) {
        return static_cast<size_t>(code[row] >> (pass * digitBits)) & (buckets - 1);
    };
    std::vector<uint32_t> counts(buckets * passes, 0);
    for (int row : order)
        for (int p = 0; p < passes; ++p) ++counts[p * buckets + digit(row, p)];
    std::vector<int> scratch(order.size());
    std::span<int> from = order, to = scratch;
    for (int p = 0; p < passes; ++p) {
        uint32_t* count = counts.data() + p * buckets;
        if (count[digit(from[0], p)] == from.size()) continue;  // every row has this digit
        uint32_t start = 0;
        for (size_t b = 0; b < buckets; ++b) start += std::exchange(count[b], start);
        for (int row : from) to[count[digit(row, p)]++] = row;
        std::swap(from, to);
    }
    if (from.data() != order.data()) std::copy(from.begin(), from.end(), order.begin());
}

// A cell other than a text or an empty one as it sorts: its type code, then
// bits that order as its values do.
struct ValueCode {
    uint32_t type;
    uint64_t bits;
    bool operator==(const ValueCode&) const = default;
};

ValueCode CodeOf(const XLOPER12& cell, uint32_t type) {
    switch (type) {
        case xltypeNum: {
            double v = (cell.xltype & xltypeMask) == xltypeInt ? cell.val.w : cell.val.num;
            if (v == 0) v = 0;  // -0 equals 0
            // The double's bits, flipped so that they order as the numbers do.
            const uint64_t bits = std::bit_cast<uint64_t>(v);
            return {type, bits >> 63 ? ~bits : bits | (uint64_t{1} << 63)};
        }
        case xltypeBool: return {type, cell.val.xbool != 0};
        case xltypeErr: return {type, static_cast<uint32_t>(cell.val.err) ^ 0x80000000u};  // signed order
        default: return {type, 0};  // any other pair of equal types is equal
    }
}

// The ranks of distinct value codes: by type, then by bits. The codes are
// radix-sorted, by bits and then stably by type, not compared one by one:
// a column of many distinct numbers would have a comparison sort read them
// from all over memory.
void RankValues(const std::vector<ValueCode>& values, std::vector<uint32_t>& rank) {
    std::vector<uint64_t> bits(values.size());
    std::vector<uint32_t> types(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        bits[i] = values[i].bits;
        types[i] = values[i].type;
    }
    std::vector<int> byOrder(values.size());
    std::iota(byOrder.begin(), byOrder.end(), 0);
    if (!values.empty()) {
        RadixSortByCode(byOrder, bits, UINT64_MAX);
        RadixSortByCode(byOrder, types, uint64_t{*std::max_element(types.begin(), types.end())} + 1);
    }
    rank.resize(values.size());
    for (size_t i = 0; i < byOrder.size(); ++i) rank[byOrder[i]] = static_cast<uint32_t>(i);
}

// Copies of texts, laid one after another in blocks that never move.
class TextCopies {
public:
    XStringView Add(XStringView text) {
        if (blocks_.empty() || kBlock - used_ < text.size()) {
            blocks_.emplace_back(new XCHAR[std::max(kBlock, text.size())]);
            used_ = 0;
        }
        XCHAR* copy = blocks_.back().get() + used_;
        std::copy(text.begin(), text.end(), copy);
        used_ += text.size();
        return {copy, text.size()};
    }

private:
    static constexpr size_t kBlock = size_t{1} << 16;
    std::vector<std::unique_ptr<XCHAR[]>> blocks_;
    size_t used_ = 0;
};

// Each row's rank on one key, in rank[0, rows): dense, ascending with the
// key's order (its direction applied), equal cells sharing one; empty cells
// take the last rank in both directions. Only the column's distinct values,
// found by hashing, are compared. Answers the number of ranks.
uint32_t RankKeyColumn(const ValueArrayView& view, int rows, SortCompareMode mode, SortKey key,
                       std::vector<uint32_t>& rank) {
    struct TextHash {
        using is_avalanching = void;
        size_t operator()(XStringView s) const { return xll::HashXChars(s.data(), s.size()); }
    };
    // Equal texts by length, then by their bytes in one memcmp (an empty
    // view may have no data): the view's own comparison walks them unit by
    // unit.
    struct TextEqual {
        bool operator()(XStringView a, XStringView b) const {
            return a.size() == b.size() &&
                   (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(XCHAR)) == 0);
        }
    };
    struct CodeHash {
        size_t operator()(const ValueCode& c) const { return std::hash<uint64_t>()(c.bits ^ uint64_t{c.type} << 40); }
    };
    // The distinct texts are looked up in copies of their own, which lie
    // near each other, not where they stand among the cells.
    boost::unordered_flat_map<XStringView, uint32_t, TextHash, TextEqual> textIds;
    TextCopies copies;
    std::vector<XStringView> texts;
    boost::unordered_flat_map<ValueCode, uint32_t, CodeHash> valueIds;
    std::vector<ValueCode> values;

    // First each row's id among the column's distinct texts (marked) or
    // distinct other values.
    constexpr uint32_t kText = 1u << 31, kEmpty = UINT32_MAX;
    const int column = (key < 0 ? -key : key) - 1;
    rank.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        // Wide rows put each key cell in a cache line of its own: the cells
        // a few rows on are fetched while this one is looked up.
        if (r + 32 < rows) __builtin_prefetch(&view.Cell(r + 32, column));
        const XLOPER12& cell = view.Cell(r, column);
        const uint32_t type = SortTypeOf(cell);
        if (type == xltypeStr) {
            const XStringView text = xll::StrViewOf(cell);
            auto it = textIds.find(text);
            if (it == textIds.end()) {
                const XStringView copy = copies.Add(text);
                it = textIds.try_emplace(copy, static_cast<uint32_t>(texts.size())).first;
                texts.push_back(copy);
            }
            rank[r] = it->second | kText;
        } else if (type == xltypeNil) {
            rank[r] = kEmpty;
        } else {
            const auto [it, added] = valueIds.try_emplace(CodeOf(cell, type), static_cast<uint32_t>(values.size()));
            if (added) values.push_back(it->first);
            rank[r] = it->second;
        }
    }

    // Then each id's rank: by type (numbers, texts, logicals, errors, ...),
    // then by value.
    std::vector<uint32_t> textRank, valueRank;
    const uint32_t textRanks = RankTexts(texts, mode, textRank);
    RankValues(values, valueRank);
    uint32_t numbers = 0;
    for (const ValueCode& v : values) numbers += v.type == xltypeNum;
    for (uint32_t& r : valueRank)
        if (r >= numbers) r += textRanks;
    for (uint32_t& r : textRank) r += numbers;
    const auto filled = static_cast<uint32_t>(values.size()) + textRanks;
    if (key < 0) {
        for (uint32_t& r : valueRank) r = filled - 1 - r;
        for (uint32_t& r : textRank) r = filled - 1 - r;
    }
    bool anyEmpty = false;
    for (uint32_t& r : rank) {
        if (r == kEmpty) {
            r = filled;
            anyEmpty = true;
        } else {
            r = r & kText ? textRank[r & ~kText] : valueRank[r];
        }
    }
    return filled + anyEmpty;
}

// Sorts the order vector (row numbers below `rows`) stably by the keys: each
// key's ranks are joined with those of the keys after it into one code per
// row while the product of their rank counts fits 64 bits, and the codes of
// these runs of keys are sorted from the last run to the first, so that the
// first key decides first and rows equal on every key keep their order. A
// column that an earlier key names already decides nothing more.
void SortRowsByKeys(std::span<int> order, int rows, const ValueArrayView& view, SortCompareMode mode,
                    std::span<const SortKey> keys) {
    std::vector<SortKey> used;
    for (SortKey key : keys)
        if (key != 0 && std::none_of(used.begin(), used.end(), [&](SortKey u) { return std::abs(u) == std::abs(key); }))
            used.push_back(key);
    // The run being built: while it has one key, its codes are that key's
    // ranks; then the joined codes.
    std::vector<uint32_t> ranks, next;
    std::vector<uint64_t> joined;
    uint64_t span = 0;  // the number of codes of the run, 0 before its first key
    bool isJoined = false;
    auto sortRun = [&] {
        if (isJoined) RadixSortByCode(order, joined, span);
        else RadixSortByCode(order, ranks, span);
    };
    for (size_t k = used.size(); k-- > 0;) {
        if (span == 0) {
            span = RankKeyColumn(view, rows, mode, used[k], ranks);
            continue;
        }
        const uint64_t count = RankKeyColumn(view, rows, mode, used[k], next);
        if (span > UINT64_MAX / count) {
            sortRun();
            ranks.swap(next);
            span = count;
            isJoined = false;
            continue;
        }
        if (!isJoined) joined.assign(ranks.begin(), ranks.end());
        isJoined = true;
        for (int r = 0; r < rows; ++r) joined[r] += next[r] * span;
        span *= count;
    }
    if (span) sortRun();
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
    // The keys are ranked over the rows up to the last one named.
    const std::span<int> part(order.data() + first, static_cast<size_t>(last - first + 1));
    const auto [lo, hi] = std::minmax_element(part.begin(), part.end());
    if (*lo < 0 || *hi >= view.rows) return;
    SortRowsByKeys(part, *hi + 1, view, mode, keys);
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
    // The input is read once in its own order, each row written to its place.
    std::vector<int> at(order.size());
    for (size_t j = 0; j < order.size(); ++j) at[order[j]] = static_cast<int>(j);
    result.CopyRowsTo(view.first, static_cast<size_t>(view.columns), at, cols);
    return 0;
}
