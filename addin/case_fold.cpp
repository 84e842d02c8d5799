/*
 * Case-folds UTF-16 and 32-bit-wide text using a table built at compile time. The sorted fold
 * pairs are grouped into blocks of 128 code points. Each block with at least one folding code
 * point gets its own row of signed differences, and every other block shares the all-zero row 0.
 * FoldInto decodes the text and appends each folded code point. FoldTo writes into memory the
 * caller provides, folding a leading ASCII run without decoding. Compare and Equal fold both texts
 * one code point at a time.
 */
#include "addin/case_fold.h"

#include <cstdint>
#include <iterator>
#include <type_traits>

#include "toolkit/text.h"

namespace {

struct FoldPair {
    char32_t from, to;
};

// Every code point whose folded form differs, in code point order.
constexpr FoldPair kFoldPairs[] = {
#include "addin/case_fold_table.inc"
};

// The pairs as a two-stage table: blocks of 128 code points, each mapped to
// a row of differences (row 0: no code point of the block folds).
constexpr unsigned kBlockBits = 7;
constexpr unsigned kBlockSize = 1u << kBlockBits;
// This relies on the pairs being in code point order; anything above this code point has no row
// and folds to itself.
constexpr char32_t kLastFolding = kFoldPairs[std::size(kFoldPairs) - 1].from;
constexpr unsigned kBlocks = (kLastFolding >> kBlockBits) + 1;

// For example, pairs at 0x41, 0x42 and 0xC0 lie in blocks 0, 0 and 1, which gives 3 rows counting
// row 0. The count is right only if each block's pairs are adjacent, which sorted input
// guarantees.
constexpr unsigned CountRows() {
    unsigned rows = 1;
    // This sentinel cannot equal a real block number, so the first pair always opens a new row.
    char32_t block = ~char32_t{0};
    for (const FoldPair& p : kFoldPairs)
        if (p.from >> kBlockBits != block) {
            block = p.from >> kBlockBits;
            ++rows;
        }
    return rows;
}

struct FoldTable {
    uint8_t row[kBlocks] = {};
    int32_t delta[CountRows()][kBlockSize] = {};
};
static_assert(CountRows() <= 256, "block rows fit a byte");

constexpr FoldTable BuildTable() {
    FoldTable t{};
    unsigned rows = 0;
    char32_t block = ~char32_t{0};
    for (const FoldPair& p : kFoldPairs) {
        if (p.from >> kBlockBits != block) {
            block = p.from >> kBlockBits;
            // Rows are numbered from 1, so row 0 stays zero for every block that has no folds.
            t.row[block] = static_cast<uint8_t>(++rows);
        }
        // For example, 0xC4 lies in block 0xC4 >> 7 = 1 at column 0xC4 & 127 = 0x44, and its
        // difference is stored there.
        t.delta[rows][p.from & (kBlockSize - 1)] = static_cast<int32_t>(p.to) - static_cast<int32_t>(p.from);
    }
    return t;
}

constexpr FoldTable kFold = BuildTable();
// Checks at compile time that the lookup path maps 0xC4 up by 0x20.
static_assert(kFold.delta[kFold.row[0xC4 >> kBlockBits]][0xC4 & (kBlockSize - 1)] == 0x20);

// Reads UTF-16 (or, for 32-bit units, UTF-32) code points one at a time.
template <class Unit>
struct CodePoints {
    const Unit* p;
    size_t n;
    size_t i = 0;
    bool Done() const { return i == n; }
    char32_t Next() { return xll::NextCodePoint(p, n, i); }
};

template <class Unit, class String>
void FoldInto(const Unit* data, size_t n, String& out) {
    out.clear();
    out.reserve(n);
    CodePoints<Unit> in{data, n};
    while (!in.Done()) xll::AppendCodePoint(out, FoldCodePoint(in.Next()));
}

// Writes folded code units to room the caller holds.
template <class Unit>
struct UnitWriter {
    using value_type = Unit;
    Unit* p;
    void clear() {}
    void reserve(size_t) {}
    // There is no bounds check, so the caller's room must hold every unit the folded text takes.
    void push_back(Unit u) { *p++ = u; }
};

template <class Unit>
void FoldTo(const Unit* data, size_t n, Unit* out) {
    // Texts are mostly ASCII: those units fold without decoding.
    size_t i = 0;
    for (; i < n; ++i) {
        const auto c = static_cast<std::make_unsigned_t<Unit>>(data[i]);
        // The first non-ASCII unit ends the fast path; from there on, decoding handles surrogate
        // pairs.
        if (c >= 0x80) break;
        // In unsigned arithmetic only 'A' to 'Z' give less than 26: 'Q' (0x51) becomes 0x71, while
        // '@' (0x40) wraps to a huge value and stays as it is.
        out[i] = static_cast<Unit>(static_cast<uint32_t>(c) - u'A' < 26u ? c + 32 : c);
    }
    UnitWriter<Unit> rest{out + i};
    // The rest is written at the same offset i in `out` as it was read from in `data`.
    FoldInto(data + i, n - i, rest);
}

template <class Unit>
int Compare(const Unit* a, size_t na, const Unit* b, size_t nb) {
    CodePoints<Unit> x{a, na}, y{b, nb};
    while (!x.Done() && !y.Done()) {
        const char32_t cx = FoldCodePoint(x.Next()), cy = FoldCodePoint(y.Next());
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first: "ab" against "abc" gives
    // -1.
    return x.Done() ? (y.Done() ? 0 : -1) : 1;
}

template <class Unit>
bool Equal(const Unit* a, size_t na, const Unit* b, size_t nb) {
    return na == nb && Compare(a, na, b, nb) == 0;  // folding keeps the length
}

}  // namespace

char32_t case_fold_detail::FoldBeyondAscii(char32_t c) {
    // This returns before indexing, because kFold.row has entries only up to the block of
    // kLastFolding.
    if (c > kLastFolding) return c;
    return static_cast<char32_t>(static_cast<int32_t>(c) +
                                 kFold.delta[kFold.row[c >> kBlockBits]][c & (kBlockSize - 1)]);
}

std::wstring FoldCase(std::wstring_view text) {
    std::wstring out;
    FoldInto(text.data(), text.size(), out);
    return out;
}

void FoldCaseInto(std::wstring_view text, std::wstring& out) { FoldInto(text.data(), text.size(), out); }

void FoldCaseTo(std::wstring_view text, wchar_t* out) { FoldTo(text.data(), text.size(), out); }

bool CaseBlindEqual(std::wstring_view a, std::wstring_view b) { return Equal(a.data(), a.size(), b.data(), b.size()); }

int CaseBlindCompare(std::wstring_view a, std::wstring_view b) { return Compare(a.data(), a.size(), b.data(), b.size()); }

std::u16string FoldCase(std::u16string_view text) {
    std::u16string out;
    FoldInto(text.data(), text.size(), out);
    return out;
}

void FoldCaseInto(std::u16string_view text, std::u16string& out) { FoldInto(text.data(), text.size(), out); }

void FoldCaseTo(std::u16string_view text, char16_t* out) { FoldTo(text.data(), text.size(), out); }

bool CaseBlindEqual(std::u16string_view a, std::u16string_view b) { return Equal(a.data(), a.size(), b.data(), b.size()); }

int CaseBlindCompare(std::u16string_view a, std::u16string_view b) {
    return Compare(a.data(), a.size(), b.data(), b.size());
}
