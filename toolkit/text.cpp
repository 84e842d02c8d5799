#include "toolkit/text.h"

#include <cstdint>
#include <cstring>

#include "toolkit/case_fold.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace xll {

void WideFromXCharsInto(const XCHAR* s, size_t n, std::wstring& out) {
    out.clear();
    out.reserve(n);
    if constexpr (sizeof(wchar_t) == 2) {
        out.append(s, s + n);
    } else {
        for (size_t i = 0; i < n;) out.push_back(static_cast<wchar_t>(NextCodePoint(s, n, i)));
    }
}

std::wstring WideFromXChars(const XCHAR* s, size_t n) {
    std::wstring w;
    WideFromXCharsInto(s, n, w);
    return w;
}

size_t XCharLength(std::wstring_view w) {
#if WCHAR_MAX > 0xFFFF
    size_t n = 0;
    for (wchar_t c : w) n += static_cast<char32_t>(c) > 0xFFFF ? 2 : 1;  // a surrogate pair
    return n;
#else
    return w.size();
#endif
}

void WriteXChars(std::wstring_view w, XCHAR* out) {
    for (wchar_t wc : w) {
        char32_t c = static_cast<char32_t>(wc);
        if (c > 0xFFFF && c <= 0x10FFFF) {
            c -= 0x10000;
            *out++ = static_cast<XCHAR>(0xD800 + (c >> 10));
            *out++ = static_cast<XCHAR>(0xDC00 + (c & 0x3FF));
        } else {
            *out++ = static_cast<XCHAR>(c);
        }
    }
}

std::u16string XCharsFromWide(std::wstring_view w) {
    std::u16string s(XCharLength(w), u'\0');
    WriteXChars(w, reinterpret_cast<XCHAR*>(s.data()));
    return s;
}

std::wstring WideFromNarrow(std::string_view s) {
    std::wstring w;
    w.reserve(s.size());
    for (unsigned char c : s) w.push_back(static_cast<wchar_t>(c));
    return w;
}

std::string NarrowFromWide(std::wstring_view w) {
    std::string s;
    s.reserve(w.size());
    for (wchar_t c : w) s.push_back(static_cast<char32_t>(c) <= 0xFF ? static_cast<char>(c) : '?');
    return s;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string Utf8FromWide(std::wstring_view w) {
    std::string out;
    out.reserve(w.size());
    for (size_t i = 0; i < w.size();) AppendUtf8(out, NextCodePoint(w.data(), w.size(), i));
    return out;
}

int Utf8SequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
}

int DecodeUtf8(std::string_view s, size_t i, char32_t& c) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const int len = Utf8SequenceLength(b);
    if (len == 0 || i + len > s.size()) return 0;
    c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        const unsigned char next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // The shortest form only: C0 AF is no '/'.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return len;
}

size_t FirstInvalidUtf8(std::string_view s) {
    char32_t c;
    for (size_t i = 0; i < s.size();) {
        const int len = DecodeUtf8(s, i, c);
        if (len == 0) return i;
        i += static_cast<size_t>(len);
    }
    return std::string_view::npos;
}

std::wstring WideFromUtf8(std::string_view s) {
    std::wstring w;
    w.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t c = 0;
        const int len = DecodeUtf8(s, i, c);
        AppendCodePoint(w, len ? c : 0xFFFD);  // a byte of no well-formed sequence
        i += len ? static_cast<size_t>(len) : 1;
    }
    return w;
}

std::wstring FormatMessageText(std::wstring_view pattern, std::initializer_list<std::wstring_view> args) {
    std::wstring out;
    out.reserve(pattern.size() + 32);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == L'{' && i + 2 < pattern.size() && pattern[i + 2] == L'}' && pattern[i + 1] >= L'0' &&
            pattern[i + 1] <= L'9') {
            size_t k = static_cast<size_t>(pattern[i + 1] - L'0');
            if (k < args.size()) {
                out.append(*(args.begin() + k));
                i += 2;
                continue;
            }
        }
        out.push_back(pattern[i]);
    }
    return out;
}

// The white space around a number text: ASCII's, whatever the C library's
// locale, so that both builds read the same texts as numbers.
static bool IsAsciiSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

bool ParseNumber(std::wstring_view text, double& out) {
    size_t b = 0, e = text.size();
    while (b < e && IsAsciiSpace(text[b])) ++b;
    while (e > b && IsAsciiSpace(text[e - 1])) --e;
    if (b == e || e - b > 400) return false;
    char buf[401];
    size_t n = 0;
    for (size_t i = b; i < e; ++i) {
        wchar_t c = text[i];
        bool ok = (c >= L'0' && c <= L'9') || c == L'.' || c == L'-' || c == L'+' || c == L'e' || c == L'E';
        if (!ok) return false;
        buf[n++] = static_cast<char>(c);
    }
    const char* first = buf;
    if (*first == '+') ++first;  // from_chars takes no leading '+'
    double v = 0;
    auto [ptr, ec] = std::from_chars(first, buf + n, v);
    if (ec != std::errc() || ptr != buf + n || !std::isfinite(v)) return false;
    out = v;
    return true;
}

std::wstring NumberToFixedText(double v) {
    if (v == 0) v = 0;  // -0 is 0 (Excel knows no negative zero)
    char buf[512];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (ec != std::errc()) return L"";
    return std::wstring(buf, ptr);
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) { return CaseBlindEqual(a, b); }

namespace {

// The high and low halves of a 128-bit product folded together.
__extension__ typedef unsigned __int128 UInt128;
inline uint64_t MultiplyFold(uint64_t a, uint64_t b) {
    const UInt128 r = static_cast<UInt128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

}  // namespace

size_t HashXChars(const XCHAR* units, size_t count) {
    constexpr uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull, k2 = 0x8ebc6af09c88c6e3ull;
    const auto* p = reinterpret_cast<const unsigned char*>(units);
    size_t n = count * sizeof(XCHAR);
    uint64_t h = k2 ^ n;
    uint64_t a = 0, b = 0;
    for (; n > 16; p += 16, n -= 16) {
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        h = MultiplyFold(a ^ k0 ^ h, b ^ k1);
    }
    // The last 1 to 16 bytes, read as two words that may overlap.
    a = b = 0;
    if (n >= 8) {
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + n - 8, 8);
    } else if (n >= 4) {
        uint32_t x = 0, y = 0;
        std::memcpy(&x, p, 4);
        std::memcpy(&y, p + n - 4, 4);
        a = x;
        b = y;
    } else if (n > 0) {
        a = uint64_t{p[0]} | uint64_t{p[n / 2]} << 8 | uint64_t{p[n - 1]} << 16;
    }
    h = MultiplyFold(a ^ k0 ^ h, b ^ k1 ^ count);
    return static_cast<size_t>(MultiplyFold(h ^ k2, k1));
}

}  // namespace xll
