// COUNTDISTINCTS, COUNTDUPES, LISTDISTINCTS, LISTDISTINCTS.COUNT,
// LISTDISTINCTS.SUM and LISTDISTINCTS.AVG: the distinct items or rows of a
// table counted, or listed with their count, the sum or the average of a
// companion column; and the collector of distinct keys behind them.
#include "filter/distinct.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>

#include "addin/orvandel.h"
#include "addin/allowed_values.h"
#include "toolkit/case_fold.h"
#include "filter/sort.h"

// ------------------------------------------------------------------ the key map

namespace {

size_t HashKey(std::span<const ItemKey> key) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (const ItemKey& k : key) {
        h ^= k.payload + (uint64_t{k.kind} << 56) + (h << 6) + (h >> 2);
        h *= 0xFF51AFD7ED558CCDull;
    }
    return static_cast<size_t>(h ^ (h >> 32));
}

}  // namespace

void DistinctKeyMap::Reset(int width, bool caseSensitive) {
    width_ = static_cast<size_t>(std::max(width, 1));
    caseSensitive_ = caseSensitive;
    keys_.clear();
    hashes_.clear();
    entries_.clear();
    index_.clear();
    textIds_.clear();
    texts_.clear();
    folded_.clear();
}

bool DistinctKeyMap::Equal::operator()(const Probe& p, uint32_t i) const {
    const std::span<const ItemKey> stored = map->Key(static_cast<int>(i));
    return std::equal(p.key.begin(), p.key.end(), stored.begin(), stored.end());
}

ItemKey DistinctKeyMap::MakeItemKey(const XLOPER12& cell) {
    switch (cell.xltype & xltypeMask) {
        case xltypeNum:
        case xltypeInt: {
            double v = (cell.xltype & xltypeMask) == xltypeInt ? cell.val.w : cell.val.num;
            if (v == 0) v = 0;  // one key for 0 and -0
            return {ItemKey::Number, std::bit_cast<uint64_t>(v)};
        }
        case xltypeBool: return {ItemKey::Logical, cell.val.xbool ? 1u : 0u};
        case xltypeErr: return {ItemKey::Error, static_cast<uint64_t>(cell.val.err)};
        default: break;
    }
    // A text, or an empty cell as the empty text.
    xll::XStringView text = (cell.xltype & xltypeMask) == xltypeStr ? xll::StrViewOf(cell) : xll::XStringView();
    if (!caseSensitive_) {
        FoldCaseInto(text, buffer_);
        text = buffer_;
    }
    if (auto it = textIds_.find(text); it != textIds_.end()) return {ItemKey::Text, it->second};
    if (!caseSensitive_) text = folded_.emplace_back(buffer_);
    const auto id = static_cast<uint32_t>(texts_.size());
    textIds_.emplace(text, id);
    texts_.push_back(text);
    return {ItemKey::Text, id};
}

DistinctEntry& DistinctKeyMap::FindOrAdd(std::span<const ItemKey> key, bool& added) {
    const Probe probe{key, HashKey(key)};
    if (auto it = index_.find(probe); it != index_.end()) {
        added = false;
        return entries_[*it];
    }
    const auto i = static_cast<uint32_t>(entries_.size());
    keys_.insert(keys_.end(), key.begin(), key.end());
    hashes_.push_back(probe.hash);
    entries_.emplace_back();
    index_.insert(i);
    added = true;
    return entries_.back();
}

int DistinctKeyMap::CompareItems(const ItemKey& a, const ItemKey& b) const {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
        case ItemKey::Number: {
            const double x = std::bit_cast<double>(a.payload), y = std::bit_cast<double>(b.payload);
            return (x > y) - (x < y);
        }
        case ItemKey::Text: {
            const xll::XStringView x = texts_[a.payload], y = texts_[b.payload];
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            const int c = x.compare(y);
            return (c > 0) - (c < 0);
        }
        default: return (a.payload > b.payload) - (a.payload < b.payload);
    }
}

std::vector<int> DistinctKeyMap::EntriesInKeyOrder() const {
    std::vector<int> order(entries_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const std::span<const ItemKey> x = Key(a), y = Key(b);
        for (size_t i = 0; i < width_; ++i)
            if (int c = CompareItems(x[i], y[i])) return c < 0;
        return false;
    });
    return order;
}

int CollectDistinctKeys(const xll::CXlOper& values, const xll::CXlOper* companion, int ignore, int rows, int cols,
                        bool byRows, bool caseSensitive, DistinctKeyMap& map, bool withSum, int& counted) {
    const int flags = ignore >= 1 && ignore <= 7 ? ignore : 0;
    ValueArrayView view;
    MakeValueArrayView(view, values);
    rows = std::clamp(rows, 0, view.rows);
    cols = std::clamp(cols, 0, view.columns);
    ValueArrayView side;
    const bool summing = withSum && companion;
    if (summing) MakeValueArrayView(side, *companion);
    map.Reset(byRows ? cols : 1, caseSensitive);

    auto skipped = [flags](const XLOPER12& cell) {
        switch (cell.xltype & xltypeMask) {
            case xltypeErr: return (flags & IgnoreErrors) != 0;
            case xltypeNil: return (flags & IgnoreBlanks) != 0;
            case xltypeStr: return (flags & IgnoreBlanks) && xll::StrViewOf(cell).empty();
            case xltypeNum: return (flags & IgnoreZeros) && cell.val.num == 0;
            case xltypeInt: return (flags & IgnoreZeros) && cell.val.w == 0;
            default: return false;
        }
    };
    counted = 0;
    int counter = -1;
    bool added = false;
    if (!byRows) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const XLOPER12& cell = view.Cell(r, c);
                if (skipped(cell)) continue;
                const ItemKey key = map.MakeItemKey(cell);
                ++counted;
                DistinctEntry& e = map.FindOrAdd({&key, 1}, added);
                if (added) {
                    e.Row = r;
                    e.Column = c;
                    e.Index = ++counter;
                }
                e.Count += 1;
            }
        return map.Size();
    }
    std::vector<ItemKey> key(static_cast<size_t>(cols));
    for (int r = 0; r < rows; ++r) {
        int kept = 0;
        for (int c = 0; c < cols; ++c) {
            const XLOPER12& cell = view.Cell(r, c);
            if (skipped(cell)) {
                key[c] = ItemKey{};
            } else {
                key[c] = map.MakeItemKey(cell);
                ++kept;
            }
        }
        if (kept == 0) continue;
        ++counted;
        DistinctEntry& e = map.FindOrAdd(key, added);
        e.Row = r;  // the last occurrence is shown
        e.Column = 0;
        e.Count += 1;
        if (summing && r < side.rows && side.columns > 0) {
            const XLOPER12& s = side.Cell(r, 0);
            if ((s.xltype & xltypeMask) == xltypeNum || (s.xltype & xltypeMask) == xltypeInt) {
                e.Sum += (s.xltype & xltypeMask) == xltypeInt ? s.val.w : s.val.num;
                e.Numbers += 1;
            }
        }
        if (added) e.Index = ++counter;
    }
    return map.Size();
}

// ------------------------------------------------------------------ records

namespace {

using xll::ArgKind;
using xll::ArgSpec;

constexpr const wchar_t* kIgnoreHelp =
    L"Optional. Controls what will be ignored. 1= Error values ignored. 2 Blanks or Empty Cells ignored. 4 Zero values "
    L"ignored. 8 or larger nothing ignored. Default is 3 =1&2";
constexpr const wchar_t* kDataHelp = L"One or 2 dimensional array or range of data";
constexpr const wchar_t* kRowsDataHelp =
    L"One or 2 dimensional array or range of data to be evaluated for distinct rows.";
constexpr const wchar_t* kRowsCaseHelp =
    L"Optional. If TRUE the test for a distinct row will be done case-sensitively. Default is FALSE.";

constexpr ArgSpec Data(const wchar_t* help) { return {L"theInputData", "U", ArgKind::Reference, 0, L"", help}; }
constexpr ArgSpec Companion(const wchar_t* name, const wchar_t* help) {
    return {name, "U", ArgKind::Reference, 0, L"", help};
}
constexpr ArgSpec Ignore() { return {L"Ignore", "Q", ArgKind::Int, 96, L"3", kIgnoreHelp}; }
constexpr ArgSpec ByRows(const wchar_t* help) { return {L"ByRows", "Q", ArgKind::Boolean, 32, L"true", help}; }
constexpr ArgSpec CaseSense(const wchar_t* help) {
    return {L"Case_Sense", "Q", ArgKind::Boolean, 32, L"false", help};
}
constexpr ArgSpec SortArg(const wchar_t* help) { return {L"Sort", "Q", ArgKind::Int, 224, L"0", help}; }
constexpr ArgSpec FillType(const wchar_t* help) {
    return {L"FillType", "Q", ArgKind::Int, 32, L"0", help, xll::ArgDims::Scalar, &kFillTypePickList};
}

constexpr ArgSpec kCountDistinctsArgs[] = {
    Data(kDataHelp), Ignore(),
    ByRows(L"Optional. If true count each distinct input row, else count each distinct cell/element.- default TRUE"),
    CaseSense(L"Optional If TRUE then the test for distinct items/rows will be case-sensitive.- default FALSE.")};
constexpr ArgSpec kCountDupesArgs[] = {
    Data(L"One or 2 dimensional array of data"), Ignore(),
    ByRows(L"Optional. If true look for distinct input rows, else look for distinct cells/elements. - default TRUE"),
    CaseSense(L"Optional. If True the Distinct test will be done in a case-sensitive way.- default=false")};
constexpr ArgSpec kListDistinctsArgs[] = {
    Data(kDataHelp), Ignore(), CaseSense(L"Optional. True = Case Sensitive comparison"),
    ByRows(L"Optional. If true look for distinct rows, else look for distinct cells/items. default = TRUE"),
    SortArg(L"Optional. Default 0 (not sorted). If >0 the output list of distinct items will be sorted ascending, if "
            L"<0 it will be sorted descending. "),
    FillType(L"Option to fill excess array cells. Default is 0 = #N/A")};
constexpr ArgSpec kListCountArgs[] = {
    Data(kDataHelp), Ignore(),
    ByRows(L"Optional. If true look for Distinct input rows, else look for distinct cells/elements.  Default=TRUE"),
    CaseSense(L"Optional. True = Case Sensitive comparison. Default = false"),
    SortArg(L"Optional. Default=0 Not sorted. 1 sort output on ascending items, 2 on ascending count, -1 descending "
            L"items, -2 descending count"),
    FillType(L"Option to fill out excess array cells. Optional - default 0=#N/A")};
constexpr ArgSpec kListSumArgs[] = {
    Data(kRowsDataHelp),
    Companion(L"SumColumn",
              L"Column or one dimensional array of Data to be SUMed for each distinct row in the Input data."),
    Ignore(), CaseSense(kRowsCaseHelp),
    SortArg(L"Optional. Default 0 : Not sorted. 1 Sort by items ascending, 2 sort by Sum ascending, -1 sort by items "
            L"descending, -2 sort by Sum descending"),
    FillType(L"Option to fillt excess array cells. Default - 0=#N/A")};
constexpr ArgSpec kListAvgArgs[] = {
    Data(kRowsDataHelp),
    Companion(L"AvgColumn",
              L"Column or one dimensional array of Data to be averaged for each distinct row in the Input data."),
    Ignore(), CaseSense(kRowsCaseHelp),
    SortArg(L"Optional. Default 0 Not sorted. 1 Sort by ascending items, 2 sort by ascending average, -1 sort by "
            L"descending items, -1 sort by descending average"),
    FillType(L"Option to fill excess array cells. Default - 0=#N/A")};

constexpr xll::FunctionSpec DistinctSpec(const wchar_t* name, const char* exportName, uint16_t topic,
                                         const wchar_t* help, std::span<const ArgSpec> args) {
    return {name, exportName, nullptr, nullptr, 1, L"4", topic, xll::kThreadSafe, help, args};
}

constexpr xll::FunctionSpec kCountDistincts = DistinctSpec(
    L"COUNTDISTINCTS", "COUNTDISTINCTS_12", 1007, L"Counts the distinct items or rows in the input data.",
    kCountDistinctsArgs);
constexpr xll::FunctionSpec kCountDupes = DistinctSpec(
    L"COUNTDUPES", "COUNTDUPES_12", 1007,
    L"Counts the duplicated items or rows in the input data. The count is the total number of items or rows minus the "
    L"count of distinct items or rows.",
    kCountDupesArgs);
constexpr xll::FunctionSpec kListDistincts = DistinctSpec(
    L"LISTDISTINCTS", "LISTDISTINCTS_12", 1007,
    L"Array function that returns a list of the distinct items or rows in the input data.", kListDistinctsArgs);
constexpr xll::FunctionSpec kListDistinctsCount = DistinctSpec(
    L"LISTDISTINCTS.COUNT", "LISTDISTINCTS_COUNT_12", 1100,
    L"Array function that returns a list of the distinct items or rows in the input data, with an additional column "
    L"containing the count of the occurrences for each distinct item or row.",
    kListCountArgs);
constexpr xll::FunctionSpec kListDistinctsSum = DistinctSpec(
    L"LISTDISTINCTS.SUM", "LISTDISTINCTS_SUM_12", 1101,
    L"Array function that returns a list of the distinct rows in theInputData, with an additional column containing "
    L"the sum of the values in SumColumn for each distinct row.",
    kListSumArgs);
constexpr xll::FunctionSpec kListDistinctsAvg = DistinctSpec(
    L"LISTDISTINCTS.AVG", "LISTDISTINCTS_AVG_12", 1007,
    L"Array function that returns a list of the distinct rows in the input data, with an additional column "
    L"containing the average of the values in AvgColumn for each distinct row.",
    kListAvgArgs);

// ------------------------------------------------------------------ the functions

enum class DistinctKind { CountDistincts, CountDupes, List, ListCount, ListSum, ListAvg };

struct DistinctOptions {
    int ignore = 3;
    bool byRows = true;
    bool caseSensitive = false;
    int sort = 0;
    int fillType = 0;
};

constexpr xll::CScalarConvertParams<int32_t> kIgnoreParams{L"Ignore", 96, 3};
constexpr xll::CScalarConvertParams<bool> kByRowsParams{L"ByRows", 32, true};
constexpr xll::CScalarConvertParams<bool> kCaseSenseParams{L"Case_Sense", 32, false};
constexpr xll::CScalarConvertParams<int32_t> kSortParams{L"Sort", 224, 0};
constexpr xll::CScalarConvertParams<int32_t> kFillTypeParams{L"FillType", 32, 0};

// The options every function of the family reads, in argument order.
// (LISTDISTINCTS.SUM and .AVG take no ByRows: they always compare rows.)
DistinctOptions ReadKeyOptions(const CXlOper& Ignore, const CXlOper* ByRows, const CXlOper& Case_Sense) {
    DistinctOptions o;
    o.ignore = xll::XlReadScalarLong(Ignore, kIgnoreParams);
    if (ByRows) o.byRows = xll::XlReadScalarBool(*ByRows, kByRowsParams);
    o.caseSensitive = xll::XlReadScalarBool(Case_Sense, kCaseSenseParams);
    return o;
}

// The list functions' options: those above, then Sort and FillType, the
// latter checked against the function's allowed list.
DistinctOptions ReadListOptions(const CXlOper& Ignore, const CXlOper* ByRows, const CXlOper& Case_Sense,
                                const CXlOper& Sort, const CXlOper& FillType, const CAllowedValueList& fillTypes) {
    DistinctOptions o = ReadKeyOptions(Ignore, ByRows, Case_Sense);
    o.sort = xll::XlReadScalarLong(Sort, kSortParams);
    o.fillType = xll::XlReadScalarLong(FillType, kFillTypeParams);
    fillTypes.Check(o.fillType, kFillTypeParams.name);
    return o;
}

// The values of theInputData or of the companion column, sized rows x cols:
// an array as it is, a reference read through Excel. False when Excel cannot
// read it; a single value is no table.
bool ReadTableValues(const CXlOper& argument, int rows, int cols, CXlOper& read, const CXlOper*& values) {
    if (argument.IsMulti()) {
        values = &argument;
        return true;
    }
    if (!argument.IsRef()) throw xll::CXlBadOperTypeException(L"Bad XLOPER type");
    if (ReadReferenceValues(argument.Resize(rows, cols), read) != xlretSuccess) return false;
    values = &read;
    return true;
}

// A data cell as a list shows it: an empty cell as the empty text, anything
// else as it is (an error as itself, so that distinct errors stay apart).
void ShowCell(xll::CXlCell to, const XLOPER12& from) {
    if ((from.xltype & xltypeMask) == xltypeNil) to.SetText(xll::XStringView());
    else to.AssignCell(from);
}

// Orders the first `rows` rows of the result by the key list, stably, with
// case-sensitive collation.
void SortResultRows(CXlOper& result, int rows, const std::vector<SortKey>& keys) {
    ValueArrayView view;
    MakeValueArrayView(view, result);
    const std::vector<int> order = SortedRowOrder(view, rows, SortCompareMode::CollateCase, keys);
    XLOPER12* cells = result.Ptr()->val.array.lparray;
    const size_t width = static_cast<size_t>(view.columns);
    // Cells move as they are: their texts live in the result's own block.
    std::vector<XLOPER12> copy(cells, cells + static_cast<size_t>(rows) * width);
    for (int j = 0; j < rows; ++j)
        std::copy_n(copy.data() + static_cast<size_t>(order[j]) * width, width, cells + static_cast<size_t>(j) * width);
}

// The key list of a sorted list (one slot per result column).
std::vector<SortKey> ListSortKeys(DistinctKind kind, int sort, int width, int resultCols) {
    std::vector<SortKey> keys(static_cast<size_t>(resultCols), 0);
    const int sign = sort > 0 ? 1 : -1;
    if (kind == DistinctKind::List) {
        for (int i = 0; i < width; ++i) keys[i] = sign * (i + 1);
        return keys;
    }
    size_t slot = 0;
    if (sort >= 2 || sort <= -2) keys[slot++] = sign * width;  // the aggregate first
    for (int i = 1; i < width; ++i) keys[slot++] = sign * i;
    return keys;
}

CXlOper* RunDistinct(CXlOper& result, DistinctKind kind, const CXlOper& theInputData, const CXlOper* companion,
                     const DistinctOptions& o) {
    result.SetErr(xlerrValue);
    if (theInputData.IsMissing() || (companion && companion->IsMissing())) return nullptr;
    int rows = 0, cols = 0;
    GetArgumentSize(theInputData, rows, cols, true);
    if (companion) {
        int companionRows = 0, companionCols = 0;
        GetArgumentSize(*companion, companionRows, companionCols, true);
        if (companionRows != rows || companionCols != 1) return nullptr;
    }
    const bool list = kind != DistinctKind::CountDistincts && kind != DistinctKind::CountDupes;
    int callerRows = 0, callerCols = 0;
    if (list && !xll::XlGetCallerSize(callerRows, callerCols)) {
        result.SetErr(xlerrNA);
        return nullptr;
    }
    CXlOper dataRead, companionRead;
    const CXlOper* values = nullptr;
    const CXlOper* companionValues = nullptr;
    if (!ReadTableValues(theInputData, rows, cols, dataRead, values)) return nullptr;
    if (companion && !ReadTableValues(*companion, rows, 1, companionRead, companionValues)) return nullptr;

    DistinctKeyMap map;
    int counted = 0;
    const bool byRows = o.byRows || kind == DistinctKind::ListSum || kind == DistinctKind::ListAvg;
    const int distinct = CollectDistinctKeys(*values, companionValues, o.ignore, rows, cols, byRows, o.caseSensitive,
                                             map, companion != nullptr, counted);
    if (kind == DistinctKind::CountDistincts) {
        result.SetNum(distinct);
        return nullptr;
    }
    if (kind == DistinctKind::CountDupes) {
        result.SetNum(counted - distinct);
        return nullptr;
    }

    ValueArrayView data;
    MakeValueArrayView(data, *values);
    cols = std::min(cols, data.columns);
    const int keyWidth = byRows ? cols : 1;
    const int width = kind == DistinctKind::List ? keyWidth : keyWidth + 1;
    int outRows = 0, outCols = 0;
    if (distinct > 0 && (callerRows * callerCols == 1 || callerCols > callerRows)) {
        outRows = callerCols > callerRows ? callerCols : distinct;
        outCols = width;
    } else {
        outRows = callerRows;
        outCols = std::max(callerCols, width);
    }
    if (o.sort != 0) outRows = std::max(outRows, distinct);
    const CXlOper fill = o.fillType == 1 ? CXlOper(std::wstring_view()) : o.fillType == 2 ? CXlOper(0.0)
                                                                                          : CXlOper::Error(xlerrNA);
    SizeResultArrayWithFill(result, outRows, outCols, fill);

    // A sorted plain list is placed in key order, the others in order of
    // first appearance; the sort below then orders them.
    std::vector<int> placed;
    if (kind == DistinctKind::List && o.sort != 0) placed = map.EntriesInKeyOrder();
    for (int i = 0; i < distinct; ++i) {
        const int entryIndex = placed.empty() ? i : placed[i];
        const DistinctEntry& e = map.Entry(entryIndex);
        const int row = placed.empty() ? e.Index : i;
        if (row >= outRows) continue;
        if (byRows) {
            for (int c = 0; c < keyWidth && c < outCols; ++c) ShowCell(result.Cell(row, c), data.Cell(e.Row, c));
        } else {
            ShowCell(result.Cell(row, 0), data.Cell(e.Row, e.Column));
        }
        if (kind == DistinctKind::List || width - 1 >= outCols) continue;
        xll::CXlCell last = result.Cell(row, width - 1);
        if (kind == DistinctKind::ListCount) last.SetNum(e.Count);
        else if (kind == DistinctKind::ListSum) last.SetNum(e.Sum);
        else if (e.Numbers > 0) last.SetNum(e.Sum / e.Numbers);
        else last.SetErr(xlerrDiv0);  // no number to average
    }
    if (o.sort != 0 && distinct > 1) SortResultRows(result, distinct, ListSortKeys(kind, o.sort, width, outCols));
    CollapseSingleCell(result);
    return nullptr;
}

}  // namespace

CXlOper* COUNTDISTINCTS_12_Impl(CXlOper& result, const CXlOper& theInputData, const CXlOper& Ignore,
                                const CXlOper& ByRows, const CXlOper& Case_Sense) {
    return RunDistinct(result, DistinctKind::CountDistincts, theInputData, nullptr,
                       ReadKeyOptions(Ignore, &ByRows, Case_Sense));
}

CXlOper* COUNTDUPES_12_Impl(CXlOper& result, const CXlOper& theInputData, const CXlOper& Ignore,
                            const CXlOper& ByRows, const CXlOper& Case_Sense) {
    return RunDistinct(result, DistinctKind::CountDupes, theInputData, nullptr,
                       ReadKeyOptions(Ignore, &ByRows, Case_Sense));
}

CXlOper* LISTDISTINCTS_12_Impl(CXlOper& result, const CXlOper& theInputData, const CXlOper& Ignore,
                               const CXlOper& Case_Sense, const CXlOper& ByRows, const CXlOper& Sort,
                               const CXlOper& FillType) {
    const DistinctOptions o = ReadListOptions(Ignore, &ByRows, Case_Sense, Sort, FillType, ListDistinctsFillTypeList);
    return RunDistinct(result, DistinctKind::List, theInputData, nullptr, o);
}

CXlOper* LISTDISTINCTS_COUNT_12_Impl(CXlOper& result, const CXlOper& theInputData, const CXlOper& Ignore,
                                     const CXlOper& ByRows, const CXlOper& Case_Sense, const CXlOper& Sort,
                                     const CXlOper& FillType) {
    const DistinctOptions o =
        ReadListOptions(Ignore, &ByRows, Case_Sense, Sort, FillType, ListDistinctsCountFillTypeList);
    return RunDistinct(result, DistinctKind::ListCount, theInputData, nullptr, o);
}

CXlOper* LISTDISTINCTS_SUM_12_Impl(CXlOper& result, const CXlOper& theInputData, const CXlOper& SumColumn,
                                   const CXlOper& Ignore, const CXlOper& Case_Sense, const CXlOper& Sort,
                                   const CXlOper& FillType) {
    const DistinctOptions o =
        ReadListOptions(Ignore, nullptr, Case_Sense, Sort, FillType, ListDistinctsSumFillTypeList);
    return RunDistinct(result, DistinctKind::ListSum, theInputData, &SumColumn, o);
}

CXlOper* LISTDISTINCTS_AVG_12_Impl(CXlOper& result, const CXlOper& theInputData, const CXlOper& AvgColumn,
                                   const CXlOper& Ignore, const CXlOper& Case_Sense, const CXlOper& Sort,
                                   const CXlOper& FillType) {
    const DistinctOptions o =
        ReadListOptions(Ignore, nullptr, Case_Sense, Sort, FillType, ListDistinctsAvgFillTypeList);
    return RunDistinct(result, DistinctKind::ListAvg, theInputData, &AvgColumn, o);
}

XLL_REGISTER(kCountDistincts)
XLL_REGISTER(kCountDupes)
XLL_REGISTER(kListDistincts)
XLL_REGISTER(kListDistinctsCount)
XLL_REGISTER(kListDistinctsSum)
XLL_REGISTER(kListDistinctsAvg)
XLL_ENTRY12(COUNTDISTINCTS_12, kCountDistincts, COUNTDISTINCTS_12_Impl, 4)
XLL_ENTRY12(COUNTDUPES_12, kCountDupes, COUNTDUPES_12_Impl, 4)
XLL_ENTRY12(LISTDISTINCTS_12, kListDistincts, LISTDISTINCTS_12_Impl, 6)
XLL_ENTRY12(LISTDISTINCTS_COUNT_12, kListDistinctsCount, LISTDISTINCTS_COUNT_12_Impl, 6)
XLL_ENTRY12(LISTDISTINCTS_SUM_12, kListDistinctsSum, LISTDISTINCTS_SUM_12_Impl, 6)
XLL_ENTRY12(LISTDISTINCTS_AVG_12, kListDistinctsAvg, LISTDISTINCTS_AVG_12_Impl, 6)
