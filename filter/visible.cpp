// FILTER.VISIBLE: the rows of a sheet range that are visible (not hidden by
// the user or an AutoFilter, not of zero height), packed from the top of the
// calling range; the cells left over hold Pad. Visibility is asked of Excel
// row by row (GET.CELL's row height), so the function runs on Excel's main
// thread only and is volatile.
#include <vector>

#include "addin/orvandel.h"
#include "toolkit/host.h"

namespace {

constexpr xll::ArgSpec kFilterVisibleArgs[] = {
    {L"theRange", "U", xll::ArgKind::Reference, 0, L"",
     L"The Range to be filtered for rows that are not visible. Must be a range reference."},
    {L"Pad", "Q", xll::ArgKind::Value, 0, L"",
     L"Optional. Default #N/A. The value to use for any excess cells in the array formula."}};

constexpr xll::FunctionSpec kFilterVisible{
    L"FILTER.VISIBLE", "FILTER_VISIBLE_12", nullptr, nullptr, 1, L"5", 1095, xll::kVolatile | xll::kMacroSheet,
    L"Returns an array containing all the visible rows in the input Range. Rows that are hidden rows, rows with zero "
    L"height and rows filtered out by Autofilter are excluded. FILTER.VISIBLE is Volatile and is not multithreaded.",
    kFilterVisibleArgs};

// GET.CELL's information type for a cell's row height.
constexpr double kRowHeightInfo = 17;

// Asks Excel for the heights of the rows of theRange from its top until
// `wanted` visible rows are found or its `rows` rows end. False when Excel
// refuses a call.
bool FindVisibleRows(const CXlOper& theRange, int rows, int wanted, std::vector<int>& visible) {
    const XLREF12 area = theRange.FirstArea();
    const CXlOper info(kRowHeightInfo);
    for (int i = 0; i < rows && static_cast<int>(visible.size()) < wanted; ++i) {
        const RW row = area.rwFirst + i;
        const CXlOper cell = theRange.SameSheetRef({row, row, area.colFirst, area.colFirst});
        CXlOper height;
        if (xll::XlCallExcel(height, xlfGetCell, {&info, &cell}) != xlretSuccess) return false;
        if (height.ToNum() > 0) visible.push_back(i);
    }
    return true;
}

}  // namespace

CXlOper* FILTER_VISIBLE_12_Impl(CXlOper& result, const CXlOper& theRange, const CXlOper& Pad) {
    result.SetErr(xlerrValue);
    int callerRows = 0, callerCols = 0;
    if (!xll::XlGetCallerSize(callerRows, callerCols)) return xll::XlResultError(xlerrNA);
    if (!theRange.IsRef()) return nullptr;

    int rows = 0, cols = 0;
    theRange.GetDims(rows, cols);
    rows = ClipRowsToUsedRange(theRange, rows);

    CXlOper pad = CXlOper::Error(xlerrNA);
    if (Pad.IsMulti()) {
        if (Pad.Rows() != 1 || Pad.Cols() != 1) return nullptr;
        pad = CXlOper::FromArg12(&Pad.Cell(0, 0).Raw());
    } else if (Pad.IsInitialized() && !Pad.IsMissing()) {
        pad = CXlOper::FromArg12(&Pad.Raw());
    }

    const int outRows = callerRows > 1 && callerRows < rows ? callerRows : rows;
    const int outCols = callerCols > 1 && callerCols < cols ? callerCols : cols;
    if (static_cast<int64_t>(outRows) * outCols == 0) throw xll::CXlErrorException(xlerrValue);

    // Rows are examined until the output is full or theRange ends, so rows
    // hidden near the top leave room for visible rows further down.
    std::vector<int> visible;
    visible.reserve(outRows);
    if (!FindVisibleRows(theRange, rows, outRows, visible)) return xll::XlResultError(xlerrValue);

    SizeResultArrayForGaps(result, outRows, outCols);
    const int found = static_cast<int>(visible.size());
    if (found > 0) {
        // Only the block down to the last visible row found is read; its
        // visible rows are gathered with their texts in one piece each.
        const CXlOper values = theRange.Resize(visible.back() + 1, outCols).Coerce();
        if (values.IsMulti()) {
            result.CopyRowsIn(0, values.Raw().val.array.lparray, static_cast<size_t>(values.Cols()), visible, outCols);
        } else {
            for (int k = 0; k < found; ++k)
                for (int c = 0; c < outCols; ++c) result.Cell(k, c).AssignCell(values.Cell(visible[k], c));
        }
    }
    FillGap(result, found, 0, outRows - found, outCols, pad);
    CollapseSingleCell(result);
    return nullptr;
}

XLL_REGISTER(kFilterVisible)
XLL_ENTRY12(FILTER_VISIBLE_12, kFilterVisible, FILTER_VISIBLE_12_Impl, 2)
