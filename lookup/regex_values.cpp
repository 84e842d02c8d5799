#include "lookup/regex_values.h"

#include <charconv>
#include <cmath>

#include "addin/helpers.h"
#include "addin/regex.h"
#include "toolkit/per_thread.h"

std::u32string_view ValueCodePoints(const XLOPER12& value, std::u32string& buffer, NumberText numbers) {
    const xll::CXlCell v(const_cast<XLOPER12*>(&value), nullptr);
    if (v.IsStr()) return ToCodePoints(v.StrView(), buffer);
    if (v.IsBool()) return v.Bool() ? U"TRUE" : U"FALSE";
    if (!v.IsNum() && !v.IsInt()) return {};
    double x = v.Num();
    char digits[400];
    std::to_chars_result written;
    // Up to 2^53 every whole number is exact; -0 reads as 0.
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

std::wstring WideFromCodePoints(std::u32string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (sizeof(wchar_t) == 2 && c > 0xFFFF) {
            out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

void SetCellCodePoints(xll::CXlCell cell, std::u32string_view text) {
    static constinit xll::PerThread<std::basic_string<XCHAR>> tUnits;
    std::basic_string<XCHAR>& units = *tUnits;
    units.resize(Utf16Length(text));
    XCHAR* out = units.data();
    if (units.size() == text.size()) {  // every character one unit: a plain copy
        for (size_t k = 0; k < text.size(); ++k) out[k] = static_cast<XCHAR>(text[k]);
        SetAnswerText(cell, xll::XStringView(units));
        return;
    }
    for (char32_t c : text) {
        if (c > 0xFFFF) {
            *out++ = static_cast<XCHAR>(0xD800 + ((c - 0x10000) >> 10));
            *out++ = static_cast<XCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *out++ = static_cast<XCHAR>(c);
        }
    }
    SetAnswerText(cell, xll::XStringView(units));
}
