// Text at the Excel boundary: Excel speaks UTF-16 (XCHAR), the add-in works in
// wide strings (std::wstring: UTF-16 on Windows, UTF-32 on Linux). Also the
// numbered-message formatting ("{0}", "{1}") of the toolkit's texts.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "toolkit/xlcall.h"

namespace xll {

// The code point at p[i] of a text of n units, with i moved past it. Units
// of 16 bits are UTF-16: a surrogate pair is one code point, a lone
// surrogate stays one; wider units are code points already.
template <class Unit>
inline char32_t NextCodePoint(const Unit* p, size_t n, size_t& i) {
    using U = std::make_unsigned_t<Unit>;
    char32_t c = static_cast<U>(p[i++]);
    if constexpr (sizeof(Unit) == 2) {
        if (c >= 0xD800 && c < 0xDC00 && i < n) {
            const char32_t low = static_cast<U>(p[i]);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
    }
    return c;
}

// The code point that ends just before p[i], with i moved back to its
// start: read backwards, a text falls into the same code points as forwards.
template <class Unit>
inline char32_t PreviousCodePoint(const Unit* p, size_t& i) {
    using U = std::make_unsigned_t<Unit>;
    char32_t c = static_cast<U>(p[--i]);
    if constexpr (sizeof(Unit) == 2) {
        if (c >= 0xDC00 && c < 0xE000 && i > 0) {
            const char32_t high = static_cast<U>(p[i - 1]);
            if (high >= 0xD800 && high < 0xDC00) {
                c = 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00);
                --i;
            }
        }
    }
    return c;
}

// Whether cutting a text of n units before p[i] would split a surrogate pair
// (never for units wider than 16 bits, which hold whole code points).
template <class Unit>
inline bool CutsSurrogatePair(const Unit* p, size_t n, size_t i) {
    using U = std::make_unsigned_t<Unit>;
    if constexpr (sizeof(Unit) != 2) return false;
    if (i == 0 || i >= n) return false;
    const char32_t high = static_cast<U>(p[i - 1]), low = static_cast<U>(p[i]);
    return high >= 0xD800 && high < 0xDC00 && low >= 0xDC00 && low < 0xE000;
}

// The length of the longest start of a text, at most `units` units long,
// that holds whole characters; and the position where its longest end of at
// most `units` units holding whole characters begins. A pair that the cut
// would split is left out: lengths count units, and a cut never makes a lone
// surrogate.
template <class Unit>
inline size_t WholeCharactersPrefix(std::basic_string_view<Unit> text, size_t units) {
    const size_t n = units < text.size() ? units : text.size();
    return CutsSurrogatePair(text.data(), text.size(), n) ? n - 1 : n;
}
template <class Unit>
inline size_t WholeCharactersSuffix(std::basic_string_view<Unit> text, size_t units) {
    const size_t start = units < text.size() ? text.size() - units : 0;
    return CutsSurrogatePair(text.data(), text.size(), start) ? start + 1 : start;
}

// Appends code point c to a text: as a surrogate pair beyond the basic plane
// where the text's units are 16 bits wide, else as one unit.
template <class String>
inline void AppendCodePoint(String& out, char32_t c) {
    using Unit = typename String::value_type;
    if (sizeof(Unit) == 2 && c > 0xFFFF) {
        c -= 0x10000;
        out.push_back(static_cast<Unit>(0xD800 + (c >> 10)));
        out.push_back(static_cast<Unit>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<Unit>(c));
    }
}

// UTF-16 code units to a wide string and back (surrogate pairs joined/split
// where wchar_t is 32 bits wide); the Into form reuses `out`'s room.
std::wstring WideFromXChars(const XCHAR* s, size_t n);
void WideFromXCharsInto(const XCHAR* s, size_t n, std::wstring& out);
std::u16string XCharsFromWide(std::wstring_view w);
// Length in UTF-16 code units of a wide text.
size_t XCharLength(std::wstring_view w);
// Writes `w` as UTF-16 into `out` (room for XCharLength(w) units).
void WriteXChars(std::wstring_view w, XCHAR* out);

// Narrow (single-byte code page) texts of the older XLOPER form and of a few
// exports: bytes 0-255 map to the same code points.
std::wstring WideFromNarrow(std::string_view s);
std::string NarrowFromWide(std::wstring_view w);  // code points above 255 become '?'

// UTF-8 for command lines, files and test output.
std::string Utf8FromWide(std::wstring_view w);
// Appends code point c as UTF-8 (a lone surrogate as its three bytes, which
// no UTF-8 reader takes: callers that print decide what to write for one).
void AppendUtf8(std::string& out, char32_t c);
// Each byte that starts no well-formed sequence (a stray continuation byte,
// a cut sequence, an overlong form, a surrogate, a value past U+10FFFF)
// reads as U+FFFD.
std::wstring WideFromUtf8(std::string_view s);
// How many bytes a UTF-8 sequence starting with `lead` takes by its first
// bits (1 to 4), or 0 for a byte that starts none.
int Utf8SequenceLength(unsigned char lead);
// The well-formed UTF-8 sequence at s[i]: its length, with its code point in
// `c`; 0 when the bytes there are none.
int DecodeUtf8(std::string_view s, size_t i, char32_t& c);
// The offset of the first byte of `s` outside well-formed UTF-8, or npos.
size_t FirstInvalidUtf8(std::string_view s);

// Replaces {0}, {1}, ... in `pattern` by the given texts.
std::wstring FormatMessageText(std::wstring_view pattern, std::initializer_list<std::wstring_view> args);

// Reads a whole text as a number: optional blanks around, sign, digits,
// decimal point, exponent. Independent of the process locale.
bool ParseNumber(std::wstring_view text, double& out);

// A number written with printf's "%lf" (six decimals), locale-independent;
// -0 is written as 0.
std::wstring NumberToFixedText(double v);

// Equal apart from letter case, by the add-in's case folding (toolkit/case_fold.h).
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

// A 64-bit hash of `units` code units, well mixed in every bit (fit for
// hash tables that use the hash as it is): a few multiplications per 16
// bytes, so that million-key tables spend their time on the keys, not here.
size_t HashXChars(const XCHAR* units, size_t count);

}  // namespace xll
