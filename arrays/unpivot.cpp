// UNPIVOT, VECTOR and PREVIOUS: a table's chosen columns turned into rows,
// a row or column of whole numbers in steps, and the values the calling
// cells held before this calculation.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "addin/orvandel.h"
#include "addin/selectors.h"
#include "toolkit/host.h"

namespace {

// ------------------------------------------------------------------ records

constexpr unsigned kMET = xll::kBlankMissing | xll::kBlankEmptyText | xll::kBlankAnyText;  // 224
constexpr unsigned kMETZ = kMET | xll::kBlankZero;                                          // 240

constexpr xll::ArgSpec kUnpivotArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"The data (Range, Array or Table) to be un-pivotted"},
    {L"UnPiv_Columns", "U", xll::ArgKind::Reference, 0, L"",
     L"Optional. The columns to unpivot. Column name labels or numbers or ranges intersecting Range_array"},
    {L"Other_Columns", "U", xll::ArgKind::Reference, 0, L"",
     L"Optional: The columns NOT to unpivot. Column name labels or numbers or ranges intersecting Range_array"},
    {L"Attrib_Names", "Q", xll::ArgKind::Value, 0, L"", L"Optional: the names to use for the Attributes columns"},
    {L"Value_Name", "Q", xll::ArgKind::Value, 0, L"", L"Optional: the name to use for the Values column"},
    {L"HasHeader", "Q", xll::ArgKind::Int, kMET, L"-1",
     L"Optional: -1 = Header if alpha UnPiv, 0 = No header, 1 = has header, n = has n header rows"},
};
constexpr xll::ArgSpec kVectorArgs[] = {
    {L"StartValue", "Q", xll::ArgKind::Int, kMET, L"1", L"The first number: Positive or negative"},
    {L"EndValue", "Q", xll::ArgKind::Value, 0, L"", L"The last number; Positive or negative"},
    {L"Step", "Q", xll::ArgKind::Int, kMETZ, L"1", L"Optional The increment between numbers. default 1"},
    {L"Row", "Q", xll::ArgKind::Boolean, kMETZ, L"true",
     L"Optional, Default TRUE. If TRUE then generate a row of numbers, if FALSE generate a column of numbers"},
    {L"Fill", "Q", xll::ArgKind::Value, 0, L"",
     L"Optional, Default\"\", the character(s) to use to fill positions in the output vector after EndValue"},
};
constexpr xll::ArgSpec kPreviousArgs[] = {
    {L"Volatile", "Q", xll::ArgKind::Boolean, kMETZ, L"true",
     L"optional (default True). True causes the function to be calculated at every recalculation."},
};

constexpr xll::FunctionSpec kUnpivot{L"UNPIVOT", "UNPIVOT_12", nullptr, nullptr, 1, L"5", 0, xll::kThreadSafe,
                                     L"Transforms  table columns from a Range, Array or Table into rows",
                                     kUnpivotArgs};
constexpr xll::FunctionSpec kVector{
    L"VECTOR", "VECTOR_12", nullptr, nullptr, 1, L"5", 1599, xll::kThreadSafe,
    L"Outputs a column or row vector of increasing or decreasing, positive or negative numbers", kVectorArgs};
constexpr xll::FunctionSpec kPrevious{
    L"PREVIOUS", "PREVIOUS_12", nullptr, nullptr, 1, L"5", 1011, xll::kMacroSheet | xll::kRemembers,
    L"Returns the value(s) that the calling cell(s) had at the previous calculation. Default is Volatile but "
    L"optionally non-volatile. Not Thread-Safe.",
    kPreviousArgs};

// ------------------------------------------------------------------ UNPIVOT

// Columns 0 .. cols-1 not in `list`, ascending.
std::vector<int> Complement(const std::vector<int>& list, int cols) {
    std::vector<bool> in(static_cast<size_t>(cols), false);
    for (int c : list)
        if (c >= 0 && c < cols) in[static_cast<size_t>(c)] = true;
    std::vector<int> out;
    for (int c = 0; c < cols; ++c)
        if (!in[static_cast<size_t>(c)]) out.push_back(c);
    return out;
}

}  // namespace

CXlOper* UNPIVOT_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& UnPiv_Columns,
                         const CXlOper& Other_Columns, const CXlOper& Attrib_Names, const CXlOper& Value_Name,
                         const CXlOper& HasHeader) {
    static const xll::CScalarConvertParams<int32_t> kHeader{L"HasHeader", kMET, -1};
    const int64_t hasHeader = xll::XlReadScalarLong(HasHeader, kHeader);
    result.SetErr(xlerrValue);
    std::wstring valueName = L"Value";
    if (!IsGiven(Range_Array)) return nullptr;
    if (!IsGiven(UnPiv_Columns) && !IsGiven(Other_Columns))
        return xll::XlResultText(L"#Error: One or both of UnPiv andr Other is required", {});
    int rows = 0, cols = 0;
    GetArgumentSize(Range_Array, rows, cols, false);
    if (rows < 1 || cols < 1) return xll::XlResultError(xlerrNA);

    std::vector<int> unpivot, other;
    bool consecutive = true;
    int count = -1;
    std::wstring message = L"UnPiv ";
    if (IsGiven(UnPiv_Columns) &&
        !ResolveRowColSelector(false, Range_Array, UnPiv_Columns, count, message, unpivot, consecutive))
        return xll::XlResultText(message, {});
    message = L"Other ";
    count = -1;
    if (IsGiven(Other_Columns) &&
        !ResolveRowColSelector(false, Range_Array, Other_Columns, count, message, other, consecutive))
        return xll::XlResultText(message, {});
    if (!IsGiven(UnPiv_Columns)) unpivot = Complement(other, cols);
    if (!IsGiven(Other_Columns)) other = Complement(unpivot, cols);
    if (unpivot.empty() || other.empty()) return nullptr;

    CXlOper values;
    try {
        // A reference is read; an array is read where it is, not copied.
        values = Range_Array.IsRef() ? Range_Array.Coerce() : CXlOper::FromArg12(&Range_Array.Raw());
    } catch (const xll::CXlRuntimeException&) {
        return nullptr;
    }
    if ((values.IsMulti() ? values.Rows() : 1) != rows || (values.IsMulti() ? values.Cols() : 1) != cols)
        return nullptr;  // not the table measured: its cells are read by position below
    // The table's cells, read where they are, row by row; a one-cell table
    // is its single value.
    const XLOPER12* const cells = values.IsMulti() ? values.Raw().val.array.lparray : &values.Raw();
    const auto rowOf = [&](int64_t r) { return cells + static_cast<size_t>(r) * static_cast<size_t>(cols); };
    const auto at = [&](int64_t r, int c) { return xll::CXlCell(const_cast<XLOPER12*>(rowOf(r) + c), nullptr); };
    const auto isEmpty = [](const XLOPER12& v) { return (v.xltype & xltypeMask) == xltypeNil; };

    const int64_t h = hasHeader >= 0 ? hasHeader : at(0, unpivot[0]).IsStr() ? 1 : 0;
    if (h > rows) return nullptr;  // no data rows can follow the headers
    std::vector<std::wstring> attribNames;
    if (IsGiven(Attrib_Names)) {
        if (Attrib_Names.IsMulti()) {
            for (int i = 0; i < Attrib_Names.Rows(); ++i)
                for (int j = 0; j < Attrib_Names.Cols(); ++j) attribNames.push_back(Attrib_Names.Cell(i, j).ToText());
        } else {
            attribNames.push_back(Attrib_Names.ToText());
        }
        if (attribNames.empty()) return nullptr;
    }
    if (IsGiven(Value_Name)) {
        if (!Value_Name.IsStr()) return nullptr;
        valueName = Value_Name.Text();
    }

    const int attributes = h > 1 ? static_cast<int>(h) : 1;
    const int64_t width = static_cast<int64_t>(other.size()) + attributes + 1;
    // The output rows, and the texts their cells show (AnswerBudget::TextUnits),
    // as they are written below: a data row's kept cells in each row it gives
    // (an empty one shows what the row above shows), then for each value its
    // column's attributes (an empty header the same) and the value itself.
    const int64_t firstOut = h > 0 ? 1 : 0;
    int64_t outRows = firstOut, textUnits = 0;
    // Each unpivoted column's attribute cells: its headers ("Column" and its
    // number without a header row), -1 for an empty one; and all of them
    // together, for the columns whose headers show as they are.
    const size_t across = unpivot.size();
    std::vector<int64_t> headerUnits(static_cast<size_t>(attributes) * across), columnUnits(across, 0);
    bool emptyHeader = false;
    for (size_t j = 0; j < across; ++j)
        for (int a = 0; a < attributes; ++a) {
            int64_t& u = headerUnits[static_cast<size_t>(a) * across + j];
            const XLOPER12& header = rowOf(h == 0 ? 0 : a)[unpivot[j]];
            u = h == 0            ? static_cast<int64_t>((L"Column" + std::to_wstring(unpivot[j])).size()) + 1
                : isEmpty(header) ? -1
                                  : AnswerBudget::TextUnits(header);
            emptyHeader = emptyHeader || u < 0;
            columnUnits[j] += std::max<int64_t>(u, 0);
        }
    std::vector<int64_t> carried(other.size(), 0), shown(static_cast<size_t>(attributes), 0);
    for (int64_t r = h; r < rows; ++r) {
        const XLOPER12* row = rowOf(r);
        int64_t given = 0;
        for (size_t j = 0; j < across; ++j) {
            const XLOPER12& value = row[unpivot[j]];
            if (isEmpty(value)) continue;
            if (!emptyHeader) {
                textUnits += columnUnits[j];
            } else {  // an empty header shows the attribute of the row above
                const bool first = outRows + given == firstOut;
                for (int a = 0; a < attributes; ++a) {
                    int64_t& u = shown[static_cast<size_t>(a)];
                    const int64_t header = headerUnits[static_cast<size_t>(a) * across + j];
                    if (header >= 0) u = header;
                    else if (first) u = 0;
                    textUnits += u;
                }
            }
            textUnits += AnswerBudget::TextUnits(value);
            ++given;
        }
        if (given == 0) continue;
        for (size_t k = 0; k < other.size(); ++k) {
            const XLOPER12& kept = row[other[k]];
            if (!isEmpty(kept) || outRows == firstOut) carried[k] = AnswerBudget::TextUnits(kept);
            textUnits += carried[k] * given;
        }
        outRows += given;
    }
    if (outRows < 1) return nullptr;

    // The header row: kept columns in the order of their list, as their data
    // below (several header rows joined into one text), the attribute names
    // and the value name.
    std::vector<CXlOper> header;
    if (h > 0) {
        header.resize(static_cast<size_t>(width));
        for (size_t k = 0; k < other.size(); ++k) {
            if (h == 1) {
                header[k] = CXlOper::FromArg12(&at(0, other[k]).Raw());
            } else {
                std::wstring joined;
                for (int r = 0; r < h && FitsInCell(joined); ++r) joined += at(r, other[k]).ToText();
                SetAnswerText(header[k], std::wstring_view(joined));
            }
        }
        for (int a = 0; a < attributes; ++a) {
            std::wstring name = a < static_cast<int>(attribNames.size()) ? attribNames[static_cast<size_t>(a)]
                                : h == 1                                 ? L"Attribute"
                                                                         : L"Attribute" + std::to_wstring(a + 1);
            header[other.size() + static_cast<size_t>(a)] = CXlOper(std::wstring_view(name));
        }
        header.back() = CXlOper(std::wstring_view(valueName));
    }

    AnswerBudget budget(outRows, width);
    budget.AddTextUnits(textUnits);
    for (const CXlOper& cell : header) budget.AddTextsOf(cell);
    // Every cell of the answer is written below: the fill is never left in a gap.
    SizeResultArrayForGapsOrFail(result, outRows, width);

    int out = 0;
    if (h > 0) {
        for (int k = 0; k < width; ++k) result.Cell(0, k).AssignCell(header[static_cast<size_t>(k)]);
        out = 1;
    }
    const int firstData = out;
    const int kept = static_cast<int>(other.size()), attrCol = kept;
    // Cells repeated down the answer share the texts of their first copy: a
    // data row's kept cells across the rows it gives, an unpivoted column's
    // attributes across the rows of that column.
    std::vector<int> attributeRow(static_cast<size_t>(attributes) * across, -1);
    const auto share = [&](int col, int from) { result.Cell(out, col).ShareCell(result.Cell(from, col)); };
    // An empty kept or header cell repeats the output row above (not in the first data row).
    const auto put = [&](int col, const xll::CXlCell& v) {
        if (v.IsNil() && out > firstData) share(col, out - 1);
        else result.Cell(out, col).AssignCell(v);
    };
    for (int64_t r = h; r < rows; ++r) {
        const XLOPER12* row = rowOf(r);
        const int rowFirst = out;  // the output row holding this data row's kept cells
        for (size_t j = 0; j < across; ++j) {
            const int p = unpivot[j];
            const XLOPER12& value = row[p];
            if (isEmpty(value)) continue;
            if (out == rowFirst)
                for (int k = 0; k < kept; ++k) put(k, at(r, other[static_cast<size_t>(k)]));
            for (int a = 0; a < attributes; ++a) {
                const int col = attrCol + a;
                int& seen = attributeRow[static_cast<size_t>(a) * across + j];
                if (h > 0 && isEmpty(rowOf(a)[p])) {
                    put(col, at(a, p));
                } else if (seen >= 0) {
                    share(col, seen);
                } else {
                    if (h > 0) result.Cell(out, col).AssignCell(rowOf(a)[p]);
                    else result.Cell(out, col).SetText(std::wstring_view(L"Column" + std::to_wstring(p)));
                    seen = out;
                }
            }
            result.Cell(out, static_cast<int>(width - 1)).AssignCell(value);
            ++out;
        }
        // The data row's other output rows repeat its kept cells, in one step.
        result.ShareCellsIn(rowFirst + 1, 0, rowFirst, 0, 1, kept, out - rowFirst - 1);
    }
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* VECTOR_12_Impl(CXlOper& result, const CXlOper& StartValue, const CXlOper& EndValue, const CXlOper& Step,
                        const CXlOper& Row, const CXlOper& Fill) {
    static const xll::CScalarConvertParams<int32_t> kStart{L"StartValue", kMET, 1};
    static const xll::CScalarConvertParams<int32_t> kStep{L"Step", kMETZ, 1};
    static const xll::CScalarConvertParams<bool> kRow{L"Row", kMETZ, true};
    const int64_t start = xll::XlReadScalarLong(StartValue, kStart);
    int64_t step = xll::XlReadScalarLong(Step, kStep);
    const bool row = xll::XlReadScalarBool(Row, kRow);
    result.SetErr(xlerrValue);
    if (!IsGiven(EndValue)) return nullptr;
    const double e = EndValue.ToNum();
    if (std::isnan(e)) return nullptr;  // #VALUE!: no end
    // Truncated toward zero; an end beyond any count Excel can show is kept as far as it matters.
    const int64_t end = static_cast<int64_t>(std::clamp(e, -9.0e15, 9.0e15));
    if (end == start) {
        result.SetNum(static_cast<double>(start));
        return nullptr;
    }
    // The fill is one value: a one-cell array gives its cell, a larger one
    // cannot fill a cell.
    if (Fill.IsMulti() && int64_t{Fill.Rows()} * Fill.Cols() != 1) return nullptr;
    const CXlOper fill = Fill.IsMulti() ? CXlOper::FromArg12(&Fill.Cell(0, 0).Raw()) : IsGiven(Fill) ? Fill : CXlOper(L"");
    int rc, cc;
    if (!xll::XlGetCallerSize(rc, cc)) return xll::XlResultError(xlerrNA);
    if ((end < start && step > 0) || (end > start && step < 0)) step = -step;
    const int64_t span = end > start ? end - start : start - end;  // 64 bits: no overflow
    const int64_t magnitude = step < 0 ? -step : step;
    if (magnitude == 0) return nullptr;  // #VALUE!: a step of 0 never reaches the end (was a division by zero)
    const int64_t n = span / magnitude + 1;
    const int64_t length = std::max<int64_t>(n, row ? cc : rc);
    AnswerBudget(row ? 1 : length, row ? length : 1).AddTextsOf(fill, length - std::min(n, length));  // the gap only
    SizeResultArrayForGapsOrFail(result, row ? 1 : length, row ? length : 1);
    const int count = static_cast<int>(std::min(n, length)), rest = static_cast<int>(length) - count;
    for (int i = 0; i < count; ++i) {
        const double v = static_cast<double>(start + i * step);
        (row ? result.Cell(0, i) : result.Cell(i, 0)).SetNum(v);
    }
    if (row) FillGap(result, 0, count, 1, rest, fill);
    else FillGap(result, count, 0, rest, 1, fill);
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* PREVIOUS_12_Impl(CXlOper& result, const CXlOper& Volatile) {
    static const xll::CScalarConvertParams<bool> kVolatile{L"Volatile", kMETZ, true};
    const bool isVolatile = xll::XlReadScalarBool(Volatile, kVolatile);
    CXlOper ignored, flag;
    flag.SetBool(isVolatile);
    xll::XlCallExcel(ignored, xlfVolatile, {&flag});
    CXlOper caller;
    try {
        caller = CXlOper::GetCaller();
    } catch (const xll::CXlRuntimeException&) {
        return xll::XlResultError(xlerrNA);
    }
    if (!caller.IsRef()) return xll::XlResultError(xlerrNA);
    result = caller.Coerce();
    return nullptr;
}

XLL_REGISTER(kUnpivot)
XLL_REGISTER(kVector)
XLL_REGISTER(kPrevious)

XLL_ENTRY12(UNPIVOT_12, kUnpivot, UNPIVOT_12_Impl, 6)
XLL_ENTRY12(VECTOR_12, kVector, VECTOR_12_Impl, 5)
XLL_ENTRY12(PREVIOUS_12, kPrevious, PREVIOUS_12_Impl, 1)
