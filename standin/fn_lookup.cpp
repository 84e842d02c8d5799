// MATCH and VLOOKUP.
//
// Values only ever match or order against values of their own kind: the
// number 1 never equals the text "1", TRUE never equals 1. Texts compare
// case-blind through the add-in's case folding (texts order by the code
// points of their folded forms, which agrees with Excel's order for letters
// and digits).
//
// Approximate lookups (match types 1 and -1) use a binary search that
// assumes the cells of the lookup value's kind are sorted and steps over
// cells of other kinds: at each probe it walks back from the midpoint to the
// nearest cell of the right kind. It answers the last cell not above the
// lookup value (ascending) or not below it (descending), so among equal
// values the last one wins. On unsorted data it answers wherever that search
// ends, as Excel does.
#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/case_fold.h"
#include "toolkit/per_thread.h"
#include "standin/functions.h"
#include "standin/sheet.h"

namespace standin {
namespace {

constexpr size_t kMaxLookupText = 255;

// The add-in's case folding (toolkit/case_fold.h), by code point: a letter
// beyond the basic plane folds as one, and folding keeps the length and the
// positions of a UTF-16 text.

// A text folded once, compared with many cell texts: unit by unit while the
// units are equal or ASCII letters of one case, the whole text by code
// point at the first other difference.
struct FoldedText {
    std::u16string folded;
    explicit FoldedText(std::u16string_view t) : folded(FoldCase(t)) {}
    bool Matches(std::u16string_view cell) const {
        if (cell.size() != folded.size()) return false;
        for (size_t i = 0; i < cell.size(); ++i) {
            const char16_t c = cell[i];
            if (c == folded[i]) continue;
            if (c >= 0x80) return CaseBlindEqual(cell, folded);
            if (c < 'A' || c > 'Z' || c + 32 != folded[i]) return false;
        }
        return true;
    }
};

// Two values of the same kind in Excel's order: <0, 0 or >0.
int CompareSameKind(const CellView& a, const CellView& b) {
    switch (a.kind) {
    case Kind::Num:
        return a.num < b.num ? -1 : a.num > b.num ? 1 : 0;
    case Kind::Text:
        return CaseBlindCompare(a.text, b.text);
    case Kind::Bool:
        return static_cast<int>(a.b) - static_cast<int>(b.b);
    default:
        return 0;
    }
}

// ---- Wildcards -------------------------------------------------------------

// A lookup text with * (any run), ? (one character) and ~ (takes the next
// *, ? or ~ literally; a ~ before anything else is itself), folded once.
struct Pattern {
    enum Kind : uint8_t { Literal, One, Any };
    struct Item {
        Kind kind;
        char16_t ch;
    };
    std::vector<Item> items;
};

bool HasWildcards(std::u16string_view text) {
    return text.find_first_of(u"*?~") != std::u16string_view::npos;
}

Pattern CompilePattern(std::u16string_view key) {
    const std::u16string text = FoldCase(key);
    Pattern p;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == '~' && i + 1 < text.size() && (text[i + 1] == '*' || text[i + 1] == '?' || text[i + 1] == '~')) {
            p.items.push_back({Pattern::Literal, text[++i]});
        } else if (c == '*') {
            if (p.items.empty() || p.items.back().kind != Pattern::Any) p.items.push_back({Pattern::Any, 0});
        } else if (c == '?') {
            p.items.push_back({Pattern::One, 0});
        } else {
            p.items.push_back({Pattern::Literal, c});
        }
    }
    return p;
}

// Whole-text match, on the folded text; on a mismatch after a '*' the star
// takes one more unit and the rest is tried again.
bool WildcardMatch(const Pattern& p, std::u16string_view text) {
    static constinit xll::PerThread<std::u16string> tFolded;
    std::u16string& folded = *tFolded;
    FoldCaseInto(text, folded);
    const std::u16string_view s = folded;
    const size_t n = p.items.size();
    size_t pi = 0, si = 0;
    size_t starItem = n, starText = 0;
    while (si < s.size()) {
        if (pi < n && p.items[pi].kind == Pattern::Any) {
            starItem = pi++;
            starText = si;
        } else if (pi < n && (p.items[pi].kind == Pattern::One || p.items[pi].ch == s[si])) {
            ++pi;
            ++si;
        } else if (starItem != n) {
            pi = starItem + 1;
            si = ++starText;
        } else {
            return false;
        }
    }
    while (pi < n && p.items[pi].kind == Pattern::Any) ++pi;
    return pi == n;
}

// ---- Lines of cells --------------------------------------------------------

// A one-cell grid over a scalar, so a scalar lookup array reads as {value}.
class OneCellGrid : public Grid {
public:
    explicit OneCellGrid(const CellView& c) : cell_(c) {}
    int rows() const override { return 1; }
    int cols() const override { return 1; }
    CellView at(int, int) const override { return cell_; }
    bool isReference() const override { return false; }

private:
    CellView cell_;
};

// One row or one column of a grid.
struct Line {
    const Grid* grid = nullptr;
    bool vertical = true;
    int fixed = 0;  // the column of a vertical line, the row of a horizontal one
    int size = 0;
    CellView at(int i) const { return vertical ? grid->at(i, fixed) : grid->at(fixed, i); }
};

// Index of the first cell of the line that satisfies `match`, or -1. A sheet
// column is scanned straight from the sheet's storage.
template <class Match>
int FirstMatch(const Line& line, Match match) {
    if (line.vertical)
        if (const auto* sheet = dynamic_cast<const SheetGrid*>(line.grid))
            return sheet->FindInColumn(line.fixed, line.size, match);
    for (int i = 0; i < line.size; ++i)
        if (match(line.at(i))) return i;
    return -1;
}

// Index of the first cell equal to key, or -1.
int FindExact(const Line& line, const CellView& key) {
    switch (key.kind) {
    case Kind::Num:
        return FirstMatch(line, [&](const CellView& c) { return c.kind == Kind::Num && c.num == key.num; });
    case Kind::Bool:
        return FirstMatch(line, [&](const CellView& c) { return c.kind == Kind::Bool && c.b == key.b; });
    case Kind::Text:
        if (!HasWildcards(key.text)) {
            const FoldedText folded(key.text);
            return FirstMatch(line, [&](const CellView& c) { return c.kind == Kind::Text && folded.Matches(c.text); });
        }
        else {
            const Pattern p = CompilePattern(key.text);
            return FirstMatch(line, [&](const CellView& c) { return c.kind == Kind::Text && WildcardMatch(p, c.text); });
        }
    default:
        return -1;
    }
}

// Binary search (see the top of the file): index of the last cell of key's
// kind not above key (not below it when descending), or -1.
int FindSorted(const Line& line, const CellView& key, bool descending) {
    int lo = 0, hi = line.size - 1, found = -1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        int j = mid;
        CellView c;
        for (; j >= lo; --j) {
            c = line.at(j);
            if (c.kind == key.kind) break;
        }
        if (j < lo) {  // nothing comparable in [lo, mid]
            lo = mid + 1;
            continue;
        }
        const int cmp = CompareSameKind(c, key);
        if (descending ? cmp >= 0 : cmp <= 0) {
            found = j;
            lo = mid + 1;
        } else {
            hi = j - 1;
        }
    }
    return found;
}

// ---- Arguments -------------------------------------------------------------

// An argument coerced to a number the way Excel coerces one: logicals are
// 1/0, an empty cell 0, a text is read by VALUE's rules.
bool ToNumber(const CellView& c, const FunctionContext& ctx, double& out, Value& error) {
    switch (c.kind) {
    case Kind::Num:
        out = c.num;
        return true;
    case Kind::Bool:
        out = c.b ? 1 : 0;
        return true;
    case Kind::Empty:
        out = 0;
        return true;
    case Kind::Text:
        if (ParseNumberText(c.text, out, ctx)) return true;
        error = Value::Error(xlerrValue);
        return false;
    case Kind::Err:
        error = Value::Error(c.err);
        return false;
    }
    return false;
}

// The lookup value itself: an error propagates, an empty cell finds nothing,
// a text longer than 255 characters is #VALUE!.
bool ReadKey(const Arg& arg, CellView& key, Value& error) {
    if (!ScalarArg(arg, key)) error = Value::Error(xlerrValue);
    else if (key.kind == Kind::Err) error = Value::Error(key.err);
    else if (key.kind == Kind::Empty) error = Value::Error(xlerrNA);
    else if (key.kind == Kind::Text && key.text.size() > kMaxLookupText) error = Value::Error(xlerrValue);
    else return true;
    return false;
}

// match_type: omitted is 1; else the sign of the number truncated toward 0.
bool ReadMatchType(const Arg& arg, const FunctionContext& ctx, int& type, Value& error) {
    type = 1;
    if (arg.shape == Arg::Missing) return true;
    CellView c;
    double d = 0;
    if (!ScalarArg(arg, c)) {
        error = Value::Error(xlerrValue);
        return false;
    }
    if (!ToNumber(c, ctx, d, error)) return false;
    d = std::trunc(d);
    type = d > 0 ? 1 : d < 0 ? -1 : 0;
    return true;
}

// range_lookup: omitted is TRUE; numbers are TRUE unless 0; the texts
// "TRUE" and "FALSE" read as logicals; other texts are #VALUE!.
bool ReadRangeLookup(const Arg& arg, bool& approximate, Value& error) {
    approximate = true;
    if (arg.shape == Arg::Missing) return true;
    CellView c;
    if (!ScalarArg(arg, c)) {
        error = Value::Error(xlerrValue);
        return false;
    }
    switch (c.kind) {
    case Kind::Bool:
        approximate = c.b;
        return true;
    case Kind::Num:
        approximate = c.num != 0;
        return true;
    case Kind::Empty:
        approximate = false;
        return true;
    case Kind::Text:
        if (CaseBlindEqual(c.text, u"TRUE") || CaseBlindEqual(c.text, u"FALSE")) {
            approximate = CaseBlindEqual(c.text, u"TRUE");
            return true;
        }
        error = Value::Error(xlerrValue);
        return false;
    case Kind::Err:
        error = Value::Error(c.err);
        return false;
    }
    return false;
}

Value ToValue(const CellView& c) {
    switch (c.kind) {
    case Kind::Empty:
        return Value::Number(0);  // an empty answer cell shows as 0
    case Kind::Num:
        return Value::Number(c.num);
    case Kind::Text:
        return Value::Text(std::u16string(c.text));
    case Kind::Bool:
        return Value::Bool(c.b);
    case Kind::Err:
        return Value::Error(c.err);
    }
    return Value{};
}

}  // namespace

namespace fn {

Value Match(const Arg* args, int count, const FunctionContext& ctx) {
    if (count < 2) return Value::Error(xlerrValue);
    CellView key;
    Value error;
    int type = 1;
    if (!ReadKey(args[0], key, error)) return error;
    if (count >= 3 && !ReadMatchType(args[2], ctx, type, error)) return error;

    const Arg& array = args[1];
    OneCellGrid scalar(array.scalar);
    const Grid* grid = array.shape == Arg::Grid2D ? array.grid : array.shape == Arg::Scalar ? &scalar : nullptr;
    if (grid == nullptr) return Value::Error(xlerrNA);
    Line line;
    line.grid = grid;
    if (grid->cols() == 1) {
        line.vertical = true;
        line.size = grid->usedRows();  // the empty rows below never match
    } else if (grid->rows() == 1) {
        line.vertical = false;
        line.size = grid->cols();
    } else {
        return Value::Error(xlerrNA);  // neither one row nor one column
    }

    const int pos = type == 0 ? FindExact(line, key) : FindSorted(line, key, type < 0);
    return pos < 0 ? Value::Error(xlerrNA) : Value::Number(pos + 1);
}

Value VLookup(const Arg* args, int count, const FunctionContext& ctx) {
    if (count < 3) return Value::Error(xlerrValue);
    CellView key;
    Value error;
    if (!ReadKey(args[0], key, error)) return error;

    const Arg& table = args[1];
    OneCellGrid scalar(table.scalar);
    const Grid* grid = table.shape == Arg::Grid2D ? table.grid : table.shape == Arg::Scalar ? &scalar : nullptr;
    if (grid == nullptr) return Value::Error(xlerrValue);

    CellView colArg;
    double col = 0;
    if (!ScalarArg(args[2], colArg)) return Value::Error(xlerrValue);
    if (!ToNumber(colArg, ctx, col, error)) return error;
    col = std::trunc(col);
    if (col < 1) return Value::Error(xlerrValue);
    if (col > grid->cols()) return Value::Error(xlerrRef);

    bool approximate = true;
    if (count >= 4 && !ReadRangeLookup(args[3], approximate, error)) return error;

    const Line firstColumn{grid, true, 0, grid->usedRows()};
    const int row = approximate ? FindSorted(firstColumn, key, false) : FindExact(firstColumn, key);
    if (row < 0) return Value::Error(xlerrNA);
    return ToValue(grid->at(row, static_cast<int>(col) - 1));
}

}  // namespace fn
}  // namespace standin
