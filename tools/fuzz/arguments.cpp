#include "tools/fuzz/arguments.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "toolkit/text.h"

namespace fuzz {

using standin::Area;
using standin::Excel;
using standin::Kind;
using standin::Oper;
using standin::Sheet;
using standin::Value;

namespace {

// Last row and column indexes of the grid; whole-row, whole-column and far-edge areas are all
// built from these two values.
constexpr int kLastRow = 1048575;  // 0-based
constexpr int kLastCol = 16383;
// Upper bound on the length of LongText, in UTF-16 units.
constexpr int kMaxText = 32767;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// RandomNumber draws from this table one time in five; it mixes NaN, both infinities and both
// signed zeros with boundary-style values.
const double kSpecialNumbers[] = {kNaN,   kInf,         -kInf,   0.0,    -0.0,    2147483648.0, 2147483647.0,
                                  -2147483648.0, -2147483649.0, 9007199254740992.0, 9007199254740993.0, 1e308, -1e308,
                                  1.7976931348623157e308, 4.9e-324, 2.2250738585072014e-308, 0.5, -0.5, 1e15, 1e-15,
                                  2958465.0, 2958466.0, 1048576.0, 1048577.0, 16384.0, 16385.0, 32767.0, 32768.0,
                                  65535.0, 65536.0, -1.0, 4294967296.0, 0.1, 0.9999999999999999};

const int kErrors[] = {xlerrNull, xlerrDiv0, xlerrValue, xlerrRef, xlerrName, xlerrNum, xlerrNA, xlerrGettingData};

// Single UTF-16 units that OddText mixes in: NUL, control characters and characters with meaning
// in patterns, such as * ? ~ and |.
const char16_t kOddUnits[] = {u'\0',   u'\t',   u'\n',   u'\r',   u'\x01', u'\x1f', u'\x7f', u'\xa0',
                              u'\xe9', u'\xdf', u'\x3a3', u'\x3c2', u'\xfeff', u'\xffff', u'\xfffe', u'*',
                              u'?',    u'~',    u'"',    u'\\',   u'.',    u'(',    u'[',    u'|'};

// The order of entries matters: Table takes header texts from the first 8 entries, and RandomArray
// and DrawBulk take cell words from indices 8 to 19, so those ranges must keep their present
// contents.
const std::vector<std::u16string> kWords = {
    u"Item",  u"Category", u"Price", u"Qty",   u"Name",     u"Val",    u"Key",      u"Date",     u"apple",
    u"banana", u"cherry",  u"date",  u"École", u"école",    u"äpfel",  u"Äpfel",    u"Größe",    u"GRÖSSE",
    u"straße", u"Σίσυφος", u"σ",     u"x",     u"a",        u"b",      u"",         u"1",        u"2.5",
    u"-3",    u"1E308",    u"TRUE",  u"FALSE", u"#N/A",     u"*",      u"?",        u"~*",       u"a*",
    u"*a*a*c", u"~~.*",    u"~~^a",  u"~~(a+)+b", u"~**a**bbb*", u"~*a*bbb*", u">2", u"<2",   u"<>",
    u"=",     u">=b",      u"<>apple", u"=apple", u"apple|banana", u"{1,2}", u"~",  u"~~",     u"~~[",
    u"fruit", u"vegetable", u" ",    u"2024-01-05", u"2/1",    u"1/2/2024", u"ÄPFEL", u"Item ", u"\u00e9"};

}  // namespace

// Adds b+1 times an odd constant to a and then runs three xor-shift-multiply rounds, so each input
// bit affects the whole result and swapping a and b gives a different seed.
uint64_t Mix(uint64_t a, uint64_t b) {
    uint64_t z = a + 0x9e3779b97f4a7c15ULL * (b + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

uint64_t HashName(std::string_view name) {
    uint64_t h = 1469598103934665603ULL;  // FNV-1a
    // Each byte is xored in and then multiplied, so both the order of bytes and their values
    // change the hash; an empty name gives the starting value.
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ULL;
    return h;
}

const std::vector<std::u16string>& Words() { return kWords; }

std::vector<char> ArgumentLetters(std::string_view typeText, bool& ok) {
    // The first letter is the return type and must be U or Q; it is checked here but never added
    // to the result.
    ok = !typeText.empty() && (typeText[0] == 'U' || typeText[0] == 'Q');
    std::vector<char> letters;
    // Worked example: "QUC%#" passes the Q, adds U, adds C and skips its %, and then stops at '#'
    // because only "$!#" characters remain; the result is U, C.
    for (size_t i = 1; ok && i < typeText.size(); ++i) {
        char c = typeText[i];
        if (c == 'Q' || c == 'U' || c == 'J') {
            letters.push_back(c);
        } else if (c == 'C' && i + 1 < typeText.size() && typeText[i + 1] == '%') {
            letters.push_back('C');
            ++i;
        } else if (typeText.find_first_not_of("$!#", i) != std::string_view::npos) {
            ok = false;
        } else {
            break;
        }
    }
    // A failed text always returns an empty list, so callers that ignore `ok` see a function with
    // no arguments.
    if (!ok) letters.clear();
    return letters;
}

namespace {

// ---------------------------------------------------------------- values

std::u16string OddText(Rng& rng) {
    // Lengths that reach from tiny strings up to kMaxText.
    static const int kLengths[] = {2, 17, 255, 256, 1000, 4096, 32767};
    const int length = rng.Pick(kLengths);
    // In style 0 the text holds only a, b and c. The other styles use a, b and c 60% of the time,
    // a surrogate pair 15%, a lone surrogate half 5% and a unit from kOddUnits 20%.
    const int style = rng.Below(4);
    std::u16string s;
    s.reserve(length);
    while (static_cast<int>(s.size()) < length) {
        int r = rng.Below(100);
        if (style == 0 || r < 60) {
            s.push_back(static_cast<char16_t>(u'a' + rng.Below(3)));  // a, b, c: what the patterns look for
        } else if (r < 75) {
            // A pair that would overflow the chosen length ends the text instead, so the result
            // can be one unit short of `length`.
            if (static_cast<int>(s.size()) + 2 > length) break;
            s.push_back(0xD83D);  // a surrogate pair
            s.push_back(static_cast<char16_t>(0xDE00 + rng.Below(64)));
        } else if (r < 80) {
            s.push_back(rng.OneIn(2) ? 0xD800 : 0xDC00);  // a lone half
        } else {
            s.push_back(rng.Pick(kOddUnits));
        }
    }
    // One time in three the text is forced to end in 'c', so patterns that look for a trailing c
    // can match.
    if (rng.OneIn(3) && !s.empty()) s.back() = u'c';
    return s;
}

Value RandomNumber(Rng& rng) {
    int r = rng.Below(10);
    // Draws small integers from -2 to 20 60% of the time and table values 20% of the time. The
    // last 20% is a rounded value roughly from -300,000 to 700,000, divided by 100 half the time:
    // a Unit of 0.5 gives 200000, or 2000 after the division.
    if (r < 6) return Value::Number(rng.Between(-2, 20));
    if (r < 8) return Value::Number(rng.Pick(kSpecialNumbers));
    return Value::Number(std::round((rng.Unit() - 0.3) * 1e6) / (rng.OneIn(2) ? 1 : 100));
}

// A scalar value of any kind (empty included).
Value RandomScalar(Rng& rng) {
    // Numbers 35%, words 33%, odd texts 4%, errors 8%, booleans 8% and empty 12%.
    int r = rng.Below(100);
    if (r < 35) return RandomNumber(rng);
    if (r < 68) return Value::Text(kWords[rng.Below(static_cast<int>(kWords.size()))]);
    if (r < 72) return Value::Text(OddText(rng));
    if (r < 80) return Value::Error(rng.Pick(kErrors));
    if (r < 88) return Value::Bool(rng.OneIn(2));
    return Value();
}

// `large` allows one array of thousands of cells (and is used up by it).
Oper RandomArray(Rng& rng, bool& large) {
    int rows, cols;
    // Without `large` the draw stays below 95, so the long and million-cell shapes are never
    // reached.
    int r = rng.Below(large ? 100 : 95);
    if (r < 70) {
        rows = rng.Between(1, 6);
        cols = rng.Between(1, 4);
    } else if (r < 95) {
        rows = rng.Between(1, 300);
        cols = rng.Between(1, 12);
    } else if (r < 99) {
        static const int kLong[][2] = {{20000, 1}, {1, 16384}, {5000, 4}, {1, 20000}, {100000, 1}};
        const auto& shape = rng.Pick(kLong);
        rows = shape[0];
        cols = shape[1];
    } else {
        rows = 250000;  // a million cells
        cols = 4;
    }
    // Either of the huge shapes uses up `large`, so a later argument in the same call cannot draw
    // another one.
    if (r >= 95) large = false;
    std::vector<Value> cells(static_cast<size_t>(rows) * cols);
    // For example, 300 x 12 gives 3,600 cells, which still get full random scalars, while 20000 x
    // 1 gets only numbers from 0 to 50 and words from kWords 8..19.
    const bool plain = cells.size() > 5000;  // big arrays: cheap cells
    for (size_t i = 0; i < cells.size(); ++i) {
        if (plain)
            cells[i] = rng.OneIn(3) ? Value::Number(rng.Between(0, 50)) : Value::Text(kWords[rng.Below(12) + 8]);
        else
            cells[i] = RandomScalar(rng);
    }
    return Oper::Array(rows, cols, cells);
}

// ---------------------------------------------------------------- references

// The used size of a sheet, at least 1 x 1.
void UsedSize(const Sheet& s, int& rows, int& cols) {
    int r0, r1, c0, c1;
    // A sheet with no used range is treated as 1 x 1, so the areas below always have at least one
    // cell.
    if (!s.UsedRange(r0, r1, c0, c1)) {
        rows = cols = 1;
        return;
    }
    // The size counts from row and column 0, and it is capped at 5,000 rows and 40 columns to keep
    // the areas drawn from it bounded.
    rows = std::min(r1 + 1, 5000);
    cols = std::min(c1 + 1, 40);
}

// With `cheap` the area stays inside the sheet's used part (give or take a
// few cells): no whole columns or rows, nothing at the grid's far edges.
Area RandomArea(Rng& rng, const Sheet& s, bool large, bool cheap) {
    int rows, cols;
    UsedSize(s, rows, cols);
    // Rows and columns are drawn up to 2 and 1 past the used part, so single-cell areas and small
    // rectangles can land in blank cells next to the table.
    auto row = [&] { return rng.Below(rows + 3); };
    auto col = [&] { return rng.Below(cols + 2); };
    int r = rng.Below(100);
    if (r < 30) return Area{0, rows - 1, 0, cols - 1};  // the table
    if (r < 40) {  // the table without its header, or one of its columns
        int c = rng.Below(cols);
        // When rows is 1, max keeps the header-less table at {1,1,...}, so its first row never
        // comes after its last.
        return rng.OneIn(2) ? Area{1, std::max(1, rows - 1), 0, cols - 1} : Area{0, rows - 1, c, c};
    }
    if (r < 55) {
        int r0 = row(), c0 = col();
        return Area{r0, r0, c0, c0};
    }
    if (r < 70) {
        int r0 = row(), r1 = row(), c0 = col(), c1 = col();
        return Area{std::min(r0, r1), std::max(r0, r1), std::min(c0, c1), std::max(c0, c1)};
    }
    // Under `cheap`, every draw from 70 up falls back to the whole table.
    if (cheap) return Area{0, rows - 1, 0, cols - 1};
    if (r < 82) {  // whole columns
        int c0 = col();
        int width = rng.OneIn(30) ? rng.Between(4, 8) : rng.Between(1, 2);
        // Usually 1 or 2 columns wide and one time in 30 from 4 to 8, with the last column clipped
        // to kLastCol.
        return Area{0, kLastRow, c0, std::min(kLastCol, c0 + width - 1)};
    }
    if (r < 88) {  // whole rows
        int r0 = row();
        return Area{r0, r0 + rng.Below(3), 0, kLastCol};
    }
    // The whole sheet is returned only when `large` is set and the draw is 97 to 99; every other
    // case lands here.
    if (r < 97 || !large) {  // at the grid's far edges
        int height = rng.Between(1, 4), width = rng.Between(1, 3);
        const int c0 = col();
        if (rng.OneIn(2)) return Area{kLastRow - height + 1, kLastRow, c0, std::min(kLastCol, c0 + width)};
        int r0 = row();
        return Area{r0, r0 + height, kLastCol - width + 1, kLastCol};
    }
    return Area{0, kLastRow, 0, kLastCol};  // the whole sheet
}

Oper RandomReference(Rng& rng, const Sheets& sheets, bool severalAreas, bool large, bool cheap) {
    // Sheet 0 is picked whenever the first draw is 0, and a uniform draw is made otherwise. With
    // four or more sheets that is 1/3 + (2/3)/n for sheet 0, and a single sheet always gives sheet
    // 0.
    const Sheet& s = *sheets.all[rng.Below(std::min<int>(3, static_cast<int>(sheets.all.size()))) == 0
                                     ? 0
                                     : rng.Below(static_cast<int>(sheets.all.size()))];
    std::vector<Area> areas{RandomArea(rng, s, large, cheap)};
    // The extra 1 to 3 areas all lie on the same sheet, because a reference holds only one sheet
    // id.
    if (severalAreas)
        for (int n = rng.Between(1, 3); n > 0; --n) areas.push_back(RandomArea(rng, s, large, cheap));
    return Oper::Ref(s.Id(), areas);
}

Oper RandomValue(Rng& rng, const Sheets& sheets, bool& large) {
    int r = rng.Below(100);
    // Missing 12%, scalar 68%, array 13% and reference 7%.
    if (r < 12) return Oper::Missing();
    if (r < 80) {
        Value v = RandomScalar(rng);
        // An empty scalar becomes a Nil oper, not a value cell.
        return v.kind == Kind::Empty ? Oper::Nil() : Oper::FromValue(v);
    }
    if (r < 93) return RandomArray(rng, large);
    // The host passes its values: a whole column costs a million cells, so
    // those come seldom (and not at all in modest calls).
    const bool cheap = !large || !rng.OneIn(6);
    if (!cheap) large = false;
    return RandomReference(rng, sheets, false, large, cheap);
}

// ---------------------------------------------------------------- sheets

// Fills rows 1..rows of column `c` (row 0 holds its header) in one style.
void FillColumn(Rng& rng, Sheet& s, int c, int rows, int style) {
    // x starts from -5 to 5. Steps of 0 to 3 can repeat a value, so style 0 is non-decreasing and
    // style 1 is non-increasing.
    double x = rng.Between(-5, 5);
    for (int r = 1; r <= rows; ++r) {
        // One cell in 12 is left empty, whatever the style.
        if (rng.OneIn(12)) continue;  // empty
        switch (style) {
            case 0: s.SetNumber(r, c, x += rng.Between(0, 3)); break;   // ascending
            case 1: s.SetNumber(r, c, -(x += rng.Between(0, 3))); break;  // descending
            case 2: s.SetNumber(r, c, rng.Between(0, 9)); break;
            case 3: s.SetText(r, c, kWords[rng.Below(static_cast<int>(kWords.size()))]); break;
            default: s.Set(r, c, RandomScalar(rng)); break;
        }
    }
}

Sheet& Table(Excel& excel, Rng& rng, const std::wstring& book, const std::wstring& name, int rows, int cols) {
    Sheet& s = excel.AddSheet(book, name);
    for (int c = 0; c < cols; ++c) {
        // Headers come from the first 8 words; one column in ten gets no header.
        if (!rng.OneIn(10)) s.SetText(0, c, kWords[rng.Below(8)]);
        // Each column draws its own style from the five in FillColumn.
        FillColumn(rng, s, c, rows, rng.Below(5));
    }
    return s;
}

}  // namespace

Sheets MakeSheets(Excel& excel, uint64_t seed, const std::wstring& book, bool large) {
    Rng rng(seed);
    static const int kRows[] = {0, 1, 2, 5, 10, 10, 11, 40, 300, 2000};
    Sheets out;
    // The first four sheets are always pushed in this order, and the rest of the code relies on
    // index 0 being the Data table. The fourth has the same name in a second workbook, `book` +
    // "x".
    out.all.push_back(&Table(excel, rng, book, L"Data", rng.Pick(kRows), rng.Between(1, 8)));
    out.all.push_back(&Table(excel, rng, book, L"Wide", rng.Between(0, 4), rng.Between(10, 30)));
    out.all.push_back(&excel.AddSheet(book, L"Empty"));
    out.all.push_back(&Table(excel, rng, book + L"x", L"Data", rng.Pick(kRows), rng.Between(1, 5)));
    if (rng.OneIn(3)) {  // long texts
        Sheet& s = Table(excel, rng, book, L"Texts", rng.Between(1, 30), 3);
        for (int n = rng.Between(1, 6); n > 0; --n) s.SetText(rng.Between(1, 20), rng.Below(3), OddText(rng));
        out.all.push_back(&s);
    }
    // OneIn(4) is drawn before `large` is tested, so the draw happens whether or not `large` is
    // set.
    if (rng.OneIn(4) && large) {  // cells at the grid's far corner
        Sheet& s = Table(excel, rng, book, L"Edge", rng.Between(0, 3), 2);
        // These cells push the sheet's used range to the grid's far corner. UsedSize then caps
        // what RandomArea draws from it.
        s.SetNumber(kLastRow, kLastCol, 1);
        s.SetText(kLastRow, 0, u"apple");
        s.SetNumber(kLastRow - 1, 1, 2);
        out.all.push_back(&s);
    }
    return out;
}

// ---------------------------------------------------------------- calls

Sheets RoundSheets(standin::Excel& excel, uint64_t seed, long long k) {
    // Cases of the same round share their sheets. For example, k = 70 gives round 2, with sheets
    // seeded by Mix(seed, 2) in workbook "Book2".
    const long long round = k / kCasesPerRound;
    return MakeSheets(excel, Mix(seed, static_cast<uint64_t>(round)), L"Book" + std::to_wstring(round));
}

Rng CaseRng(uint64_t seed, std::string_view name, long long k) {
    // The stream depends only on the seed, the function name and k, so a single case can be remade
    // without running the cases before it.
    return Rng(Mix(Mix(seed, HashName(name)), static_cast<uint64_t>(k)));
}

void Call::Enter() const {
    // The caller's area is handed over in the order first row, first column, last row, last
    // column.
    if (hasCaller)
        Excel::SetCaller(*callerSheet, caller.firstRow, caller.firstCol, caller.lastRow, caller.lastCol);
    else
        Excel::ClearCaller();
    Excel::SetCalculationThread(calculationThread);
}

namespace {

// Now and then a call over many cells of one text, with that text and a
// long text among its other arguments (a key found in every row, a pattern
// matching every cell whole, a long replacement, fill or not-found value):
// an answer it makes of the long text in every cell passes the answer
// budget (100,000 cells of 22,000 characters and more), and must be
// refused without being built.
struct Bulk {
    size_t key = 0, longText = 0;  // argument positions; 0 for none
    std::u16string word;
};

bool IsValueLetter(char c) { return c == 'Q' || c == 'U'; }

Bulk DrawBulk(Rng& rng, const std::vector<char>& letters, bool large) {
    Bulk b;
    // A bulk call needs `large`, at least two letters and a value letter first, and then passes
    // one time in 25. On any other path it returns an empty word, which marks "no bulk".
    if (!large || letters.size() < 2 || !IsValueLetter(letters[0]) || !rng.OneIn(25)) return b;
    std::vector<size_t> others;
    for (size_t i = 1; i < letters.size(); ++i)
        if (IsValueLetter(letters[i])) others.push_back(i);
    if (others.empty()) return b;
    // Indices 8 to 19 are never empty texts, so a non-empty word reliably means a bulk was drawn.
    b.word = kWords[rng.Below(12) + 8];
    b.longText = others[rng.Below(static_cast<int>(others.size()))];
    // With one other position only, key stays 0, which means none. With more, the loop redraws
    // until key differs from longText; the positions are distinct, so it ends.
    if (others.size() > 1)
        do b.key = others[rng.Below(static_cast<int>(others.size()))];
        while (b.key == b.longText);
    return b;
}

Oper BulkArray(Rng& rng, const std::u16string& word) {
    // Every shape holds 100,000 cells, each one a copy of the word.
    static const int kShapes[][2] = {{100000, 1}, {25000, 4}, {10, 10000}};
    const auto& shape = rng.Pick(kShapes);
    return Oper::Array(shape[0], shape[1], std::vector<Value>(static_cast<size_t>(shape[0]) * shape[1], Value::Text(word)));
}

std::u16string LongText(Rng& rng) {
    // From 22,000 to kMaxText units of a, b and c.
    std::u16string s(static_cast<size_t>(rng.Between(22000, kMaxText)), u'a');
    for (char16_t& c : s) c = static_cast<char16_t>(u'a' + rng.Below(3));
    return s;
}

}  // namespace

Call MakeCall(Rng& rng, const Sheets& sheets, std::string_view typeText, bool large) {
    bool ok = false;
    // A type text that fails gives no letters, so n is 0 and the call gets no arguments.
    std::vector<char> letters = ArgumentLetters(typeText, ok);
    Call call;
    const size_t n = letters.size();
    bool room = large;  // one large argument per call at most
    // Half the time at most 6 arguments are given, otherwise up to n. Zero is possible either way.
    size_t given = rng.OneIn(2) ? static_cast<size_t>(rng.Below(static_cast<int>(std::min<size_t>(n, 6)) + 1))
                                : static_cast<size_t>(rng.Below(static_cast<int>(n) + 1));
    // Drawn beside the call's own draws, which stay as they were: every
    // other call, and the calls the regression tests name, are made as before.
    Rng side(Mix(Rng(rng).Next(), HashName("many cells of one text")));
    const Bulk bulk = DrawBulk(side, letters, large);
    if (!bulk.word.empty()) {
        // The bulk array is the call's one large argument, so `room` is closed to the other draws.
        room = false;
        // All bulk positions must be given. For example, key 1 and longText 3 raise `given` to at
        // least 4; both positions are below n, so letters[i] stays in range.
        given = std::max(given, std::max(bulk.key, bulk.longText) + 1);
    }
    for (size_t i = 0; i < given; ++i) {
        if (!bulk.word.empty() && (i == 0 || i == bulk.key || i == bulk.longText)) {
            call.args.push_back(i == 0 ? BulkArray(side, bulk.word)
                                : i == bulk.key ? Oper::FromValue(Value::Text(bulk.word))
                                                : Oper::FromValue(Value::Text(LongText(side))));
            continue;
        }
        switch (letters[i]) {
            case 'U':
                // The reference branch takes `large` itself rather than `room`, with cheap off and
                // several areas one time in ten.
                call.args.push_back(rng.Below(100) < 55 ? RandomReference(rng, sheets, rng.OneIn(10), large, false)
                                                        : RandomValue(rng, sheets, room));
                break;
            case 'J': call.args.push_back(Oper::FromValue(RandomNumber(rng))); break;
            case 'C': call.args.push_back(Oper::FromValue(Value::Text(kWords[rng.Below(static_cast<int>(kWords.size()))]))); break;
            default: call.args.push_back(RandomValue(rng, sheets, room)); break;
        }
    }
    int r = rng.Below(100);
    // No calling cell 15% of the time, a single cell for 15..54, and up to 12 x 5 for 55 and
    // above.
    if (r >= 15) {
        call.hasCaller = true;
        call.callerSheet = sheets.all[rng.OneIn(4) ? rng.Below(static_cast<int>(sheets.all.size())) : 0];
        int r0 = rng.Between(0, 30), c0 = rng.Between(0, 12);
        int rows = 1, cols = 1;
        if (r >= 55) {
            rows = rng.Between(1, 12);
            cols = rng.Between(1, 5);
        }
        // Only with `large`: either a column 100 to 3,000 tall and 1 to 2 wide, or a single row 50
        // to 300 wide.
        if (r >= 95 && large) {
            rows = rng.OneIn(2) ? rng.Between(100, 3000) : 1;
            cols = rows == 1 ? rng.Between(50, 300) : rng.Between(1, 2);
        }
        // This sets the caller's last row to kLastRow exactly.
        if (rng.OneIn(25)) r0 = kLastRow - rows + 1;  // down at the grid's bottom edge
        call.caller = Area{r0, r0 + rows - 1, c0, c0 + cols - 1};
        // Excel passes a one-area reference to the calling sheet in its
        // short form, which names no sheet.
        for (Oper& arg : call.args) {
            const XLOPER12& v = arg.raw();
            // Only one-area references on the caller's own sheet qualify, and half of them are
            // switched.
            if ((v.xltype & xltypeMask) == xltypeRef && v.val.mref.lpmref->count == 1 &&
                v.val.mref.idSheet == call.callerSheet->Id() && rng.OneIn(2)) {
                const XLREF12& a = v.val.mref.lpmref->reftbl[0];
                arg = Oper::SRef(Area{a.rwFirst, a.rwLast, a.colFirst, a.colLast});
            }
        }
    }
    // A thread-safe call is simulated only when the type text contains '$', and then half the
    // time.
    call.calculationThread = typeText.find('$') != std::string_view::npos && rng.OneIn(2);
    return call;
}

namespace {

std::string Short(std::u16string_view text) {
    // Takes the first 24 UTF-16 units as UTF-8 and writes each control byte as \xNN. For example,
    // a text of 30 units prints as its first 24 units, an ellipsis and [30].
    std::string s = standin::Utf8(text.substr(0, 24));
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return "\"" + out + (text.size() > 24 ? "...\"[" + std::to_string(text.size()) + "]" : "\"");
}

std::string AreaText(const XLREF12& a) {
    // Prints R1C1 form counted from 1: rows 0..4 of column 2 print as R1C3:R5C3.
    return "R" + std::to_string(a.rwFirst + 1) + "C" + std::to_string(a.colFirst + 1) + ":R" +
           std::to_string(a.rwLast + 1) + "C" + std::to_string(a.colLast + 1);
}

std::string SheetName(const Sheets& sheets, IDSHEET id) {
    for (const Sheet* s : sheets.all)
        if (s->Id() == id) return xll::Utf8FromWide(s->FullName());
    // An id that is not among these sheets prints as "?".
    return "?";
}

std::string ScalarText(const XLOPER12& v) {
    standin::CellView c = standin::ViewOf(v);
    switch (v.xltype & xltypeMask) {
        case xltypeNum: {
            char buf[40];
            // 17 significant digits are enough to tell any two doubles apart.
            std::snprintf(buf, sizeof buf, "%.17g", c.num);
            return buf;
        }
        case xltypeStr: return Short(c.text);
        case xltypeBool: return c.b ? "TRUE" : "FALSE";
        case xltypeErr: return standin::Utf8(standin::ErrorText(c.err));
        case xltypeNil: return "<empty>";
        case xltypeMissing: return "<missing>";
        default: return "<type " + std::to_string(v.xltype) + ">";
    }
}

}  // namespace

std::string Describe(const Call& call, const Sheets& sheets) {
    std::string out = "(";
    for (size_t i = 0; i < call.args.size(); ++i) {
        const XLOPER12& v = call.args[i].raw();
        if (i) out += ", ";
        switch (v.xltype & xltypeMask) {
            case xltypeMulti: {
                const int rows = v.val.array.rows, cols = v.val.array.columns;
                out += "{" + std::to_string(rows) + "x" + std::to_string(cols) + ":";
                // Shows the dimensions and at most the first 6 cells. For example, a 2 x 4 array
                // lists 6 cells and ends with ",...}".
                for (int k = 0; k < std::min(rows * cols, 6); ++k) out += (k ? "," : "") + ScalarText(v.val.array.lparray[k]);
                out += rows * cols > 6 ? ",...}" : "}";
                break;
            }
            case xltypeRef: {
                out += SheetName(sheets, v.val.mref.idSheet) + "!";
                for (WORD k = 0; k < v.val.mref.lpmref->count; ++k)
                    out += (k ? "," : "") + AreaText(v.val.mref.lpmref->reftbl[k]);
                break;
            }
            case xltypeSRef: out += "(calling sheet)!" + AreaText(v.val.sref.ref); break;
            default: out += ScalarText(v);
        }
    }
    out += ")";
    if (call.hasCaller)
        out += " called from " + xll::Utf8FromWide(call.callerSheet->FullName()) + "!" +
               AreaText(XLREF12{call.caller.firstRow, call.caller.lastRow, call.caller.firstCol, call.caller.lastCol});
    else
        out += " with no calling cell";
    if (call.calculationThread) out += " on a calculation thread";
    return out;
}

}  // namespace fuzz
