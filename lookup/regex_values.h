// Values as the regular-expression functions read them: the shape of an
// argument, the text of an element as code points (written into a buffer
// reused from element to element), and lengths in Excel's UTF-16 code units.
#pragma once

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

// How numbers read as texts.
enum class NumberText {
    Fixed,       // six decimals always (5.000000)
    PlainWhole,  // whole numbers up to 2^53 in magnitude as integers (5, never -0), others with six decimals
};

// The text of a value as code points: a text itself, a number by `numbers`,
// a logical TRUE or FALSE, anything else the empty text.
std::u32string_view ValueCodePoints(const XLOPER12& value, std::u32string& buffer, NumberText numbers);

// Code points as a wide text (to compile), and as UTF-16 code units (for a
// cell; a text longer than a cell holds is #VALUE! there).
std::wstring WideFromCodePoints(std::u32string_view text);
void SetCellCodePoints(xll::CXlCell cell, std::u32string_view text);

// UTF-16 code units of a text of code points.
inline size_t Utf16Length(std::u32string_view text) {
    size_t n = text.size();
    for (char32_t c : text) n += c > 0xFFFF;
    return n;
}
