/*
 * Converts Excel arguments into typed option values. Each reader first checks that the argument is
 * initialised, then narrows it to a single value or an array of values. The blank rules replace
 * blank values with the default, and a per-type converter handles the rest, throwing a conversion
 * exception labelled with the argument name and, for elements, its 1-based position. Integer reads
 * truncate toward zero and are range-checked against the target type, and the zero rule is checked
 * again after truncation. Nothing is shared between calls.
 */
#include "toolkit/readers.h"

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace xll {

namespace {

[[noreturn]] void FailConversion(std::wstring_view label, const wchar_t* typeName) {
    throw CXlConversionException(FormatMessageText(L"Expected {1} for {0}", {label, typeName}));
}

// The single value a reader works on: the cell of a 1 x 1 array, the value of
// a one-cell reference. Empty when the argument holds several values.
std::optional<CXlOper> SingleValue(const CXlOper& value) {
    if (value.IsMulti()) {
        if (value.Rows() != 1 || value.Cols() != 1) return std::nullopt;
        return CXlOper::FromArg12(&value.Cell(0, 0).Raw());  // a view; `value` outlives it
    }
    if (value.IsRef()) {
        // A reference counts as single only when it is one area of one cell; its value is then
        // coerced out of the sheet.
        if (value.Rows() != 1 || value.Cols() != 1 || value.AreaCount() != 1) return std::nullopt;
        return value.Coerce();
    }
    return CXlOper::FromArg12(&value.Raw());
}

// The values an argument holds: a reference's, or the argument itself.
CXlOper ValuesOf(const CXlOper& value) {
    return value.IsRef() ? value.Coerce() : CXlOper::FromArg12(&value.Raw());
}

template <class V>
bool TakesDefault(const V& v, unsigned flags) {
    // Any one matching rule is enough. With kBlankMissing | kBlankZero, both an omitted argument
    // and the number 0 take the default, while text still converts as usual unless a text rule is
    // set.
    if ((flags & kBlankMissing) && (v.IsMissing() || v.IsNil())) return true;
    if ((flags & kBlankEmptyText) && v.IsEmptyStr()) return true;
    if ((flags & kBlankAnyText) && v.IsStr()) return true;
    if ((flags & kBlankZero) && (v.IsNum() || v.IsInt()) && v.Num() == 0) return true;
    return false;
}

// An integer read as its whole part is checked against the zero rule after
// the conversion: 0.5, -0.5, 1E-300, "0" and FALSE read as 0, so they take the
// default as 0 does, and a caller never sees a 0 its option does not allow.
template <class T>
bool WholePartTakesDefault(const T& x, unsigned flags) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) return (flags & kBlankZero) && x == 0;
    else return false;
}

// Number from a scalar: numbers, logicals, numeric texts and empty cells.
template <class V>
bool ToNumber(const V& v, double& out) {
    if (v.IsNum() || v.IsInt()) {
        out = v.Num();
        return true;
    }
    if (v.IsBool()) {
        out = v.Bool() ? 1 : 0;
        return true;
    }
    if (v.IsNil()) {
        out = 0;
        return true;
    }
    // Text counts only when ParseNumber accepts it; errors and other types fail.
    if (v.IsStr()) return ParseNumber(v.Text(), out);
    return false;
}

// The whole part of `d` when it lies in [lo, hi] (NaN never does).
bool WholeInRange(double d, double lo, double hi, double& out) {
    d = std::trunc(d);
    // Truncation goes toward zero before the inclusive range test, so -1.7 gives -1 and 32767.9
    // still fits a short.
    if (!(d >= lo && d <= hi)) return false;
    out = d;
    return true;
}

template <class V>
bool ToInteger(const V& v, double lo, double hi, double& out) {
    double d;
    return ToNumber(v, d) && WholeInRange(d, lo, hi, out);
}

template <class V>
bool ToLogical(const V& v, bool& out) {
    if (v.IsBool()) {
        out = v.Bool();
        return true;
    }
    if (v.IsStr()) {
        std::wstring t = v.Text();
        // "TRUE" or "False" in any case are logicals. Any other text falls through and is read as
        // a number, so "2" is true and "0" is false.
        if (EqualsNoCase(t, L"true")) return out = true, true;
        if (EqualsNoCase(t, L"false")) return out = false, true;
    }
    double d;
    if (!ToNumber(v, d)) return false;
    out = d != 0;
    return true;
}

void RequireInitialized(const CXlOper& value, const wchar_t* name, const wchar_t* typeName) {
    if (!value.IsInitialized())
        throw CXlUninitializedOperException(FormatMessageText(L"{0} is not initialized. Expected {1}.", {name, typeName}));
}

// Reads one scalar through `convert`, applying the blank rules.
template <class T, class Convert>
T ReadScalar(const CXlOper& value, const CScalarConvertParams<T>& p, const wchar_t* typeName, Convert convert) {
    RequireInitialized(value, p.name, typeName);
    std::optional<CXlOper> v = SingleValue(value);
    // A multi-cell array or reference has no single value and fails with the plain name as its
    // label.
    if (!v) FailConversion(p.name, typeName);
    // The blank rules are tested on the raw value before conversion, so with kBlankAnyText even a
    // numeric text such as "5" takes the default.
    if (TakesDefault(*v, p.flags)) return p.defaultValue;
    T out{};
    if (!convert(*v, out)) FailConversion(p.name, typeName);
    // For the long reader with kBlankZero, 0.7 truncates to 0 and so returns the default rather
    // than 0.
    return WholePartTakesDefault(out, p.flags) ? p.defaultValue : out;
}

template <class T, class Convert>
std::vector<T> ReadVector(const CXlOper& value, const CScalarConvertParams<T>& p, const wchar_t* typeName,
                          Convert convert) {
    RequireInitialized(value, p.name, typeName);
    std::vector<T> out;
    // An omitted argument or an empty cell gives an empty list before any blank rule is applied.
    if (value.IsMissing() || value.IsNil()) return out;
    CXlOper values = ValuesOf(value);
    // A single value becomes a one-element list, and its failure label carries index 1, as in
    // "Name[1]".
    if (!values.IsMulti()) {
        T x{};
        if (TakesDefault(values, p.flags)) x = p.defaultValue;
        else if (!convert(values, x)) FailConversion(FormatArgumentLabel(p.name, 0, -1), typeName);
        else if (WholePartTakesDefault(x, p.flags)) x = p.defaultValue;
        out.push_back(x);
        return out;
    }
    int rows = values.Rows(), cols = values.Cols();
    if (rows > 1 && cols > 1) throw CXlConversionException(FormatMessageText(L"Expected vector for {0}", {p.name}));
    int n = rows * cols;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        // A column walks its rows and a row walks its columns, so element i of either is labelled
        // "Name[i+1]".
        CXlCell c = values.Cell(rows > 1 ? i : 0, rows > 1 ? 0 : i);
        T x{};
        if (TakesDefault(c, p.flags)) x = p.defaultValue;
        else if (!convert(c, x)) FailConversion(FormatArgumentLabel(p.name, i, -1), typeName);
        else if (WholePartTakesDefault(x, p.flags)) x = p.defaultValue;
        out.push_back(x);
    }
    return out;
}

template <class T>
auto IntegerConverter() {
    return [](const auto& v, T& out) {
        double d;
        // The type's own limits bound the range: 40000 fails for a short, while -32768 fits.
        if (!ToInteger(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), d)) return false;
        out = static_cast<T>(d);
        return true;
    };
}

auto DoubleConverter() {
    return [](const auto& v, double& out) { return ToNumber(v, out); };
}

}  // namespace

int32_t XlReadScalarLong(const CXlOper& value, const CScalarConvertParams<int32_t>& params) {
    return ReadScalar(value, params, kLongTypeName, IntegerConverter<int32_t>());
}

int16_t XlReadScalarShort(const CXlOper& value, const CScalarConvertParams<int16_t>& params) {
    return ReadScalar(value, params, kShortTypeName, IntegerConverter<int16_t>());
}

double XlReadScalarDouble(const CXlOper& value, const CScalarConvertParams<double>& params) {
    return ReadScalar(value, params, kNumberTypeName, DoubleConverter());
}

bool XlReadScalarBool(const CXlOper& value, const CScalarConvertParams<bool>& params) {
    return ReadScalar(value, params, kBoolTypeName, [](const CXlOper& v, bool& out) { return ToLogical(v, out); });
}

std::wstring XlReadScalarText(const CXlOper& value, const CScalarConvertParams<const wchar_t*>& params) {
    RequireInitialized(value, params.name, kStringTypeName);
    std::optional<CXlOper> v = SingleValue(value);
    if (!v) FailConversion(params.name, kStringTypeName);
    // A null default reads as empty text.
    if (TakesDefault(*v, params.flags)) return params.defaultValue ? params.defaultValue : L"";
    // Numbers and logicals are turned into their text, and an empty cell not caught by
    // kBlankMissing gives empty text. Errors fail.
    if (v->IsStr() || v->IsNum() || v->IsInt() || v->IsBool()) return v->ToText();
    if (v->IsNil()) return L"";
    FailConversion(params.name, kStringTypeName);
}

std::vector<int32_t> XlReadVectorLong(const CXlOper& value, const CScalarConvertParams<int32_t>& params) {
    return ReadVector(value, params, kLongTypeName, IntegerConverter<int32_t>());
}

std::vector<double> XlReadVectorDouble(const CXlOper& value, const CScalarConvertParams<double>& params) {
    return ReadVector(value, params, kNumberTypeName, DoubleConverter());
}

DoubleMatrix XlReadMatrixDouble(const CXlOper& value, const CScalarConvertParams<double>& params) {
    RequireInitialized(value, params.name, kNumberTypeName);
    DoubleMatrix m;
    if (value.IsMissing() || value.IsNil()) return m;
    CXlOper values = ValuesOf(value);
    auto convert = DoubleConverter();
    if (!values.IsMulti()) {
        double x = params.defaultValue;
        if (!TakesDefault(values, params.flags) && !convert(values, x))
            FailConversion(FormatArgumentLabel(params.name, 0, 0), kNumberTypeName);
        m.rows = m.cols = 1;
        m.cells.push_back(x);
        return m;
    }
    m.rows = values.Rows();
    m.cols = values.Cols();
    const size_t count = static_cast<size_t>(m.rows) * m.cols;
    m.cells.resize(count);
    // Walks the raw cells in the array's row-major order, which is the order `cells` keeps.
    const XLOPER12* in = values.Raw().val.array.lparray;
    const bool zeroIsBlank = params.flags & kBlankZero;
    for (size_t i = 0; i < count; ++i) {
        double& x = m.cells[i];
        // Plain numbers, the bulk of most arrays, need none of the rules below.
        if ((in[i].xltype & xltypeMask) == xltypeNum && !(zeroIsBlank && in[i].val.num == 0)) {
            x = in[i].val.num;
            continue;
        }
        // Turns the index into a row and column for the label: with 3 columns, i = 7 is row 2,
        // column 1, labelled "Name[3, 2]".
        const int r = static_cast<int>(i / m.cols), c = static_cast<int>(i % m.cols);
        CXlCell cell = values.Cell(r, c);
        x = params.defaultValue;
        if (!TakesDefault(cell, params.flags) && !convert(cell, x))
            FailConversion(FormatArgumentLabel(params.name, r, c), kNumberTypeName);
    }
    return m;
}

int32_t WholeLongOrFail(double value, std::wstring_view label) {
    double d;
    // Truncates first, so 2147483647.9 fits and -2147483649 fails.
    if (!WholeInRange(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), d))
        FailConversion(label, kLongTypeName);
    return static_cast<int32_t>(d);
}

std::wstring FormatArgumentLabel(std::wstring_view name, int i, int j) {
    std::wstring label(name);
    // For example, ("Rate", 2, 0) gives "Rate[3, 1]" and ("Rate", 0, -1) gives "Rate[1]".
    if (i < 0) return label;
    label += L"[" + std::to_wstring(i + 1);
    if (j >= 0) label += L", " + std::to_wstring(j + 1);
    label += L"]";
    return label;
}

}  // namespace xll
