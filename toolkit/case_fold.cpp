/*
 * Folds case and compares texts case-blind, for UTF-16 and, with 32-bit units, UTF-32. At compile
 * time, BuildTable turns the sorted fold pairs into a two-stage table: a row number for each
 * 128-code-point block, then a signed delta for each position in that row, which FoldBeyondAscii
 * adds to the code point. Upper and lower case come from a separate sorted table through a binary
 * search. A copy of the fold pairs sorted by folded form answers which code points fold to a given
 * one. FoldTo handles an ASCII prefix without decoding.
 */
#include "toolkit/case_fold.h"

#include <algorithm>
#include <array>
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
#include "toolkit/case_fold_table.inc"
};

struct CaseMap {
    char32_t from, upper, lower;
};

// Every code point whose upper- or lower-case form differs, in code point order.
constexpr CaseMap kCaseMaps[] = {
#include "toolkit/case_map_table.inc"
};

// A binary search over kCaseMaps, which must stay sorted by code point; it returns null when c has
// no entry, and the callers then keep c as it is.
const CaseMap* FindCaseMap(char32_t c) {
    const auto* it = std::lower_bound(std::begin(kCaseMaps), std::end(kCaseMaps), c,
                                      [](const CaseMap& m, char32_t v) { return m.from < v; });
    return it != std::end(kCaseMaps) && it->from == c ? it : nullptr;
}

// The pairs as a two-stage table: blocks of 128 code points, each mapped to
// a row of differences (row 0: no code point of the block folds).
constexpr unsigned kBlockBits = 7;
constexpr unsigned kBlockSize = 1u << kBlockBits;
constexpr char32_t kLastFolding = kFoldPairs[std::size(kFoldPairs) - 1].from;
// Only blocks up to the one holding the last folding code point get an entry in row, so any lookup
// must first reject c above kLastFolding.
constexpr unsigned kBlocks = (kLastFolding >> kBlockBits) + 1;

// Counts one row for each distinct block among the pairs, plus row 0, the all-zero row that every
// other block shares. Each block is counted once only because the pairs are sorted, which keeps a
// block's pairs together; the all-ones start value matches no real block.
constexpr unsigned CountRows() {
    unsigned rows = 1;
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
// Row numbers are stored in uint8_t, so more than 256 rows would wrap and point blocks at the
// wrong rows.
static_assert(CountRows() <= 256, "block rows fit a byte");

constexpr FoldTable BuildTable() {
    FoldTable t{};
    unsigned rows = 0;
    char32_t block = ~char32_t{0};
    for (const FoldPair& p : kFoldPairs) {
        if (p.from >> kBlockBits != block) {
            block = p.from >> kBlockBits;
            // The first pair of a new block gives it the next row number. Positions with no pair
            // keep a delta of 0 and fold to themselves.
            t.row[block] = static_cast<uint8_t>(++rows);
        }
        // The delta is the signed distance to the folded form. For example, the assertion below
        // holds 0x20 for 0xC4, so 0xC4 folds to 0xE4.
        t.delta[rows][p.from & (kBlockSize - 1)] = static_cast<int32_t>(p.to) - static_cast<int32_t>(p.from);
    }
    return t;
}

constexpr FoldTable kFold = BuildTable();

// The pairs ordered by folded form, for the way back.
constexpr auto kByFolded = [] {
    std::array<FoldPair, std::size(kFoldPairs)> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = kFoldPairs[i];
    std::sort(t.begin(), t.end(), [](const FoldPair& a, const FoldPair& b) {
        return a.to != b.to ? a.to < b.to : a.from < b.from;
    });
    return t;
}();
// The longest run of equal folded forms must fit the three-slot out array that CodePointsFoldingTo
// fills.
static_assert([] {
    size_t run = 1, longest = 1;
    for (size_t i = 1; i < kByFolded.size(); ++i) longest = std::max(longest, run = kByFolded[i].to == kByFolded[i - 1].to ? run + 1 : 1);
    return longest;
}() <= 3, "at most three code points fold to one");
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

// Clears out first, so the result replaces what was there. Reserving n assumes the folded text has
// about as many units as the input.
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
    void push_back(Unit u) { *p++ = u; }
};

template <class Unit>
void FoldTo(const Unit* data, size_t n, Unit* out) {
    // Texts are mostly ASCII: those units fold without decoding.
    size_t i = 0;
    for (; i < n; ++i) {
        const auto c = static_cast<std::make_unsigned_t<Unit>>(data[i]);
        if (c >= 0x80) break;
        // Unsigned subtraction wraps anything below 'A' to a large value, so one comparison tests
        // for 'A'..'Z'. For example, '@' (0x40) minus 0x41 wraps and stays unchanged.
        out[i] = static_cast<Unit>(static_cast<uint32_t>(c) - u'A' < 26u ? c + 32 : c);
    }
    UnitWriter<Unit> rest{out + i};
    // Decoding resumes at the first unit of 0x80 or above, so a surrogate pair is never split by
    // the fast path.
    FoldInto(data + i, n - i, rest);
}

template <class Unit>
int Compare(const Unit* a, size_t na, const Unit* b, size_t nb) {
    CodePoints<Unit> x{a, na}, y{b, nb};
    while (!x.Done() && !y.Done()) {
        const char32_t cx = FoldCodePoint(x.Next()), cy = FoldCodePoint(y.Next());
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter text sorts first.
    return x.Done() ? (y.Done() ? 0 : -1) : 1;
}

template <class Unit>
bool Equal(const Unit* a, size_t na, const Unit* b, size_t nb) {
    // Equal lengths are checked before any decoding, so texts of different lengths return false at
    // once.
    return na == nb && Compare(a, na, b, nb) == 0;  // folding keeps the length
}

}  // namespace

char32_t case_fold_detail::FoldBeyondAscii(char32_t c) {
    // Code points past the last folding one have no row, and indexing row with them would overrun
    // it.
    if (c > kLastFolding) return c;
    return static_cast<char32_t>(static_cast<int32_t>(c) +
                                 kFold.delta[kFold.row[c >> kBlockBits]][c & (kBlockSize - 1)]);
}

char32_t UpperCodePoint(char32_t c) {
    // The same wrap trick as in FoldTo: only 'a'..'z' move, by 32, to 'A'..'Z'.
    if (c < 0x80) return c - U'a' < 26u ? c - 32 : c;
    const CaseMap* m = FindCaseMap(c);
    return m ? m->upper : c;
}

char32_t LowerCodePoint(char32_t c) {
    if (c < 0x80) return c - U'A' < 26u ? c + 32 : c;
    const CaseMap* m = FindCaseMap(c);
    return m ? m->lower : c;
}

size_t CodePointsFoldingTo(char32_t c, char32_t out[3]) {
    auto it = std::lower_bound(kByFolded.begin(), kByFolded.end(), c,
                               [](const FoldPair& p, char32_t v) { return p.to < v; });
    size_t n = 0;
    // Writes at most three code points and returns how many it wrote. c itself is not listed,
    // since only code points whose fold differs appear in the pairs; 0 means nothing else folds to
    // c.
    for (; it != kByFolded.end() && it->to == c && n < 3; ++it) out[n++] = it->from;
    return n;
}

void AppendFoldsOfRange(char32_t first, char32_t last, std::u32string& out) {
    auto it = std::lower_bound(std::begin(kFoldPairs), std::end(kFoldPairs), first,
                               [](const FoldPair& p, char32_t v) { return p.from < v; });
    // Appends the folded form of each code point in [first, last] that folds to something else.
    // Code points that fold to themselves add nothing.
    for (; it != std::end(kFoldPairs) && it->from <= last; ++it) out.push_back(it->to);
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
