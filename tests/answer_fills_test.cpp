// Values that many cells of an answer repeat: IFERRORX's Value_if_error, the
// lookups' not-found values, the answer of a row that many keys find, and
// MATCHES's rows that join many rows and its No_Match value, UNPIVOT's kept
// cells and attribute names, REPEAT's copies, SLICES's rows and columns
// chosen again, the stacking functions' fill and the columns of a table that
// several header keys take.
// Each is stored once in the answer, its text shared by every cell that
// shows it, and counted against the answer budget in each of those cells:
// such answers come back at once, or as #NUM! beyond the budget.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "budget_support.h"
#include "entry_calls.h"
#include "toolkit/xloper.h"
#include "lookup/advanced_lookup.h"
#include "lookup/regex_lookup.h"

XLL_EXPORT LPXLOPER12 XLL_CALL IFERRORX_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL MATCHES_12(XLL_PARAMS_7(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL MISSMATCHES_12(XLL_PARAMS_5(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL UNPIVOT_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL REPEAT_12(XLL_PARAMS_3(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL SLICES_12(XLL_PARAMS_3(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL HSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL HDR_VSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL HDR_HSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL PAD_TEXT_12(LPXLOPER12 pad, LPXLOPER12 text, int32_t length, LPXLOPER12 padEnd);
XLL_EXPORT LPXLOPER12 XLL_CALL REVERSE_TEXT_12(XLL_PARAMS_2(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL SPLIT_TEXT_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL RESIZE_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL PAD_ARRAY_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL SPLICEROWS_12(XLL_PARAMS_5(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL SPLICECOLS_12(XLL_PARAMS_5(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VECTOR_12(XLL_PARAMS_5(LPXLOPER12));

using namespace testing_support;
using namespace entry_calls;

namespace {

class AnswerFillsTest : public LookupSheetTest {};

// An array answer's shape and its texts, then given back as Excel does.
struct Shape {
    bool array = false;
    int rows = 0, cols = 0;
    size_t texts = 0;         // cells holding a text
    size_t storedTexts = 0;   // distinct texts among them
    size_t longestText = 0;
};

Shape Inspect(LPXLOPER12 r) {
    Shape s;
    s.array = (r->xltype & xltypeMask) == xltypeMulti;
    if (s.array) {
        s.rows = r->val.array.rows;
        s.cols = r->val.array.columns;
        std::set<const XCHAR*> stored;
        for (size_t i = 0; i < static_cast<size_t>(s.rows) * s.cols; ++i) {
            const XLOPER12& cell = r->val.array.lparray[i];
            if ((cell.xltype & xltypeMask) != xltypeStr) continue;
            ++s.texts;
            stored.insert(cell.val.str);
            s.longestText = std::max<size_t>(s.longestText, static_cast<size_t>(cell.val.str[0]));
        }
        s.storedTexts = stored.size();
    }
    if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
    return s;
}

std::string Text(size_t n) { return std::string(n, 'f'); }

TEST_F(AnswerFillsTest, IferrorxFillsAWholeColumnWithOneText) {
    // A whole column of #N/A. The budget leaves each cell 4064 bytes beyond
    // the cell itself: a text of 2031 characters and its length unit.
    const Oper errors = Oper::Array(xll::kMaxRows, 1, std::vector<Value>(xll::kMaxRows, E(xlerrNA)));
    const Shape filled = Inspect(CallRaw(IFERRORX_12, {errors, Str(Text(2031))}));
    EXPECT_TRUE(filled.array);
    EXPECT_EQ(filled.rows, xll::kMaxRows);
    EXPECT_EQ(filled.cols, 1);
    EXPECT_EQ(filled.texts, static_cast<size_t>(xll::kMaxRows));
    EXPECT_EQ(filled.storedTexts, 1u);
    EXPECT_EQ(filled.longestText, 2031u);
    EXPECT_EQ(Call(IFERRORX_12, {errors, Str(Text(2032))}), "#NUM!");
    EXPECT_EQ(Call(IFERRORX_12, {errors, Str(Text(32767))}), "#NUM!");
    // Only the cells replaced are counted: #N/A let through needs no fill.
    const Shape through = Inspect(CallRaw(IFERRORX_12, {errors, Str(Text(32767)), Bool(true)}));
    EXPECT_EQ(through.rows, xll::kMaxRows);
    EXPECT_EQ(through.texts, 0u);
}

// The not-found value of 100,000 keys found nowhere (empty cells are the
// key 0): a 1000-character text is stored once; a 32767-character one would
// take 6.5 GB in Excel's cells, beyond the budget.
TEST_F(AnswerFillsTest, NotFoundValuesAreStoredOnceWithinTheBudget) {
    Put(0, 0, 2, {T("a"), N(1), T("b"), N(2)});
    constexpr int kKeys = 100000;
    const Oper keys = Oper::Array(kKeys, 1, std::vector<Value>(kKeys, Value{}));
    const Oper tables[] = {Ref(0, 0, 1, 1), Arr(2, 2, {T("a"), N(1), T("b"), N(2)})};
    const struct {
        const char* name;
        int cols;
        LPXLOPER12 (*call)(const Oper& keys, const Oper& table, const Oper& notFound);
    } lookups[] = {
        {"AVLOOKUP2", 1,
         [](const Oper& k, const Oper& t, const Oper& f) { return CallRaw(AVLOOKUP2_12, {k, t, Num(2), kOmitted, f}); }},
        {"AVLOOKUPS2", 2,
         [](const Oper& k, const Oper& t, const Oper& f) {
             return CallRaw(AVLOOKUPS2_12, {k, t, Row({N(1), N(2)}), kOmitted, f});
         }},
        {"AMATCH2", 1, [](const Oper& k, const Oper& t, const Oper& f) { return CallRaw(AMATCH2_12, {k, t, kOmitted, f}); }},
        {"Rgx.AVLOOKUP2", 1,
         [](const Oper& k, const Oper& t, const Oper& f) { return CallRaw(Rgx_AVLOOKUP2_12, {k, t, Num(2), f}); }},
        {"Rgx.AMATCH2", 1, [](const Oper& k, const Oper& t, const Oper& f) { return CallRaw(Rgx_AMATCH2_12, {k, t, f}); }},
    };
    for (const auto& l : lookups) {
        for (const Oper& table : tables) {
            const std::string label = std::string(l.name) + (&table == &tables[0] ? " on a range" : " on an array");
            const Shape shared = Inspect(l.call(keys, table, Str(Text(1000))));
            EXPECT_EQ(shared.rows, kKeys) << label;
            EXPECT_EQ(shared.cols, l.cols) << label;
            EXPECT_EQ(shared.texts, static_cast<size_t>(kKeys) * l.cols) << label;
            EXPECT_EQ(shared.storedTexts, 1u) << label;
            EXPECT_EQ(ShowCells(Take(l.call(keys, table, Str(Text(32767))))), "#NUM!") << label;
            EXPECT_EQ(Inspect(l.call(keys, table, Num(0))).rows, kKeys) << label << ", a number fill";
        }
    }
}

// The answer cells of a row that many keys find are the same texts: stored
// once, and counted in each cell.
TEST_F(AnswerFillsTest, ARowFoundByManyKeysSharesItsAnswer) {
    constexpr int kKeys = 100000;
    const Oper keys = Oper::Array(kKeys, 1, std::vector<Value>(kKeys, T("k")));
    for (const size_t length : {size_t{1000}, size_t{32767}}) {
        Put(0, 0, 2, {T("k"), T(Text(length))});
        for (const Oper& table : {Ref(0, 0, 0, 1), Arr(1, 2, {T("k"), T(Text(length))})}) {
            LPXLOPER12 r = CallRaw(AVLOOKUP2_12, {keys, table, Num(2)});
            if (length == 32767) {
                EXPECT_EQ(ShowCells(Take(r)), "#NUM!");
                continue;
            }
            const Shape shared = Inspect(r);
            EXPECT_EQ(shared.rows, kKeys);
            EXPECT_EQ(shared.texts, static_cast<size_t>(kKeys));
            EXPECT_EQ(shared.storedTexts, 1u);
            EXPECT_EQ(shared.longestText, length);
        }
    }
}

// A Right row that joins 70,000 Left rows (and the other way round for
// types 6 and 7) shows its text in each of them: stored once, counted in
// each. With 32767 characters the answer would take 4.59 GB in Excel's cells.
TEST_F(AnswerFillsTest, MatchesSharesARowThatJoinsManyRows) {
    constexpr int kRows = 70000;
    const Oper ones = Oper::Array(kRows, 1, std::vector<Value>(kRows, N(1)));
    for (const int type : {4, 5, 6, 7}) {
        const Oper right = Arr(1, 2, {N(1), T(Text(1000))});
        const Shape shared = Inspect(CallRaw(MATCHES_12, {ones, right, Num(type)}));
        EXPECT_EQ(shared.rows, kRows) << type;
        EXPECT_EQ(shared.cols, 3) << type;
        EXPECT_EQ(shared.texts, static_cast<size_t>(kRows)) << type;
        EXPECT_EQ(shared.storedTexts, 1u) << type;
        EXPECT_EQ(shared.longestText, 1000u) << type;
        EXPECT_EQ(Call(MATCHES_12, {ones, Arr(1, 2, {N(1), T(Text(32767))}), Num(type)}), "#NUM!") << type;
    }
}

// No_Match is counted in the cells that show it, not in every cell, and
// stored once. Beside a whole column of Left rows without a partner, the
// budget leaves each of them 4032 bytes beyond the two cells: a text of 2015
// characters and its length unit. Joined rows, and MISSMATCHES's rows of one
// side alone, show none of it.
TEST_F(AnswerFillsTest, MatchesCountsNoMatchWhereItShows) {
    constexpr int kRows = xll::kMaxRows;
    std::vector<Value> keys(kRows, N(5));
    keys[0] = N(0);  // the header row, joined to Right's by the key column named
    const Oper left = Oper::Array(kRows, 1, keys), right = Arr(1, 1, {N(7)});
    const Shape alone = Inspect(CallRaw(MATCHES_12, {left, right, Num(4), Num(1), kOmitted, kOmitted, Str(Text(2015))}));
    EXPECT_EQ(alone.rows, kRows);
    EXPECT_EQ(alone.cols, 2);
    EXPECT_EQ(alone.texts, static_cast<size_t>(kRows - 1));
    EXPECT_EQ(alone.storedTexts, 1u);
    EXPECT_EQ(ShowCells(Take(CallRaw(MATCHES_12, {left, right, Num(4), Num(1), kOmitted, kOmitted, Str(Text(2016))}))),
              "#NUM!");

    const Oper ones = Oper::Array(kRows, 1, std::vector<Value>(kRows, N(1)));
    const Shape joined = Inspect(CallRaw(
        MATCHES_12, {ones, Arr(1, 2, {N(1), T("x")}), Num(4), kOmitted, kOmitted, kOmitted, Str(Text(32767))}));
    EXPECT_EQ(joined.rows, kRows);
    EXPECT_EQ(joined.texts, static_cast<size_t>(kRows));
    EXPECT_EQ(joined.storedTexts, 1u);

    // Left rows without a partner and a Right one: a whole column again.
    const Oper other = Arr(1, 1, {N(-7)});
    std::vector<Value> distinct(kRows - 1);
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = N(static_cast<double>(i) + 1);
    const Oper unmatched = Oper::Array(kRows - 1, 1, distinct);
    const Shape leftOnly = Inspect(CallRaw(MISSMATCHES_12, {unmatched, other, Num(1), Num(1), Str(Text(32767))}));
    EXPECT_EQ(leftOnly.rows, kRows - 1);
    EXPECT_EQ(leftOnly.texts, 0u);
    const Shape both = Inspect(CallRaw(MISSMATCHES_12, {unmatched, other, Num(3), Num(1), Str(Text(2015))}));
    EXPECT_EQ(both.rows, kRows);
    EXPECT_EQ(both.texts, static_cast<size_t>(kRows));
    EXPECT_EQ(both.storedTexts, 1u);
    EXPECT_EQ(ShowCells(Take(CallRaw(MISSMATCHES_12, {unmatched, other, Num(3), Num(1), Str(Text(2016))}))), "#NUM!");
}

// UNPIVOT repeats a data row's kept cells in each row it gives (an empty
// kept cell repeats the row above), and each unpivoted column's header in
// each of its rows: every such text is stored once.
TEST_F(AnswerFillsTest, UnpivotSharesTheCellsItRepeats) {
    constexpr int kData = 1000;
    std::vector<Value> cells = {T("Name"), T("A"), T("B"), T("C")};
    for (int r = 0; r < kData; ++r) {
        cells.push_back(r % 2 ? kEmpty : T(Text(1000)));
        for (int c = 1; c < 4; ++c) cells.push_back(N(c));
    }
    const Oper table = Oper::Array(kData + 1, 4, cells);
    const Shape shared = Inspect(CallRaw(UNPIVOT_12, {table, kOmitted, Num(1)}));
    EXPECT_EQ(shared.rows, 1 + 3 * kData);
    EXPECT_EQ(shared.cols, 3);
    EXPECT_EQ(shared.texts, static_cast<size_t>(3 + 2 * 3 * kData)) << "the header, the names, the attributes";
    EXPECT_EQ(shared.storedTexts, static_cast<size_t>(3 + kData / 2 + 3));
    EXPECT_EQ(shared.longestText, 1000u);
}

// REPEAT's copies of an array share the texts of the first: every cell
// shows the input's cell, across slabs of the input's rows too.
TEST_F(AnswerFillsTest, RepeatSharesTheTextsOfItsFirstCopy) {
    const Oper block = Arr(2, 2, {T(Text(1000)), N(1), T("b"), kEmpty});
    const Shape shared = Inspect(CallRaw(REPEAT_12, {block, Num(300), Num(200)}));
    EXPECT_EQ(shared.rows, 600);
    EXPECT_EQ(shared.cols, 400);
    EXPECT_EQ(shared.texts, 2u * 300 * 200);
    EXPECT_EQ(shared.storedTexts, 2u);

    constexpr int kRows = 300;
    std::vector<Value> cells;
    for (int r = 0; r < kRows; ++r) cells.insert(cells.end(), {T("r" + std::to_string(r)), N(r)});
    const standin::Reading tiled = Take(CallRaw(REPEAT_12, {Oper::Array(kRows, 2, cells), Num(2), Num(3)}));
    ASSERT_EQ(tiled.rows, 2 * kRows);
    ASSERT_EQ(tiled.cols, 6);
    for (int r = 0; r < tiled.rows; ++r)
        for (int c = 0; c < tiled.cols; ++c)
            ASSERT_TRUE(SameValue(tiled.at(r, c), cells[static_cast<size_t>(r % kRows) * 2 + c % 2])) << r << "," << c;
}

// SLICES's rows and columns chosen again share the cells of their first
// copy, whether the columns chosen are adjacent or not.
TEST_F(AnswerFillsTest, SlicesSharesRowsAndColumnsChosenAgain) {
    const Oper table = Arr(2, 2, {T(Text(1000)), N(1), T("b"), kEmpty});
    std::vector<Value> picks(1000);
    for (size_t i = 0; i < picks.size(); ++i) picks[i] = N(i % 3 ? 1 : 2);
    const Oper rows = Oper::Array(1, 1000, picks);
    for (const Oper& cols : {kOmitted, Arr(1, 3, {N(1), N(2), N(1)})}) {
        const Shape shared = Inspect(CallRaw(SLICES_12, {table, rows, cols}));
        EXPECT_EQ(shared.rows, 1000);
        EXPECT_EQ(shared.texts, (cols.raw().xltype == xltypeMissing ? 1u : 2u) * 1000);
        EXPECT_EQ(shared.storedTexts, 2u);
    }
    EXPECT_EQ(Call(SLICES_12, {Arr(2, 2, {T("a"), N(1), T("b"), kEmpty}), Arr(1, 3, {N(2), N(1), N(2)}),
                               Arr(1, 3, {N(1), N(2), N(1)})}),
              "{b,,b;a,1,a;b,,b}");
    EXPECT_EQ(Call(SLICES_12, {Arr(2, 2, {T("a"), N(1), T("b"), kEmpty}), Arr(1, 3, {N(2), N(1), N(2)})}),
              "{b,;a,1;b,}");
}

// The stacking functions count their fill in the cells that show it, not
// in every cell of the answer. A column of errors beside a two-wide row
// leaves the fill in a whole column: 2015 characters fit, as beside
// MATCHES's rows without a partner. Blocks 16,000 wide (high) beside one
// 384 wide (high) leave it in 26,496 cells, 1.7 GB of 75 GB counted before.
TEST_F(AnswerFillsTest, StackingCountsTheFillWhereItShows) {
    constexpr int kRows = xll::kMaxRows - 1;
    const Oper errors = Oper::Array(kRows, 1, std::vector<Value>(kRows, E(xlerrNA)));
    const Shape column = Inspect(CallRaw(VSTACK_12, {Str(Text(2015)), errors, Arr(1, 2, {N(1), N(2)})}));
    EXPECT_EQ(column.rows, xll::kMaxRows);
    EXPECT_EQ(column.texts, static_cast<size_t>(kRows));
    EXPECT_EQ(column.storedTexts, 1u);
    EXPECT_EQ(Call(VSTACK_12, {Str(Text(2016)), errors, Arr(1, 2, {N(1), N(2)})}), "#NUM!");

    const std::vector<Value> wide(70 * 16000, N(1)), narrow(384, N(2));
    const struct {
        const char* name;
        LPXLOPER12(XLL_CALL* fn)(XLL_PARAMS_30(LPXLOPER12));
        Oper big, small;
    } cases[] = {
        {"VSTACK", VSTACK_12, Oper::Array(16000, 70, wide), Oper::Array(384, 1, narrow)},
        {"HSTACK", HSTACK_12, Oper::Array(70, 16000, wide), Oper::Array(1, 384, narrow)},
    };
    for (const auto& c : cases) {
        const Shape filled = Inspect(CallRaw(c.fn, {Str(Text(32767)), c.big, c.small}));
        EXPECT_TRUE(filled.array) << c.name;
        EXPECT_EQ(filled.texts, 69u * 384) << c.name;
        EXPECT_EQ(filled.storedTexts, 1u) << c.name;
    }
}

// HDR.VSTACK and HDR.HSTACK the same: the fill under the keys a table has
// no column for; and a table's column that several equal keys take is
// shared by them, and counted under each.
TEST_F(AnswerFillsTest, HeaderStackingCountsWhatEachKeyShows) {
    constexpr int kRows = xll::kMaxRows - 1;
    std::vector<Value> table(kRows + 1, N(1));
    table[0] = T("a");
    const Oper keys = Arr(1, 2, {T("a"), T("b")}), column = Oper::Array(kRows + 1, 1, table);
    const Shape filled = Inspect(CallRaw(HDR_VSTACK_12, {Str(Text(2015)), keys, column}));
    EXPECT_EQ(filled.rows, xll::kMaxRows);
    EXPECT_EQ(filled.texts, static_cast<size_t>(kRows) + 2);
    EXPECT_EQ(filled.storedTexts, 3u);
    EXPECT_EQ(Call(HDR_VSTACK_12, {Str(Text(2016)), keys, column}), "#NUM!");

    // 1000 keys "a" over 200 rows of texts: 200,000 cells.
    constexpr int kKeys = 1000, kData = 200;
    for (const size_t length : {size_t{1000}, size_t{32767}}) {
        std::vector<Value> texts = {T("A")};
        for (int r = 0; r < kData; ++r) texts.push_back(T(Text(length)));
        const struct {
            LPXLOPER12(XLL_CALL* fn)(XLL_PARAMS_30(LPXLOPER12));
            Oper header, table;
        } cases[] = {
            {HDR_VSTACK_12, Oper::Array(1, kKeys, std::vector<Value>(kKeys, T("a"))), Oper::Array(kData + 1, 1, texts)},
            {HDR_HSTACK_12, Oper::Array(kKeys, 1, std::vector<Value>(kKeys, T("a"))), Oper::Array(1, kData + 1, texts)},
        };
        for (const auto& c : cases) {
            LPXLOPER12 r = CallRaw(c.fn, {kOmitted, c.header, c.table});
            if (length == 32767) {  // 13 GB in Excel's cells
                EXPECT_EQ(ShowCells(Take(r)), "#NUM!");
                continue;
            }
            const Shape shared = Inspect(r);
            EXPECT_EQ(shared.texts, static_cast<size_t>(kKeys) * (kData + 1));
            EXPECT_EQ(shared.storedTexts, static_cast<size_t>(kKeys) + kData) << "the header's and each row's";
        }
    }
}

// A table's texts are counted to the byte under every key that shows them,
// through every slab of rows the copy takes: 1024 keys "a" over 300 rows of
// texts fill the budget exactly (301 x 1024 cells, the header's "a" and the
// rows' texts in each of the 1024 columns); one character more in the last
// row, whose slab comes after the first is built, is #NUM!.
TEST_F(AnswerFillsTest, HeaderStackingCountsATablesTextsToTheByte) {
    constexpr int kKeys = 1024, kData = 300;
    for (const size_t last : {size_t{6808}, size_t{6809}}) {
        std::vector<Value> texts = {T("A")};
        for (int r = 0; r < kData - 1; ++r) texts.push_back(T(Text(6974)));
        texts.push_back(T(Text(last)));
        const std::vector<Value> header(kKeys, T("a"));
        const struct {
            const char* name;
            LPXLOPER12(XLL_CALL* fn)(XLL_PARAMS_30(LPXLOPER12));
            Oper header, table;
            int rows, cols;
        } cases[] = {
            {"HDR.VSTACK", HDR_VSTACK_12, Oper::Array(1, kKeys, header), Oper::Array(kData + 1, 1, texts), kData + 1,
             kKeys},
            {"HDR.HSTACK", HDR_HSTACK_12, Oper::Array(kKeys, 1, header), Oper::Array(1, kData + 1, texts), kKeys,
             kData + 1},
        };
        for (const auto& c : cases) {
            LPXLOPER12 r = CallRaw(c.fn, {kOmitted, c.header, c.table});
            if (last == 6809) {
                EXPECT_EQ(ShowCells(Take(r)), "#NUM!") << c.name;
                continue;
            }
            const Shape full = Inspect(r);
            EXPECT_EQ(full.rows, c.rows) << c.name;
            EXPECT_EQ(full.cols, c.cols) << c.name;
            EXPECT_EQ(full.texts, static_cast<size_t>(kKeys) * (kData + 1)) << c.name;
        }
    }
}

// While alive, blocks of 32 KB or more are mapped afresh and given back when
// freed, never kept for later, and the process may map only `bytes` more
// address space than it holds once limit() is called: an answer built past
// that runs out of memory.
class AddressSpaceLimit {
public:
    AddressSpaceLimit() {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024);
        getrlimit(RLIMIT_AS, &saved_);
    }
    void Limit(rlim_t bytes) {
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + bytes;
        if (pages > 0) setrlimit(RLIMIT_AS, &limit);
    }
    void Lift() { setrlimit(RLIMIT_AS, &saved_); }
    ~AddressSpaceLimit() {
        Lift();
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // the allocator's default
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit saved_{};
};

// Long texts past the budget are refused before the answer is built,
// holding little more than the input: 1000 rows of 32,767-character texts
// under 5 keys (64 MB of texts, stored once and counted under each key)
// pass a 256 MB budget, and are #NUM! with 8 MB of memory to spare, where
// building them until the budget ran out would store 48 MB.
TEST_F(AnswerFillsTest, HeaderStackingRefusesLongTextsBeforeBuilding) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers map address space of their own as they go";
#endif
    AddressSpaceLimit memory;
    constexpr int kData = 1000, kKeys = 5;
    std::vector<Value> texts = {T("A")};
    for (int r = 0; r < kData; ++r) texts.push_back(T(Text(32767)));
    const struct {
        const char* name;
        LPXLOPER12(XLL_CALL* fn)(XLL_PARAMS_30(LPXLOPER12));
        Oper header, table;
    } cases[] = {
        {"HDR.VSTACK", HDR_VSTACK_12, Oper::Array(1, kKeys, std::vector<Value>(kKeys, T("a"))),
         Oper::Array(kData + 1, 1, texts)},
        {"HDR.HSTACK", HDR_HSTACK_12, Oper::Array(kKeys, 1, std::vector<Value>(kKeys, T("a"))),
         Oper::Array(1, kData + 1, texts)},
    };
    const BudgetScope budget(int64_t{256} << 20);
    for (const auto& c : cases) {
        std::vector<Oper> args{kOmitted, c.header, c.table};
        memory.Limit(rlim_t{8} << 20);
        LPXLOPER12 r = CallRaw(c.fn, std::move(args));
        memory.Lift();
        EXPECT_EQ(ShowCells(Take(r)), "#NUM!") << c.name;
    }
}

// Every answer is held to the budget as its array is built, whatever the
// function: with the budget just its size it answers as before, one byte
// less and it is #NUM!. Texts written cell by cell (padded, substituted,
// reversed, split), fills that show in a few cells only, cells repeated
// across an answer, an empty kept cell repeating the row above: each cell
// counted as Excel holds it, no more and no less, ahead or as built.
TEST_F(AnswerFillsTest, EveryAnswerIsHeldToTheBudgetAtItsExactSize) {
    const std::vector<Value> lookupTable = {T("k0"), T(Text(300)), T("k1"), T("x"), T("k2"), N(3)};
    Put(0, 0, 2, lookupTable);
    const Oper texts = Col({T("a b"), T("a b"), T("ab"), T("a b c")});
    const Oper twoByTwo = Arr(2, 2, {T("a"), N(1), T("b"), N(2)});
    const Oper keys = Col({T("k0"), T("k1"), T("k0"), T("k9")}), answerColumns = Row({N(2), N(2), N(1)});
    const struct {
        const char* name;
        std::function<LPXLOPER12()> call;
    } cases[] = {
        {"PAD.TEXT", [&] { return PAD_TEXT_12(Str("-").get(), Oper(texts).get(), 50, Oper().get()); }},
        {"Rgx.SUBSTITUTE", [&] { return CallRaw(Rgx_SUBSTITUTE_12, {texts, Str("a b"), Str(Text(90))}); }},
        {"REVERSE.TEXT", [&] { return CallRaw(REVERSE_TEXT_12, {texts}); }},
        {"SPLIT.TEXT", [&] { return CallRaw(SPLIT_TEXT_12, {texts}); }},
        {"SPLIT.TEXT, the first two", [&] { return CallRaw(SPLIT_TEXT_12, {texts, kOmitted, Num(-2)}); }},
        {"RESIZE", [&] { return CallRaw(RESIZE_12, {texts, Num(6), Num(2), kOmitted, kOmitted, Str(Text(70))}); }},
        {"PAD.ARRAY", [&] { return CallRaw(PAD_ARRAY_12, {Str(Text(70)), texts, Num(5), Num(3)}); }},
        {"SPLICEROWS", [&] { return CallRaw(SPLICEROWS_12, {twoByTwo, Num(1), kOmitted, texts, Str(Text(70))}); }},
        {"SPLICEROWS, one wide",
         [&] { return CallRaw(SPLICEROWS_12, {twoByTwo, Num(1), Num(1), Str("s"), Str(Text(70))}); }},
        {"SPLICECOLS",
         [&] { return CallRaw(SPLICECOLS_12, {twoByTwo, Num(0), kOmitted, Row({T("s"), T("t")}), Str(Text(70))}); }},
        {"UNPIVOT",
         [&] {
             const Oper table = Arr(4, 3, {T("Name"), T("A"), T("B"), T(Text(40)), N(1), kEmpty, kEmpty, N(2), T("q"),
                                           T("r"), kEmpty, N(4)});
             return CallRaw(UNPIVOT_12, {table, kOmitted, Num(1)});
         }},
        {"UNPIVOT, an empty header repeating the attribute above",
         [&] {
             const Oper table = Arr(3, 4, {T("Name"), T(Text(30)), kEmpty, T("B"), T("p"), N(1), N(2), kEmpty, kEmpty,
                                           kEmpty, N(3), T(Text(20))});
             return CallRaw(UNPIVOT_12, {table, kOmitted, Num(1)});
         }},
        {"UNPIVOT, two header rows with empty cells",
         [&] {
             const Oper table = Arr(4, 4, {T("K"), T(Text(25)), kEmpty, T("y"), T("x"), kEmpty, T("Q2"), T(Text(15)),
                                           T("a"), N(1), N(2), N(3), T("b"), kEmpty, T("z"), N(4)});
             return CallRaw(UNPIVOT_12, {table, kOmitted, Num(1), kOmitted, kOmitted, Num(2)});
         }},
        {"REPEAT", [&] { return CallRaw(REPEAT_12, {texts, Num(3), Num(2)}); }},
        {"IFERRORX", [&] { return CallRaw(IFERRORX_12, {Col({E(xlerrNA), N(1), T("z"), E(xlerrDiv0)}), Str(Text(80))}); }},
        {"VSTACK", [&] { return CallRaw(VSTACK_12, {Str(Text(60)), texts, Row({N(1), T("y"), N(2)})}); }},
        {"VSTACK of a single value", [&] { return CallRaw(VSTACK_12, {Str(Text(60)), Str("abc"), Row({N(1), T("y"), N(2)})}); }},
        {"HSTACK", [&] { return CallRaw(HSTACK_12, {Str(Text(60)), texts, Row({N(1), T("y")})}); }},
        {"HDR.VSTACK",
         [&] { return CallRaw(HDR_VSTACK_12, {Str(Text(60)), Row({T("a"), T("b"), T("a")}), Col({T("A"), T(Text(30)), N(1)})}); }},
        {"SLICES", [&] { return CallRaw(SLICES_12, {texts, Row({N(1), N(1), N(3)})}); }},
        {"MATCHES",
         [&] {
             return CallRaw(MATCHES_12, {Col({N(1), N(2), N(1)}), Arr(2, 2, {N(1), T(Text(50)), N(1), T("w")}), Num(4),
                                         kOmitted, kOmitted, kOmitted, Str(Text(25))});
         }},
        {"MISSMATCHES",
         [&] { return CallRaw(MISSMATCHES_12, {Col({N(1), N(2), N(3)}), Col({N(1), N(7)}), Num(3), Num(1), Str(Text(25))}); }},
        {"Rgx.MID", [&] { return CallRaw(Rgx_MID_12, {texts, Str("b.*")}); }},
        {"AVLOOKUP2",
         [&] { return CallRaw(AVLOOKUP2_12, {keys, Arr(3, 2, lookupTable), answerColumns, kOmitted, Str(Text(20))}); }},
        {"AVLOOKUP2 on a range",
         [&] { return CallRaw(AVLOOKUP2_12, {keys, Ref(0, 0, 2, 1), answerColumns, kOmitted, Str(Text(20))}); }},
    };
    for (const auto& c : cases) {
        const std::string shown = Show(Take(c.call()));
        const int64_t size = BudgetSize(c.call());
        ASSERT_GT(size, 0) << c.name << ": " << shown;
        {
            BudgetScope exact(size);
            EXPECT_EQ(Show(Take(c.call())), shown) << c.name;
        }
        BudgetScope under(size - 1);
        EXPECT_EQ(ShowCells(Take(c.call())), "#NUM!") << c.name;
    }
}

}  // namespace

namespace {

// Fills that show in a few cells of a tall answer are counted there only: a
// text of 32,767 characters in one cell below 65,504 numbers, or in none
// (a one-wide splice fills whole rows), answers; 65,505 cells of it are the
// edge, as REPEAT's copies of it.
TEST_F(AnswerFillsTest, AFillIsCountedOnlyInTheCellsThatShowIt) {
    constexpr int kRows = 65504;
    std::vector<Value> numbers(kRows);
    for (int i = 0; i < kRows; ++i) numbers[static_cast<size_t>(i)] = N(i + 1);
    const Oper column = Oper::Array(kRows, 1, numbers), longText = Str(Text(32767));
    const std::vector<Value> wideNumbers(4 * 16383, N(1));
    const Oper wide = Oper::Array(4, 16383, wideNumbers);
    const struct {
        const char* name;
        std::function<LPXLOPER12()> call;
        int rows, cols;
        size_t texts;
    } cases[] = {
        {"RESIZE", [&] { return CallRaw(RESIZE_12, {column, Num(kRows + 1), Num(1), kOmitted, kOmitted, longText}); },
         kRows + 1, 1, 1},
        {"PAD.ARRAY", [&] { return CallRaw(PAD_ARRAY_12, {longText, column, Num(kRows + 1), Num(1)}); }, kRows + 1, 1, 1},
        {"SPLICEROWS", [&] { return CallRaw(SPLICEROWS_12, {column, kOmitted, kOmitted, Num(5), longText}); }, kRows + 1,
         1, 0},
        {"SPLICECOLS", [&] { return CallRaw(SPLICECOLS_12, {wide, kOmitted, kOmitted, Num(5), longText}); }, 4, 16384, 0},
        {"RESIZE of the text", [&] { return CallRaw(RESIZE_12, {longText, Num(kRows), Num(1), kOmitted, kOmitted, longText}); },
         kRows, 1, kRows},
        {"REPEAT", [&] { return CallRaw(REPEAT_12, {longText, Num(kRows)}); }, kRows, 1, kRows},
    };
    for (const auto& c : cases) {
        const Shape shape = Inspect(c.call());
        EXPECT_EQ(shape.rows, c.rows) << c.name;
        EXPECT_EQ(shape.cols, c.cols) << c.name;
        EXPECT_EQ(shape.texts, c.texts) << c.name;
        EXPECT_LE(shape.storedTexts, 2u) << c.name << ": the input's and the fill's, each once";
    }
    EXPECT_EQ(Call(RESIZE_12, {longText, Num(kRows + 1), Num(1), kOmitted, kOmitted, longText}), "#NUM!");
    EXPECT_EQ(Call(REPEAT_12, {longText, Num(kRows + 1)}), "#NUM!");

    // VECTOR from a calling range taller than its numbers: the fill below them only.
    standin::Excel::SetCaller(*calc, 0, 0, 65599, 0);
    const Shape vector = Inspect(CallRaw(VECTOR_12, {Num(1), Num(65000), Num(1), Bool(false), longText}));
    EXPECT_EQ(vector.rows, 65600);
    EXPECT_EQ(vector.texts, 600u);
    EXPECT_EQ(vector.storedTexts, 1u);
}

// Texts written cell by cell are counted as they are written, or before
// when their size is known: PAD.TEXT of 65,505 texts to 32,767 characters
// is refused at once, as is a lookup whose answer columns name a column of
// long texts 16,384 times for four keys; three keys share one text a row.
TEST_F(AnswerFillsTest, TextsWrittenCellByCellAreHeldToTheBudget) {
    const Oper tx = Oper::Array(65505, 1, std::vector<Value>(65505, T("a b")));
    EXPECT_EQ(ShowCells(Take(PAD_TEXT_12(Str("-").get(), Oper(tx).get(), 32767, Oper().get()))), "#NUM!");

    std::vector<Value> rows;
    for (int k = 0; k < 5; ++k) rows.insert(rows.end(), {T("k" + std::to_string(k)), T(std::string(32767, 'x'))});
    Put(0, 0, 2, rows);
    const Oper twos = Oper::Array(1, 16384, std::vector<Value>(16384, N(2)));
    const auto keys = [](int n) {
        std::vector<Value> k;
        for (int i = 0; i < n; ++i) k.push_back(T("k" + std::to_string(i)));
        return Oper::Array(n, 1, k);
    };
    for (const Oper& table : {Ref(0, 0, 4, 1), Arr(5, 2, rows)}) {
        EXPECT_EQ(ShowCells(Take(CallRaw(AVLOOKUP2_12, {keys(4), table, twos, kOmitted, kOmitted, kOmitted, Num(0)}))),
                  "#NUM!");
        const Shape three = Inspect(CallRaw(AVLOOKUP2_12, {keys(3), table, twos, kOmitted, kOmitted, kOmitted, Num(0)}));
        EXPECT_EQ(three.rows, 3);
        EXPECT_EQ(three.cols, 16384);
        EXPECT_EQ(three.texts, 3u * 16384);
        EXPECT_EQ(three.storedTexts, 3u);
    }
}

}  // namespace
