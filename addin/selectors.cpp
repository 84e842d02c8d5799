#include "addin/selectors.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <boost/unordered/unordered_flat_map.hpp>

#include "toolkit/case_fold.h"
#include "addin/helpers.h"

namespace {

using xll::CXlCell;
using xll::CXlOper;

// A number item as an int, truncated toward zero; false outside the 32-bit
// range (such a number can address no row or column).
bool ItemToInt(const CXlCell& item, int& out) {
    const double d = std::trunc(item.Num());
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return false;
    out = static_cast<int>(d);
    return true;
}

// The row or column a non-zero number item addresses: 1 the first, -1 the last.
bool NumberToIndex(int v, int extent, int& index) {
    index = v > 0 ? v - 1 : extent + v;
    return v != 0 && index >= 0 && index < extent;
}

struct Failure {
    const wchar_t* reason;
};

// The most indexes a selector may give: as many as the sheet has rows
// (columns), the most that any answer can line up. Runs and labels are
// measured against it before they are expanded, so that a short list of
// whole-column runs is refused at once instead of growing without end.
size_t MostIndexes(bool rows) { return rows ? xll::kMaxRows : xll::kMaxCols; }

const wchar_t* const kOutsideBounds = L" outside bounds of Range_Array";

// Room for `n` more indexes after those in `out`; beyond the most a selector
// may give, the selection is outside bounds.
void MakeRoom(const std::vector<int>& out, size_t n, bool rows) {
    const size_t most = MostIndexes(rows);
    if (n > most - std::min(out.size(), most)) throw Failure{kOutsideBounds};
}

// Reads the value list of a selector: every item exactly once, row by row.
class ValueListReader {
public:
    ValueListReader(bool rows, const CXlOper& rangeArray, int extent, const CXlOper& list)
        : rows_(rows), range_(rangeArray), extent_(extent), list_(list) {
        height_ = list.IsMulti() ? list.Rows() : 1;
        width_ = list.IsMulti() ? list.Cols() : 1;
        consumed_.assign(static_cast<size_t>(height_) * width_, false);
    }

    void Read(std::vector<int>& out) {
        for (int r = 0; r < height_; ++r)
            for (int c = 0; c < width_; ++c) {
                if (consumed_[Slot(r, c)]) continue;
                consumed_[Slot(r, c)] = true;
                ReadItem(r, c, out);
            }
    }

private:
    size_t Slot(int r, int c) const { return static_cast<size_t>(r) * width_ + c; }
    CXlCell Item(int r, int c) const { return list_.Cell(r, c); }

    void ReadItem(int r, int c, std::vector<int>& out) {
        const CXlCell item = Item(r, c);
        if (item.IsNum() || item.IsInt()) {
            int v = 0;
            if (!ItemToInt(item, v)) throw Failure{kOutsideBounds};
            if (v != 0) {
                int index = 0;
                if (!NumberToIndex(v, extent_, index)) throw Failure{kOutsideBounds};
                MakeRoom(out, 1, rows_);
                out.push_back(index);
            } else {
                ReadRun(r, c, out);
            }
        } else if (item.IsStr()) {
            AppendLabelMatches(item.StrView(), out);
        } else {
            throw Failure{L" invalid Row/Column item"};
        }
    }

    // A 0: from after the last index taken to the number that follows, which
    // is the item below it or, in the last row, the next unread item to its
    // right; without a following number, to the end.
    void ReadRun(int r, int c, std::vector<int>& out) {
        const int start = out.empty() ? 0 : out.back() + 1;
        int end = extent_ - 1;
        int nr = r + 1, nc = c;
        if (nr >= height_) {
            nr = r;
            nc = c + 1;
            while (nc < width_ && consumed_[Slot(nr, nc)]) ++nc;
        }
        if (nr < height_ && nc < width_) {
            const CXlCell next = Item(nr, nc);
            if (next.IsNum() || next.IsInt()) {
                consumed_[Slot(nr, nc)] = true;
                int k = 0;
                if (!ItemToInt(next, k)) throw Failure{kOutsideBounds};
                if (k == 0) {
                    end = -1;
                } else if (!NumberToIndex(k, extent_, end)) {
                    throw Failure{kOutsideBounds};
                }
            }
        }
        if (end < start) return;
        MakeRoom(out, static_cast<size_t>(end - start) + 1, rows_);
        for (int i = start; i <= end; ++i) out.push_back(i);
    }

    // Every position of the label line whose text equals `label`, ignoring
    // case. At the first label, every label of the list is folded into one
    // hashed set and the label line is read and folded once, each of its
    // texts looked up in that set.
    void AppendLabelMatches(xll::XStringView label, std::vector<int>& out) {
        if (!labelsRead_) ReadLabels();
        FoldCaseInto(label, folded_);
        const auto hit = labelSlots_.find(folded_);
        if (hit == labelSlots_.end()) return;
        const std::vector<int>& positions = positions_[hit->second];
        MakeRoom(out, positions.size(), rows_);
        out.insert(out.end(), positions.begin(), positions.end());
    }

    void ReadLabels() {
        labelsRead_ = true;
        for (int r = 0; r < height_; ++r)
            for (int c = 0; c < width_; ++c)
                if (const CXlCell item = Item(r, c); item.IsStr()) {
                    FoldCaseInto(item.StrView(), folded_);
                    labelSlots_.try_emplace(folded_, static_cast<int>(labelSlots_.size()));
                }
        positions_.resize(labelSlots_.size());
        CXlOper line;
        if (range_.IsRef()) {
            const CXlOper first = range_.Area(0);
            line = (rows_ ? first.Resize(extent_, 1) : first.Resize(1, extent_)).Coerce();
        } else {
            line = CXlOper::FromArg12(&range_.Raw());  // a view; the line is its first column or row
        }
        for (int i = 0; i < extent_; ++i) {
            FoldTextFormInto(line.Cell(rows_ ? i : 0, rows_ ? 0 : i).Raw(), folded_);
            const auto hit = labelSlots_.find(folded_);
            if (hit != labelSlots_.end()) positions_[hit->second].push_back(i);
        }
    }

    bool rows_;
    const CXlOper& range_;
    int extent_;
    const CXlOper& list_;
    int height_ = 1, width_ = 1;
    std::vector<bool> consumed_;
    bool labelsRead_ = false;
    boost::unordered_flat_map<XString, int> labelSlots_;  // folded label -> its slot
    std::vector<std::vector<int>> positions_;             // per slot, the positions with that label
    XString folded_;
};

// The rows (columns) of rangeArray's first area that the selector's own rows
// (columns) overlap, area by area; false when an area overlaps none.
bool SelectOverlap(bool rows, const CXlOper& rangeArray, const CXlOper& selector, std::vector<int>& out) {
    const XLREF12 range = rangeArray.FirstArea();
    const int first = rows ? range.rwFirst : range.colFirst, last = rows ? range.rwLast : range.colLast;
    const int areas = selector.AreaCount();
    for (int a = 0; a < areas; ++a) {
        const XLREF12 s = selector.Area(a).FirstArea();
        const int lo = std::max<int>(first, rows ? s.rwFirst : s.colFirst);
        const int hi = std::min<int>(last, rows ? s.rwLast : s.colLast);
        if (lo > hi) {
            out.clear();
            return false;
        }
        MakeRoom(out, static_cast<size_t>(hi - lo) + 1, rows);
        for (int i = lo; i <= hi; ++i) out.push_back(i - first);
    }
    return true;
}

bool Finish(bool ok, const std::vector<int>& indexes, int& count, bool& consecutive) {
    count = static_cast<int>(indexes.size());
    if (ok)
        for (size_t i = 1; i < indexes.size(); ++i)
            if (indexes[i] != indexes[i - 1] + 1) {
                consecutive = false;
                break;
            }
    return ok;
}

}  // namespace

bool ResolveRowColSelector(bool rows, const CXlOper& rangeArray, const CXlOper& selector, int& count,
                           std::wstring& message, std::vector<int>& indexes, bool& consecutive) {
    int n = 0, m = 0;
    GetArgumentSize(rangeArray, n, m, false);
    const int extent = rows ? n : m;
    message = L"#Error: " + message + (rows ? L"Rows" : L"Cols");
    if (!rangeArray.IsRef() && extent <= 0) throw xll::CXlErrorException(xlerrValue);

    if (!selector.IsInitialized() || selector.IsMissing()) {
        indexes.resize(extent);
        for (int i = 0; i < extent; ++i) indexes[i] = i;
        return Finish(true, indexes, count, consecutive);
    }

    try {
        if (selector.IsRef() && rangeArray.IsRef() &&
            GetReferenceSheetName(selector) == GetReferenceSheetName(rangeArray) &&
            SelectOverlap(rows, rangeArray, selector, indexes))
            return Finish(true, indexes, count, consecutive);

        CXlOper list;
        if (selector.IsRef()) {
            if (selector.AreaCount() >= 2) throw Failure{L" - Union of References do not Intersect Range_Array"};
            try {
                list = selector.Coerce();
            } catch (const xll::CXlRuntimeException&) {
                return Finish(false, indexes, count, consecutive);
            }
        } else {
            list = CXlOper::FromArg12(&selector.Raw());  // a view of the argument
        }
        ValueListReader(rows, rangeArray, extent, list).Read(indexes);
    } catch (const Failure& f) {
        message += f.reason;
        return Finish(false, indexes, count, consecutive);
    }
    return Finish(true, indexes, count, consecutive);
}
