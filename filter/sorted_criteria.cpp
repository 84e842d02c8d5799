#include "filter/sorted_criteria.h"

#include <vector>

#include "filter/criteria_match.h"

using xll::CXlOper;

namespace {

// The operator a sorted criterion is applied with: speaking of positions in
// the group's sort order (a descending group swaps < and >), and replaced by
// its complement under "¬".
int SortedOperator(const CriterionRecord& rec, int order) {
    int o = OpCode(rec.Op);
    if (order < 0 && rec.ValueType != kTypeEmpty) {
        static constexpr int kSwapped[] = {0, 2, 1, 4, 3};
        if (o >= 1 && o <= 4) o = kSwapped[o];
    }
    if (rec.Negate) {
        static constexpr int kComplement[] = {0, 4, 3, 2, 1, 8, 8, 8, 5, 8};
        o = kComplement[o];
    }
    return o;
}

// Compares rows of a column with a criterion, one cell read per row; an
// empty cell is after every value. The last comparison is remembered, so a
// search's final row is not read twice.
class RowProbe {
public:
    RowProbe(const CriterionRecord& rec, const CXlOper& column, int order) : rec_(rec), column_(column), order_(order) {}
    // False when the cell cannot be read.
    bool Compare(int row, int& c) {
        if (row != lastRow_) {
            CXlOper cell;
            if (ReadReferenceValues(ReferencePart(column_, row, row, 0, 0), cell) != xlretSuccess) return false;
            lastRow_ = row;
            lastC_ = cell.IsNil() ? 1 : CompareCellWithCriterion(cell.Raw(), rec_, order_);
        }
        c = lastC_;
        return true;
    }

private:
    const CriterionRecord& rec_;
    const CXlOper& column_;
    int order_;
    int lastRow_ = -2, lastC_ = 0;  // -2: no row compared yet (-1 can be a bound)
};

// Halves (lo, hi) until they are adjacent; `after(mid, c)` tells whether the
// boundary searched for lies at or above row mid (hi := mid) or below it
// (lo := mid). False when a cell cannot be read.
template <class After>
bool Bisect(RowProbe& probe, int& lo, int& hi, After after) {
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        int c = 0;
        if (!probe.Compare(mid, c)) return false;
        (after(mid, c) ? hi : lo) = mid;
    }
    return true;
}

}  // namespace

void MarkSortedCriteria(CriterionRecord* records, int start, int end, int sortedCount, bool allowed) {
    for (int i = start; i <= end; ++i) records[i].SortedDone = false;
    if (!allowed) return;
    for (int p = 0; p < sortedCount && start + p <= end; ++p) {
        CriterionRecord& rec = records[start + p];
        const bool columnKind = rec.Kind == CriterionColumnKind::DataColumn || rec.Kind == CriterionColumnKind::SeparateColumn;
        if (rec.AnyType || !columnKind || !IsComparisonOp(rec.Op) || rec.ValueType == kTypeEmpty) return;
        if (p > 0) {
            const CriterionRecord& prev = records[start + p - 1];
            const int applied = SortedOperator(prev, 1);
            // Only an equality leaves later columns sorted within its rows; the
            // column index alone is not enough: a data column and a separate
            // column can carry the same number.
            const bool sameColumn = prev.Kind == rec.Kind && prev.Column == rec.Column;
            if (applied == 8 || !(applied == 5 || applied == 9 || sameColumn)) return;
        }
        rec.SortedDone = true;
    }
}

int BisectSortedCriterion(const CriterionRecord& record, const CXlOper& column, int first, int last, int& outFirst,
                          int& outLast, BisectStatus& status, int order) {
    RowProbe probe(record, column, order);
    int lo = first != last ? first - 1 : first, hi = last, gt = last;
    const bool read = Bisect(probe, lo, hi, [&gt](int mid, int c) {
        if (c == 1) gt = mid;
        return c != -1;  // at or after the value: the boundary is at mid or above
    });
    int c = 0;
    if (!read || !probe.Compare(hi, c)) return -1;
    if (c == 0) {
        status = BisectStatus::EqualBlock;
        outFirst = hi;
        outLast = gt;
    } else if (hi == first && c == 1) {
        status = BisectStatus::AllAfter;
        outFirst = first;
        outLast = last;
    } else if (hi == last && c == -1) {
        status = BisectStatus::AllBefore;
        outFirst = first;
        outLast = last;
    } else {
        status = BisectStatus::Between;
        outFirst = lo;
        outLast = gt;
    }
    return 0;
}

int BisectSortedCriterionFallback(const CriterionRecord& record, const CXlOper& column, int& first, int& last,
                                  BisectStatus& status, int order) {
    RowProbe probe(record, column, order);
    int lo = first - 1, hi = last + 1;
    if (!Bisect(probe, lo, hi, [](int, int c) { return c > 0; })) return -1;
    int c = 0;
    if (lo < first) {
        status = BisectStatus::Inconsistent;
        return 0;
    }
    if (!probe.Compare(lo, c)) return -1;
    if (c == 0) last = lo;
    else status = BisectStatus::Inconsistent;
    return 0;
}

namespace {

// A range of rows, inclusive; empty when first > last.
struct RowRange {
    int first, last;
};

// The first row of the empty cells that end rows [f, l] of a column (l + 1
// when its last row holds a value). Sorted data keep empty cells last.
// Returns false when a cell cannot be read.
bool FindTrailingEmpties(const CXlOper& column, int f, int l, int& emptyFirst) {
    const auto isEmpty = [&column](int row, bool& empty) {
        CXlOper cell;
        if (ReadReferenceValues(ReferencePart(column, row, row, 0, 0), cell) != xlretSuccess) return false;
        empty = cell.IsNil();
        return true;
    };
    bool empty = false;
    if (!isEmpty(l, empty)) return false;
    if (!empty) {
        emptyFirst = l + 1;
        return true;
    }
    int lo = f - 1, hi = l;  // row hi is empty; rows up to lo hold values
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (!isEmpty(mid, empty)) return false;
        (empty ? hi : lo) = mid;
    }
    emptyFirst = hi;
    return true;
}

// Applies one sorted criterion to the column rows [f, l], sorted in `order`,
// by the searches and the operator table; appends the ranges it keeps (at
// most two) to `out`. Returns false when a read fails or the search is
// inconsistent.
bool SearchSortedRows(const CriterionRecord& rec, const CXlOper& column, int f, int l, int order,
                      std::vector<RowRange>& out) {
    int a = 0, b = 0;
    BisectStatus status = BisectStatus::Inconsistent;
    if (BisectSortedCriterion(rec, column, f, l, a, b, status, order) != 0) return false;
    const int lo = a, gt = b;
    int e1 = a, e2 = b;
    if (status == BisectStatus::EqualBlock) {
        if (BisectSortedCriterionFallback(rec, column, e1, e2, status, order) != 0) return false;
        if (status == BisectStatus::Inconsistent) return false;
    }
    const bool equal = status == BisectStatus::EqualBlock, after = status == BisectStatus::AllAfter,
               between = status == BisectStatus::Between, before = status == BisectStatus::AllBefore;
    int nf = f, nl = l;  // the new range; nf > nl: none
    switch (SortedOperator(rec, order)) {
        case 1:  // <=
            if (equal) nl = e2;
            else if (after) nl = f - 1;
            else if (between) nl = lo;
            break;
        case 2:  // >=
            if (equal) nf = e1;
            else if (between) nf = gt;
            else if (before) nf = l + 1;
            break;
        case 3:  // <
            if (equal) nl = e1 - 1;
            else if (after) nl = f - 1;
            else if (between) nl = lo;
            break;
        case 4:  // >
            if (equal) nf = e2 + 1;
            else if (between) nf = gt;
            else if (before) nf = l + 1;
            break;
        case 8:  // <>: the rows before and after the equal block
            if (equal) {
                if (f <= e1 - 1) out.push_back({f, e1 - 1});
                if (e2 + 1 <= l) out.push_back({e2 + 1, l});
                return true;
            }
            break;
        default:  // =
            if (equal) {
                nf = e1;
                nl = e2;
            } else {
                nl = f - 1;
            }
            break;
    }
    if (nf <= nl) out.push_back({nf, nl});
    return true;
}

// SearchSortedRows over rows that may end in empty cells. Descending data:
// an empty cell is after every value in the sort order yet compares as
// greater, as in a scan; so the empty cells are set apart and kept exactly
// when a scan keeps them. (In ascending data both views agree.)
bool SearchOneRange(const CriterionRecord& rec, const CXlOper& column, int f, int l, int order,
                    std::vector<RowRange>& out) {
    int emptyFirst = l + 1;
    if (order < 0 && !FindTrailingEmpties(column, f, l, emptyFirst)) return false;
    if (emptyFirst > f && !SearchSortedRows(rec, column, f, emptyFirst - 1, order, out)) return false;
    if (emptyFirst <= l) {
        XLOPER12 emptyCell{};
        emptyCell.xltype = xltypeNil;
        if (CriterionMatches(rec, emptyCell)) out.push_back({emptyFirst, l});
    }
    return true;
}

}  // namespace

int ApplySortedCriteria(const CXlOper& range, const CriterionRecord* records, const CXlOper* columns, int start,
                        int end, int order, int firstRow, int lastRow, RowIntervalList& rows, int& next) {
    rows.Clear();
    // The group's rows in data rows: one range, or more once a criterion
    // keeps two parts (rows on both sides of a not-equal, or the empty cells
    // of descending data); each part is sorted on its own and searched so.
    std::vector<RowRange> parts = {{firstRow, lastRow}}, found;
    for (next = start; next <= end && records[next].SortedDone && !parts.empty(); ++next) {
        const CriterionRecord& rec = records[next];
        const CXlOper column = GetCriterionColumn(range, rec, columns);
        const int off = rec.RowOffset;
        found.clear();
        for (const RowRange& p : parts)
            if (!SearchOneRange(rec, column, p.first + off, p.last + off, order, found)) return -1;
        parts.clear();
        for (const RowRange& r : found) parts.push_back({r.first - off, r.last - off});
    }
    // Criteria after the group ran out of rows are not needed.
    while (next <= end && records[next].SortedDone) ++next;
    for (const RowRange& p : parts) AppendRowInterval(rows, p.first, p.last);
    NormaliseRowIntervals(rows, rows);  // parts that touch are one block of rows
    return 0;
}
