// COUNTDISTINCTS, COUNTDUPES, LISTDISTINCTS, LISTDISTINCTS.COUNT,
// LISTDISTINCTS.SUM and LISTDISTINCTS.AVG: the distinct items or rows of a
// table counted, or listed with their count, the sum or the average of a
// companion column; and the collector of distinct keys behind them.
#include "filter/distinct.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "addin/orvandel.h"
#include "addin/allowed_values.h"
#include "toolkit/case_fold.h"
#include "filter/sort.h"
#include "toolkit/text.h"

// ------------------------------------------------------------------ the key map

namespace {

// How a cell is written into a key. Row keys start every cell with its tag;
// a single-cell key (items) holds a text as [length, units...], the layout of
// the cell's own text, and the other kinds tagged: a tagged key's first unit
// is never its length less one, so the two cannot meet.
enum KeyTag : XCHAR {
    kSkipped = 0xFFF0,
    kNumber = 0xFFF1,  // [tag, the double's bits in 4 units]
    kText = 0xFFF2,    // [tag, length, units...]
    kLogical = 0xFFF3,  // [tag, 0 or 1]
    kError = 0xFFF4,    // [tag, error code]
};
constexpr size_t kNumberUnits = 1 + sizeof(double) / sizeof(XCHAR);
constexpr size_t kArenaBlockUnits = size_t{1} << 17;

// One cell of a key read back, for ordering the keys.
struct KeyCell {
    int kind = 0;  // tag - kSkipped: skipped, number, text, logical, error
    double number = 0;
    xll::XStringView text;
    XCHAR value = 0;
};

KeyCell ReadTagged(const XCHAR*& p) {
    KeyCell c;
    c.kind = p[0] - kSkipped;
    switch (p[0]) {
        case kNumber: std::memcpy(&c.number, p + 1, sizeof(double)); p += kNumberUnits; break;
        case kText: c.text = xll::XStringView(p + 2, p[1]); p += 2 + p[1]; break;
        case kLogical:
        case kError: c.value = p[1]; p += 2; break;
        default: p += 1;
    }
    return c;
}

int CompareCells(const KeyCell& a, const KeyCell& b) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    switch (a.kind + kSkipped) {
        case kNumber: return (a.number > b.number) - (a.number < b.number);
        case kText: {
            if (a.text.size() != b.text.size()) return a.text.size() < b.text.size() ? -1 : 1;
            const int c = a.text.compare(b.text);
            return (c > 0) - (c < 0);
        }
        default: return (a.value > b.value) - (a.value < b.value);
    }
}

}  // namespace

void DistinctKeyMap::Reset(int width, bool caseSensitive) {
    tagged_ = width > 1;  // a key of one cell is never skipped
    caseSensitive_ = caseSensitive;
    blocks_.clear();
    capacity_ = used_ = keyStart_ = 0;
    entries_.clear();
    index_.clear();
}

bool DistinctKeyMap::KeyEqual::operator()(const Key& a, const Key& b) const {
    return a.size == b.size && std::memcmp(a.data, b.data, a.size * sizeof(XCHAR)) == 0;
}

// Room for `units` more units of the key being built, in one block: a key
// that outgrows its block moves to a new one.
XCHAR* DistinctKeyMap::Room(size_t units) {
    if (capacity_ - used_ < units) {
        const size_t partial = used_ - keyStart_;
        const size_t capacity = std::max(kArenaBlockUnits, 2 * (partial + units));
        auto block = std::make_unique<XCHAR[]>(capacity);
        if (partial) std::memcpy(block.get(), blocks_.back().get() + keyStart_, partial * sizeof(XCHAR));
        blocks_.push_back(std::move(block));
        capacity_ = capacity;
        keyStart_ = 0;
        used_ = partial;
    }
    XCHAR* p = blocks_.back().get() + used_;
    used_ += units;
    return p;
}

void DistinctKeyMap::AppendSkipped() { *Room(1) = kSkipped; }

void DistinctKeyMap::AppendCell(const XLOPER12& cell) {
    switch (cell.xltype & xltypeMask) {
        case xltypeNum:
        case xltypeInt: {
            double v = (cell.xltype & xltypeMask) == xltypeInt ? cell.val.w : cell.val.num;
            if (v == 0) v = 0;  // one key for 0 and -0
            XCHAR* p = Room(kNumberUnits);
            p[0] = kNumber;
            std::memcpy(p + 1, &v, sizeof v);
            return;
        }
        case xltypeBool: {
            XCHAR* p = Room(2);
            p[0] = kLogical;
            p[1] = cell.val.xbool ? 1 : 0;
            return;
        }
        case xltypeErr: {
            XCHAR* p = Room(2);
            p[0] = kError;
            p[1] = static_cast<XCHAR>(cell.val.err);
            return;
        }
        default: break;
    }
    // A text, or an empty cell as the empty text. A single-cell key holds it
    // untagged, as the cell holds it.
    const xll::XStringView text = (cell.xltype & xltypeMask) == xltypeStr ? xll::StrViewOf(cell) : xll::XStringView();
    const size_t head = tagged_ ? 2 : 1;
    XCHAR* p = Room(head + text.size());
    if (tagged_) *p++ = kText;
    *p++ = static_cast<XCHAR>(text.size());
    if (caseSensitive_) std::copy(text.begin(), text.end(), p);
    else FoldCaseTo(text, p);
}

DistinctEntry& DistinctKeyMap::FindOrAdd(const XCHAR* data, size_t size, bool& added) {
    const Key key{data, size, xll::HashXChars(data, size)};
    const auto [it, isNew] = index_.try_emplace(key, static_cast<uint32_t>(entries_.size()));
    added = isNew;
    if (!isNew) return entries_[it->second];
    return entries_.emplace_back();
}

DistinctEntry& DistinctKeyMap::FindOrAddItem(const XLOPER12& cell, bool& added) {
    // A text compared with case is its own key: the cell's length-prefixed
    // text, not copied.
    if (caseSensitive_ && (cell.xltype & xltypeMask) == xltypeStr && cell.val.str)
        return FindOrAdd(cell.val.str, static_cast<size_t>(static_cast<uint16_t>(cell.val.str[0])) + 1, added);
    keyStart_ = used_;
    AppendCell(cell);
    DistinctEntry& e = FindOrAdd(blocks_.back().get() + keyStart_, used_ - keyStart_, added);
    if (!added) used_ = keyStart_;  // the key is known: its units are not kept
    return e;
}

DistinctEntry& DistinctKeyMap::FindOrAddRow(bool& added) {
    DistinctEntry& e = FindOrAdd(blocks_.back().get() + keyStart_, used_ - keyStart_, added);
    if (!added) used_ = keyStart_;
    keyStart_ = used_;
    return e;
}

int DistinctKeyMap::CompareKeys(const Key& a, const Key& b) const {
    if (!tagged_) {
        // A single-cell key is a text when its first unit is its length.
        auto read = [](const Key& k) {
            if (k.data[0] == k.size - 1) {
                KeyCell c;
                c.kind = kText - kSkipped;
                c.text = xll::XStringView(k.data + 1, k.size - 1);
                return c;
            }
            const XCHAR* p = k.data;
            return ReadTagged(p);
        };
        return CompareCells(read(a), read(b));
    }
    const XCHAR *p = a.data, *q = b.data;
    const XCHAR *pEnd = a.data + a.size, *qEnd = b.data + b.size;
    while (p < pEnd && q < qEnd)
        if (const int c = CompareCells(ReadTagged(p), ReadTagged(q))) return c;
    return 0;  // row keys have as many cells
}

std::vector<int> DistinctKeyMap::EntriesInKeyOrder() const {
    std::vector<Key> keys(entries_.size());
    for (const auto& [key, entry] : index_) keys[entry] = key;
    std::vector<int> order(entries_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return CompareKeys(keys[a], keys[b]) < 0; });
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
                ++counted;
                DistinctEntry& e = map.FindOrAddItem(cell, added);
                if (added) {
                    e.Row = r;
                    e.Column = c;
                    e.Index = ++counter;
                }
                e.Count += 1;
            }
        return map.Size();
    }
    // The entry of row r's key; null when every cell of the row is skipped.
    auto rowEntry = [&](int r) -> DistinctEntry* {
        if (cols == 1) {  // a one-cell row is keyed as its item
            const XLOPER12& cell = view.Cell(r, 0);
            return skipped(cell) ? nullptr : &map.FindOrAddItem(cell, added);
        }
        int kept = 0;
        for (int c = 0; c < cols; ++c) {
            const XLOPER12& cell = view.Cell(r, c);
            if (skipped(cell)) {
                map.AppendSkipped();
            } else {
                map.AppendCell(cell);
                ++kept;
            }
        }
        if (kept == 0) {
            map.DropRow();
            return nullptr;
        }
        return &map.FindOrAddRow(added);
    };
    for (int r = 0; r < rows; ++r) {
        DistinctEntry* found = rowEntry(r);
        if (!found) continue;
        DistinctEntry& e = *found;
        ++counted;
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
        const int reach = std::max(rows, companionRows);
        rows = RowsSideBySide(theInputData, rows, reach);
        companionRows = RowsSideBySide(*companion, companionRows, reach);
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
    AnswerBudget budget(outRows, outCols);  // the list shows at most every text of the data
    budget.AddTextsOf(*values);
    SizeResultArrayForGaps(result, outRows, outCols);

    // A sorted plain list is placed in key order, the others in order of
    // first appearance; the sort below then orders them. The data cells
    // shown are copied in one gather (an empty cell then shown as the empty
    // text), the aggregates after them.
    std::vector<int> placed;
    if (kind == DistinctKind::List && o.sort != 0) placed = map.EntriesInKeyOrder();
    const int listed = std::min(distinct, outRows);
    std::vector<int> shownCell(static_cast<size_t>(listed), 0);  // by output row: the data cell shown first
    std::vector<int> entryOfRow(static_cast<size_t>(listed), 0);
    for (int i = 0; i < distinct; ++i) {
        const int entryIndex = placed.empty() ? i : placed[i];
        const DistinctEntry& e = map.Entry(entryIndex);
        const int row = placed.empty() ? e.Index : i;
        if (row >= outRows) continue;
        shownCell[row] = byRows ? e.Row * data.columns : e.Row * data.columns + e.Column;
        entryOfRow[row] = entryIndex;
    }
    const int shownCols = std::min(keyWidth, outCols);
    result.CopyRowsIn(0, data.first, 1, shownCell, shownCols);
    for (int row = 0; row < listed; ++row) {
        for (int c = 0; c < shownCols; ++c) {
            xll::CXlCell cell = result.Cell(row, c);
            if (cell.IsNil()) cell.SetText(xll::XStringView());
        }
        if (kind == DistinctKind::List || width - 1 >= outCols) continue;
        const DistinctEntry& e = map.Entry(entryOfRow[row]);
        xll::CXlCell last = result.Cell(row, width - 1);
        if (kind == DistinctKind::ListCount) last.SetNum(e.Count);
        else if (kind == DistinctKind::ListSum) last.SetNum(e.Sum);
        else if (e.Numbers > 0) last.SetNum(e.Sum / e.Numbers);
        else last.SetErr(xlerrDiv0);  // no number to average
    }
    // The fill only where the list leaves cells: beside its rows and below them.
    const int covered = std::min(width, outCols);
    FillGap(result, 0, covered, listed, outCols - covered, fill);
    FillGap(result, listed, 0, outRows - listed, outCols, fill);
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
