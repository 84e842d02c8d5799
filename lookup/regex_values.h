// Values as the regular-expression functions read them: the shape of an
// argument, the text of an element (written into a buffer reused from
// element to element) and lengths in Excel's UTF-16 code units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/xloper.h"

// Rows and columns of a value argument: an array its size, anything else 1 x 1.
struct ValueShape {
    int rows = 1, cols = 1;
    bool operator==(const ValueShape&) const = default;
};
inline ValueShape ShapeOf(const xll::CXlOper& v) {
    if (!v.IsMulti()) return {};
    return {static_cast<int>(v.Raw().val.array.rows), static_cast<int>(v.Raw().val.array.columns)};
}

// A text in Excel's UTF-16 form as a wide text: the text itself where wchar_t
// is 16 bits wide, else decoded into `buffer`.
std::wstring_view WideText(xll::XStringView text, std::wstring& buffer);

// How numbers read as texts.
enum class NumberText {
    Fixed,        // six decimals always (5.000000)
    PlainWhole,   // whole numbers up to 2^53 in magnitude as integers (5), others with six decimals
};

// The text of a value: a text itself, a number by `numbers`, a logical TRUE or
// FALSE, anything else the empty text.
std::wstring_view ValueText(const XLOPER12& value, std::wstring& buffer, NumberText numbers);

// UTF-16 code units of the wide text [first, last).
inline size_t Utf16Length(const wchar_t* first, const wchar_t* last) {
#if WCHAR_MAX > 0xFFFF
    size_t n = 0;
    for (; first != last; ++first) n += static_cast<uint32_t>(*first) > 0xFFFF ? 2 : 1;
    return n;
#else
    return static_cast<size_t>(last - first);
#endif
}

// Wide characters of the one character at `p` (before `last`): 2 for a
// surrogate pair where wchar_t is 16 bits wide, else 1.
inline size_t CharacterWidth(const wchar_t* p, const wchar_t* last) {
#if WCHAR_MAX > 0xFFFF
    (void)p, (void)last;
    return 1;
#else
    return p + 1 < last && p[0] >= 0xD800 && p[0] < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000 ? 2 : 1;
#endif
}
