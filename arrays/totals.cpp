// SUMCOLS, SUMROWS, AVERAGECOLS, AVERAGEROWS, COUNTCOLS, COUNTROWS: one sum,
// mean or count per column or row; TOTALS, AGGREGATES and HTOTALS: one of
// thirteen of Excel's aggregates per column (row), alone or appended to the
// table. Excluded columns (rows) show an empty text.
#include <algorithm>
#include <vector>

#include "addin/allowed_values.h"
#include "addin/orvandel.h"
#include "addin/selectors.h"
#include "toolkit/host.h"

namespace {

// ------------------------------------------------------------------ records

constexpr unsigned kTotalTypesFlags = 1509949472u;  // the vector reader's blank rules

constexpr const wchar_t* kTotalTypesHelp =
    L"Optional: Default 9=SUM. 1=AVERAGE,2=COUNT,3=COUNTA,4=MAX,5=MIN,6=PRODUCT,7=STDEV,8=STDEVP,9=SUM,10=VAR,"
    L"11=VARP,12=MEDIAN,13=MODE";

constexpr xll::ArgSpec kSumColsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill reference whose columns are to be summed"},
    {L"Exclude_Cols", "U", xll::ArgKind::Reference, 0, L"", L"Optional: a list of the columns to exclude from being summed"}};
constexpr xll::ArgSpec kSumRowsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill reference whose rows are to be summed"},
    {L"Exclude_Rows", "U", xll::ArgKind::Reference, 0, L"", L"Optional: A list of the rows that are not to be summed."}};
constexpr xll::ArgSpec kAverageColsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill Reference whose columns are to be averaged"},
    {L"Exclude_Cols", "U", xll::ArgKind::Reference, 0, L"", L"Optional: a list of the columns to exclude from being averaged"}};
constexpr xll::ArgSpec kAverageRowsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill reference whose rows are to be averaged"},
    {L"Exclude_Rows", "U", xll::ArgKind::Reference, 0, L"", L"Optional: A list of the rows that are not to be averaged."}};
constexpr xll::ArgSpec kCountColsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill Reference whose column values are to be counted"},
    {L"Exclude_Cols", "U", xll::ArgKind::Reference, 0, L"", L"Optional: a list of the columns to exclude from being counted"},
    {L"All", "Q", xll::ArgKind::Boolean, xll::kBlankMissing, L"true",
     L"Optional. Default True. True counts cells containing any kind of information but not empty cells. False only "
     L"counts numbers."}};
constexpr xll::ArgSpec kCountRowsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill Reference whose row values are to be counted"},
    {L"Exclude_Rows", "U", xll::ArgKind::Reference, 0, L"", L"Optional: A list of the rows that are not to be counted."},
    {L"All", "Q", xll::ArgKind::Boolean, xll::kBlankMissing, L"true",
     L"Optional. Default True. True counts cells containing any kind of informat but not empty cells. False only "
     L"counts numbers."}};

constexpr unsigned kFixedFlags = xll::kBlankZero | xll::kBlankMissing | xll::kBlankAnyText | xll::kBlankEmptyText;
constexpr const wchar_t* kTotalsRangeHelp = L"Array, Table, Range or Spill reference whose columns are to be totalled";
constexpr const wchar_t* kExcludeColsHelp = L"Optional: a list of the columns to exclude from the totals";
constexpr xll::ArgSpec kTotalsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", kTotalsRangeHelp},
    {L"Exclude_Cols", "U", xll::ArgKind::Reference, 0, L"", kExcludeColsHelp},
    {L"TotalTypes", "Q", xll::ArgKind::Int, kTotalTypesFlags, L"9", kTotalTypesHelp, xll::ArgDims::Vector,
     &kTotalTypesPickList},
    {L"Fixed", "Q", xll::ArgKind::Boolean, kFixedFlags, L"false",
     L"Optional: Default=False. Fixed or Floating output. If True the output will be a single fixed-position row of "
     L"totals"}};
constexpr xll::ArgSpec kAggregatesArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", kTotalsRangeHelp},
    {L"Exclude_Cols", "U", xll::ArgKind::Reference, 0, L"", kExcludeColsHelp},
    {L"TotalTypes", "Q", xll::ArgKind::Int, kTotalTypesFlags, L"9", kTotalTypesHelp, xll::ArgDims::Vector,
     &kTotalTypesPickList},
    {L"Fixed", "Q", xll::ArgKind::Boolean, kFixedFlags, L"false",
     L"Optional: Default=False. Fixed or Floating output. If True the output will be a single fixed position row of "
     L"totals"}};
constexpr xll::ArgSpec kHTotalsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill reference whose rows are to be totalled"},
    {L"Exclude_Rows", "U", xll::ArgKind::Reference, 0, L"", L"Optional: A list of the rows to exclude from the totals."},
    {L"TotalTypes", "Q", xll::ArgKind::Int, kTotalTypesFlags, L"9", kTotalTypesHelp, xll::ArgDims::Vector,
     &kHTotalsTotalTypesPickList},
    {L"Fixed", "Q", xll::ArgKind::Boolean, kFixedFlags, L"false",
     L"Optional: Default=False. Fixed or Floating output. If True the output will be a single column of totals"}};

constexpr const wchar_t* kTotalsHelp =
    L"Totals each column of the Table/Range to produce a fixed or floating (appended to the Table/range) horizontal "
    L"array of totals of the columns";

constexpr xll::FunctionSpec kSumCols{
    L"SUMCOLS", "SUMCOLS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Sums each column of the Table/Range to produce a horizontal array of sums of the columns.", kSumColsArgs};
constexpr xll::FunctionSpec kSumRows{
    L"SUMROWS", "SUMROWS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Sums each row of the Table/Range to produce a vertical array of sums of the rows", kSumRowsArgs};
constexpr xll::FunctionSpec kAverageCols{
    L"AVERAGECOLS", "AVERAGECOLS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Averages each column of the Table/Range to produce a horizontal array of averages of the columns. Only numbers "
    L"are averaged: logical, text, and empty cells are excluded.",
    kAverageColsArgs};
constexpr xll::FunctionSpec kAverageRows{
    L"AVERAGEROWS", "AVERAGEROWS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Averages each row of the Table/Range to produce a vertical column array of averages of the numbers in each "
    L"row. Logical values, text and empty cells are ignored.",
    kAverageRowsArgs};
constexpr xll::FunctionSpec kCountCols{
    L"COUNTCOLS", "COUNTCOLS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Counts values in each column of the Table/Range to produce a horizontal array of counts for  the "
    L"columns.Either numbers, logical, text, or just numbers can be counted.",
    kCountColsArgs};
constexpr xll::FunctionSpec kCountRows{
    L"COUNTROWS", "COUNTROWS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Counts values in each row of the Table/Range to produce a vertical array of counts for  the columns.Either "
    L"numbers, logical, text, or just numbers can be counted.",
    kCountRowsArgs};
constexpr xll::FunctionSpec kTotals{L"TOTALS", "TOTALS_12", nullptr, nullptr, 1, L"3", 240, xll::kThreadSafe,
                                    kTotalsHelp, kTotalsArgs, L"TOTALS"};
constexpr xll::FunctionSpec kAggregates{L"AGGREGATES", "AGGREGATES_12", nullptr, nullptr, 1, L"3", 240,
                                        xll::kThreadSafe, kTotalsHelp, kAggregatesArgs, L"AGGREGATES"};
constexpr xll::FunctionSpec kHTotals{
    L"HTOTALS", "HTOTALS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Totals each row of the Table/Range to produce a floating verticall array of totals of the rows, appended to "
    L"the Table/range.",
    kHTotalsArgs};

// ------------------------------------------------------------------ shared steps

// Excel's function for each total type, by code 1 to 13.
constexpr int kExcelFunctionOfTotalType[14] = {
    -1,  // no code 0
    xlfAverage, xlfCount, xlfCounta, xlfMax,    xlfMin,  xlfProduct, xlfStdev,
    xlfStdevp,  xlfSum,   xlfVar,    xlfVarp,   xlfMedian, xlfModeSngl};

// The rows and columns of the table; 0 x 0 when none.
void TableSize(const CXlOper& range, int& rows, int& cols) { GetArgumentSize(range, rows, cols, false); }

// Marks the excluded columns (rows) of the table. False, with `message` the
// text to answer, when the selector is invalid.
bool ResolveExclusions(bool rows, const CXlOper& range, const CXlOper& exclude, const wchar_t* prefix, int extent,
                       std::vector<char>& excluded, std::wstring& message) {
    excluded.assign(extent, 0);
    if (exclude.IsMissing() || !exclude.IsInitialized()) return true;
    int count = -1;
    bool consecutive = true;
    std::vector<int> indexes;
    message = prefix;
    if (!ResolveRowColSelector(rows, range, exclude, count, message, indexes, consecutive)) return false;
    for (int i : indexes) excluded[i] = 1;  // the selector gives only indexes inside the table
    return true;
}

// The table's values: a reference's coerced values, any other value itself
// (viewed, not copied). False when the reference cannot be read.
bool TakeValues(const CXlOper& range, CXlOper& values) {
    if (!range.IsRef()) {
        values = CXlOper::FromArg12(&range.Raw());
        return true;
    }
    try {
        values = range.Coerce();
    } catch (const xll::CXlRuntimeException&) {
        return false;
    }
    return true;
}

// The cells of a value in row-major order: an array's own cells, a single
// value as one cell.
const XLOPER12* CellsOf(const CXlOper& values) {
    return values.IsMulti() ? values.Raw().val.array.lparray : &values.Raw();
}

// ------------------------------------------------------------------ sums, means and counts

enum class Reduce { Sum, Average, Count };

struct Tally {
    double sum = 0;
    double count = 0;
    int error = -1;  // the first error met, or -1
};

CXlOper* SimpleTotals(CXlOper& result, Reduce reduce, bool byRow, const wchar_t* prefix, const CXlOper& range,
                      const CXlOper& exclude, bool countAll) {
    result.SetErr(xlerrValue);
    if (range.IsMissing() || !range.IsInitialized()) return nullptr;
    int rows = 0, cols = 0;
    TableSize(range, rows, cols);
    if (rows <= 0 || cols <= 0) return xll::XlResultError(xlerrNA);
    const int outputs = byRow ? rows : cols;

    std::vector<char> excluded;
    std::wstring message;
    if (!ResolveExclusions(byRow, range, exclude, prefix, outputs, excluded, message))
        return xll::XlResultText(L"{0}", {message});

    SizeResultArrayWithFill(result, byRow ? rows : 1, byRow ? 1 : cols, CXlOper::Error(xlerrNA));
    CXlOper values;
    if (!TakeValues(range, values)) return nullptr;

    // One pass in storage order; each column (row) keeps its own tally, and
    // its first error (in row order) stops its tally.
    std::vector<Tally> tallies(outputs);
    const XLOPER12* cell = CellsOf(values);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c, ++cell) {
            const int o = byRow ? r : c;
            Tally& t = tallies[o];
            if (t.error >= 0 || excluded[o]) continue;
            switch (cell->xltype & xltypeMask) {
                case xltypeNum: t.sum += cell->val.num, ++t.count; break;
                case xltypeInt: t.sum += cell->val.w, ++t.count; break;
                case xltypeErr: t.error = cell->val.err; break;
                case xltypeStr:
                case xltypeBool:
                    if (countAll) ++t.count;
                    break;
                default: break;
            }
        }

    for (int o = 0; o < outputs; ++o) {
        xll::CXlCell out = result.Cell(byRow ? o : 0, byRow ? 0 : o);
        const Tally& t = tallies[o];
        if (excluded[o]) out.SetText(std::wstring_view());
        else if (t.error >= 0) out.SetErr(t.error);
        else if (reduce == Reduce::Sum) out.SetNum(t.sum);
        else if (reduce == Reduce::Count) out.SetNum(t.count);
        else if (t.count == 0) out.SetErr(xlerrDiv0);
        else out.SetNum(t.sum / t.count);
    }
    CollapseSingleCell(result);
    return nullptr;
}

bool ReadAll(const CXlOper& all) {
    static constexpr xll::CScalarConvertParams<bool> kAll{L"All", xll::kBlankMissing, true};
    return xll::XlReadScalarBool(all, kAll);
}

// ------------------------------------------------------------------ Excel's aggregates

// Reads TotalTypes (blank elements 9) and checks each code; no codes: SUM.
std::vector<int32_t> ReadTotalTypes(const CXlOper& totalTypes, const CAllowedValueList& allowed) {
    static constexpr xll::CScalarConvertParams<int32_t> kTotalTypes{
        L"TotalTypes", xll::kBlankMissing | xll::kBlankEmptyText | xll::kBlankZero, 9};
    std::vector<int32_t> codes = xll::XlReadVectorLong(totalTypes, kTotalTypes);
    for (size_t k = 0; k < codes.size(); ++k)
        allowed.Check(codes[k], FormatArgumentLabel(L"TotalTypes", static_cast<int>(k), -1));
    if (codes.empty()) codes.push_back(9);
    return codes;
}

bool ReadFixed(const CXlOper& fixed) {
    static constexpr xll::CScalarConvertParams<bool> kFixed{L"Fixed", kFixedFlags, false};
    return xll::XlReadScalarBool(fixed, kFixed);
}

// TOTALS and AGGREGATES (byRow false: one total per column, below the table)
// and HTOTALS (byRow true: one per row, right of the table).
CXlOper* ExcelTotals(CXlOper& result, bool byRow, const wchar_t* prefix, const CAllowedValueList& allowed,
                     const CXlOper& range, const CXlOper& exclude, const CXlOper& totalTypes, const CXlOper& fixedArg) {
    const std::vector<int32_t> codes = ReadTotalTypes(totalTypes, allowed);
    const bool fixed = ReadFixed(fixedArg);

    result.SetErr(xlerrValue);
    if (range.IsMissing() || !range.IsInitialized()) return nullptr;
    int rows = 0, cols = 0;
    TableSize(range, rows, cols);
    if (rows <= 0 || cols <= 0) return xll::XlResultError(xlerrNA);
    const int outputs = byRow ? rows : cols, along = byRow ? cols : rows;

    std::vector<char> excluded;
    std::wstring message;
    if (!ResolveExclusions(byRow, range, exclude, prefix, outputs, excluded, message))
        return xll::XlResultText(L"{0}", {message});

    // Totals at row `rows` (column `cols`) floating, row (column) 0 fixed.
    const int resultRows = byRow ? rows : (fixed ? 1 : rows + 1);
    const int resultCols = byRow ? (fixed ? 1 : cols + 1) : cols;
    SizeResultArrayWithFill(result, resultRows, resultCols, CXlOper::Error(xlerrNA));
    CXlOper values;
    if (!TakeValues(range, values)) return nullptr;
    const XLOPER12* cells = CellsOf(values);

    if (!fixed) {
        result.Cell(0, 0);  // a size the toolkit refused fails here
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) result.Cell(r, c).AssignCell(cells[static_cast<size_t>(r) * cols + c]);
    }

    // The cells of one column (row) handed to Excel as one array argument:
    // shallow copies of the values' cells, which outlive the call.
    std::vector<XLOPER12> line(along);
    XLOPER12 lineArg{};
    lineArg.xltype = xltypeMulti;
    lineArg.val.array.lparray = line.data();
    lineArg.val.array.rows = byRow ? 1 : along;
    lineArg.val.array.columns = byRow ? along : 1;
    const CXlOper argument = CXlOper::FromArg12(&lineArg);

    for (int o = 0; o < outputs; ++o) {
        xll::CXlCell total = byRow ? result.Cell(o, fixed ? 0 : cols) : result.Cell(fixed ? 0 : rows, o);
        if (excluded[o]) {
            total.SetText(std::wstring_view());
            continue;
        }
        const int code = codes.size() == 1 ? codes[0] : (static_cast<size_t>(o) < codes.size() ? codes[o] : 9);
        bool error = false;
        for (int k = 0; k < along; ++k) {
            const XLOPER12& v = byRow ? cells[static_cast<size_t>(o) * cols + k] : cells[static_cast<size_t>(k) * cols + o];
            if (values.IsMulti() && (v.xltype & xltypeMask) == xltypeErr) {
                // The first error is the total (floating; fixed keeps #N/A).
                if (!fixed) total.SetErr(v.val.err);
                error = true;
                break;
            }
            line[k] = v;
            line[k].xltype &= xltypeMask;
        }
        if (error) continue;
        CXlOper answer;
        const int rc = xll::XlCallExcel(answer, kExcelFunctionOfTotalType[code], {&argument});
        if (rc == xlretSuccess) total.AssignCell(answer);
        else total.SetErr(xlerrValue);
    }
    CollapseSingleCell(result);
    return nullptr;
}

}  // namespace

int TotalTypeToExcelFunction(int code) { return code >= 1 && code <= 13 ? kExcelFunctionOfTotalType[code] : -1; }

CXlOper* SUMCOLS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols) {
    return SimpleTotals(result, Reduce::Sum, false, L"SumCols ", Range_Array, Exclude_Cols, false);
}
CXlOper* SUMROWS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Rows) {
    return SimpleTotals(result, Reduce::Sum, true, L"SumRows ", Range_Array, Exclude_Rows, false);
}
CXlOper* AVERAGECOLS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols) {
    return SimpleTotals(result, Reduce::Average, false, L"AverageCols ", Range_Array, Exclude_Cols, false);
}
CXlOper* AVERAGEROWS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Rows) {
    return SimpleTotals(result, Reduce::Average, true, L"AverageRows ", Range_Array, Exclude_Rows, false);
}
CXlOper* COUNTCOLS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols,
                           const CXlOper& All) {
    const bool all = ReadAll(All);
    return SimpleTotals(result, Reduce::Count, false, L"CountCols ", Range_Array, Exclude_Cols, all);
}
CXlOper* COUNTROWS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Rows,
                           const CXlOper& All) {
    const bool all = ReadAll(All);
    return SimpleTotals(result, Reduce::Count, true, L"CountRows ", Range_Array, Exclude_Rows, all);
}
CXlOper* TOTALS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols,
                        const CXlOper& TotalTypes, const CXlOper& Fixed) {
    return ExcelTotals(result, false, L"Exclude ", TotalsTotalTypesList, Range_Array, Exclude_Cols, TotalTypes, Fixed);
}
CXlOper* AGGREGATES_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols,
                            const CXlOper& TotalTypes, const CXlOper& Fixed) {
    return ExcelTotals(result, false, L"Exclude ", AggregatesTotalTypesList, Range_Array, Exclude_Cols, TotalTypes,
                       Fixed);
}
CXlOper* HTOTALS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Rows,
                         const CXlOper& TotalTypes, const CXlOper& Fixed) {
    return ExcelTotals(result, true, L"HTotals ", HTotalsTotalTypesList, Range_Array, Exclude_Rows, TotalTypes, Fixed);
}

XLL_REGISTER(kSumCols)
XLL_REGISTER(kSumRows)
XLL_REGISTER(kAverageCols)
XLL_REGISTER(kAverageRows)
XLL_REGISTER(kCountCols)
XLL_REGISTER(kCountRows)
XLL_REGISTER(kTotals)
XLL_REGISTER(kAggregates)
XLL_REGISTER(kHTotals)

XLL_ENTRY12(SUMCOLS_12, kSumCols, SUMCOLS_12_Impl, 2)
XLL_ENTRY12(SUMROWS_12, kSumRows, SUMROWS_12_Impl, 2)
XLL_ENTRY12(AVERAGECOLS_12, kAverageCols, AVERAGECOLS_12_Impl, 2)
XLL_ENTRY12(AVERAGEROWS_12, kAverageRows, AVERAGEROWS_12_Impl, 2)
XLL_ENTRY12(COUNTCOLS_12, kCountCols, COUNTCOLS_12_Impl, 3)
XLL_ENTRY12(COUNTROWS_12, kCountRows, COUNTROWS_12_Impl, 3)
XLL_ENTRY12(TOTALS_12, kTotals, TOTALS_12_Impl, 4)
XLL_ENTRY12(AGGREGATES_12, kAggregates, AGGREGATES_12_Impl, 4)
XLL_ENTRY12(HTOTALS_12, kHTotals, HTOTALS_12_Impl, 4)
