// Text at the Excel boundary: Excel speaks UTF-16 (XCHAR), the add-in works in
// wide strings (std::wstring: UTF-16 on Windows, UTF-32 on Linux). Also the
// numbered-message formatting ("{0}", "{1}") of the toolkit's texts.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "toolkit/xlcall.h"

namespace xll {

// UTF-16 code units to a wide string and back (surrogate pairs joined/split
// where wchar_t is 32 bits wide).
std::wstring WideFromXChars(const XCHAR* s, size_t n);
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
std::wstring WideFromUtf8(std::string_view s);

// Replaces {0}, {1}, ... in `pattern` by the given texts.
std::wstring FormatMessageText(std::wstring_view pattern, std::initializer_list<std::wstring_view> args);

// Reads a whole text as a number: optional blanks around, sign, digits,
// decimal point, exponent. Independent of the process locale.
bool ParseNumber(std::wstring_view text, double& out);

// A number written with printf's "%lf" (six decimals), locale-independent.
std::wstring NumberToFixedText(double v);

// Equal apart from letter case, by the add-in's case folding (addin/case_fold.h).
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

}  // namespace xll
