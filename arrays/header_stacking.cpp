// HDR.VSTACK and HDR.HSTACK: up to 29 tables stacked one below the other (or
// side by side), their columns (rows) lined up by header. The first table's
// header row (column) defines the result's columns (rows); each later
// table's data rows go under the columns whose headers match, ignoring
// letter case for texts. Everything is written for the vertical form; the
// horizontal one reads and writes through the same code with rows and
// columns exchanged.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "addin/orvandel.h"
#include "arrays/stacking.h"
#include "toolkit/case_fold.h"

namespace {

// ------------------------------------------------------------------ records

constexpr auto kHdrArgs = StackArgs(L"Fill");

constexpr xll::FunctionSpec kHdrVStack{
    L"HDR.VSTACK", "HDR_VSTACK_12", nullptr, nullptr, 1, L"5", 0, xll::kThreadSafe,
    L"Returns an array by matching column headers with the row of column headers in the first Range or Array and "
    L"appending up to 29 Range/Array arguments below one another vertically. The first row of each range/array must "
    L"be a row of column headers. Missing cells in the output array can be filled with Fill characters, for example "
    L"0 or \"\".",
    kHdrArgs};
constexpr xll::FunctionSpec kHdrHStack{
    L"HDR.HSTACK", "HDR_HSTACK_12", nullptr, nullptr, 1, L"5", 0, xll::kThreadSafe,
    L"Returns an array by matching a column of row headers with the column of headers in the first Range or Array "
    L"and appending up to 29 Range /Array arguments alongside one another column wise. The first column of each "
    L"range/array is assumed to be a column of row headers. Missing cells in the output array can be filled with "
    L"Fill characters, for example 0 or \"\".",
    kHdrArgs};

// ------------------------------------------------------------------ orientation

// A table seen in the vertical form: "rows" run along the stacking
// direction, "columns" across it. A single value is a one-cell table.
class TableView {
public:
    TableView(const CXlOper& value, bool vertical) : value_(value), vertical_(vertical) {}
    bool IsArray() const { return value_.IsMulti(); }
    int Rows() const { return !IsArray() ? 1 : vertical_ ? value_.Rows() : value_.Cols(); }
    int Cols() const { return !IsArray() ? 1 : vertical_ ? value_.Cols() : value_.Rows(); }
    const XLOPER12& At(int row, int col) const {
        if (!IsArray()) return value_.Raw();
        return vertical_ ? value_.Cell(row, col).Raw() : value_.Cell(col, row).Raw();
    }

private:
    const CXlOper& value_;
    bool vertical_;
};

// The keys of the header table and the index that matches a later table's
// header cells to them. A text cell matches the keys whose text form (a text
// itself, a number with six decimals, a logical TRUE or FALSE) equals it
// apart from letter case; a number matches the number keys of its value, a
// logical the logical keys of its value. Each header is folded once and
// looked up in a hash map, so matching a table costs one look-up per header
// cell whatever the number of keys. Keys that share a form are chained.
class HeaderIndex {
public:
    // False when a header cell is empty, an error or missing.
    bool Build(const TableView& header) {
        const int k = header.Cols();
        texts_.clear();
        numbers_.clear();
        logicals_[0] = logicals_[1] = -1;
        nextText_.assign(static_cast<size_t>(k), -1);
        nextValue_.assign(static_cast<size_t>(k), -1);
        // Inserted from the last key back, so that each chain runs in key order.
        for (int j = k - 1; j >= 0; --j) {
            const CXlOper cell = CXlOper::FromArg12(&header.At(0, j));
            if (cell.IsNil() || cell.IsErr() || cell.IsMissing()) return false;
            if (cell.IsBool()) Chain(logicals_[cell.Bool() ? 1 : 0], nextValue_, j);
            else if (cell.IsNum() || cell.IsInt())
                Chain(numbers_.try_emplace(NumberKey(cell.Num()), -1).first->second, nextValue_, j);
            FoldTextFormInto(cell.Raw(), folded_);
            Chain(texts_.try_emplace(folded_, -1).first->second, nextText_, j);
        }
        keys_ = k;
        return true;
    }

    int Keys() const { return keys_; }

    // For each key, the column of the table's header row that matches it
    // (the last one when several do), or -1; false when no key matched.
    bool MapColumns(const TableView& table, std::vector<int>& map) {
        map.assign(static_cast<size_t>(keys_), -1);
        bool any = false;
        for (int j = 0; j < table.Cols(); ++j) {
            const XLOPER12& cell = table.At(0, j);
            int first = -1;
            const std::vector<int>* next = &nextValue_;
            switch (cell.xltype & xltypeMask) {
                case xltypeStr: {
                    FoldCaseInto(xll::StrViewOf(cell), folded_);
                    const auto hit = texts_.find(folded_);
                    if (hit != texts_.end()) first = hit->second;
                    next = &nextText_;
                    break;
                }
                case xltypeNum:
                case xltypeInt: {
                    const xll::CXlCell view(const_cast<XLOPER12*>(&cell), nullptr);
                    const auto hit = numbers_.find(NumberKey(view.Num()));
                    if (hit != numbers_.end()) first = hit->second;
                    break;
                }
                case xltypeBool: first = logicals_[cell.val.xbool ? 1 : 0]; break;
                default: break;  // empty cells and errors never match
            }
            for (int key = first; key >= 0; key = (*next)[static_cast<size_t>(key)]) map[static_cast<size_t>(key)] = j;
            any = any || first >= 0;
        }
        return any;
    }

private:
    // -0 and 0 are one number.
    static double NumberKey(double v) { return v == 0 ? 0.0 : v; }
    static void Chain(int& head, std::vector<int>& next, int key) {
        next[static_cast<size_t>(key)] = head;
        head = key;
    }

    boost::unordered_flat_map<XString, int> texts_;  // folded text form -> first key
    boost::unordered_flat_map<double, int> numbers_;  // number -> first number key
    int logicals_[2] = {-1, -1};                      // FALSE, TRUE -> first logical key
    std::vector<int> nextText_, nextValue_;           // the next key of the same form
    int keys_ = 0;
    XString folded_;
};

// The most cells an answer may have for the tables' texts to be counted
// before it is built: counting reads every cell copied once more, which
// costs little beside building an answer of long texts, but slows the copy
// of a large one of short texts.
constexpr int64_t kCountAheadCells = int64_t{1} << 22;

struct Stacker {
    bool vertical;
    const wchar_t* invalidHeader;
    CXlOper fill = CXlOper::Error(xlerrNA);
    HeaderIndex keys;

    // A rectangle of the result in its own rows and columns.
    struct Area {
        int top, left, rows, cols;
    };
    // The rows x cols rectangle of the vertical form at (row, col).
    Area At(int64_t row, int col, int rows, int cols) const {
        const int r = static_cast<int>(row);
        return vertical ? Area{r, col, rows, cols} : Area{col, r, cols, rows};
    }
    // Where cell (row, col) of a table's vertical form lies among its cells.
    size_t Offset(int row, int col, size_t stride) const {
        return vertical ? row * stride + col : col * stride + row;
    }

    // Counts the fill a table's data rows show (under each key it has no
    // column for) against the answer budget.
    void CountFill(AnswerBudget& budget, const TableView& t, const std::vector<int>& map) const {
        const int64_t filled = std::count(map.begin(), map.end(), -1);
        budget.AddTextsOf(fill, filled * (t.Rows() - 1));
    }

    // Counts the texts a table's data rows show (each column under every key
    // that takes it) against the answer budget.
    void CountTexts(AnswerBudget& budget, const TableView& t, const std::vector<int>& map) const {
        std::vector<int64_t> takers(static_cast<size_t>(t.Cols()), 0);
        for (int column : map)
            if (column >= 0) ++takers[static_cast<size_t>(column)];
        for (int j = 0; j < t.Cols(); ++j) {
            if (takers[static_cast<size_t>(j)] == 0) continue;
            int64_t units = 0;
            for (int r = 1; r < t.Rows(); ++r) units += AnswerBudget::TextUnits(t.At(r, j));
            budget.AddTextUnits(units, takers[static_cast<size_t>(j)]);
        }
    }

    // Copies the data rows of a table (matched by `map`) into the result from
    // row `at` of the vertical form on: each run of keys that take adjacent
    // columns in one piece, texts included, the fill under each run of keys
    // the table has no column for (stored once by `filler`); a key that
    // takes the column of a key before it shares that key's cells. A slab of rows across all the runs
    // at a time, so that the result is written nearly in its own order.
    // The answer array counts the texts as they are copied or shared, under
    // every key that shows them, and ends the call past the budget (the entry
    // point frees what was built).
    void PlaceRows(CXlOper& result, int64_t at, const CXlOper& table, const std::vector<int>& map,
                   RepeatedValue& filler) const {
        const XLOPER12* cells = table.Raw().val.array.lparray;
        const size_t stride = static_cast<size_t>(table.Cols());
        const TableView t(table, vertical);
        const int width = static_cast<int>(map.size()), rows = t.Rows() - 1;
        std::vector<int> sameAs(map.size(), -1), firstKey(static_cast<size_t>(t.Cols()), -1);
        for (int k = 0; k < width; ++k)
            if (map[k] >= 0) {
                int& first = firstKey[static_cast<size_t>(map[k])];
                if (first >= 0) sameAs[k] = first;
                else first = k;
            }
        for (int s = 0; s < rows; s += kCopySlabRows) {
            const int count = std::min(kCopySlabRows, rows - s);
            for (int k = 0, end = 0; k < width; k = end) {
                end = k + 1;
                if (sameAs[k] < 0)
                    while (end < width && sameAs[end] < 0 &&
                           (map[k] < 0 ? map[end] < 0 : map[end] == map[end - 1] + 1))
                        ++end;
                const Area a = At(at + s, k, count, end - k);
                if (map[k] < 0) {
                    filler.Fill(result, a.top, a.left, a.rows, a.cols);
                } else if (sameAs[k] >= 0) {
                    const Area from = At(at + s, sameAs[k], count, 1);
                    result.ShareCellsIn(a.top, a.left, from.top, from.left, a.rows, a.cols);
                } else {
                    result.CopyCellsIn(a.top, a.left, cells + Offset(1 + s, map[k], stride), a.rows, a.cols, stride);
                }
            }
        }
    }

    CXlOper* Run(CXlOper& result, const CXlOper& Fill, const StackBlockList& blocks) {
        result.SetErr(xlerrValue);
        const CXlOper* header = nullptr;
        int headerPosition = -1;  // 0: Fill, n: Argn
        int64_t rows = 0;
        if (Fill.IsMulti() && static_cast<int64_t>(Fill.Rows()) * Fill.Cols() > 1) {
            header = &Fill;
            headerPosition = 0;
        } else if (Fill.IsMulti()) {
            fill = CXlOper::FromArg12(&Fill.Cell(0, 0).Raw());
        } else if (Fill.IsInitialized() && !Fill.IsMissing()) {
            fill = Fill;
        }
        if (!header && IsGiven(*blocks[0])) {
            header = blocks[0];
            headerPosition = 1;
        }
        if (!header) return nullptr;
        const TableView headerTable(*header, vertical);
        if (!keys.Build(headerTable)) {
            result.SetText(std::wstring_view(invalidHeader));
            return nullptr;
        }
        rows = headerTable.Rows();
        for (int p = headerPosition + 1; p <= kStackBlocks; ++p) {
            if (!IsGiven(*blocks[p - 1])) continue;
            const TableView t(*blocks[p - 1], vertical);
            // A single value, or a one-cell array, is one row of that value.
            rows += IsSingle(t) ? 1 : t.Rows() - 1;
        }
        if (rows <= 0 || keys.Keys() == 0) return nullptr;
        const int width = keys.Keys();
        // Each table's columns are matched before anything is built: a table
        // that matches none ends the call. Then the answer's cells, the
        // header, the single values and the fills are counted before it is
        // built, and the tables' texts too where that count costs little
        // beside the copy (an answer of up to kCountAheadCells cells); a larger
        // answer's texts are counted by its array as they are copied.
        std::vector<std::vector<int>> maps(kStackBlocks + 1);
        for (int p = headerPosition + 1; p <= kStackBlocks; ++p) {
            const TableView t(*blocks[p - 1], vertical);
            if (!IsGiven(*blocks[p - 1]) || IsSingle(t) || t.Rows() < 2) continue;  // a header row alone adds nothing
            if (!keys.MapColumns(t, maps[p])) {
                result.SetText(std::wstring_view(L"#Error: No header matches found for Arg" + std::to_wstring(p)));
                return nullptr;
            }
        }
        AnswerBudget budget(rows, width);
        budget.AddTextsOf(*header);
        for (int p = headerPosition + 1; p <= kStackBlocks; ++p) {
            const TableView t(*blocks[p - 1], vertical);
            if (!IsGiven(*blocks[p - 1])) continue;
            if (IsSingle(t)) budget.AddTextsOf(*blocks[p - 1], width);
            else if (!maps[p].empty()) CountFill(budget, t, maps[p]);
        }
        if (rows * width <= kCountAheadCells)
            for (int p = headerPosition + 1; p <= kStackBlocks; ++p)
                if (!maps[p].empty()) CountTexts(budget, TableView(*blocks[p - 1], vertical), maps[p]);
        const int64_t cap = INT_MAX;
        const int along = static_cast<int>(std::min(rows, cap));  // beyond the limit the sizing refuses it
        if (vertical) SizeResultArray(result, along, width);
        else SizeResultArray(result, width, along);

        PlaceArrayOrValue(result, *header);
        int64_t cursor = headerTable.Rows();
        RepeatedValue filler(fill);  // stored once for all the tables
        for (int p = headerPosition + 1; p <= kStackBlocks; ++p) {
            const CXlOper& block = *blocks[p - 1];
            if (!IsGiven(block)) continue;
            const TableView t(block, vertical);
            if (IsSingle(t)) {  // its value across the row, a text stored once
                const Area a = At(cursor, 0, 1, width);
                result.FillCells(a.top, a.left, a.rows, a.cols, t.At(0, 0));
                ++cursor;
                continue;
            }
            if (t.Rows() < 2) continue;
            PlaceRows(result, cursor, block, maps[p], filler);
            cursor += t.Rows() - 1;
        }
        CollapseSingleCell(result);
        return nullptr;
    }

    static bool IsSingle(const TableView& t) { return !t.IsArray() || (t.Rows() == 1 && t.Cols() == 1); }

    // The header table goes in whole and unchanged, at the top (left).
    static void PlaceArrayOrValue(CXlOper& result, const CXlOper& header) {
        if (header.IsMulti()) PlaceArray(result, header, 0, 0);
        else result.Cell(0, 0).AssignCell(header);
    }
};

}  // namespace

CXlOper* HDR_VSTACK_12_Impl(CXlOper& result, const CXlOper& Fill, ORV_STACK_BLOCK_PARAMS) {
    return Stacker{true, L"#Error: Invalid header row"}.Run(result, Fill, ORV_STACK_BLOCK_LIST);
}

CXlOper* HDR_HSTACK_12_Impl(CXlOper& result, const CXlOper& Fill, ORV_STACK_BLOCK_PARAMS) {
    return Stacker{false, L"#Error: Invalid header column"}.Run(result, Fill, ORV_STACK_BLOCK_LIST);
}

XLL_REGISTER(kHdrVStack)
XLL_REGISTER(kHdrHStack)

XLL_ENTRY12(HDR_VSTACK_12, kHdrVStack, HDR_VSTACK_12_Impl, 30)
XLL_ENTRY12(HDR_HSTACK_12, kHdrHStack, HDR_HSTACK_12_Impl, 30)
