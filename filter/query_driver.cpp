#include "filter/query_driver.h"

#include <algorithm>
#include <cmath>

#include "toolkit/case_fold.h"
#include "addin/helpers.h"
#include "filter/criteria_match.h"
#include "filter/criteria_parse.h"
#include "filter/criteria_passes.h"
#include "filter/sorted_criteria.h"
#include "toolkit/text.h"

using xll::CXlOper;

namespace {

constexpr const wchar_t* kReturnNotUsable = L"#Return_ColName_Num not a DataRange Column Name or Number";
constexpr const wchar_t* kReturnNotFound = L"#Return_ColName_Num not Found in DataRange";
constexpr const wchar_t* kCriteriaColumnNotFound = L"#Criteria Column Name not Found";

// A number n read as the 0-based column n - 1 (truncated toward zero); NaN
// is read as a column far outside any range.
int ColumnFromNumber(double n) {
    if (std::isnan(n)) n = -1e9;
    return static_cast<int>(std::trunc(std::clamp(n, -1e9, 1e9))) - 1;
}

// Index of the header cell equal to `label` ignoring case, or -1.
int FindHeaderLabel(const CXlOper& headerBlock, const std::wstring& label) {
    for (int c = 0; c < headerBlock.Cols(); ++c) {
        const xll::CXlCell cell = headerBlock.Cell(0, c);
        if (cell.IsStr() && xll::EqualsNoCase(cell.Text(), label)) return c;
    }
    return -1;
}

// Some column holds a text above a non-text: a first row that looks like a
// header although no label named it.
bool LooksLikeHeader(const CXlOper& headerBlock) {
    for (int c = 0; c < headerBlock.Cols(); ++c)
        if (headerBlock.Cell(0, c).IsStr() && !headerBlock.Cell(1, c).IsStr()) return true;
    return false;
}

int SignOf(double v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The indexes first..last of the pairs of OR group `group` and its sort
// direction. Markers are numbered from 0 when the first pair is one, else
// from 1, so group g opens at marker g (group 0 may have none) and closes
// before marker g + 1.
void GroupBounds(const CriterionRecord* records, int count, int group, int& first, int& last, int& direction) {
    const int base = records[0].Op == CriterionOp::OrGroup ? 0 : 1;
    first = 0;
    last = count - 1;
    for (int k = 0, number = base; k < count; ++k) {
        if (records[k].Op != CriterionOp::OrGroup) continue;
        if (number == group) {
            first = k + 1;
            direction = SignOf(records[k].Column);
        } else if (number == group + 1) {
            last = k - 1;
            break;
        }
        ++number;
    }
}

// Marks the return columns that a criterion reads too, so that the block
// read for the criterion is kept for the result. (Criteria on one column
// follow each other in the plan and share the latest block anyway.)
void ShareReturnColumnsOfCriteria(const CXlOper& range, const CriterionRecord* records, const CXlOper* columns,
                                  int count, int returnColumn, ColumnBlocks& blocks) {
    int rows = 0, width = 0;
    range.GetDims(rows, width);
    const XLREF12 area = range.FirstArea();
    for (int k = 0; k < count; ++k) {
        const CriterionRecord& rec = records[k];
        if (rec.Kind != CriterionColumnKind::DataColumn && rec.Kind != CriterionColumnKind::SeparateColumn) continue;
        if (rec.Kind == CriterionColumnKind::DataColumn && (rec.Column < 0 || rec.Column >= width)) continue;
        const CXlOper column = GetCriterionColumn(range, rec, columns);
        const int64_t col = column.FirstArea().colFirst;
        const bool returned = column.SheetId() == range.SheetId() &&
                              (returnColumn == kAllColumns ? col >= area.colFirst && col <= area.colLast
                                                           : col == int64_t{area.colFirst} + returnColumn);
        if (returned) blocks.Share(column);
    }
}

}  // namespace

int ResolveReturnColumn(const CXlOper& headerBlock, const CXlOper& returnColumn, int& column, bool& headerUsed) {
    if (returnColumn.IsStr()) {
        column = FindHeaderLabel(headerBlock, returnColumn.Text());
        if (column < 0) return -1;
        headerUsed = true;
        return 0;
    }
    column = ColumnFromNumber(returnColumn.Num());
    return 0;
}

int ResolveCriteriaColumn(const CXlOper& headerBlock, const CXlOper& column, CriterionRecord& record, bool& headerUsed) {
    CXlOper value;
    if (ReadReferenceValues(column, value) != xlretSuccess) return -1;
    if (value.IsNum()) {
        record.Column = ColumnFromNumber(value.Num());
        return 0;
    }
    if (!value.IsStr()) return -1;
    const std::wstring text = value.Text();
    if (CaseBlindEqual(text, CriteriaKeywordOrHash) || CaseBlindEqual(text, CriteriaKeywordOr)) {
        record.Kind = CriterionColumnKind::OrMarker;
        record.Op = CriterionOp::OrGroup;
        return 0;
    }
    record.Column = FindHeaderLabel(headerBlock, text);
    if (record.Column < 0) return -1;
    headerUsed = true;
    return 0;
}

int CopyRangeBlock(CXlOper& dst, const CXlOper& src, int firstRow, int firstColumn, int lastColumn, int rows) {
    if (src.IsRef())
        return ReadReferenceValues(ReferencePart(src, firstRow, firstRow + rows - 1, firstColumn, lastColumn), dst);
    for (int r = 0; r < rows; ++r)
        for (int c = firstColumn; c <= lastColumn; ++c) dst.Cell(r, c - firstColumn).AssignCell(src.Cell(firstRow + r, c));
    return 0;
}

int CheckCriteriaColumnSizes(const CXlOper* columns, CriterionRecord* records, int lastRow, int count, bool headerUsed) {
    const int rows = lastRow + 1;
    for (int k = 0; k < count; ++k) {
        CriterionRecord& rec = records[k];
        rec.RowOffset = 0;
        rec.HeaderFlag = headerUsed;
        if (rec.Kind != CriterionColumnKind::SeparateColumn && rec.Kind != CriterionColumnKind::ValueArray) continue;
        const CXlOper& col = columns[k];
        const int length = col.IsRef() || col.IsMulti() ? col.Rows() : col.IsMissing() ? 0 : 1;
        if (length == rows - 1 && headerUsed) rec.RowOffset = -1;       // no header row of its own
        else if (length == rows) rec.RowOffset = 0;
        else if (length == rows + 1 && !headerUsed) rec.RowOffset = 1;  // a header row of its own
        else return -1;
    }
    return 0;
}

void QueryDataRange(CXlOper& result, QueryMode mode, const CXlOper& nSorted, const CXlOper& range,
                    const CXlOper& returnColumn, std::span<const CXlOper* const> pairs) {
    result.SetErr(xlerrValue);
    if (!nSorted.IsNum()) return;
    const double sortedArg = std::trunc(std::clamp(nSorted.Num(), -1e9, 1e9));
    const int sortedCount = static_cast<int>(std::fabs(sortedArg));
    if (range.IsMissing()) return;
    if (!returnColumn.IsNum() && !returnColumn.IsStr()) {
        result.SetText(std::wstring_view(kReturnNotUsable));
        return;
    }
    if (!range.IsRef()) return;

    CXlOper columns[kMaxCriteria], criteria[kMaxCriteria];
    int colsGiven = 0, count = 0;
    for (int k = 0; k < kMaxCriteria; ++k) {
        columns[k] = CXlOper::FromArg12(&pairs[2 * k]->Raw());
        criteria[k] = CXlOper::FromArg12(&pairs[2 * k + 1]->Raw());
        colsGiven += columns[k].IsMissing() ? 0 : 1;
        count += criteria[k].IsMissing() ? 0 : 1;
    }
    if (count == 0 || count != colsGiven) return;

    CriterionRecord records[kMaxCriteria];
    int callerRows = 0, callerCols = 0;
    if (!xll::XlGetCallerSize(callerRows, callerCols)) {
        result.SetErr(xlerrNA);
        return;
    }
    int rows = 0, dataColumns = 0;
    GetArgumentSize(range, rows, dataColumns, false);
    if (rows < 2) return;
    CXlOper headerBlock;
    if (!SizeResultArray(headerBlock, 2, dataColumns) || CopyRangeBlock(headerBlock, range, 0, 0, dataColumns - 1, 2) != 0)
        return;

    bool headerUsed = returnColumn.IsStr();
    int column = kAllColumns;
    if (ResolveReturnColumn(headerBlock, returnColumn, column, headerUsed) != 0) {
        result.SetText(std::wstring_view(kReturnNotFound));
        return;
    }
    bool pairFailed = false;
    for (int k = 0; k < count; ++k) {
        CriterionRecord& rec = records[k];
        const CXlOper& col = columns[k];
        if (col.IsErr()) {
            pairFailed = true;
        } else if ((col.IsRef() && col.Rows() > 1) || col.IsMulti()) {
            rec.Kind = col.IsRef() ? CriterionColumnKind::SeparateColumn : CriterionColumnKind::ValueArray;
            rec.Column = k;
        } else {
            rec.Kind = CriterionColumnKind::DataColumn;
            if (ResolveCriteriaColumn(headerBlock, col, rec, headerUsed) != 0) pairFailed = true;
        }
    }
    if (pairFailed) {
        result.SetText(std::wstring_view(kCriteriaColumnNotFound));
        return;
    }
    const bool headerLike = !headerUsed && LooksLikeHeader(headerBlock);
    if (CheckCriteriaColumnSizes(columns, records, rows - 1, count, headerUsed) != 0) return;
    if (DetectCriteriaColumnTypes(headerBlock, columns, records, count, headerUsed) != 0) return;

    // One group per OR marker, and one more for the pairs before the first
    // marker when the first pair is not one.
    int groups = records[0].Kind == CriterionColumnKind::OrMarker ? 0 : 1;
    if (ParseCriteria(criteria, records, count, groups) != 0) return;
    TypeCriteriaValues(records, count);
    for (int k = 0; k < count; ++k) PrepareCriterionMatching(records[k]);

    ColumnBlocks blocks;
    if (mode != QueryMode::MatchingBlocks) ShareReturnColumnsOfCriteria(range, records, columns, count, column, blocks);

    const int firstDataRow = headerUsed ? 1 : 0;
    // A tall range's rows below its last row holding a value are no data rows.
    const int lastDataRow = ClipRowsToUsedRange(range, rows) - 1;
    RowIntervalList current, accumulated, spare;
    bool anyRows = false;
    for (int g = 0; g < groups && firstDataRow <= lastDataRow; ++g) {
        int first = 0, last = count - 1, direction = SignOf(sortedArg);
        GroupBounds(records, count, g, first, last, direction);
        MarkSortedCriteria(records, first, last, sortedCount, !headerLike);
        int next = first;
        if (ApplySortedCriteria(range, records, columns, first, last, direction, firstDataRow, lastDataRow, current, next) != 0)
            return;
        if (!current.Empty() && next <= last &&
            FilterRowsByCriteria(range, current, spare, next, last, records, columns, blocks) != 0)
            return;
        if (current.Empty()) continue;
        if (!anyRows) {
            std::swap(accumulated, current);
            anyRows = true;
        } else {
            UnionRowIntervals(spare, accumulated, current);
            std::swap(accumulated, spare);
        }
    }

    if (!anyRows) {
        CXlOper zero;
        SizeResultArray(zero, 1, 1);
        zero.Cell(0, 0).SetNum(0);
        result = std::move(zero);
    } else if (mode == QueryMode::MatchingBlocks) {
        BuildMatchingBlocks(result, accumulated);
    } else {
        BuildQueryResult(result, mode, range, column, accumulated, blocks);
    }
}
