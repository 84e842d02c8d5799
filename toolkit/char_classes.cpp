#include "toolkit/char_classes.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace unicode {

namespace {

struct Range {
    char32_t first, last;
    int category;
    unsigned properties;
};

constexpr Range kRanges[] = {
#include "toolkit/char_class_table.inc"
};

constexpr CharInfo Search(char32_t c) {
    const auto* it = std::upper_bound(std::begin(kRanges), std::end(kRanges), c,
                                      [](char32_t v, const Range& r) { return v < r.first; });
    if (it == std::begin(kRanges) || c > (--it)->last) return {};
    return {static_cast<Category>(it->category), static_cast<uint8_t>(it->properties)};
}

// Latin-1 answered from a small table, the rest by a search of the ranges.
constexpr std::array<CharInfo, 256> kLatin1 = [] {
    std::array<CharInfo, 256> t{};
    for (char32_t c = 0; c < 256; ++c) t[c] = Search(c);
    return t;
}();

}  // namespace

CharInfo Info(char32_t c) { return c < 256 ? kLatin1[c] : Search(c); }

bool IsVerticalSpace(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool IsWhiteSpace(char32_t c) {
    if (c == 0x09 || IsVerticalSpace(c)) return true;
    const Category k = CategoryOf(c);
    return k == Zs || k == Zl || k == Zp;
}

}  // namespace unicode
