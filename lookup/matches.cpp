// MATCHES joins two tables on pairs of columns and returns the joined rows;
// MISSMATCHES returns the rows of either table without a partner in the
// other (an anti-join). Neither calls Excel.
//
// A row's key holds each of its key cells by kind and exact value: numbers
// by their value, texts apart from letter case, logicals as the texts "true"
// and "false" (so TRUE joins the text "true"), empty cells as empty. Rows
// join only when every key cell is equal; a row with an error among its key
// cells joins nothing; a row whose key cells are all empty ends its table.
// Keys are hashed, so a join costs one pass per side and one look-up per row.
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "addin/allowed_values.h"
#include "toolkit/case_fold.h"
#include "addin/orvandel.h"
#include "filter/criteria.h"
#include "lookup/options.h"

namespace {

using xll::ArgKind;
using xll::ArgSpec;

// ------------------------------------------------------------------ records

constexpr const wchar_t* kLeftHelp = L"the Left range/array/list/table";
constexpr const wchar_t* kRightHelp = L"the Right range/array/list/table";
constexpr const wchar_t* kMatchColsHelp =
    L"Optional: defaullt = -1.The columns to match on :-1 = match on column headers. 0 = match on all colummns, "
    L"array/range = Pairs of column numbers to match on (First row is Left, Second row is Right)";
constexpr const wchar_t* kNoMatchHelp = L"Optional;  default= #Null. Value to use for rows that do not match";

constexpr ArgSpec kMatchesArgs[] = {
    {L"Left", "Q", ArgKind::Value, 0, L"", kLeftHelp},
    {L"Right", "Q", ArgKind::Value, 0, L"", kRightHelp},
    {L"Match_Type", "Q", ArgKind::Int, xll::kBlankMissing, L"4",
     L"Optional: default 4. 4=All left rows with matched right rows, 5=Left matching rows with right matching rows, "
     L"6=All right rows with left matched rows Left, 7=Right matching rows with left matching rows",
     xll::ArgDims::Scalar, &kMatchesMatchTypePickList},
    {L"Match_Cols", "Q", ArgKind::Value, 0, L"", kMatchColsHelp},
    {L"Skip_LeftCols", "Q", ArgKind::Value, 0, L"",
     L"Optional: default = \"\".Columns from Left to omit from the output.  Zero-based: 0 means column 1 etc. A range "
     L"or array giving column numbers or header labels."},
    {L"Skip_RightCols", "Q", ArgKind::Value, 0, L"",
     L"Optional: default = \"\".Columns from Right to omit from the output.  Zero-based: 0 means column 1 etc  A "
     L"range or array giving column numbers or header labels."},
    {L"No_Match", "Q", ArgKind::Value, 0, L"", kNoMatchHelp},
};
constexpr ArgSpec kMissMatchesArgs[] = {
    {L"Left", "Q", ArgKind::Value, 0, L"", kLeftHelp},
    {L"Right", "Q", ArgKind::Value, 0, L"", kRightHelp},
    {L"Match_Type", "Q", ArgKind::Int, xll::kBlankMissing, L"3",
     L"Optional: default 3. The type of match requested: 1= all left rows with no right match, 2=All right rows with "
     L"no left match, 3=all left rows with no right match and (appended) all right rows with no left match",
     xll::ArgDims::Scalar, &kMissMatchesMatchTypePickList},
    {L"Match_Cols", "Q", ArgKind::Value, 0, L"", kMatchColsHelp},
    {L"No_Match", "Q", ArgKind::Value, 0, L"", kNoMatchHelp},
};

constexpr xll::FunctionSpec kMatches{
    L"MATCHES", "MATCHES_12", nullptr, nullptr, 1, L"5", 242, xll::kThreadSafe,
    L"Finds the matched rows (join) in two ranges/arrays/tables/lists using one or more chosen columns to match on.",
    kMatchesArgs, L"MATCHES"};
constexpr xll::FunctionSpec kMissMatches{
    L"MISSMATCHES", "MISSMATCHES_12", nullptr, nullptr, 1, L"5", 241, xll::kThreadSafe,
    L"Finds the missmatched rows (anti-join) in two ranges/arrays/tables/lists using one or more chosen columns to "
    L"match on.",
    kMissMatchesArgs, L"MISSMATCHES"};

enum JoinType : int { AllLeftMatchedRight = 4, MatchedLeftMatchedRight, AllRightMatchedLeft, MatchedRightMatchedLeft };
enum AntiJoinType : int { LeftUnmatched = 1, RightUnmatched, BothUnmatched };

// ------------------------------------------------------------------ tables and column pairs

// A table's cells; row 0 is its header.
struct Table {
    ValueArrayView view;
    const XLOPER12& Cell(int row, int col) const { return view.Cell(row, col); }
    xll::CXlCell At(int row, int col) const { return ViewOf(Cell(row, col)); }
    // 0-based index of the first header cell that is a text equal to `label`
    // apart from letter case, or -1.
    int FindLabel(xll::XStringView label) const {
        for (int c = 0; c < view.columns; ++c)
            if (At(0, c).IsStr() && CaseBlindEqual(At(0, c).StrView(), label)) return c;
        return -1;
    }
};

bool IsNumber(const xll::CXlCell& v) { return v.IsNum() || v.IsInt(); }

// The 0-based column pairs named by Match_Cols; false for a malformed
// selector, a missing column or label, or no pair at all.
bool ResolveMatchColumns(const CXlOper& matchCols, const Table& left, const Table& right, std::vector<int>& lc,
                         std::vector<int>& rc) {
    const int lCols = left.view.columns, rCols = right.view.columns, both = std::min(lCols, rCols);
    auto add = [&](int l, int r) {
        lc.push_back(l);
        rc.push_back(r);
    };
    auto addSame = [&](double n) {
        const double t = std::trunc(n);
        if (!(t >= 1 && t <= both)) return false;
        add(static_cast<int>(t) - 1, static_cast<int>(t) - 1);
        return true;
    };
    auto addLabelled = [&](xll::XStringView label) {  // every pair of columns so labelled
        for (int l = 0; l < lCols; ++l)
            if (left.At(0, l).IsStr() && CaseBlindEqual(left.At(0, l).StrView(), label))
                for (int r = 0; r < rCols; ++r)
                    if (right.At(0, r).IsStr() && CaseBlindEqual(right.At(0, r).StrView(), label)) add(l, r);
    };

    const bool number = matchCols.IsNum() || matchCols.IsInt();
    if (matchCols.IsMissing() || (number && matchCols.Num() == -1)) {
        for (int l = 0; l < lCols; ++l)
            for (int r = 0; r < rCols; ++r) {
                const xll::CXlCell a = left.At(0, l), b = right.At(0, r);
                if (a.IsStr() ? b.IsStr() && CaseBlindEqual(a.StrView(), b.StrView()) : a.Compare(b) == 0) add(l, r);
            }
    } else if (number && matchCols.Num() == 0) {
        if (lCols != rCols) return false;
        for (int c = 0; c < lCols; ++c) add(c, c);
    } else if (number) {
        if (!addSame(matchCols.Num())) return false;
    } else if (matchCols.IsStr()) {
        const int l = left.FindLabel(matchCols.StrView()), r = right.FindLabel(matchCols.StrView());
        if (l < 0 || r < 0) return false;
        add(l, r);
    } else if (matchCols.IsMulti() && matchCols.Rows() == 1) {
        for (int k = 0; k < matchCols.Cols(); ++k) {
            const xll::CXlCell item = matchCols.Cell(0, k);
            if (IsNumber(item)) {
                if (!addSame(item.Num())) return false;
            } else if (item.IsStr()) {
                addLabelled(item.StrView());
            } else {
                return false;
            }
        }
    } else if (matchCols.IsMulti() && matchCols.Rows() == 2) {
        for (int k = 0; k < matchCols.Cols(); ++k) {
            const xll::CXlCell a = matchCols.Cell(0, k), b = matchCols.Cell(1, k);
            int l = -1, r = -1;
            if (IsNumber(a) && IsNumber(b)) {
                const double tl = std::trunc(a.Num()), tr = std::trunc(b.Num());
                if (tl >= 1 && tl <= lCols) l = static_cast<int>(tl) - 1;
                if (tr >= 1 && tr <= rCols) r = static_cast<int>(tr) - 1;
            } else if (a.IsStr() && b.IsStr()) {
                l = left.FindLabel(a.StrView());
                r = right.FindLabel(b.StrView());
            }
            if (l < 0 || r < 0) return false;
            add(l, r);
        }
    } else {
        return false;
    }
    return !lc.empty();
}

// The columns of a side named by its skip list, marked in `skipped`; false
// for a list of more than one row or a column number outside the table.
bool ResolveSkipColumns(const CXlOper& skip, const Table& table, std::vector<char>& skipped) {
    skipped.assign(table.view.columns, 0);
    if (skip.IsMissing() || !skip.IsInitialized()) return true;
    if (skip.IsMulti() && skip.Rows() != 1) return false;
    const int items = skip.IsMulti() ? skip.Cols() : 1;
    for (int k = 0; k < items; ++k) {
        const xll::CXlCell item = skip.Cell(0, k);
        if (IsNumber(item)) {
            const double c = std::trunc(item.Num());
            if (!(c >= 0 && c < table.view.columns)) return false;
            skipped[static_cast<size_t>(c)] = 1;
        } else if (item.IsStr()) {
            if (int c = table.FindLabel(item.StrView()); c >= 0) skipped[c] = 1;
        }
    }
    return true;
}

// ------------------------------------------------------------------ keys

using KeyView = std::basic_string_view<XCHAR>;

// The keys of one side's rows, all in one buffer: a row's key is a run of
// tagged cells (a tag, then the number's bits or the text's length and
// folded units), so two keys are equal exactly when their cells are.
class SideKeys {
public:
    // Builds the keys of rows 0 upward until a row whose key cells are all
    // empty; `forcedFirst`, when given, is row 0's key instead of its own.
    SideKeys(const Table& table, const std::vector<int>& columns, const SideKeys* forcedFirst) {
        const int rows = table.view.rows;
        starts_.reserve(static_cast<size_t>(rows) + 1);
        joins_.reserve(rows);
        XString folded;
        for (int row = 0; row < rows; ++row) {
            const size_t start = units_.size();
            bool joins = true, allEmpty = true;
            if (row == 0 && forcedFirst) {
                if (forcedFirst->Rows() == 0) break;
                const KeyView first = forcedFirst->Key(0);
                units_.insert(units_.end(), first.begin(), first.end());
                joins = forcedFirst->Joins(0);
                allEmpty = false;
            } else {
                for (int c : columns) {
                    const XLOPER12& cell = table.Cell(row, c);
                    switch (cell.xltype & xltypeMask) {
                        case xltypeNum: AppendNumber(cell.val.num); break;
                        case xltypeInt: AppendNumber(cell.val.w); break;
                        case xltypeStr: AppendText(ViewOf(cell).StrView(), folded); break;
                        case xltypeBool:
                            AppendText(cell.val.xbool ? KeyView(kTrue, 4) : KeyView(kFalse, 5), folded);
                            break;
                        case xltypeErr: joins = false; break;
                        default: units_.push_back(kEmptyTag); continue;  // an empty cell
                    }
                    allEmpty = false;
                }
            }
            if (allEmpty) {
                units_.resize(start);
                break;
            }
            starts_.push_back(start);
            joins_.push_back(joins ? 1 : 0);
        }
        starts_.push_back(units_.size());
    }

    int Rows() const { return static_cast<int>(joins_.size()); }
    KeyView Key(int row) const { return KeyView(units_.data() + starts_[row], starts_[row + 1] - starts_[row]); }
    // False for a row with an error among its key cells.
    bool Joins(int row) const { return joins_[row] != 0; }

private:
    static constexpr XCHAR kEmptyTag = 1, kNumberTag = 2, kTextTag = 3;
    static constexpr XCHAR kTrue[] = {'t', 'r', 'u', 'e'};
    static constexpr XCHAR kFalse[] = {'f', 'a', 'l', 's', 'e'};

    void AppendNumber(double v) {
        if (v == 0) v = 0;  // -0 is 0
        XCHAR bits[sizeof(double) / sizeof(XCHAR)];
        std::memcpy(bits, &v, sizeof v);
        units_.push_back(kNumberTag);
        units_.insert(units_.end(), std::begin(bits), std::end(bits));
    }
    void AppendText(KeyView text, XString& folded) {
        FoldCaseInto(text, folded);
        units_.push_back(kTextTag);
        units_.push_back(static_cast<XCHAR>(folded.size()));  // texts hold at most 32767 units
        units_.insert(units_.end(), folded.begin(), folded.end());
    }

    std::vector<XCHAR> units_;
    std::vector<size_t> starts_;
    std::vector<char> joins_;
};

struct KeyHash {
    size_t operator()(KeyView k) const noexcept { return std::hash<KeyView>()(k); }
};

// The rows of one side by key, each key's rows in ascending order (a chain
// through `next`); rows that join nothing are left out.
class KeyIndex {
public:
    KeyIndex(const SideKeys& keys, bool firstOnly) : next_(keys.Rows(), -1) {
        map_.reserve(keys.Rows());
        for (int row = 0; row < keys.Rows(); ++row) {
            if (!keys.Joins(row)) continue;
            auto [it, fresh] = map_.try_emplace(keys.Key(row), Chain{row, row});
            if (fresh || firstOnly) continue;
            next_[it->second.last] = row;
            it->second.last = row;
        }
    }
    // The first row of a key, or -1; Next(row) walks the others.
    int First(const SideKeys& keys, int row) const {
        if (!keys.Joins(row)) return -1;
        auto it = map_.find(keys.Key(row));
        return it == map_.end() ? -1 : it->second.first;
    }
    int Next(int row) const { return next_[row]; }

private:
    struct Chain {
        int first, last;
    };
    boost::unordered_flat_map<KeyView, Chain, KeyHash> map_;
    std::vector<int> next_;
};

// ------------------------------------------------------------------ output

// The output columns of a side: its columns less the skipped ones.
std::vector<int> KeptColumns(int columns, const std::vector<char>& skipped) {
    std::vector<int> kept;
    for (int c = 0; c < columns; ++c)
        if (skipped.empty() || !skipped[c]) kept.push_back(c);
    return kept;
}

// One side's part of the output rows: the cells of its kept columns, from
// output column `at` on. A table row that fills several output rows is
// copied into the first of them; the others share its cells, so that its
// texts are stored once however many rows repeat them.
class SidePart {
public:
    SidePart(const Table& table, int readRows, std::vector<int> columns, int at)
        : table_(table), columns_(std::move(columns)), at_(at), units_(readRows, -1), firstOut_(readRows, -1) {}

    int Width() const { return static_cast<int>(columns_.size()); }

    // What the texts of a row's kept cells take (AnswerBudget::TextUnits),
    // counted in each output row that shows them.
    int64_t Units(int row) {
        int64_t& units = units_[row];
        if (units < 0) {
            units = 0;
            for (int c : columns_) units += AnswerBudget::TextUnits(table_.Cell(row, c));
        }
        return units;
    }

    // Writes the kept cells of table row `row` into output row `out`: each
    // run of adjacent columns in one piece, its texts in one run, or, for a
    // row already written, shared with its first output row.
    void Put(CXlOper& result, int out, int row) {
        int& first = firstOut_[row];
        if (first >= 0) {
            result.ShareCellsIn(out, at_, first, at_, 1, Width());
            return;
        }
        for (size_t k = 0, end = 0; k < columns_.size(); k = end) {
            for (end = k + 1; end < columns_.size() && columns_[end] == columns_[end - 1] + 1;) ++end;
            const int count = static_cast<int>(end - k);
            result.CopyCellsIn(out, at_ + static_cast<int>(k), &table_.Cell(row, columns_[k]), 1, count,
                               static_cast<size_t>(count));
        }
        first = out;
    }

private:
    const Table& table_;
    std::vector<int> columns_;
    int at_;
    std::vector<int64_t> units_;
    std::vector<int> firstOut_;
};

// Sizes the result for `height` output rows of `width` columns within the
// answer budget: the cells, `units` of the tables' texts (SidePart::Units,
// counted per output row) and `fill` in the `filled` cells that show it;
// #NUM! beyond it, before anything is built.
void SizeJoinResult(CXlOper& result, int64_t height, int width, int64_t units, const RepeatedValue& fill,
                    int64_t filled) {
    if (height > xll::kMaxRows) throw xll::CXlOutOfRangeException(L"Array index out of range");
    AnswerBudget budget(height, width);
    budget.AddTextUnits(units);
    fill.Count(budget, filled);
    SizeResultArray(result, static_cast<int>(height), width);
}

// No_Match: a number, text or logical as given; anything else #NULL!.
CXlOper ReadNoMatch(const CXlOper& noMatch) {
    if (noMatch.IsNum() || noMatch.IsInt() || noMatch.IsStr() || noMatch.IsBool()) return noMatch;
    return CXlOper::Error(xlerrNull);
}

int ReadJoinType(const CXlOper& matchType, int defaultType, const CAllowedValueList& allowed) {
    const xll::CScalarConvertParams<int32_t> params{L"Match_Type", xll::kBlankMissing, defaultType};
    const int32_t type = XlReadScalarLong(matchType, params);
    allowed.Check(type, L"Match_Type");
    return type;
}

// What both functions read: the tables and their key columns. False leaves
// #VALUE! in the result.
struct JoinInput {
    Table left, right;
    std::vector<int> leftColumns, rightColumns;
};

bool ReadJoinInput(const CXlOper& Left, const CXlOper& Right, const CXlOper& Match_Cols, JoinInput& in) {
    if (Left.IsMissing() || Right.IsMissing() || !Left.IsInitialized() || !Right.IsInitialized()) return false;
    MakeValueArrayView(in.left.view, Left);
    MakeValueArrayView(in.right.view, Right);
    if (in.left.view.rows < 1 || in.right.view.rows < 1) return false;
    return ResolveMatchColumns(Match_Cols, in.left, in.right, in.leftColumns, in.rightColumns);
}

}  // namespace

CXlOper* MATCHES_12_Impl(CXlOper& result, const CXlOper& Left, const CXlOper& Right, const CXlOper& Match_Type,
                         const CXlOper& Match_Cols, const CXlOper& Skip_LeftCols, const CXlOper& Skip_RightCols,
                         const CXlOper& No_Match) {
    result.SetErr(xlerrValue);
    const int type = ReadJoinType(Match_Type, AllLeftMatchedRight, MatchesMatchTypeList);
    JoinInput in;
    if (!ReadJoinInput(Left, Right, Match_Cols, in)) return nullptr;
    std::vector<char> skipLeft, skipRight;
    if (!ResolveSkipColumns(Skip_LeftCols, in.left, skipLeft) || !ResolveSkipColumns(Skip_RightCols, in.right, skipRight))
        return nullptr;
    const CXlOper noMatch = ReadNoMatch(No_Match);

    const SideKeys leftKeys(in.left, in.leftColumns, nullptr);
    // With the columns named, the two header rows always join.
    const SideKeys rightKeys(in.right, in.rightColumns, Match_Cols.IsMissing() ? nullptr : &leftKeys);
    const bool byLeft = type == AllLeftMatchedRight || type == MatchedLeftMatchedRight;
    const bool withAlone = type == AllLeftMatchedRight || type == AllRightMatchedLeft;
    // The driving side's rows in order, each with the other side's partners.
    const SideKeys& driving = byLeft ? leftKeys : rightKeys;
    const SideKeys& other = byLeft ? rightKeys : leftKeys;
    const KeyIndex otherIndex(other, false);

    std::vector<int> leftOut = KeptColumns(in.left.view.columns, skipLeft);
    std::vector<int> rightOut = KeptColumns(in.right.view.columns, skipRight);
    const int leftWidth = static_cast<int>(leftOut.size());
    SidePart leftPart(in.left, leftKeys.Rows(), std::move(leftOut), 0);
    SidePart rightPart(in.right, rightKeys.Rows(), std::move(rightOut), leftWidth);
    SidePart& drivingPart = byLeft ? leftPart : rightPart;
    const int width = leftWidth + rightPart.Width(), otherWidth = width - drivingPart.Width();

    // The output rows and the texts they show, counted up to a height
    // beyond the grid.
    int64_t pairs = 0, alone = 0, units = 0;
    for (int row = 0; row < driving.Rows() && pairs + (withAlone ? alone : 0) <= xll::kMaxRows; ++row) {
        int partner = otherIndex.First(driving, row);
        if (partner < 0) {
            ++alone;
            if (withAlone) units += drivingPart.Units(row);
        }
        for (; partner >= 0; partner = otherIndex.Next(partner)) {
            ++pairs;
            units += leftPart.Units(byLeft ? row : partner) + rightPart.Units(byLeft ? partner : row);
        }
    }
    result = noMatch;
    if (!withAlone && pairs == 0) return nullptr;  // the No_Match value alone
    if (!withAlone) alone = 0;
    // No_Match shows beside each row without a partner, stored once.
    RepeatedValue fill(noMatch);
    SizeJoinResult(result, pairs + alone, width, units, fill, alone * otherWidth);
    const int otherAt = byLeft ? leftWidth : 0;
    int out = 0;
    for (int row = 0; row < driving.Rows(); ++row) {
        int partner = otherIndex.First(driving, row);
        if (partner < 0) {
            if (!withAlone) continue;
            drivingPart.Put(result, out, row);
            fill.Fill(result, out, otherAt, 1, otherWidth);
            ++out;
            continue;
        }
        for (; partner >= 0; partner = otherIndex.Next(partner), ++out) {
            leftPart.Put(result, out, byLeft ? row : partner);
            rightPart.Put(result, out, byLeft ? partner : row);
        }
    }
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* MISSMATCHES_12_Impl(CXlOper& result, const CXlOper& Left, const CXlOper& Right, const CXlOper& Match_Type,
                             const CXlOper& Match_Cols, const CXlOper& No_Match) {
    result.SetErr(xlerrValue);
    const int type = ReadJoinType(Match_Type, BothUnmatched, MissMatchesMatchTypeList);
    JoinInput in;
    if (!ReadJoinInput(Left, Right, Match_Cols, in)) return nullptr;
    const CXlOper noMatch = ReadNoMatch(No_Match);

    const SideKeys leftKeys(in.left, in.leftColumns, nullptr), rightKeys(in.right, in.rightColumns, nullptr);
    const KeyIndex leftIndex(leftKeys, true), rightIndex(rightKeys, true);
    // The rows without a partner; of rows sharing a key only the first counts.
    auto unmatched = [](const SideKeys& keys, const KeyIndex& own, const KeyIndex& other) {
        std::vector<int> rows;
        for (int row = 0; row < keys.Rows(); ++row)
            if ((!keys.Joins(row) || own.First(keys, row) == row) && other.First(keys, row) < 0) rows.push_back(row);
        return rows;
    };
    const std::vector<int> leftRows = type != RightUnmatched ? unmatched(leftKeys, leftIndex, rightIndex)
                                                             : std::vector<int>();
    const std::vector<int> rightRows = type != LeftUnmatched ? unmatched(rightKeys, rightIndex, leftIndex)
                                                             : std::vector<int>();
    const bool leftShown = type != RightUnmatched, rightShown = type != LeftUnmatched;
    const int leftWidth = leftShown ? in.left.view.columns : 0;
    SidePart leftPart(in.left, leftKeys.Rows(), KeptColumns(in.left.view.columns, {}), 0);
    SidePart rightPart(in.right, rightKeys.Rows(), KeptColumns(in.right.view.columns, {}), leftWidth);
    const int width = leftWidth + (rightShown ? rightPart.Width() : 0);
    const int leftCount = static_cast<int>(leftRows.size()), rightCount = static_cast<int>(rightRows.size());
    int64_t units = 0;
    for (int row : leftRows) units += leftPart.Units(row);
    for (int row : rightRows) units += rightPart.Units(row);
    result = noMatch;
    if (leftCount + rightCount == 0) return nullptr;
    // Side by side, each side's rows have No_Match under the other side.
    const int64_t filled = int64_t{leftCount} * (width - leftWidth) + int64_t{rightCount} * leftWidth;
    RepeatedValue fill(noMatch);
    SizeJoinResult(result, int64_t{leftCount} + rightCount, width, units, fill, filled);
    int out = 0;
    for (int row : leftRows) leftPart.Put(result, out++, row);
    for (int row : rightRows) rightPart.Put(result, out++, row);
    fill.Fill(result, 0, leftWidth, leftCount, width - leftWidth);
    fill.Fill(result, leftCount, 0, rightCount, leftWidth);
    CollapseSingleCell(result);
    return nullptr;
}

XLL_REGISTER(kMatches)
XLL_REGISTER(kMissMatches)

XLL_ENTRY12(MATCHES_12, kMatches, MATCHES_12_Impl, 7)
XLL_ENTRY12(MISSMATCHES_12, kMissMatches, MISSMATCHES_12_Impl, 5)
