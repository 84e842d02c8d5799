#include "filter/criteria_passes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "toolkit/case_fold.h"
#include "addin/helpers.h"
#include "filter/criteria_match.h"
#include "toolkit/host.h"

using xll::CXlOper;

namespace {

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

// A criterion's test of one cell, chosen once per criterion: number cells
// under a comparison are compared directly (outside a narrow window around
// the value, where the epsilon rule cannot make them equal, by two plain
// comparisons), and text cells under an equality with a plain printable-ASCII
// value are compared by ASCII letter case (for such texts the locale's
// case-blind collation finds the same texts equal, the rule
// MatchShortcutAgrees relies on too); every other cell goes through the
// general rule. Same answers, less work per cell.
class CellTest {
public:
    explicit CellTest(const CriterionRecord& rec) : rec_(rec) {
        if (!IsComparisonOp(rec.Op)) return;
        const int mask = rec.AdmittedMask();
        if ((mask & kTypeNumber) != 0) {
            numbers_ = true;
            // Any number within 5 epsilons of the value (relative to either)
            // lies inside [value - w, value + w]; outside it the comparison is
            // plain. A NaN lies in no such range and takes the full rule.
            constexpr double kEps = std::numeric_limits<double>::epsilon();
            const double w = 11 * kEps * std::fabs(rec.Number) + 4 * std::numeric_limits<double>::min();
            below_ = rec.Number - w;
            above_ = rec.Number + w;
            matchBelow_ = ComparisonHolds(rec.Op, -1) != rec.Negate;
            matchAbove_ = ComparisonHolds(rec.Op, 1) != rec.Negate;
        }
        const bool equality = rec.Op == CriterionOp::Equal || rec.Op == CriterionOp::EqualValue ||
                              rec.Op == CriterionOp::NotEqual;
        if (equality && (mask & kTypeText) != 0 && rec.Prepared && IsPlainAscii(rec.Prepared->text)) {
            asciiText_ = true;
            for (XCHAR c : rec.Prepared->text) folded_.push_back(static_cast<XCHAR>(FoldCodePoint(c)));
            equalMatches_ = (rec.Op != CriterionOp::NotEqual) != rec.Negate;
        }
    }

    bool operator()(const XLOPER12& cell) const {
        const DWORD type = cell.xltype & xltypeMask;
        if (type == xltypeNum && numbers_) {
            const double v = cell.val.num;
            const bool lower = v < below_, higher = v > above_;
            if (!lower && !higher) [[unlikely]]
                return ComparisonHolds(rec_.Op, CompareCriterionNumbers(v, rec_.Number)) != rec_.Negate;
            return (lower & matchBelow_) | (higher & matchAbove_);
        }
        if (type == xltypeStr && asciiText_) {
            const int equal = AsciiEqual(cell);
            if (equal >= 0) return (equal == 1) == equalMatches_;
        }
        return CriterionMatches(rec_, cell);
    }

private:
    static bool IsPrintableAscii(XCHAR c) { return c >= 0x20 && c < 0x7F; }
    static bool IsPlainAscii(xll::XStringView text) {
        return std::all_of(text.begin(), text.end(), IsPrintableAscii);
    }
    // 1 equal, 0 not equal, -1 not known here (the cell's text is not plain
    // printable ASCII).
    int AsciiEqual(const XLOPER12& cell) const {
        const XCHAR* s = cell.val.str;
        const size_t n = s ? static_cast<uint16_t>(s[0]) : 0;
        int equal = n == folded_.size() ? 1 : 0;
        for (size_t i = 0; i < n; ++i) {
            const XCHAR c = s[i + 1];
            if (!IsPrintableAscii(c)) return -1;
            if (equal && static_cast<XCHAR>(FoldCodePoint(c)) != folded_[i]) equal = 0;
        }
        return equal;
    }

    const CriterionRecord& rec_;
    bool numbers_ = false, matchBelow_ = false, matchAbove_ = false;
    double below_ = 0, above_ = 0;
    bool asciiText_ = false, equalMatches_ = false;
    std::basic_string<XCHAR> folded_;
};

// Tests data rows first..last (view row d + shift) and appends the runs of
// matching rows to `out`. Rows are tested 64 at a time into a bit mask, and
// the runs are read off the mask, so the per-row work has no branch on the
// answer.
template <class Test>
void ScanRuns(const ValueArrayView& view, int shift, int first, int last, const Test& test, RowIntervalList& out) {
    if (first + shift < 0 || last + shift >= view.rows) throw xll::CXlOutOfRangeException(L"Array index out of range");
    const XLOPER12* cell = &view.Cell(first + shift, 0);
    const size_t stride = static_cast<size_t>(view.columns);
    int runStart = -1;
    for (int64_t base = first; base <= last; base += 64) {
        const int n = static_cast<int>(std::min<int64_t>(64, last - base + 1));
        uint64_t bits = 0;
        for (int i = 0; i < n; ++i, cell += stride) bits |= static_cast<uint64_t>(test(*cell)) << i;
        const uint64_t valid = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
        int pos = 0;
        while (pos < n) {
            // Inside a run, look for its end (a row that does not match); else
            // for the next run's start.
            const uint64_t wanted = (runStart >= 0 ? ~bits & valid : bits) >> pos;
            if (wanted == 0) break;
            pos += std::countr_zero(wanted);
            if (runStart >= 0) {
                AppendRowInterval(out, runStart, static_cast<int>(base + pos - 1));
                runStart = -1;
            } else {
                runStart = static_cast<int>(base + pos);
            }
        }
    }
    if (runStart >= 0) AppendRowInterval(out, runStart, last);
}

// ScanRuns over every interval of `list`. Short intervals, the common case
// after a criterion that keeps scattered rows, are tested row by row, without
// the mask's set-up for each.
template <class Test>
void ScanList(const ValueArrayView& view, int shift, const RowIntervalList& list, const Test& test, RowIntervalList& out) {
    if (list.Empty()) return;
    if (list.Front().First + shift < 0 || list.Back().Last + shift >= view.rows)
        throw xll::CXlOutOfRangeException(L"Array index out of range");
    const size_t stride = static_cast<size_t>(view.columns);
    constexpr int kAhead = 8;  // intervals: the cells of a later one are fetched while this one is tested
    const RowInterval* const end = list.end();
    for (const RowInterval* it = list.begin(); it != end; ++it) {
        const RowInterval& r = *it;
        if (end - it > kAhead) __builtin_prefetch(&view.Cell(it[kAhead].First + shift, 0));
        if (r.Last - r.First >= 16) {
            ScanRuns(view, shift, r.First, r.Last, test, out);
            continue;
        }
        const XLOPER12* cell = &view.Cell(r.First + shift, 0);
        int runStart = -1;
        for (int d = r.First; d <= r.Last; ++d, cell += stride) {
            if (test(*cell)) {
                if (runStart < 0) runStart = d;
            } else if (runStart >= 0) {
                AppendRowInterval(out, runStart, d - 1);
                runStart = -1;
            }
        }
        if (runStart >= 0) AppendRowInterval(out, runStart, r.Last);
    }
}

// Several criteria on one column tested together: a row matches when every
// one of them holds (each test is run, so that no branch hangs on the first).
class AllTests {
public:
    AllTests(const CriterionRecord* records, const int* group, int count) {
        for (int k = 0; k < count; ++k) tests_.emplace_back(records[group[k]]);
    }
    bool operator()(const XLOPER12& cell) const {
        bool all = true;
        for (const CellTest& test : tests_) all &= test(cell);
        return all;
    }

private:
    std::vector<CellTest> tests_;
};

// Applies the criteria `group` (indexes of records, all on one column with
// one row offset) to every interval of `current`, appending the rows that
// match them all to `out`. Their column's cells come from a block that covers
// the list, held or read now when the cost rule says one read of the span is
// cheaper; then one scan tests them together. Otherwise the first is applied
// reading one block per interval, and the rest test what it kept. False when
// a read fails.
bool ApplyCriteria(const CXlOper& column, const CriterionRecord* records, const int* group, int count,
                   RowIntervalList& current, ColumnBlocks& blocks, RowIntervalList& out) {
    const CriterionRecord& rec = records[group[0]];
    if (rec.Kind == CriterionColumnKind::ValueArray) {  // tested in place
        ValueArrayView view;
        MakeValueArrayView(view, column);
        const AllTests test(records, group, count);
        ScanList(view, rec.RowOffset, current, test, out);
        return true;
    }
    const int off = rec.RowOffset;
    const int first = current.Front().First + off, last = current.Back().Last + off;
    const ColumnBlock* block = blocks.Find(column, first, last);
    if (!block && ReadSpanAtOnce(current)) {
        block = blocks.Read(column, first, last);
        if (!block) return false;
    }
    if (block) {
        const int64_t blockFirst = block->firstRow - column.FirstArea().rwFirst;  // in column rows
        const int shift = static_cast<int>(off - blockFirst);
        if (count == 1) {
            ScanList(block->view, shift, current, CellTest(rec), out);
        } else if (count == 2) {  // a range of values, the commonest pair
            const CellTest a(rec), b(records[group[1]]);
            const auto both = [&a, &b](const XLOPER12& cell) { return a(cell) & b(cell); };
            ScanList(block->view, shift, current, both, out);
        } else {
            ScanList(block->view, shift, current, AllTests(records, group, count), out);
        }
        return true;
    }
    const CellTest test(rec);
    for (const RowInterval& r : current) {
        CXlOper values;
        if (ReadReferenceValues(ReferencePart(column, r.First + off, r.Last + off, 0, 0), values) != xlretSuccess)
            return false;
        ValueArrayView view;
        MakeValueArrayView(view, values);
        ScanRuns(view, off - (r.First + off), r.First, r.Last, test, out);
    }
    if (count == 1 || out.Empty()) return true;
    // The next criteria test what this one kept, choosing their reads anew.
    std::swap(current, out);
    out.Clear();
    return ApplyCriteria(column, records, group + 1, count - 1, current, blocks, out);
}

// One pass over the planned criteria of one kind. Returns 0, or -1 when a
// block cannot be read.
int RunCriteriaPass(const CXlOper& dataRange, const CriterionRecord* records, const CXlOper* columns, const int* plan,
                    int firstIndex, int lastIndex, RowIntervalList& current, RowIntervalList& spare, int pass,
                    ColumnBlocks& blocks) {
    static constexpr CriterionColumnKind kPassKind[] = {CriterionColumnKind::ValueArray, CriterionColumnKind::ValueArray,
                                                        CriterionColumnKind::DataColumn,
                                                        CriterionColumnKind::SeparateColumn};
    for (int i = firstIndex; i <= lastIndex && !current.Empty(); ++i) {
        if (plan[i] == 0) continue;
        const CriterionRecord& rec = records[plan[i] % 100];
        if (rec.Kind != kPassKind[pass]) continue;
        // The criteria planned next on the same column join this one.
        int group[kMaxCriteria];
        int count = 0;
        group[count++] = plan[i] % 100;
        for (; i + 1 <= lastIndex && plan[i + 1] != 0; ++i) {
            const CriterionRecord& next = records[plan[i + 1] % 100];
            if (next.Kind != rec.Kind || next.Column != rec.Column || next.RowOffset != rec.RowOffset) break;
            group[count++] = plan[i + 1] % 100;
        }
        spare.Clear();
        if (!ApplyCriteria(GetCriterionColumn(dataRange, rec, columns), records, group, count, current, blocks, spare))
            return -1;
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
    if (text.size() > xll::kExcelLookupTextLimit) return false;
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
    ScanRuns(view, record.RowOffset - blockFirstRow, first, last, CellTest(record), out);
}

int FilterRowsByCriteria(const CXlOper& dataRange, RowIntervalList& current, RowIntervalList& spare, int firstIndex,
                         int lastIndex, const CriterionRecord* records, const CXlOper* columns, ColumnBlocks& blocks) {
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

    for (int pass = 1; pass <= 3 && !current.Empty(); ++pass) {
        if (RunCriteriaPass(dataRange, records, columns, plan, firstIndex, lastIndex, current, spare, pass, blocks) != 0)
            return -1;
    }
    return 0;
}
