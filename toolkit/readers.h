// Typed readers of option arguments. Each option has one static description
// (name, blank rules, default); a blank value takes the default, anything
// else is converted or fails with "Expected {1} for {0}".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/xloper.h"

namespace xll {

// Blank rules: which values take the default.
enum BlankFlags : unsigned {
    kBlankZero = 0x10,       // Z: the number 0 (integers: any value whose whole part is 0)
    kBlankMissing = 0x20,    // M: an omitted argument or an empty cell
    kBlankAnyText = 0x40,    // T: any text
    kBlankEmptyText = 0x80,  // E: an empty text
};

template <class T>
struct CScalarConvertParams {
    const wchar_t* name;
    unsigned flags;
    T defaultValue;
};

// Type names used in the messages.
inline constexpr const wchar_t* kLongTypeName = L"long integer";
inline constexpr const wchar_t* kNumberTypeName = L"number";
inline constexpr const wchar_t* kStringTypeName = L"string";
inline constexpr const wchar_t* kBoolTypeName = L"boolean";
inline constexpr const wchar_t* kShortTypeName = L"short integer";

int32_t XlReadScalarLong(const CXlOper& value, const CScalarConvertParams<int32_t>& params);
int16_t XlReadScalarShort(const CXlOper& value, const CScalarConvertParams<int16_t>& params);
double XlReadScalarDouble(const CXlOper& value, const CScalarConvertParams<double>& params);
bool XlReadScalarBool(const CXlOper& value, const CScalarConvertParams<bool>& params);
std::wstring XlReadScalarText(const CXlOper& value, const CScalarConvertParams<const wchar_t*>& params);

// One row or one column read element by element (the blank rules and the
// default apply to each element); an omitted argument or an empty cell gives
// an empty list; a two-dimensional argument fails with "Expected vector for {0}".
std::vector<int32_t> XlReadVectorLong(const CXlOper& value, const CScalarConvertParams<int32_t>& params);
std::vector<double> XlReadVectorDouble(const CXlOper& value, const CScalarConvertParams<double>& params);

struct DoubleMatrix {
    int rows = 0;
    int cols = 0;
    std::vector<double> cells;  // row-major
    double at(int r, int c) const { return cells[static_cast<size_t>(r) * cols + c]; }
};
DoubleMatrix XlReadMatrixDouble(const CXlOper& value, const CScalarConvertParams<double>& params);

// The whole part of a number already read as one (a cell that holds several
// values, each read without a reader's rules) as a long integer; outside the
// 32-bit range (or not a number) it fails as the long reader does, with
// "Expected long integer for {label}".
int32_t WholeLongOrFail(double value, std::wstring_view label);

// The label of an argument or element in messages: "Name", "Name[i]" or
// "Name[i, j]", counted from 1 (i < 0: the name alone; j < 0: one index).
std::wstring FormatArgumentLabel(std::wstring_view name, int i, int j);

}  // namespace xll
