// COUNTCOLS2, COUNTROWS2, COUNTCONTIGCOLS2, COUNTCONTIGROWS2, COUNTUSEDCOLS2,
// COUNTUSEDROWS2, EVAL2 and HASFORMULA2: each asks Excel to run the VBA
// function of the same purpose in the open workbook (xlUDF) and answers what
// that function answers. They run on Excel's main thread.
#include "addin/orvandel.h"
#include "toolkit/host.h"

namespace {

// ------------------------------------------------------------------ records

constexpr const wchar_t* kColsHelp =
    L"A Reference to a cell or range. The first column of the reference is the start column for the count.";
// This help text is shared by the row-counting arguments, as kColsHelp is by the column-counting
// ones.
constexpr const wchar_t* kRowsHelp =
    L"A Reference to a cell or range. The first row of the reference is the start row for the count.";

// Each argument is declared as type "U", a reference kind, so a range reaches the VBA function as
// a reference rather than as its values.
constexpr xll::ArgSpec kCountColsArgs[] = {{L"TheRange", "U", xll::ArgKind::Reference, 0, L"", kColsHelp}};
constexpr xll::ArgSpec kCountRowsArgs[] = {{L"TheRange", "U", xll::ArgKind::Reference, 0, L"", kRowsHelp}};
constexpr xll::ArgSpec kContigColsArgs[] = {
    {L"TheRange", "U", xll::ArgKind::Reference, 0, L"",
     L"A Reference to a cell or cells in the rows whose columns are to be counted"}};
constexpr xll::ArgSpec kContigRowsArgs[] = {
    {L"TheRange", "U", xll::ArgKind::Reference, 0, L"",
     L"A Reference to a cell or cells in the columns whose rows are to be counted"}};
constexpr xll::ArgSpec kUsedColsArgs[] = {{L"StartCol_Reference", "U", xll::ArgKind::Reference, 0, L"", kColsHelp}};
constexpr xll::ArgSpec kUsedRowsArgs[] = {{L"StartRow_Reference", "U", xll::ArgKind::Reference, 0, L"", kRowsHelp}};
constexpr xll::ArgSpec kEvalArgs[] = {{L"StringFormula", "U", xll::ArgKind::Reference, 0, L"",
                                       L"A formula containing rangenames, cell references and expressions."}};
constexpr xll::ArgSpec kHasFormulaArgs[] = {
    {L"TheRange", "U", xll::ArgKind::Reference, 0, L"", L"A valid Range Reference"}};

// Every descriptor here except HASFORMULA2 carries kVolatile, so Excel recalculates these on every
// recalculation. The second field of each descriptor matches the export name given to XLL_ENTRY12
// below.
constexpr xll::FunctionSpec kCountCols2{
    L"COUNTCOLS2", "COUNTCOLS2_12", nullptr, nullptr, 1, L"9", 1076, xll::kVolatile,
    L"Counts the number of columns from the first columnto the last non-empty column of the rows in the range. This "
    L"function is volatile.",
    kCountColsArgs};
constexpr xll::FunctionSpec kCountContigCols2{
    L"COUNTCONTIGCOLS2", "COUNTCONTIGCOLS2_12", nullptr, nullptr, 1, L"9", 1077, xll::kVolatile,
    L"Returns the number of columns to the last non-empty visible column to the right in the specified rows. This "
    L"function is volatile.",
    kContigColsArgs};
constexpr xll::FunctionSpec kCountContigRows2{
    L"COUNTCONTIGROWS2", "COUNTCONTIGROWS2_12", nullptr, nullptr, 1, L"9", 1078, xll::kVolatile,
    L"Returns the number of rows to the last non-empty visible row below the specified cells.This function is "
    L"volatile.",
    kContigRowsArgs};
constexpr xll::FunctionSpec kCountRows2{
    L"COUNTROWS2", "COUNTROWS2_12", nullptr, nullptr, 1, L"9", 1079, xll::kVolatile,
    L"Counts the number of rows from the first row to the last row of the columns in the range. This function is "
    L"volatile.",
    kCountRowsArgs};
constexpr xll::FunctionSpec kCountUsedCols2{
    L"COUNTUSEDCOLS2", "COUNTUSEDCOLS2_12", nullptr, nullptr, 1, L"9", 1080, xll::kVolatile,
    L"Returns the number of columns fromStartCol_Reference to thelast column of the Used Range.This function is "
    L"volatile.",
    kUsedColsArgs};
constexpr xll::FunctionSpec kCountUsedRows2{
    L"COUNTUSEDROWS2", "COUNTUSEDROWS2_12", nullptr, nullptr, 1, L"9", 1081, xll::kVolatile,
    L"Returns the number of rowsfrom the start row to the end of the Used Range.This function is volatile.",
    kUsedRowsArgs};
constexpr xll::FunctionSpec kEval2{
    L"EVAL2", "EVAL2_12", nullptr, nullptr, 1, L"5", 1070, xll::kVolatile,
    L"Evaluates a string as though it wa a formula. Returns an array from an array formula.This function is volatile.",
    kEvalArgs};
// Flags of 0 make HASFORMULA2 non-volatile, so it is recalculated only when its argument changes.
constexpr xll::FunctionSpec kHasFormula2{L"HASFORMULA2", "HASFORMULA2_12", nullptr, nullptr, 1, L"9", 1102, 0,
                                         L"Returns True if any cell in TheRange contains a formula.",
                                         kHasFormulaArgs};

// ------------------------------------------------------------------ forwarding

// Runs the workbook's VBA function `vbaName` with `arg` exactly as Excel
// passed it (a reference stays a reference) and copies its answer into
// `result`. When Excel cannot make the call the result stays unfilled, which
// the entry point shows as #VALUE!; any answer, errors included, is kept.
CXlOper* ForwardToVba(CXlOper& result, const char* vbaName, const CXlOper& arg) {
    // xlUDF takes the function's name as its first argument, so the narrow name is converted to
    // Excel text first.
    const CXlOper name{xll::WideFromNarrow(vbaName)};
    CXlOper answer;
    // The answer goes through `answer`, so a failed call leaves `result` untouched.
    if (xll::XlCallExcel(answer, xlUDF, {&name, &arg}) == xlretSuccess) result = answer;
    // The function returns null in every case; the answer is carried in `result`.
    return nullptr;
}

}  // namespace

CXlOper* COUNTCOLS2_12_Impl(CXlOper& result, const CXlOper& TheRange) {
    // Each entry point forwards its only argument unchanged to its own VBA function and returns
    // what ForwardToVba returns.
    return ForwardToVba(result, "COUNTCOLSvba", TheRange);
}
CXlOper* COUNTCONTIGCOLS2_12_Impl(CXlOper& result, const CXlOper& TheRange) {
    return ForwardToVba(result, "COUNTCONTIGCOLSvba", TheRange);
}
CXlOper* COUNTCONTIGROWS2_12_Impl(CXlOper& result, const CXlOper& TheRange) {
    return ForwardToVba(result, "COUNTCONTIGROWSvba", TheRange);
}
CXlOper* COUNTROWS2_12_Impl(CXlOper& result, const CXlOper& TheRange) {
    return ForwardToVba(result, "COUNTROWSvba", TheRange);
}
CXlOper* COUNTUSEDCOLS2_12_Impl(CXlOper& result, const CXlOper& StartCol_Reference) {
    return ForwardToVba(result, "COUNTUSEDCOLSvba", StartCol_Reference);
}
CXlOper* COUNTUSEDROWS2_12_Impl(CXlOper& result, const CXlOper& StartRow_Reference) {
    return ForwardToVba(result, "COUNTUSEDROWSvba", StartRow_Reference);
}
CXlOper* EVAL2_12_Impl(CXlOper& result, const CXlOper& StringFormula) {
    // Only an answer that actually came back goes through CollapseSingleCell; an unfilled result
    // is left for the entry point to report.
    ForwardToVba(result, "EVALvba", StringFormula);
    if (result.IsInitialized()) CollapseSingleCell(result);
    return nullptr;
}
CXlOper* HASFORMULA2_12_Impl(CXlOper& result, const CXlOper& TheRange) {
    return ForwardToVba(result, "HASFORMULAvba", TheRange);
}

// Each descriptor is registered once here and bound to its entry point below, which is named by
// the descriptor's second field and implemented by the matching _Impl function.
XLL_REGISTER(kCountCols2)
XLL_REGISTER(kCountContigCols2)
XLL_REGISTER(kCountContigRows2)
XLL_REGISTER(kCountRows2)
XLL_REGISTER(kCountUsedCols2)
XLL_REGISTER(kCountUsedRows2)
XLL_REGISTER(kEval2)
XLL_REGISTER(kHasFormula2)

XLL_ENTRY12(COUNTCOLS2_12, kCountCols2, COUNTCOLS2_12_Impl, 1)
XLL_ENTRY12(COUNTCONTIGCOLS2_12, kCountContigCols2, COUNTCONTIGCOLS2_12_Impl, 1)
XLL_ENTRY12(COUNTCONTIGROWS2_12, kCountContigRows2, COUNTCONTIGROWS2_12_Impl, 1)
XLL_ENTRY12(COUNTROWS2_12, kCountRows2, COUNTROWS2_12_Impl, 1)
XLL_ENTRY12(COUNTUSEDCOLS2_12, kCountUsedCols2, COUNTUSEDCOLS2_12_Impl, 1)
XLL_ENTRY12(COUNTUSEDROWS2_12, kCountUsedRows2, COUNTUSEDROWS2_12_Impl, 1)
XLL_ENTRY12(EVAL2_12, kEval2, EVAL2_12_Impl, 1)
XLL_ENTRY12(HASFORMULA2_12, kHasFormula2, HASFORMULA2_12_Impl, 1)
