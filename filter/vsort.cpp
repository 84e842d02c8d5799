// VSORTB, VSORTC, Case.VSORTC and their .INDEX forms: the rows of a table
// sorted by up to 15 key columns, or the 1-based positions of the input rows
// in sorted order. They differ only in how texts compare.
#include <array>
#include <span>
#include <vector>

#include "addin/orvandel.h"
#include "filter/sort.h"

namespace {

// ------------------------------------------------------------------ records

constexpr const wchar_t* kKeyNames[kMaxSortKeys] = {
    L"SortColumn1",  L"SortColumn2",  L"SortColumn3",  L"SortColumn4",  L"SortColumn5",
    L"SortColumn6",  L"SortColumn7",  L"SortColumn8",  L"SortColumn9",  L"SortColumn10",
    L"SortColumn11", L"SortColumn12", L"SortColumn13", L"SortColumn14", L"SortColumn15"};

// Builds the shared argument list. Slot 0 is the data reference, and slots 1 to kMaxSortKeys are
// optional key arguments, each registered with a default of 0, the value that ends the key list in
// SortByKeyColumns.
constexpr std::array<xll::ArgSpec, kMaxSortKeys + 1> SortArgs() {
    std::array<xll::ArgSpec, kMaxSortKeys + 1> args{};
    args[0] = {L"theInputData", "U", xll::ArgKind::Reference, 0, L"", L"Array or Range to be sorted"};
    for (int i = 0; i < kMaxSortKeys; ++i)
        args[i + 1] = {kKeyNames[i], "Q", xll::ArgKind::Value, 0, L"0",
                       L"Optional. Column number in theInputData to be sorted. +value ascending, -ve descending, 1 is "
                       L"the first column in InputData"};
    return args;
}
// Shared by all six sort specs, so every sort function takes the same sixteen arguments in the
// same order.
constexpr auto kSortArgs = SortArgs();

// The six specs differ only in name, exported symbol, help topic and help text; all are registered
// thread-safe, unlike FILTER.VISIBLE.
constexpr xll::FunctionSpec SortSpec(const wchar_t* name, const char* exportName, uint16_t helpTopic,
                                     const wchar_t* help) {
    return {name, exportName, nullptr, nullptr, 1, L"5", helpTopic, xll::kThreadSafe, help, kSortArgs};
}

// Each spec here is paired by its own XLL_REGISTER and XLL_ENTRY12 line at the end of the file.
constexpr xll::FunctionSpec kVSortB = SortSpec(
    L"VSORTB", "VSORTB_12", 1064,
    L"Sorts an array or a range using fast comparison rules (case-sensitive & ignores locale-based collating rules of "
    L"accented characters). Empty cells always come last.");
constexpr xll::FunctionSpec kVSortBIndex = SortSpec(
    L"VSORTB.INDEX", "VSORTB_INDEX_12", 1061,
    L"Index sorts an array or a range using fast comparison rules (case-sensitive & ignores locale-based collating "
    L"rules for accented characters). The output is a set of index numbers that give the sort sequence if the input "
    L"data. The first row is 1. Empty cells are always last.");
constexpr xll::FunctionSpec kVSortC = SortSpec(
    L"VSORTC", "VSORTC_12", 1063,
    L"Sorts an array or a range in a similar way to Excel SORT (case-insensitive using a locale-based collating "
    L"sequence). Empty cells are always sorted to the bottom and returned as zero.");
constexpr xll::FunctionSpec kVSortCIndex = SortSpec(
    L"VSORTC.INDEX", "VSORTC_INDEX_12", 1062,
    L"Index sorts an array or a range (case-insensitive using a locale-based collating sequence). The output is a set "
    L"of index numbers that give the sort sequence of the input data. The first row is 1. Empty cells are always "
    L"sorted last.");
constexpr xll::FunctionSpec kCaseVSortC = SortSpec(
    L"Case.VSORTC", "Case_VSORTC_12", 1066,
    L"Case-sensitive sort similar to Excel SORT using a locale-based collating sequence of an array or a range. Empty "
    L"cells are always sorted last and returned as zero.");
constexpr xll::FunctionSpec kCaseVSortCIndex = SortSpec(
    L"Case.VSORTC.INDEX", "Case_VSORTC_INDEX_12", 1065,
    L"Index case-sensitive sort of an array or a range using locale-based collating sequence similar to Excel SORT. "
    L"The output is a set of index numbers that give the sort sequence of the input data. The first row is 1. Empty "
    L"cells are always last.");

// ------------------------------------------------------------------ the driver

// Sizes the input, reads the keys and sorts: 0 on success, -1 when the input
// is missing, the call comes from no worksheet cells, a key is not a number,
// text or logical or names no column of the input, or Excel cannot read the
// reference.
int SortByKeyColumns(CXlOper& result, const CXlOper& theInputData, std::span<const CXlOper* const> sortColumns,
                     SortCompareMode mode, bool indexOutput) {
    // Result is preset to #VALUE! before any check, so every early -1 leaves an error in it;
    // RunSort then replaces it with its own #VALUE! result.
    result.SetErr(xlerrValue);
    if (theInputData.IsMissing()) return -1;
    int rows = 0, cols = 0;
    GetArgumentSize(theInputData, rows, cols, true);
    int callerRows = 0, callerCols = 0;
    if (!xll::XlGetCallerSize(callerRows, callerCols)) return -1;

    // One slot per column; given keys fill it from the front, a key of 0 or
    // the first omitted one ends the list, keys beyond the slots drop out.
    std::vector<SortKey> keys(static_cast<size_t>(cols), 0);
    // Number of keys kept so far, which is also the next free slot in keys.
    int stored = 0;
    for (const CXlOper* arg : sortColumns) {
        if (arg->IsMissing()) break;
        // Anything other than a number, text or logical (an error or an array, say) rejects the
        // whole call, even a key that would later be dropped.
        if (!arg->IsNum() && !arg->IsInt() && !arg->IsStr() && !arg->IsBool()) return -1;
        const int key = arg->ToInt();
        // Zero ends the list, so valid keys after a 0 are ignored: keys 2, 0, 1 sort by column 2
        // alone.
        if (key == 0) break;
        // Once every slot is full, further keys are skipped without a range check: with 2 columns,
        // keys 1, 2, 5 sort by column 1 then column 2, and the 5 raises no error.
        if (stored == cols) continue;
        // A key naming no column (the most negative int included) is refused.
        if (key < -cols || key > cols) return -1;
        // The sign is kept; the argument help gives positive as ascending and negative as
        // descending, so -3 means column 3 descending.
        keys[stored++] = key;
    }
    // With no usable key, the rows are sorted by every column from left to right: 3 columns give
    // keys 1, 2, 3.
    if (stored == 0)
        for (int i = 0; i < cols; ++i) keys[i] = i + 1;
    return IndexSortRows(result, theInputData, rows, cols, mode, keys, indexOutput);
}

// Takes the address of each of the fifteen key parameters declared by ORV_SORT_KEY_PARAMS,
// SortColumn1 first, so key priority follows argument order.
#define ORV_SORT_KEY_ARGS                                                                                         \
    &SortColumn1, &SortColumn2, &SortColumn3, &SortColumn4, &SortColumn5, &SortColumn6, &SortColumn7,            \
        &SortColumn8, &SortColumn9, &SortColumn10, &SortColumn11, &SortColumn12, &SortColumn13, &SortColumn14, \
        &SortColumn15

// Any nonzero driver result becomes a #VALUE! error; only a successful sort has its result
// collapsed when it is a single cell.
CXlOper* RunSort(CXlOper& result, const CXlOper& theInputData, std::span<const CXlOper* const> keys,
                 SortCompareMode mode, bool indexOutput) {
    if (SortByKeyColumns(result, theInputData, keys, mode, indexOutput) != 0) return xll::XlResultError(xlerrValue);
    CollapseSingleCell(result);
    return nullptr;
}

}  // namespace

// Each entry point gathers its keys into a local array that lives for the call and passes it as a
// span; the six differ only in compare mode and in whether row indices are returned.
CXlOper* VSORTB_12_Impl(CXlOper& result, const CXlOper& theInputData, ORV_SORT_KEY_PARAMS) {
    const CXlOper* keys[] = {ORV_SORT_KEY_ARGS};
    return RunSort(result, theInputData, keys, SortCompareMode::Binary, false);
}
CXlOper* VSORTB_INDEX_12_Impl(CXlOper& result, const CXlOper& theInputData, ORV_SORT_KEY_PARAMS) {
    const CXlOper* keys[] = {ORV_SORT_KEY_ARGS};
    return RunSort(result, theInputData, keys, SortCompareMode::Binary, true);
}
CXlOper* VSORTC_12_Impl(CXlOper& result, const CXlOper& theInputData, ORV_SORT_KEY_PARAMS) {
    const CXlOper* keys[] = {ORV_SORT_KEY_ARGS};
    return RunSort(result, theInputData, keys, SortCompareMode::Collate, false);
}
CXlOper* VSORTC_INDEX_12_Impl(CXlOper& result, const CXlOper& theInputData, ORV_SORT_KEY_PARAMS) {
    const CXlOper* keys[] = {ORV_SORT_KEY_ARGS};
    return RunSort(result, theInputData, keys, SortCompareMode::Collate, true);
}
CXlOper* Case_VSORTC_12_Impl(CXlOper& result, const CXlOper& theInputData, ORV_SORT_KEY_PARAMS) {
    const CXlOper* keys[] = {ORV_SORT_KEY_ARGS};
    return RunSort(result, theInputData, keys, SortCompareMode::CollateCase, false);
}
CXlOper* Case_VSORTC_INDEX_12_Impl(CXlOper& result, const CXlOper& theInputData, ORV_SORT_KEY_PARAMS) {
    const CXlOper* keys[] = {ORV_SORT_KEY_ARGS};
    return RunSort(result, theInputData, keys, SortCompareMode::CollateCase, true);
}

// The 16 in each XLL_ENTRY12 line below is the input argument plus the fifteen key arguments of
// kSortArgs.
XLL_REGISTER(kVSortB)
XLL_REGISTER(kVSortBIndex)
XLL_REGISTER(kVSortC)
XLL_REGISTER(kVSortCIndex)
XLL_REGISTER(kCaseVSortC)
XLL_REGISTER(kCaseVSortCIndex)
XLL_ENTRY12(VSORTB_12, kVSortB, VSORTB_12_Impl, 16)
XLL_ENTRY12(VSORTB_INDEX_12, kVSortBIndex, VSORTB_INDEX_12_Impl, 16)
XLL_ENTRY12(VSORTC_12, kVSortC, VSORTC_12_Impl, 16)
XLL_ENTRY12(VSORTC_INDEX_12, kVSortCIndex, VSORTC_INDEX_12_Impl, 16)
XLL_ENTRY12(Case_VSORTC_12, kCaseVSortC, Case_VSORTC_12_Impl, 16)
XLL_ENTRY12(Case_VSORTC_INDEX_12, kCaseVSortCIndex, Case_VSORTC_INDEX_12_Impl, 16)
