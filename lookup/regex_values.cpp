#include "lookup/regex_values.h"

#include <charconv>
#include <cmath>

std::wstring_view WideText(xll::XStringView text, std::wstring& buffer) {
#if WCHAR_MAX > 0xFFFF
    buffer.clear();
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        buffer.push_back(static_cast<wchar_t>(c));
    }
    return buffer;
#else
    (void)buffer;
    return std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size());
#endif
}

std::wstring_view ValueText(const XLOPER12& value, std::wstring& buffer, NumberText numbers) {
    const xll::CXlCell v(const_cast<XLOPER12*>(&value), nullptr);
    if (v.IsStr()) return WideText(v.StrView(), buffer);
    if (v.IsBool()) return v.Bool() ? L"TRUE" : L"FALSE";
    if (!v.IsNum() && !v.IsInt()) return {};
    double x = v.Num();
    char digits[400];
    std::to_chars_result written;
    // Below 2^53 every whole number is exact; -0 reads as 0.
    if (numbers == NumberText::PlainWhole && std::trunc(x) == x && std::fabs(x) <= 9007199254740992.0) {
        if (x == 0) x = 0;
        written = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::fixed, 0);
    } else {
        written = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::fixed, 6);
    }
    if (written.ec != std::errc()) return {};
    buffer.assign(digits, written.ptr);
    return buffer;
}
