// MEMMATCH, the position of a value in a row or column like Excel's MATCH,
// and MEMLOOKUP, the cell of another column (or row) in the line where the
// first column (or row) holds the value, like VLOOKUP and HLOOKUP. Both
// remember where they found the value and check that position first on the
// next calculation; only when it no longer holds the value do they ask
// Excel's MATCH again.
#include "addin/allowed_values.h"
#include "toolkit/case_fold.h"
#include "addin/orvandel.h"
#include "filter/criteria.h"
#include "lookup/options.h"
#include "memory/positions.h"
#include "toolkit/host.h"

namespace {

using xll::ArgKind;
using xll::ArgSpec;

// ------------------------------------------------------------------ records

constexpr const wchar_t* kValueHelp = L"The value to be found in the Lookup_Array";
constexpr const wchar_t* kArrayHelp =
    L"Vertical or horizontal array or contiguous range of cells containing possible lookup values";
#define ORV_SORT_TYPE_HELP(first)                                                                         \
    L"Optional. " first L" number 1, 0, or -1 indicating the sort sequence of lookup_array. 0 Not Sorted, " \
    L"1 Sorted Ascending, -1 sorted Descending. Default is 0=Not Sorted"
constexpr const wchar_t* kMemTypeHelp =
    L"Optional. Default 2. Indicates the type of Memory to use. 0 = No Memory, 1=Book_Sheet_Cell, "
    L"2=Book_Sheet_Row/Col, 3=Row/Col, or if a string gives the name of the memory to use";
constexpr const wchar_t* kOrientationHelp =
    L"Optional: Default 1 (Vertical). Indicates if the Lookup is Vertical or Horizontal. 0=Guess, 1=vertical, "
    L"2=Horizontal";

constexpr unsigned kSortTypeFlags = xll::kBlankMissing | xll::kBlankEmptyText;                           // 160
constexpr unsigned kOrientationFlags = xll::kBlankMissing | xll::kBlankAnyText | xll::kBlankEmptyText;  // 224

constexpr ArgSpec kMemLookupArgs[] = {
    {L"Lookup_Value", "Q", ArgKind::Value, 0, L"", kValueHelp},
    {L"Lookup_Array", "U", ArgKind::Reference, 0, L"", kArrayHelp},
    {L"Result_Column", "Q", ArgKind::Value, 0, L"",
     L"the column number or header-label in Lookup-array from which the matching value should be returned. The "
     L"first column in Lookup_array is column 1. (Row if not Vertical)"},
    {L"Sort_Type", "Q", ArgKind::ShortInt, kSortTypeFlags, L"0", ORV_SORT_TYPE_HELP(L"A"), xll::ArgDims::Scalar,
     &kMemLookupSortTypePickList},
    {L"MemType_Name", "Q", ArgKind::Value, 0, L"2", kMemTypeHelp},
    {L"Vertical_Horizontal", "Q", ArgKind::Int, kOrientationFlags, L"1", kOrientationHelp, xll::ArgDims::Scalar,
     &kVerticalHorizontalPickList},
};
constexpr ArgSpec kMemMatchArgs[] = {
    {L"Lookup_Value", "Q", ArgKind::Value, 0, L"", kValueHelp},
    {L"Lookup_Array", "U", ArgKind::Reference, 0, L"", kArrayHelp},
    {L"Sort_Type", "Q", ArgKind::ShortInt, kSortTypeFlags, L"0", ORV_SORT_TYPE_HELP(L"a")},
    {L"MemType_Name", "Q", ArgKind::Value, 0, L"2", kMemTypeHelp},
    {L"Vertical_Horizontal", "Q", ArgKind::Int, kOrientationFlags, L"1", kOrientationHelp, xll::ArgDims::Scalar,
     &kVerticalHorizontalPickList},
};
#undef ORV_SORT_TYPE_HELP

constexpr xll::FunctionSpec kMemLookup{
    L"MEMLOOKUP", "MEMLOOKUP_12", nullptr, nullptr, 1, L"5", 1020, xll::kThreadSafe,
    L"Memory Lookup for faster exact Match.Looks for a value in the leftmost column of Lookup_Array, and then "
    L"returns a value in the same row from a column you specify. Lookup_Array can be a  horizontal or vertical "
    L"range or array.",
    kMemLookupArgs, L"MEMLOOKUP"};
constexpr xll::FunctionSpec kMemMatch{
    L"MEMMATCH", "MEMMATCH_12", nullptr, nullptr, 1, L"5", 1019, xll::kThreadSafe,
    L"Uses memory for fast Exact Match. Returns the relative position of an item  in the Lookup_Array that exactly "
    L"matches the specified value (Lookup_Value).Returns #N/A if no exact match found. Lookup_Array can be a  "
    L"horizontal or vertical range or array.",
    kMemMatchArgs, L"MEMMATCH"};

// ------------------------------------------------------------------ shared steps

enum LookupOrientation : int { GuessOrientation = 0, VerticalLookup = 1, HorizontalLookup = 2 };

// What both functions read before they search.
struct MemorySearch {
    int sortType = 0;
    bool vertical = true;
    int rows = 0, cols = 0;
    CXlOper caller;
    int kind = NoMemory;
    std::wstring memoryName;
};

enum class Start { Go, Stop };

// Reads the options (failing with the readers' messages), then the shape,
// the calling range and the memory kind. Stop leaves the answer in `result`.
Start ReadCommonStart(CXlOper& result, const CXlOper& lookupValue, const CXlOper& lookupArray,
                      const CXlOper& sortType, const CXlOper& memTypeName, const CXlOper& orientation,
                      const CAllowedValueList& orientations, bool otherArgumentMissing, MemorySearch& s) {
    static const xll::CScalarConvertParams<int16_t> kSortTypeParams{L"Sort_Type", kSortTypeFlags, 0};
    static const xll::CScalarConvertParams<int32_t> kOrientationParams{L"Vertical_Horizontal", kOrientationFlags,
                                                                       VerticalLookup};
    s.sortType = XlReadScalarShort(sortType, kSortTypeParams);
    const int32_t orient = XlReadScalarLong(orientation, kOrientationParams);
    orientations.Check(orient, L"Vertical_Horizontal");

    result.SetErr(xlerrValue);
    if (lookupValue.IsMissing() || lookupArray.IsMissing() || otherArgumentMissing) return Start::Stop;
    if (lookupArray.IsRef()) {
        lookupArray.GetDims(s.rows, s.cols);
    } else if (lookupArray.IsMulti()) {
        s.rows = lookupArray.Rows();
        s.cols = lookupArray.Cols();
    } else {
        s.rows = s.cols = 1;
    }
    s.vertical = orient == VerticalLookup || (orient == GuessOrientation && s.rows >= s.cols);

    s.caller = CXlOper::GetCaller();
    if (!s.caller.IsRef()) {
        result.SetErr(xlerrNA);
        return Start::Stop;
    }
    s.kind = ReadMemoryType(memTypeName, s.memoryName);
    return s.kind < 0 ? Start::Stop : Start::Go;
}

// Excel's MATCH(value, vector, match type): Excel's return code, and the
// position found (0 when MATCH answered an error). A text too long for
// MATCH is looked for among the vector's values, read from Excel (a tall
// column down to its last row holding a value), as MATCH would find it.
int CallExcelMatch(int& position, const CXlOper& lookupValue, const CXlOper& lookupVector, int matchType) {
    if (!ExcelLookupTakes(lookupValue.Raw())) {
        position = 0;
        CXlOper values;
        if (lookupVector.IsRef()) {
            int rows = 0, cols = 0;
            lookupVector.GetDims(rows, cols);
            const CXlOper used = ReferencePart(lookupVector, 0, ClipRowsToUsedRange(lookupVector, rows) - 1, 0, cols - 1);
            if (const int rc = ReadReferenceValues(used, values); rc != xlretSuccess) return rc;
        }
        position = MatchTextKeyInLine(lookupVector.IsRef() ? values : lookupVector, lookupValue.StrView(), matchType);
        return xlretSuccess;
    }
    const CXlOper type(static_cast<double>(matchType));
    CXlOper found;
    const int rc = xll::XlCallExcel(found, xlfMatch, {&lookupValue, &lookupVector, &type});
    position = rc == xlretSuccess && !found.IsErr() ? found.ToInt() : 0;
    return rc;
}

// A position MATCH answered: as it is for an unsorted search (where Excel's
// wildcards apply); for sorted data only when the key cell there equals the
// value, since a sorted MATCH answers the nearest key for a missing one.
bool AcceptMatch(const MemorySearch& s, const CXlOper& lookupArray, const CXlOper& lookupValue, int p, int keys,
                 int hdr) {
    if (s.sortType == 0) return true;
    return p >= 1 && p <= keys && CheckRememberedPosition(lookupArray, lookupValue, p, s.vertical, hdr) == 1;
}

// The key cells of the lookup: the first column (vertical) or row, below or
// beside `hdr` header cells, `keys` cells long.
CXlOper KeySlice(const CXlOper& lookupArray, bool vertical, int hdr, int keys) {
    if (keys <= 0) throw xll::CXlErrorException(xlerrValue);
    if (lookupArray.IsRef())
        return vertical ? ReferencePart(lookupArray, hdr, hdr + keys - 1, 0, 0)
                        : ReferencePart(lookupArray, 0, 0, hdr, hdr + keys - 1);
    CXlOper slice;
    if (!slice.AllocArray(vertical ? keys : 1, vertical ? 1 : keys)) throw xll::CXlErrorException(xlerrValue);
    for (int k = 0; k < keys; ++k)
        slice.Cell(vertical ? k : 0, vertical ? 0 : k)
            .AssignCell(lookupArray.Cell(vertical ? hdr + k : 0, vertical ? 0 : hdr + k));
    return slice;
}

// ------------------------------------------------------------------ MEMLOOKUP

// The answer line (0-based column for vertical lookups, row for horizontal
// ones) named by Result_Column, and whether a label put a header before the
// keys. False leaves the answer in `result`.
bool ResolveResultColumn(CXlOper& result, const CXlOper& resultColumn, const CXlOper& lookupArray,
                         const MemorySearch& s, int& line, int& hdr) {
    const int width = s.vertical ? s.cols : s.rows;
    hdr = 0;
    if (resultColumn.IsNum() || resultColumn.IsInt()) {
        // In 64 bits: the column before the first int is no int.
        const int64_t column = int64_t{resultColumn.ToInt()} - 1;
        line = column >= 0 && column < width ? static_cast<int>(column) : -1;
    } else if (resultColumn.IsStr()) {
        CXlOper header;
        if (lookupArray.IsRef()) {
            const CXlOper part = s.vertical ? ReferencePart(lookupArray, 0, 0, 0, s.cols - 1)
                                            : ReferencePart(lookupArray, 0, s.rows - 1, 0, 0);
            if (ReadReferenceValues(part, header) != xlretSuccess) {
                result.SetErr(xlerrNA);
                return false;
            }
        } else {
            header = CXlOper::FromArg12(&lookupArray.Raw());
        }
        line = -1;
        for (int k = 0; k < width && line < 0; ++k) {
            const xll::CXlCell cell = header.Cell(s.vertical ? 0 : k, s.vertical ? k : 0);
            if (cell.IsStr() && CaseBlindEqual(cell.StrView(), resultColumn.StrView())) line = k;
        }
        if (line < 0) {
            result.SetText(L"#Result_Column Label not found in Header");
            return false;
        }
        hdr = 1;
    } else {
        return false;  // #VALUE!
    }
    // A column outside the table would read beyond it.
    return line >= 0 && line < width;
}

// The cell at key position p (1-based, after the header) in the answer line.
void AnswerWithLine(CXlOper& result, const CXlOper& lookupArray, const MemorySearch& s, int p, int line, int hdr) {
    const int row = s.vertical ? hdr + p - 1 : line, col = s.vertical ? line : hdr + p - 1;
    if (lookupArray.IsRef()) {
        RangeCells cells(lookupArray);
        const XLOPER12* v = cells.Read(row + 1, col + 1);
        if (!v) throw xll::CXlErrorException(xlerrValue);
        const CXlOper cell = CXlOper::FromArg12(v);
        result = cell;  // a copy: the read value goes with `cells`
    } else {
        const CXlOper cell = CXlOper::FromArg12(&lookupArray.Cell(row, col).Raw());
        result = cell;
    }
}

}  // namespace

CXlOper* MEMLOOKUP_12_Impl(CXlOper& result, const CXlOper& Lookup_Value, const CXlOper& Lookup_Array,
                           const CXlOper& Result_Column, const CXlOper& Sort_Type, const CXlOper& MemType_Name,
                           const CXlOper& Vertical_Horizontal) {
    MemorySearch s;
    if (ReadCommonStart(result, Lookup_Value, Lookup_Array, Sort_Type, MemType_Name, Vertical_Horizontal,
                        MemLookupVerticalHorizontalList, Result_Column.IsMissing(), s) == Start::Stop)
        return nullptr;
    int line = 0, hdr = 0;
    if (!ResolveResultColumn(result, Result_Column, Lookup_Array, s, line, hdr)) return nullptr;
    const int keys = (s.vertical ? s.rows : s.cols) - hdr;

    MatchPositionMemory memory(s.kind, s.caller, s.memoryName, s.vertical);
    const int remembered = memory.Recall(0);
    if (remembered >= 1 && remembered <= keys &&
        CheckRememberedPosition(Lookup_Array, Lookup_Value, remembered, s.vertical, hdr) == 1) {
        AnswerWithLine(result, Lookup_Array, s, remembered, line, hdr);
        CollapseSingleCell(result);
        return nullptr;
    }

    int p = 0;
    if (CallExcelMatch(p, Lookup_Value, KeySlice(Lookup_Array, s.vertical, hdr, keys), s.sortType) != xlretSuccess)
        return nullptr;
    if (p == 0 || !AcceptMatch(s, Lookup_Array, Lookup_Value, p, keys, hdr)) {
        result.SetErr(xlerrNA);
    } else {
        AnswerWithLine(result, Lookup_Array, s, p, line, hdr);
        memory.Store(p);
    }
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* MEMMATCH_12_Impl(CXlOper& result, const CXlOper& Lookup_Value, const CXlOper& Lookup_Array,
                          const CXlOper& Sort_Type, const CXlOper& MemType_Name, const CXlOper& Vertical_Horizontal) {
    MemorySearch s;
    if (ReadCommonStart(result, Lookup_Value, Lookup_Array, Sort_Type, MemType_Name, Vertical_Horizontal,
                        MemMatchVerticalHorizontalList, false, s) == Start::Stop)
        return nullptr;
    const int keys = s.vertical ? s.rows : s.cols;

    MatchPositionMemory memory(s.kind, s.caller, s.memoryName, s.vertical);
    const int remembered = memory.Recall(0);
    if (remembered >= 1 && remembered <= keys &&
        CheckRememberedPosition(Lookup_Array, Lookup_Value, remembered, s.vertical, 0) == 1) {
        result.SetNum(remembered);
        return nullptr;
    }

    int p = 0;
    if (CallExcelMatch(p, Lookup_Value, Lookup_Array, s.sortType) != xlretSuccess) return nullptr;
    if (p == 0 || !AcceptMatch(s, Lookup_Array, Lookup_Value, p, keys, 0)) {
        result.SetErr(xlerrNA);
        return nullptr;
    }
    result.SetNum(p);
    memory.Store(p);
    return nullptr;
}

XLL_REGISTER(kMemLookup)
XLL_REGISTER(kMemMatch)

XLL_ENTRY12(MEMLOOKUP_12, kMemLookup, MEMLOOKUP_12_Impl, 6)
XLL_ENTRY12(MEMMATCH_12, kMemMatch, MEMMATCH_12_Impl, 5)
