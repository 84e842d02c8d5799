// ACCUMULATE and CORKSCREW: roll-forwards in which each period's closing
// balance is the next period's opening. A result that is not a finite number
// (an overflow, a power of a negative opening) is written as #NUM!.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "addin/orvandel.h"

namespace {

// ------------------------------------------------------------------ records

constexpr xll::ArgSpec kAccumulateArgs[] = {
    {L"Range_Array", "Q", xll::ArgKind::Value, 0, L"", L"Optional (Default zero) Range/Array of values to add to the closing balances"},
    {L"StartValue", "Q", xll::ArgKind::Double, xll::kBlankMissing | xll::kBlankEmptyText, L"0.0",
     L"Optional (Default 0.0). The value for the start of the accumulation (the opening balance)"},
    {L"Factors", "Q", xll::ArgKind::Value, 0, L"",
     L"Optional (Default zero) Range/Array of factors to multiply the opening balances and add the result to the closing "
     L"balances"},
    {L"Closing", "Q", xll::ArgKind::Boolean, xll::kBlankMissing, L"true",
     L"Optional (Default True): True returns the closing values of the accumulation, False returns the opening values"},
};
// ACCUMULATE has two exported entries, ACCUMULATE_12 and ACCUMULATE_4, and both run
// ACCUMULATE_12_Impl with its four arguments.
constexpr xll::FunctionSpec kAccumulate{
    L"ACCUMULATE", "ACCUMULATE_12", "ACCUMULATE_4", "RPPPP", 1, L"3", 243, xll::kThreadSafe,
    L"Accumulate carry-forward values column-by-column or row-by-row, adding an array or range of factors times the "
    L"brought-forward value and adding an array or range of values.",
    kAccumulateArgs};

constexpr const wchar_t* kFlowHelp = L"Operator (default \"+\") or Flow to be accumulated to closing balance";
// The order here is the order in which CORKSCREW_12_Impl walks its arguments. A text argument is
// an operator that applies only to the value argument given next.
constexpr xll::ArgSpec kCorkscrewArgs[] = {
    {L"Opening_Values", "Q", xll::ArgKind::Value, 0, L"", L"One or more opening values (range, constant or array)"},
    {L"Op_Flow1", "Q", xll::ArgKind::Value, 0, L"", kFlowHelp},
    {L"Op_Flow2", "Q", xll::ArgKind::Value, 0, L"", kFlowHelp},
    {L"Op_Flow3", "Q", xll::ArgKind::Value, 0, L"", kFlowHelp},
    {L"Op_Flow4", "Q", xll::ArgKind::Value, 0, L"", kFlowHelp},
    {L"Op_Flow5", "Q", xll::ArgKind::Value, 0, L"", kFlowHelp},
    {L"Op_Flow6", "Q", xll::ArgKind::Value, 0, L"", kFlowHelp},
    {L"Op_Flow7", "Q", xll::ArgKind::Value, 0, L"", kFlowHelp},
    {L"Op_Flow8", "Q", xll::ArgKind::Value, 0, L"", kFlowHelp},
    {L"Op_Flow9", "Q", xll::ArgKind::Value, 0, L"", kFlowHelp},
    {L"Op_Flow10", "Q", xll::ArgKind::Value, 0, L"", kFlowHelp},
    {L"Op_Flow11", "Q", xll::ArgKind::Value, 0, L"", kFlowHelp},
    {L"Op_Flow12", "Q", xll::ArgKind::Value, 0, L"", kFlowHelp},
};
// Unlike ACCUMULATE, CORKSCREW has one entry only, CORKSCREW_12.
constexpr xll::FunctionSpec kCorkscrew{
    L"CORKSCREW", "CORKSCREW_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Performs a roll-forward or corkscrew calculation, where the closing balance from one period is the opening "
    L"balance for the next period. Inputs are opening values, flows and arithmetic operators, outputs are opening "
    L"balance, flows and closing balance.",
    kCorkscrewArgs};

// A number, or #NUM! where the arithmetic left no finite number.
void SetFinite(xll::CXlCell cell, double v) {
    // For example, pow(-8, 0.5) in a "^" flow gives NaN, and an overflow gives infinity; both are
    // written as #NUM!.
    if (std::isfinite(v)) cell.SetNum(v);
    else cell.SetErr(xlerrNum);
}

bool IsNumber(const xll::CXlCell& v) { return v.IsNum() || v.IsInt(); }

// ------------------------------------------------------------------ ACCUMULATE

// Element t of a row or column argument; only numbers count, anything else
// (text, logical, empty, error, beyond its end) is 0.
double NumberAt(const CXlOper& arg, int t) {
    // A single value serves every period: a scalar Range_Array of 5 adds 5 to each closing
    // balance.
    if (!arg.IsMulti()) return arg.IsNum() || arg.IsInt() ? arg.Num() : 0.0;
    const int rows = arg.Rows(), cols = arg.Cols();
    // Past the argument's cells the value is 0. A 3-cell Range_Array over 5 periods adds nothing
    // in periods 4 and 5.
    if (t >= rows * cols) return 0.0;
    // A column is read down and a row across. ACCUMULATE has already turned down two-dimensional
    // arguments.
    const xll::CXlCell c = rows > 1 ? arg.Cell(t, 0) : arg.Cell(0, t);
    return IsNumber(c) ? c.Num() : 0.0;
}

void Size(const CXlOper& arg, int& rows, int& cols) {
    // An argument the caller never initialised counts as 0 x 0, the same as an absent one.
    if (!arg.IsInitialized()) rows = cols = 0;
    else GetArgumentSize(arg, rows, cols, false);
}

// ------------------------------------------------------------------ CORKSCREW

// The amount of one flow in one period.
double ApplyFlowOperator(wchar_t op, double value, double opening) {
    // '+' and any unknown operator give the value. '-' negates it; '*' scales the opening by it;
    // '/' divides the opening by it; '^' raises the opening to it. For example, an opening of 100
    // with "/" and 4 gives 25.
    switch (op) {
        case L'-': return -value;
        case L'*': return value * opening;
        // Dividing by a zero flow value gives 0, not an error.
        case L'/': return value == 0 ? 0.0 : opening / value;
        case L'^': return std::pow(opening, value);
        default: return value;
    }
}

bool IsFlowOperator(wchar_t c) { return c == L'+' || c == L'-' || c == L'*' || c == L'/' || c == L'^'; }

bool Given(const CXlOper& a) { return a.IsInitialized() && !a.IsMissing(); }

}  // namespace

// Each period's close is opening x (1 + factor) + value, and that close is the next opening. For
// example, StartValue 100, Factors 0.1 and Range_Array {5,5} give 115, then 115 x 1.1 + 5 = 131.5.
CXlOper* ACCUMULATE_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& StartValue,
                            const CXlOper& Factors, const CXlOper& Closing) {
    static const xll::CScalarConvertParams<double> startParams{L"StartValue", xll::kBlankMissing | xll::kBlankEmptyText,
                                                               0.0};
    static const xll::CScalarConvertParams<bool> closingParams{L"Closing", xll::kBlankMissing, true};
    const double start = xll::XlReadScalarDouble(StartValue, startParams);
    const bool closing = xll::XlReadScalarBool(Closing, closingParams);
    // Preset so that each early return below shows #VALUE!.
    result.SetErr(xlerrValue);

    int c = 0, d = 0, f = 0, e = 0;  // Factors c x d, Range_Array f x e
    Size(Factors, c, d);
    Size(Range_Array, f, e);
    // With neither Factors nor Range_Array, the result is StartValue itself.
    if (c == 0 && d == 0 && f == 0 && e == 0) {
        if (std::isfinite(start)) result.SetNum(start);
        else result.SetErr(xlerrNum);
        return nullptr;
    }
    // When Factors has more than one row, Range_Array must have no rows or the same number of
    // rows; columns follow the same rule. For example, 3 factor rows against 4 value rows gives
    // #VALUE!.
    if ((c > 1 && f >= 1 && c != f) || (d > 1 && e >= 1 && d != e)) return nullptr;
    // Neither argument may be two-dimensional.
    if ((c > 1 && d > 1) || (f > 1 && e > 1)) return nullptr;

    // A multi-column argument makes the periods run across in a row. Otherwise a multi-row
    // argument makes them run down. Otherwise there is one period. For example, Factors 1x1 with
    // Range_Array 1x4 gives 4 periods across.
    int periods = 1;
    bool across = true;
    if (d > 1 || e > 1) periods = std::max(d, e);
    else if (c > 1 || f > 1) periods = std::max(c, f), across = false;

    // A one-cell Factors array serves every period, as a single value does.
    const bool oneFactor = c * d == 1;
    if (!SizeResultArray(result, across ? 1 : periods, across ? periods : 1)) throw xll::CXlErrorException(xlerrValue);
    double opening = start;
    for (int t = 0; t < periods; ++t) {
        // A 1x1 array read at t > 0 would fall past its end and give 0. Index 0 keeps it applying
        // to every period.
        const double g = NumberAt(Factors, oneFactor ? 0 : t);
        const double close = opening * (1 + g) + NumberAt(Range_Array, t);
        // With Closing false, the first cell is StartValue and each later cell is the previous
        // close.
        SetFinite(across ? result.Cell(0, t) : result.Cell(t, 0), closing ? close : opening);
        opening = close;
    }
    CollapseSingleCell(result);
    return nullptr;
}

// The result table has the openings in row 0, one row per value flow, and the closings in the last
// row. Each closing is the sum of its column, opening included.
CXlOper* CORKSCREW_12_Impl(CXlOper& result, const CXlOper& Opening_Values, const CXlOper& Op_Flow1,
                           const CXlOper& Op_Flow2, const CXlOper& Op_Flow3, const CXlOper& Op_Flow4,
                           const CXlOper& Op_Flow5, const CXlOper& Op_Flow6, const CXlOper& Op_Flow7,
                           const CXlOper& Op_Flow8, const CXlOper& Op_Flow9, const CXlOper& Op_Flow10,
                           const CXlOper& Op_Flow11, const CXlOper& Op_Flow12) {
    const std::array<const CXlOper*, 13> args = {&Opening_Values, &Op_Flow1, &Op_Flow2,  &Op_Flow3, &Op_Flow4,
                                                 &Op_Flow5,       &Op_Flow6, &Op_Flow7,  &Op_Flow8, &Op_Flow9,
                                                 &Op_Flow10,      &Op_Flow11, &Op_Flow12};
    result.SetErr(xlerrValue);
    // Without opening values the result is #VALUE!.
    if (!Given(Opening_Values)) return nullptr;

    // First pass: every argument one row; the operators checked once here.
    int valueRows = 0, periods = 0, openingWidth = 0;
    // Every given argument must be one row deep, and the widest one sets the number of periods. An
    // operator text is 1 or 2 characters long and starts with + - * / or ^. Logicals and errors
    // are turned down. valueRows counts the value arguments, the openings among them.
    for (const CXlOper* a : args) {
        if (!Given(*a)) continue;
        int rows = 0, cols = 0;
        GetArgumentSize(*a, rows, cols, false);
        if (rows != 1) return nullptr;
        periods = std::max(periods, cols);
        if (a->IsStr()) {
            const std::wstring op = a->Text();
            if (op.empty() || op.size() > 2 || !IsFlowOperator(op[0])) return nullptr;
            continue;
        }
        if (a->IsBool() || a->IsErr()) return nullptr;
        ++valueRows;
    }
    // openingWidth is the number of leading periods whose opening is given, not carried forward.
    openingWidth = Opening_Values.IsMulti() ? Opening_Values.Cols() : 1;
    if (valueRows == 0 || periods < 1) return nullptr;

    // Rows: the openings, one per flow, and the closings (row valueRows).
    const int closingRow = valueRows;
    if (!SizeResultArray(result, valueRows + 1, periods)) throw xll::CXlErrorException(xlerrValue);
    std::vector<double> table(static_cast<size_t>(valueRows + 1) * periods, 0.0);
    auto at = [&](int r, int j) -> double& { return table[static_cast<size_t>(r) * periods + j]; };
    // fixed[k] marks value row k to use its first cell in every period.
    std::vector<char> fixed(static_cast<size_t>(valueRows) + 1, 0);

    // Each period sees the operators afresh: k is the value row just reached, and it stays -1
    // until the openings are read.
    for (int j = 0; j < periods; ++j) {
        int k = -1;
        wchar_t op = L'+';
        bool afterOperator = false;
        for (const CXlOper* a : args) {
            // An operator lasts for one argument only; after that, '+' applies again.
            if (!afterOperator) op = L'+';
            afterOperator = false;
            if (!Given(*a)) continue;  // an operator before it is dropped
            if (a->IsStr()) {
                const std::wstring text = a->Text();
                op = text[0];
                // A "$" after the operator fixes the next value row. For example, "*$" with
                // {0.05,0.06} multiplies each period's opening by 0.05.
                fixed[k + 1] = text.size() == 2 && text[1] == L'$';
                afterOperator = true;
                continue;
            }
            ++k;
            if (a->IsMulti()) {
                if (j < a->Cols()) {
                    const xll::CXlCell cell = a->Cell(0, j);
                    if (IsNumber(cell)) {
                        const double value = fixed[k] ? a->Cell(0, 0).ToNum() : cell.Num();
                        // at(0, j) is this period's opening, either given or carried forward, so
                        // '*', '/' and '^' flows act on it.
                        at(k, j) = ApplyFlowOperator(op, value, at(0, j));
                    } else if (!cell.IsNil()) {
                        // One text cell in a flow turns the whole result into #VALUE!.
                        result.SetErr(xlerrValue);
                        return nullptr;
                    }
                }
            } else if (a->IsNum() || a->IsInt()) {
                // A single flow number applies in every period. A single opening number sets only
                // the first period; later openings are carried forward.
                if (k > 0 || j < openingWidth) at(k, j) = ApplyFlowOperator(op, a->Num(), at(0, j));
            }
            // A single empty value takes its row and writes nothing.
            at(closingRow, j) += at(k, j);
        }
        // Once past the given openings, this closing becomes the next opening. With openings
        // {100,200}, period 2 keeps 200, and period 3 opens with period 2's closing.
        if (j + 1 < periods && j >= openingWidth - 1) at(0, j + 1) = at(closingRow, j);
    }
    // Any cell without a finite number is written as #NUM!.
    for (int r = 0; r <= closingRow; ++r)
        for (int j = 0; j < periods; ++j) SetFinite(result.Cell(r, j), at(r, j));
    CollapseSingleCell(result);
    return nullptr;
}

XLL_REGISTER(kAccumulate)
XLL_REGISTER(kCorkscrew)
XLL_ENTRY12(ACCUMULATE_12, kAccumulate, ACCUMULATE_12_Impl, 4)
XLL_ENTRY4(ACCUMULATE_4, kAccumulate, ACCUMULATE_12_Impl, 4)
XLL_ENTRY12(CORKSCREW_12, kCorkscrew, CORKSCREW_12_Impl, 13)
