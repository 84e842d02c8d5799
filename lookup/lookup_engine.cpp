#include "lookup/lookup_engine.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "addin/helpers.h"
#include "addin/wildcards.h"
#include "lookup/options.h"
#include "lookup/regex_values.h"
#include "addin/regex.h"
#include "lookup/sorted_search.h"
#include "memory/positions.h"
#include "toolkit/host.h"

using xll::CXlOper;

namespace {

struct LookupArgs {
    const CXlOper& values;
    const CXlOper& table;
    const CXlOper& answerColumns;
    const CXlOper& sorted;
    const CXlOper& exactMatch;
    const CXlOper& lookupColumns;
    const CXlOper& memTypeName;
    int position;
    bool returnPositions;
    bool caseSensitive;
    bool regex = false;  // keys are regular expressions; exactMatch is then the not-found value
};

bool IsEmptyArgument(const CXlOper& v) { return !v.IsInitialized() || v.IsMissing() || v.IsNil(); }

// Settings and working state of one call, shared by both table forms.
struct LookupState {
    int position = 0;
    bool returnPositions = false;
    bool caseSensitive = false;
    bool regex = false;
    SortOrder order = Unsorted;
    bool exact = true;
    CXlOper notFound;
    bool header = false;
    std::vector<int32_t> answerColumns, lookupColumns;
    int lookupCount = 0;
    int keyRows = 0;
    CXlOper keys;
    bool wildcard = false;
    int memoryKind = NoMemory;
    std::wstring memoryName;
    CXlOper caller;
    int tableRows = 0, tableCols = 0;

    std::vector<int> entries;  // per answer row: a 1-based row, or -1 for not found
    LookupKeyText keyText, tieText;

    // The test of table cells against key (keyRow, j), prepared once for a
    // scan: 1 when a cell matches, 0 when not, -1 for a regular expression
    // that does not compile or costs too much to match. A text cell matches
    // a text key as a regular expression or a wildcard pattern (compiled
    // once per key row and column), or as an equal text (the key already
    // folded unless case-sensitive); other pairs when they are the same type
    // and value.
    class KeyTest {
    public:
        KeyTest(LookupState& s, int keyRow, int j, bool viaPattern)
            : s_(s), keyRow_(keyRow), j_(j), viaPattern_(viaPattern), key_(ViewOf(KeyAt(s.keys, keyRow, j))) {}

        int operator()(const XLOPER12& cellValue) const {
            const xll::CXlCell c = ViewOf(cellValue);
            if (!c.IsStr() || !key_.IsStr()) return key_.Compare(c) == 0;
            const xll::XStringView cell = c.StrView();
            if (s_.regex) {
                if (!re_) re_ = &s_.RegexPattern(keyRow_, j_);
                if (!*re_) return -1;
                const RegexOutcome r = re_->FullMatch(cell, s_.budget_);
                return r == RegexOutcome::TooCostly ? -1 : r == RegexOutcome::Match;
            }
            if (viaPattern_) return s_.Pattern(keyRow_, j_).MatchesUtf16(cell);
            const xll::XStringView key = key_.StrView();
            return s_.caseSensitive ? cell == key : CaseBlindEqual(cell, key);
        }

    private:
        LookupState& s_;
        int keyRow_, j_;
        bool viaPattern_;
        xll::CXlCell key_;
        mutable const Regex* re_ = nullptr;  // compiled at the first text cell
    };

    int CellMatches(const XLOPER12& cellValue, int keyRow, int j, bool viaPattern) {
        return KeyTest(*this, keyRow, j, viaPattern)(cellValue);
    }

    // The text Excel's MATCH can look for in place of key row `keyRow`'s
    // first pattern, when that pattern is literal text: MATCH then proposes
    // the rows the pattern is tested on, and the column need not be read.
    // Null when the key is no such text (MATCH would read "~" as an escape).
    const XLOPER12* LiteralKey(int keyRow) {
        const xll::CXlCell key = ViewOf(KeyAt(keys, keyRow, 0));
        if (!key.IsStr()) return nullptr;
        const std::u32string* literal = RegexPattern(keyRow, 0).LiteralText();
        if (!literal || literal->find(U'~') != std::u32string::npos) return nullptr;
        literalKey_ = CXlOper(WideFromCodePoints(*literal));
        return ExcelLookupTakes(literalKey_.Raw()) ? &literalKey_.Raw() : nullptr;
    }

    SortedSearchKey SearchKey(int keyRow) {
        return SortedSearchKey{keys, keyRow, lookupColumns, lookupCount, caseSensitive, keyText, tieText};
    }

private:
    // The regular expression of key (keyRow, j), compiled at its first use in
    // the key row; invalid when it does not compile.
    const Regex& RegexPattern(int keyRow, int j) {
        if (regexRow_ != keyRow) {
            regexes_.assign(lookupCount, Regex());
            regexTried_.assign(lookupCount, false);
            regexRow_ = keyRow;
        }
        if (!regexTried_[j]) {
            regexTried_[j] = true;
            regexes_[j] = CompileRegex(ViewOf(KeyAt(keys, keyRow, j)).Text(), caseSensitive);
        }
        return regexes_[j];
    }
    CXlOper literalKey_;
    int regexRow_ = -1;
    std::vector<Regex> regexes_;
    std::vector<bool> regexTried_;
    RegexBudget budget_;  // the work all patterns of the call may do

    const WildcardPattern& Pattern(int keyRow, int j) {
        if (patternRow_ != keyRow) {
            patterns_.clear();
            patterns_.resize(lookupCount);
            patternRow_ = keyRow;
        }
        if (!patterns_[j]) {
            xll::XStringView k = ViewOf(KeyAt(keys, keyRow, j)).StrView();
            patterns_[j].emplace(xll::WideFromXChars(k.data(), k.size()), caseSensitive);
        }
        return *patterns_[j];
    }
    int patternRow_ = -1;
    std::vector<std::optional<WildcardPattern>> patterns_;
};

// Rows and columns as the engine measures an argument: a reference by its
// first area, an array by its size, an omitted argument 0 x 0, else 1 x 1.
void Measure(const CXlOper& v, int& rows, int& cols) { GetArgumentSize(v, rows, cols, false); }

// Setup steps 4 to 12 (see RunAdvancedLookup), common to both table forms:
// kLookupDone to go on, or the engine's result.
int SetUp(const LookupArgs& a, bool onArray, LookupState& s) {
    int lvRows, lvCols, lcRows, lcCols, acRows, acCols;
    Measure(a.table, s.tableRows, s.tableCols);
    Measure(a.values, lvRows, lvCols);
    Measure(a.answerColumns, acRows, acCols);
    if (a.lookupColumns.IsMissing()) lcRows = 1, lcCols = 0;
    else Measure(a.lookupColumns, lcRows, lcCols);

    if (lcRows != 1 || (!a.returnPositions && acRows != 1) || (lcCols > 0 && lcCols != lvCols) || a.position < -3 ||
        (!onArray && !a.regex && a.sorted.IsErr()))
        return kLookupBadArgument;

    s.position = a.position;
    s.returnPositions = a.returnPositions;
    s.caseSensitive = a.caseSensitive;
    s.regex = a.regex;
    s.order = a.regex ? Unsorted : ReadSortOrderOption(a.sorted);
    s.notFound = a.exactMatch;
    if (a.regex) {
        // Regular-expression lookups show Not_Found itself; omitted, #N/A.
        if (s.notFound.IsMissing() || !s.notFound.IsInitialized()) s.notFound.SetErr(xlerrNA);
        s.exact = true;
    } else if (s.notFound.IsErr()) {
        if (!onArray) return kLookupBadArgument;
        s.notFound.SetErr(xlerrNA);
        s.exact = true;
    } else {
        s.exact = ReadExactMatchOption(s.notFound, s.order);
    }

    // Selectors: labels are found in the table's first row, which then is a header.
    const XLREF12 area = onArray ? XLREF12{} : a.table.FirstArea();
    const CXlOper headerRow = onArray ? CXlOper() : a.table.SameSheetRef({area.rwFirst, area.rwFirst, area.colFirst, area.colLast});
    auto resolve = [&](std::vector<int32_t>& list, int count, const CXlOper& selectors) {
        return onArray ? ResolveArrayColumnSelectors(list, count, s.header, s.tableCols, selectors, a.table)
                       : ResolveRangeColumnSelectors(list, count, s.header, s.tableCols, selectors, headerRow);
    };
    if (s.returnPositions) s.answerColumns = {1};
    else if (resolve(s.answerColumns, acCols, a.answerColumns) != 0) return kLookupBadArgument;
    s.lookupCount = lvCols;
    if (lcCols > 0) {
        if (resolve(s.lookupColumns, lvCols, a.lookupColumns) != 0) return kLookupBadArgument;
    } else {
        s.lookupColumns.resize(lvCols);
        for (int j = 0; j < lvCols; ++j) s.lookupColumns[j] = j + 1;
    }

    s.keyRows = lvRows;
    s.wildcard = PrepareLookupValues(a.values, lvRows, lvCols, s.keys, s.order, a.regex, s.caseSensitive);
    s.memoryKind = ReadMemoryType(a.memTypeName, s.memoryName);
    if (s.memoryKind < 0) return kLookupNoCaller;
    return kLookupDone;
}

// Step 15: the calling cell; without one the result is #N/A.
int FindCaller(CXlOper& result, LookupState& s) {
    s.caller = CXlOper::GetCaller();
    if (!s.caller.IsRef()) {
        result.SetErr(xlerrNA);
        return kLookupNoCaller;
    }
    return kLookupDone;
}

// Scans `count` rows, rowAt(0) .. rowAt(count - 1) in ascending order,
// forward, or backward for Position -2: `firstCell(row)` gives the row's
// first lookup column (null: unreadable), `restMatch(row)` tests the other
// lookup columns (1, 0, -1). The first row that matches, 0 for none, -1 for
// an unreadable cell or a pattern that fails.
template <class RowAt, class FirstCell, class RestMatch>
int ScanRows(LookupState& s, int keyRow, int count, RowAt rowAt, FirstCell firstCell, RestMatch restMatch) {
    const LookupState::KeyTest test(s, keyRow, 0, s.wildcard);
    const bool forward = s.position != AlwaysLast;
    for (int i = 0; i < count; ++i) {
        const int row = rowAt(forward ? i : count - 1 - i);
        const XLOPER12* cell = firstCell(row);
        if (!cell) return -1;
        int m = test(*cell);
        if (m == 1 && s.lookupCount > 1) m = restMatch(row);
        if (m < 0) return -1;
        if (m == 1) return row;
    }
    return 0;
}

// The same over rows lo..hi; -1 for an empty window.
template <class FirstCell, class RestMatch>
int ScanWindow(LookupState& s, int keyRow, int lo, int hi, FirstCell firstCell, RestMatch restMatch) {
    if (lo > hi) return -1;
    return ScanRows(s, keyRow, hi - lo + 1, [lo](int i) { return lo + i; }, firstCell, restMatch);
}

// ------------------------------------------------------------------ reference tables

class RangeForm {
public:
    RangeForm(LookupState& s, const CXlOper& body, int bodyRows)
        : s_(s), body_(body), cells_(body), rows_(bodyRows) {
        // Excel's MATCH serves sorted single-column case-blind lookups whose
        // Position asks for the end of a run that MATCH answers.
        const int p = s.position;
        matchFlag_ = !s.regex && !s.caseSensitive && s.lookupCount == 1 &&
                     ((s.order == Ascending && (p == 0 || p == AlwaysLast)) ||
                      (s.order == Descending && (p == 0 || p == AlwaysFirst)));
    }

    int FirstRow() const { return 1; }
    int LastRow() const { return rows_; }
    int RememberedLow(int) const { return 1; }
    RangeCells& Cells() { return cells_; }
    bool UsesMatch(int keyRow) const { return matchFlag_ && ExcelLookupTakes(KeyAt(s_.keys, keyRow, 0)); }
    const XLOPER12* Answer(int entry, int column) { return cells_.Read(entry, column); }

    // Whether lookup columns `from`.. of body row `row` match key row
    // `keyRow`: 1, 0, or -1 when a cell cannot be read.
    int RowMatches(int row, int keyRow, int from) {
        for (int j = from; j < s_.lookupCount; ++j) {
            const XLOPER12* cell = cells_.Read(row, s_.lookupColumns[j]);
            if (!cell) return -1;
            const int m = s_.CellMatches(*cell, keyRow, j, true);
            if (m != 1) return m;
        }
        return 1;
    }

    // Regular-expression lookups, and keys too long for Excel's MATCH, read
    // the first lookup column once, in one call to Excel, when a key that is
    // no literal text (or no text MATCH takes) first needs a search
    // (a remembered row is checked on its own), and scan it; false when
    // Excel cannot read it. An empty cell matches no key (an empty key is
    // 0): a tall table is read down to its last row holding a value, and
    // only the cells not empty are tested.
    bool ReadFirstColumn() {
        if (firstColumn_.IsInitialized()) return true;
        const int rows = ClipRowsToUsedRange(body_, rows_);
        LPXLOPER12 args[1] = {cells_.Column(1, rows, s_.lookupColumns[0])};
        XLOPER12 value;
        value.xltype = xltypeNil;
        if (xll::Excel12v(xlCoerce, &value, 1, args) != xlretSuccess) return false;
        firstColumn_ = CXlOper::FromExcelResult(value);
        // The rows keys are tested on: those not empty (or unreadable).
        const ArrayCells column(firstColumn_);
        for (int row = 1; row <= rows; ++row) {
            const XLOPER12* cell = column.Read(row, 1);
            if (!cell || (cell->xltype & xltypeMask) != xltypeNil) filled_.push_back(row);
        }
        return true;
    }

    // Unsorted search of rows lo..hi: Excel's MATCH proposes candidates in
    // the first lookup column, the row test confirms them where Excel's
    // match is not enough. The first confirmed row, or the last one for
    // Position -2; 0 for none; -1 when Excel or a cell fails.
    int FindNext(int keyRow, int lo, int hi) {
        const XLOPER12* key = &KeyAt(s_.keys, keyRow, 0);
        bool confirm = s_.caseSensitive || s_.lookupCount > 1;
        if (s_.regex || !ExcelLookupTakes(*key)) {
            // A literal pattern is found by MATCH, each row it proposes
            // tested by the pattern; any other, and a key too long for
            // MATCH, is tested on every row.
            key = s_.regex ? s_.LiteralKey(keyRow) : nullptr;
            confirm = true;
            if (!key) {
                if (lo > hi) return -1;
                if (!ReadFirstColumn()) return -1;
                const auto first = std::lower_bound(filled_.begin(), filled_.end(), lo);
                const auto last = std::upper_bound(first, filled_.end(), hi);
                const ArrayCells column(firstColumn_);
                return ScanRows(
                    s_, keyRow, static_cast<int>(last - first), [&](int i) { return first[i]; },
                    [&](int row) { return column.Read(row, 1); }, [&](int row) { return RowMatches(row, keyRow, 1); });
            }
        }
        const bool stopAtFirst = s_.position != AlwaysLast;
        XLOPER12 zero;
        zero.xltype = xltypeNum;
        zero.val.num = 0;
        int last = 0;
        for (int start = lo; start <= hi;) {
            LPXLOPER12 args[3] = {const_cast<LPXLOPER12>(key), cells_.Column(start, hi, s_.lookupColumns[0]), &zero};
            XLOPER12 out;
            out.xltype = xltypeNil;
            if (xll::Excel12v(xlfMatch, &out, 3, args) != xlretSuccess) return -1;
            const CXlOper found = CXlOper::FromExcelResult(out);
            const int n = found.IsErr() ? 0 : found.ToInt();
            if (n <= 0) break;
            const int row = start + n - 1;
            if (confirm) {
                int m = RowMatches(row, keyRow, s_.caseSensitive || s_.regex ? 0 : 1);
                if (m < 0) return -1;
                if (m == 0) {
                    start = row + 1;
                    continue;
                }
            }
            if (stopAtFirst) return row;
            last = row;
            start = row + 1;
        }
        return stopAtFirst ? 0 : last;
    }

    // Sorted search by Excel's MATCH over the whole first lookup column:
    // 1 with `hit` (and `exactHit` when its cell equals the key), 0 when
    // MATCH answers nothing, -1 on a failed call or read.
    int MatchSorted(int keyRow, int& hit, bool& exactHit) {
        const XLOPER12& key = KeyAt(s_.keys, keyRow, 0);
        XLOPER12 type;
        type.xltype = xltypeNum;
        type.val.num = s_.order;
        LPXLOPER12 args[3] = {const_cast<LPXLOPER12>(&key), cells_.Column(1, rows_, s_.lookupColumns[0]), &type};
        XLOPER12 out;
        out.xltype = xltypeNil;
        if (xll::Excel12v(xlfMatch, &out, 3, args) != xlretSuccess) return -1;
        const CXlOper found = CXlOper::FromExcelResult(out);
        hit = found.IsErr() ? 0 : found.ToInt();
        if (hit <= 0) return 0;
        const XLOPER12* cell = cells_.Read(hit, s_.lookupColumns[0]);
        if (!cell) return -1;
        s_.keyText.Set(key, s_.caseSensitive);
        exactHit = CompareLookupKey(*cell, key, s_.keyText, s_.caseSensitive) == 0;
        return 1;
    }

private:
    LookupState& s_;
    const CXlOper& body_;
    RangeCells cells_;
    int rows_;
    bool matchFlag_ = false;
    CXlOper firstColumn_;     // the first lookup column, from body row 1
    std::vector<int> filled_;  // its rows that are not empty, ascending
};

// ------------------------------------------------------------------ array tables

class ArrayForm {
public:
    ArrayForm(LookupState& s, const CXlOper& table) : s_(s), cells_(table) {}

    int FirstRow() const { return s_.header ? 2 : 1; }
    int LastRow() const { return cells_.Rows(); }
    int RememberedLow(int lo) const { return lo; }
    const ArrayCells& Cells() const { return cells_; }
    bool UsesMatch(int) const { return false; }
    int MatchSorted(int, int&, bool&) { return 0; }
    const XLOPER12* Answer(int entry, int column) const { return cells_.Read(entry, column); }

    // Whether lookup columns `from`.. of table row `row` (1-based, header
    // included) match key row `keyRow`; texts as wildcards only when some key
    // holds one. -1 for a lookup column outside the array.
    int RowMatches(int row, int keyRow, int from) {
        for (int j = from; j < s_.lookupCount; ++j) {
            const XLOPER12* cell = cells_.Read(row, s_.lookupColumns[j]);
            if (!cell) return -1;
            const int m = s_.CellMatches(*cell, keyRow, j, s_.wildcard);
            if (m != 1) return m;
        }
        return 1;
    }

    // Unsorted search of rows lo..hi, forward, or backward for Position -2.
    int FindNext(int keyRow, int lo, int hi) {
        return ScanWindow(s_, keyRow, lo, hi, [&](int row) { return cells_.Read(row, s_.lookupColumns[0]); },
                          [&](int row) { return RowMatches(row, keyRow, 1); });
    }

private:
    LookupState& s_;
    ArrayCells cells_;
};

// ------------------------------------------------------------------ the search

// One sorted search by bisection (the table of searches by SortOrder and
// Position): 1 with a hit, 0 when the key ends, -1 when a cell cannot be read.
template <class Cells>
int SortedStep(LookupState& s, Cells& cells, int keyRow, int lo, int hi, int& firstRow, int& lastRow, int& hit,
               bool& exactHit) {
    const SortedSearchKey key = s.SearchKey(keyRow);
    const bool ascending = s.order == Ascending;
    const int p = s.position;
    const bool both = p >= 1 || p == AllMatches;
    const bool wantLast = !both && (ascending ? (p == 0 || p == AlwaysLast) : p == AlwaysLast);
    if (wantLast) {
        lastRow = FindLastSortedMatch(cells, key, lo, hi, ascending, exactHit);
        if (lastRow < 0) return -1;
        hit = lastRow;
        return hit > 0 ? 1 : 0;
    }
    firstRow = FindFirstSortedMatch(cells, key, lo, hi, ascending, exactHit);
    if (firstRow < 0) return -1;
    if (firstRow == 0) return 0;
    hit = firstRow;
    if (both) {
        lastRow = FindLastSortedMatch(cells, key, lo, hi, ascending, exactHit);
        if (lastRow < 0) return -1;
        if (lastRow == 0) return 0;
    }
    return 1;
}

// Finds every key row and collects the entries by the Position rules.
template <class Form>
int CollectEntries(LookupState& s, Form& f) {
    MatchPositionMemory memory(s.memoryKind, s.caller, s.memoryName, true);
    const bool unsortedPath = s.order == Unsorted || s.wildcard;
    const int p = s.position;
    int firstRow = 1, lastRow = 0;  // the last search's run, kept across searches and keys
    for (int i = 0; i < s.keyRows; ++i) {
        const size_t recordedBefore = s.entries.size();
        int lo = f.FirstRow(), hi = f.LastRow(), matches = 0;
        for (bool firstSearch = true;; firstSearch = false) {
            bool exactHit = false, recalled = false;
            int hit = 0;
            if (unsortedPath) {
                if (p == DefaultPosition && firstSearch) {
                    const int remembered = memory.Recall(i);
                    if (remembered >= f.RememberedLow(lo) && remembered <= f.LastRow()) {
                        const int m = f.RowMatches(remembered, i, 0);
                        if (m < 0) return kLookupBadArgument;
                        recalled = exactHit = m == 1;
                        hit = remembered;
                    }
                }
                if (!recalled) {
                    hit = f.FindNext(i, lo, hi);
                    if (hit < 0) return kLookupBadArgument;
                    if (hit == 0) break;
                    exactHit = true;
                    (p == AlwaysLast ? lastRow : firstRow) = hit;
                }
            } else if (f.UsesMatch(i)) {
                const int r = f.MatchSorted(i, hit, exactHit);
                if (r < 0) return kLookupBadArgument;
                if (r == 0) break;
                (s.order == Ascending ? lastRow : firstRow) = hit;
            } else {
                const int r = SortedStep(s, f.Cells(), i, lo, hi, firstRow, lastRow, hit, exactHit);
                if (r < 0) return kLookupBadArgument;
                if (r == 0) break;
            }

            lo = firstRow;
            if (lastRow > 0) hi = lastRow;
            ++matches;
            if (p <= 0 || p == matches) {
                if (s.exact && !exactHit) {
                    if (p != AllMatches) s.entries.push_back(-1);
                } else {
                    s.entries.push_back(hit);
                    // A fresh hit is remembered; a recalled one already is.
                    if (unsortedPath && p == DefaultPosition && !recalled) memory.Store(hit);
                }
                // An answer row past the grid ends the search: the answer can never be built.
                if (s.entries.size() > static_cast<size_t>(xll::kMaxRows)) ThrowBeyondGrid();
            }
            if (hi <= 0 || lo >= hi || (p >= 1 && matches >= p)) break;
            if (hit == lo) ++lo;
            else if (hit == hi) --hi;
            if (lo > hi || hi <= 0) break;
            if (!(p == AllMatches || p >= 1)) break;
        }
        if (s.entries.size() == recordedBefore) s.entries.push_back(-1);
        if (s.entries.size() > static_cast<size_t>(xll::kMaxRows)) ThrowBeyondGrid();
    }
    return kLookupDone;
}

// One answer row per entry: the answer cells of the row found (or its
// position), or the not-found value where nothing was found. The answer
// stays within the answer budget (#NUM! beyond it): its cells and the
// not-found values are counted before it is built, and every text is counted
// in each cell that shows it as the answer's array is written. A table cell
// is read and stored once however many answer cells show it: the not-found
// value is stored once, a row found again shares the texts of its first
// answer row, and an answer column named again the text of its first cell
// in the row.
template <class Form>
int BuildResult(CXlOper& result, LookupState& s, Form& f) {
    if (s.entries.empty()) {
        result = s.notFound;
        return kLookupDone;
    }
    const int rows = static_cast<int>(s.entries.size()), cols = static_cast<int>(s.answerColumns.size());
    const bool showNotFound = s.regex || s.notFound.IsNum() || s.notFound.IsInt() || s.notFound.IsStr();
    const CXlOper na = CXlOper::Error(xlerrNA);
    RepeatedValue missing(showNotFound ? s.notFound : na);
    AnswerBudget budget(rows, cols);
    missing.Count(budget, std::count(s.entries.begin(), s.entries.end(), -1) * int64_t{cols});
    CXlOper answer;
    if (!SizeResultArray(answer, rows, cols)) ThrowBeyondGrid();
    std::unordered_map<int, int> firstAnswerRow;  // of each row found, when answering cells
    std::vector<int> firstColumn(static_cast<size_t>(cols));  // the first answer column naming the same column
    if (!s.returnPositions) {
        std::unordered_map<int, int> named;
        for (int c = 0; c < cols; ++c) firstColumn[c] = named.try_emplace(s.answerColumns[c], c).first->second;
    }
    for (int k = 0; k < rows; ++k) {
        const int entry = s.entries[k];
        if (entry < 0) {
            for (int c = 0; c < cols; ++c) missing.Put(answer, k, c);
        } else if (s.returnPositions) {
            answer.Cell(k, 0).SetNum(entry);
        } else if (const auto [at, first] = firstAnswerRow.try_emplace(entry, k); !first) {
            answer.ShareCellsIn(k, 0, at->second, 0, 1, cols);
        } else {
            for (int c = 0; c < cols; ++c) {
                if (const int same = firstColumn[c]; same < c) {
                    answer.Cell(k, c).ShareCell(answer.Cell(k, same));
                    continue;
                }
                const XLOPER12* value = f.Answer(entry, s.answerColumns[c]);
                if (!value) return kLookupBadArgument;
                answer.Cell(k, c).AssignCell(*value);
            }
        }
    }
    result = std::move(answer);
    return kLookupDone;
}

// A reference table (setup step 3 on: the table is a reference).
int RunOnRange(CXlOper& result, const LookupArgs& a) {
    LookupState s;
    if (int rc = SetUp(a, false, s)) return rc;

    // The body: the table without its header row.
    const XLREF12 area = a.table.FirstArea();
    const int bodyRows = s.tableRows - (s.header ? 1 : 0);
    const XLREF12 bodyArea{area.rwFirst + (s.header ? 1 : 0), area.rwLast, area.colFirst, area.colLast};
    if (bodyRows <= 0) {
        // A header without data rows: no key is found (nothing to ask Excel).
        if (int rc = FindCaller(result, s)) return rc;
        s.entries.assign(s.keyRows, -1);
        RangeForm none(s, a.table, 0);
        return BuildResult(result, s, none);
    }
    const CXlOper body = a.table.SameSheetRef(bodyArea);
    RangeForm form(s, body, bodyRows);
    if (int rc = FindCaller(result, s)) return rc;

    // The simple single-key lookup is Excel's VLOOKUP, whatever it answers.
    const int p = s.position;
    const bool fast = !s.regex && !s.returnPositions && s.lookupColumns.size() == 1 && s.lookupColumns[0] == 1 &&
                      s.answerColumns.size() == 1 && s.keyRows == 1 && !s.caseSensitive &&
                      ((s.order == Ascending && (p == 0 || p == AlwaysLast) && !s.exact) ||
                       (s.order == Unsorted && s.memoryKind == NoMemory && p == 0));
    if (fast && !ExcelLookupTakes(KeyAt(s.keys, 0, 0))) {
        // A key too long for VLOOKUP is searched as any other lookup's; not
        // found, it still answers VLOOKUP's #N/A.
        s.notFound.SetErr(xlerrNA);
    } else if (fast) {
        CXlOper answer;
        if (CallExcelVlookup(answer, KeyAt(s.keys, 0, 0), body, s.answerColumns[0], s.order == Ascending) != xlretSuccess)
            return kLookupBadArgument;
        CXlOper copy(answer);  // ours, not Excel's memory
        result = std::move(copy);
        return kLookupDone;
    }

    if (int rc = CollectEntries(s, form)) return rc;
    return BuildResult(result, s, form);
}

int RunOnArray(CXlOper& result, const LookupArgs& a) {
    LookupState s;
    if (int rc = SetUp(a, true, s)) return rc;
    if (int rc = FindCaller(result, s)) return rc;
    ArrayForm form(s, a.table);
    if (int rc = CollectEntries(s, form)) return rc;
    return BuildResult(result, s, form);
}

// Setup steps 1 to 3, common to every entry: the result starts as #VALUE!.
int Run(CXlOper& result, const LookupArgs& a, bool onArray) {
    result.SetErr(xlerrValue);
    if (IsEmptyArgument(a.values) || IsEmptyArgument(a.table) || (!a.returnPositions && a.answerColumns.IsMissing()))
        return kLookupBadArgument;
    return onArray || !a.table.IsRef() ? RunOnArray(result, a) : RunOnRange(result, a);
}

}  // namespace

int RunAdvancedLookup(CXlOper& result, const CXlOper& lookupValues, const CXlOper& lookupTable,
                      const CXlOper& answerColumns, const CXlOper& sorted, const CXlOper& exactMatch,
                      const CXlOper& lookupColumns, const CXlOper& memTypeName, int position, int returnPositions,
                      int caseSensitive) {
    return Run(result,
               {lookupValues, lookupTable, answerColumns, sorted, exactMatch, lookupColumns, memTypeName, position,
                returnPositions != 0, caseSensitive != 0},
               false);
}

int RunAdvancedLookupOnArray(CXlOper& result, const CXlOper& lookupValues, const CXlOper& lookupTable,
                             const CXlOper& answerColumns, const CXlOper& sorted, const CXlOper& exactMatch,
                             const CXlOper& lookupColumns, const CXlOper& memTypeName, int position,
                             int returnPositions, int caseSensitive) {
    return Run(result,
               {lookupValues, lookupTable, answerColumns, sorted, exactMatch, lookupColumns, memTypeName, position,
                returnPositions != 0, caseSensitive != 0},
               true);
}

namespace {
const CXlOper kNoSortOrder;  // regular-expression tables have none
}

int RunRegexLookup(CXlOper& result, const CXlOper& regExp, const CXlOper& lookupTable, const CXlOper& answerColumns,
                   const CXlOper& notFound, const CXlOper& lookupColumns, const CXlOper& memTypeName, int position,
                   int returnPositions, int caseSensitive) {
    return Run(result,
               {regExp, lookupTable, answerColumns, kNoSortOrder, notFound, lookupColumns, memTypeName, position,
                returnPositions != 0, caseSensitive != 0, true},
               false);
}

int RunRegexLookupOnArray(CXlOper& result, const CXlOper& regExp, const CXlOper& lookupTable,
                          const CXlOper& answerColumns, const CXlOper& notFound, const CXlOper& lookupColumns,
                          const CXlOper& memTypeName, int position, int returnPositions, int caseSensitive) {
    return Run(result,
               {regExp, lookupTable, answerColumns, kNoSortOrder, notFound, lookupColumns, memTypeName, position,
                returnPositions != 0, caseSensitive != 0, true},
               true);
}
