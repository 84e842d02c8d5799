#include "filter/criteria_passes.h"

#include <algorithm>

#include "addin/helpers.h"
#include "filter/criteria_match.h"
#include "toolkit/host.h"

using xll::CXlOper;

namespace {

// MATCH takes lookup texts of at most this many characters.
constexpr size_t kMaxMatchText = 255;

int KindClass(CriterionColumnKind kind) {
    switch (kind) {
        case CriterionColumnKind::ValueArray: return 100;
        case CriterionColumnKind::DataColumn: return 200;
        default: return 300;
    }
}

// 1 to 3 for criteria sharing a column, then by operator, numbers and
// logicals before texts before anything else.
int TypeClass(const CriterionRecord* records, int index, int firstIndex, int lastIndex) {
    const CriterionRecord& rec = records[index];
    const int row = rec.ColumnType == kTypeNumber || rec.ColumnType == kTypeLogical ? 0
                    : rec.ColumnType == kTypeText                                  ? 1
                                                                                   : 2;
    for (int j = firstIndex; j <= lastIndex; ++j) {
        if (j != index && records[j].Op != CriterionOp::OrGroup && records[j].Column == rec.Column) return 1 + row;
    }
    const int op = OpCode(rec.Op);
    const int byOp = IsEqualityOp(rec.Op) ? 0 : (op >= 1 && op <= 4) ? 1 : 2;
    return 4 + row * 3 + byOp;
}

// Tall ranges: the rows below the sheet's last used row and above its first
// are empty. The used rows are sheet rows, the list holds rows of the data
// range, so they are converted through the range's top row.
void ClipToUsedRows(const CXlOper& dataRange, RowIntervalList& list) {
    const int b = list.Front().First, c = list.Back().Last;
    int firstUsed = 0, lastUsed = 0;
    if (c <= kClipRowThreshold || !GetUsedRowBounds(dataRange, firstUsed, lastUsed) || lastUsed - firstUsed <= 0) return;
    const int top = static_cast<int>(dataRange.FirstArea().rwFirst);
    const int firstData = firstUsed - top, lastData = lastUsed - top;
    const int b2 = std::max(b, firstData);
    const int c2 = lastData < c && lastData > 1 ? lastData : c;
    if (b2 > b || c2 < c) ClipRowIntervals(list, list, b2, c2);
}

// One criterion's block of cells and the column row it starts at.
struct Block {
    CXlOper values;
    int firstRow = 0;
    int column = -1;  // the record's Column the block was read for; -1: none kept
};

// Reads rows first..last of the criterion's column (data rows) as one block.
bool ReadBlock(const CXlOper& column, const CriterionRecord& rec, int first, int last, Block& block) {
    block.firstRow = first + rec.RowOffset;
    return ReadReferenceValues(ReferencePart(column, block.firstRow, last + rec.RowOffset, 0, 0), block.values) ==
           xlretSuccess;
}

// Whether one block spanning every interval is cheaper than a block per
// interval (the thresholds are the tuning points of that choice).
bool UseOneBlock(const RowIntervalList& list, int typeClass, int pass, int dataColumnCount, int dataColumns) {
    if (typeClass <= 3 || list.Count == 1) return true;
    const int64_t rows = list.RowCount(), span = int64_t{list.Back().Last} - list.Front().First + 1;
    const int64_t meanLength = rows / list.Count;
    if (meanLength <= 15 && list.Back().Last > 0 && static_cast<double>(rows) / static_cast<double>(span) >= 0.15)
        return true;
    return pass == 2 && dataColumnCount > 1 && static_cast<double>(dataColumnCount) / dataColumns > 0.3 &&
           meanLength < 30;
}

// One pass over the planned criteria of one kind. Returns 0, or -1 when a
// block cannot be read.
int RunCriteriaPass(const CXlOper& dataRange, const CriterionRecord* records, const CXlOper* columns, const int* plan,
                    int firstIndex, int lastIndex, RowIntervalList& current, RowIntervalList& spare,
                    int& dataColumnCount, int pass, int dataColumns) {
    static constexpr CriterionColumnKind kPassKind[] = {CriterionColumnKind::ValueArray, CriterionColumnKind::ValueArray,
                                                        CriterionColumnKind::DataColumn,
                                                        CriterionColumnKind::SeparateColumn};
    Block block;  // the previous criterion's single block, reused by a criterion on the same column
    for (int i = firstIndex; i <= lastIndex && !current.Empty(); ++i) {
        if (plan[i] == 0) continue;
        const CriterionRecord& rec = records[plan[i] % 100];
        if (rec.Kind != kPassKind[pass]) continue;
        const int typeClass = plan[i] / 100 % 100;
        const CXlOper column = GetCriterionColumn(dataRange, rec, columns);
        spare.Clear();

        if (pass == 1) {
            ValueArrayView view;
            MakeValueArrayView(view, column);
            for (const RowInterval& r : current) FilterIntervalsByCriterion(view, 0, r.First, r.Last, rec, spare);
        } else if (UseOneBlock(current, typeClass, pass, dataColumnCount, dataColumns)) {
            if (block.column != rec.Column) {
                if (!ReadBlock(column, rec, current.Front().First, current.Back().Last, block)) return -1;
                block.column = rec.Column;
            }
            ValueArrayView view;
            MakeValueArrayView(view, block.values);
            for (const RowInterval& r : current) {
                FilterIntervalsByCriterion(view, block.firstRow, r.First, r.Last, rec, spare);
                if (pass == 2) --dataColumnCount;
            }
        } else {
            block.column = -1;
            for (const RowInterval& r : current) {
                Block part;
                if (!ReadBlock(column, rec, r.First, r.Last, part)) return -1;
                ValueArrayView view;
                MakeValueArrayView(view, part.values);
                FilterIntervalsByCriterion(view, part.firstRow, r.First, r.Last, rec, spare);
                if (pass == 2) --dataColumnCount;
            }
        }
        std::swap(current, spare);
        spare.Clear();
    }
    return 0;
}

}  // namespace

void PlanCriteriaOrder(int* plan, const CriterionRecord* records, int firstIndex, int lastIndex, int& matchIndex,
                       int& dataColumnCount) {
    matchIndex = -1;
    dataColumnCount = 0;
    std::fill(plan, plan + kMaxCriteria, 0);
    for (int i = firstIndex; i <= lastIndex; ++i) {
        const CriterionRecord& rec = records[i];
        if (rec.Op == CriterionOp::OrGroup || rec.SortedDone) continue;
        plan[i] = (KindClass(rec.Kind) + TypeClass(records, i, firstIndex, lastIndex)) * 100 + i;
        if (rec.Kind == CriterionColumnKind::DataColumn) ++dataColumnCount;
        const bool onColumn = rec.Kind == CriterionColumnKind::DataColumn || rec.Kind == CriterionColumnKind::SeparateColumn;
        if (matchIndex < 0 && onColumn && (rec.Op == CriterionOp::Equal || rec.Op == CriterionOp::EqualValue))
            matchIndex = i;
    }
    // Ascending keys; within one class, criteria on the same column next to
    // each other, so that each column is read once (the block is reused).
    std::sort(plan + firstIndex, plan + lastIndex + 1, [records](int a, int b) {
        if (a / 100 != b / 100) return a < b;
        if (a == 0) return false;
        const int ca = records[a % 100].Column, cb = records[b % 100].Column;
        return ca != cb ? ca < cb : a < b;
    });
}

bool MatchShortcutAgrees(const CriterionRecord& record) {
    const CXlOper& v = record.Value;
    if (v.IsBool()) return true;
    if (!v.IsStr()) return false;  // numbers: MATCH wants them exact, the engine within 5 epsilons
    const xll::XStringView text = v.StrView();
    if (text.size() > kMaxMatchText) return false;
    // Plain printable ASCII: MATCH's case folding and the locale's case-blind
    // collation then agree on which texts are equal.
    return std::all_of(text.begin(), text.end(), [](XCHAR c) { return c >= 0x20 && c < 0x7F && c != u'~'; });
}

bool NarrowRowsByMatch(const CXlOper& column, const CriterionRecord& record, int& first, int last) {
    const CXlOper rows = ReferencePart(column, first + record.RowOffset, last + record.RowOffset, 0, 0);
    const CXlOper exact(0.0);
    CXlOper position;
    if (xll::XlCallExcel(position, xlfMatch, {&record.Value, &rows, &exact}) != xlretSuccess) return false;
    if (!position.IsNum() || position.Num() < 1) return false;
    first += static_cast<int>(position.Num()) - 1;
    return true;
}

void FilterIntervalsByCriterion(const ValueArrayView& view, int blockFirstRow, int first, int last,
                                const CriterionRecord& record, RowIntervalList& out) {
    const int shift = record.RowOffset - blockFirstRow;
    if (first + shift < 0 || last + shift >= view.rows) throw xll::CXlOutOfRangeException(L"Array index out of range");
    int runStart = -1;
    for (int d = first; d <= last; ++d) {
        const bool match = CriterionMatches(record, view.Cell(d + shift, 0));
        if (match && runStart < 0) {
            runStart = d;
        } else if (!match && runStart >= 0) {
            AppendRowInterval(out, runStart, d - 1);
            runStart = -1;
        }
    }
    if (runStart >= 0) AppendRowInterval(out, runStart, last);
}

int FilterRowsByCriteria(const CXlOper& dataRange, RowIntervalList& current, RowIntervalList& spare, int firstIndex,
                         int lastIndex, const CriterionRecord* records, const CXlOper* columns) {
    ClipToUsedRows(dataRange, current);
    if (current.Empty()) return 0;

    int plan[kMaxCriteria];
    int matchIndex = -1, dataColumnCount = 0;
    PlanCriteriaOrder(plan, records, firstIndex, lastIndex, matchIndex, dataColumnCount);

    // MATCH finds the first candidate row before the add-in reads a cell; it
    // only moves the start, so every criterion is still tested on every row.
    if (matchIndex >= 0) {
        const CriterionRecord& rec = records[matchIndex];
        const bool single = !rec.Value.IsErr() && !rec.Value.IsNil() && rec.ValueType == rec.ValueTypes && !rec.Negate;
        int b = current.Front().First;
        const int c = current.Back().Last;
        if (single && MatchShortcutAgrees(rec) &&
            NarrowRowsByMatch(GetCriterionColumn(dataRange, rec, columns), rec, b, c) && b > current.Front().First)
            ClipRowIntervals(current, current, b, c);
    }

    int dataColumns = 0, rows = 0;
    dataRange.GetDims(rows, dataColumns);
    for (int pass = 1; pass <= 3 && !current.Empty(); ++pass) {
        if (RunCriteriaPass(dataRange, records, columns, plan, firstIndex, lastIndex, current, spare, dataColumnCount,
                            pass, dataColumns) != 0)
            return -1;
    }
    return 0;
}
