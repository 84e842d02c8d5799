// VSORTB, VSORTC, Case.VSORTC and their .INDEX forms through their entry
// points with the stand-in: key lists, the order of types and texts in each
// mode, empty cells, stability among ties, references cut to the used rows,
// the records, and a property check against std::stable_sort by the cell
// comparison.
#include <algorithm>
#include <cmath>
#include <cctype>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "addin/app.h"
#include "filter/sort.h"
#include "memory/stores.h"
#include "entry_calls.h"
#include "toolkit/entry_params.h"
#include "toolkit/platform.h"
#include "toolkit/records.h"

// Each entry takes 16 operands, the data and then 15 sort keys, as XLL_PARAMS_16 spells out.
XLL_EXPORT LPXLOPER12 XLL_CALL VSORTB_12(XLL_PARAMS_16(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VSORTB_INDEX_12(XLL_PARAMS_16(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VSORTC_12(XLL_PARAMS_16(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VSORTC_INDEX_12(XLL_PARAMS_16(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL Case_VSORTC_12(XLL_PARAMS_16(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL Case_VSORTC_INDEX_12(XLL_PARAMS_16(LPXLOPER12));

using namespace testing_support;
using entry_calls::B;
using entry_calls::Column;
using entry_calls::E;
using entry_calls::Grid;
using entry_calls::kEmpty;
using entry_calls::N;
using entry_calls::Num;
using entry_calls::Str;
using entry_calls::T;

namespace {

using SortEntry = LPXLOPER12(XLL_CALL*)(XLL_PARAMS_16(LPXLOPER12));

// Unpacks the vector's first 16 operands into 16 arguments by position; the vector must hold at
// least that many, which Sort ensures.
template <size_t... I>
LPXLOPER12 Expand(SortEntry fn, std::vector<Oper>& a, std::index_sequence<I...>) {
    return fn(a[I].get()...);
}

// keys is taken by value so its operands can be moved into the argument list; the data is copied
// in.
Reading Sort(SortEntry fn, const Oper& data, std::vector<Oper> keys = {}) {
    std::vector<Oper> args;
    args.push_back(data);
    for (Oper& k : keys) args.push_back(std::move(k));
    args.resize(16);  // the rest omitted
    // Take reads the returned operand into a Reading.
    return Take(Expand(fn, args, std::make_index_sequence<16>{}));
}

// What the cells show, rows split by ";" and columns by ",", an empty cell "_".
std::string Show(const Reading& r) {
    std::string s;
    for (int i = 0; i < r.rows; ++i)
        for (int j = 0; j < r.cols; ++j) {
            // Nothing goes before the first cell; the first cell of each later row gets ";" and
            // every other cell ",".
            if (i || j) s += j ? "," : ";";
            const Value& v = r.at(i, j);
            s += v.kind == Kind::Empty ? "_" : standin::Utf8(standin::DisplayText(v));
        }
    return s;
}

// Every test gets a Calc sheet with H1:I10 as the calling range, since without a caller the
// entries answer #VALUE!, as a later test shows.
class SortTest : public AddinTest {
protected:
    SortTest() {
        calc = &excel.AddSheet(L"Book1.xlsx", L"Calc");
        standin::Excel::SetCaller(*calc, 0, 7, 9, 8);  // H1:I10
    }
    standin::Sheet* calc;
};

// fn may be null where the loop running the table supplies its own entry.
struct SortCase {
    const char* label;
    SortEntry fn;
    Oper data;
    std::vector<Oper> keys;
    const char* want;
};

// Ascending puts numbers, texts, logicals, errors, then empty cells. Descending reverses both the
// type order and the order within each type, but the empty cell stays last. Binary compares code
// units, so "B" (0x42) precedes "a" (0x61). Collating ignores case, and ties keep input order in
// both directions. With case, lower case comes first. The index forms return each output row's
// one-based input row: a, A, b, B come from rows 2, 1, 4, 3.
TEST_F(SortTest, TypesTextsAndEmptyCellsInEachMode) {
    const Oper mixed = Column({N(3), T("b"), B(true), E(xlerrNA), kEmpty, T("A"), N(1)});
    const Oper letters = Column({T("B"), T("a"), T("abc"), T("ab")});
    const Oper cases = Column({T("A"), T("a"), T("B"), T("b")});
    const std::vector<SortCase> table = {
        {"types ascending: numbers, texts, logicals, errors, empty", &VSORTC_12, mixed, {}, "1;3;A;b;TRUE;#N/A;_"},
        {"descending reverses each type and their order, empty stays last", &VSORTC_12, mixed, {Num(-1)},
         "#N/A;TRUE;b;A;3;1;_"},
        {"binary: code units, a prefix first", &VSORTB_12, letters, {}, "B;a;ab;abc"},
        {"collating: letters whatever their case", &VSORTC_12, letters, {}, "a;ab;abc;B"},
        {"case-blind ties keep their input order", &VSORTC_12, cases, {}, "A;a;B;b"},
        {"case-blind ties keep their input order descending", &VSORTC_12, cases, {Num(-1)}, "B;b;A;a"},
        {"with case: lower case first", &Case_VSORTC_12, cases, {}, "a;A;b;B"},
        {"binary: upper case first", &VSORTB_12, cases, {}, "A;B;a;b"},
        {"hyphens and apostrophes do not count, the shorter text first", &VSORTC_12,
         Column({T("co-op"), T("o'neil"), T("coop"), T("oneil"), T("-"), T("c")}), {}, "-;c;coop;co-op;oneil;o'neil"},
        {"symbols as Windows' string sort orders them", &VSORTC_12, Column({T("!x"), T("_x"), T(" x"), T("-x")}), {},
         " x;!x;_x;-x"},
        {"with case: symbols, then letters", &Case_VSORTC_12,
         Column({T("+b"), T("~b"), T("<a"), T("B"), T("b"), T("'a")}), {}, "~b;+b;<a;'a;b;B"},
        {"binary keeps hyphens", &VSORTB_12, Column({T("co-op"), T("coop"), T("c-")}), {}, "c-;co-op;coop"},
        {"an empty cell is last descending too", &VSORTB_12, Column({N(1), kEmpty, N(3)}), {Num(-1)}, "3;1;_"},
        {"index of a column", &VSORTB_INDEX_12, Column({N(20), N(10), N(30)}), {}, "2;1;3"},
        {"index of one row is the number 1", &VSORTB_INDEX_12, Grid(1, 3, {N(3), N(2), N(1)}), {}, "1"},
        {"a single value sorts to itself", &VSORTB_12, Num(5), {}, "5"},
        {"a single value's index", &VSORTB_INDEX_12, Num(5), {}, "1"},
        {"with case, index form", &Case_VSORTC_INDEX_12, cases, {}, "2;1;4;3"},
        {"case-blind, index form", &VSORTC_INDEX_12, cases, {Num(-1)}, "3;4;1;2"},
    };
    for (const SortCase& c : table) EXPECT_EQ(Show(Sort(c.fn, c.data, c.keys)), c.want) << c.label;
}

// The list ends at the first 0, omitted key or non-numeric text. -1.7 cuts to -1, column 1
// descending: y comes first, then the two x rows in input order, giving 2;1;3. With two columns
// only the first two keys count, yet an error key in third place still answers #VALUE!.
TEST_F(SortTest, KeyLists) {
    // Rows x2, y1, x1: all columns ascending gives rows 3, 1, 2.
    const Oper data = Grid(3, 2, {T("x"), N(2), T("y"), N(1), T("x"), N(1)});
    const Oper na = Oper::Err(xlerrNA);
    const std::vector<SortCase> table = {
        {"no key: every column ascending", nullptr, data, {}, "3;1;2"},
        {"a second-column key", nullptr, data, {Num(2)}, "2;3;1"},
        {"0 ends the list: the key after it is not read", nullptr, data, {Num(2), Num(0), na}, "2;3;1"},
        {"an omitted key ends the list", nullptr, data, {Num(2), Oper::Missing(), Num(1)}, "2;3;1"},
        {"-1.7 is column 1 descending; ties in input order", nullptr, data, {Num(-1.7)}, "2;1;3"},
        {"0.5 is no key: every column", nullptr, data, {Num(0.5)}, "3;1;2"},
        {"TRUE is column 1", nullptr, data, {Oper::Bool(true)}, "1;3;2"},
        {"the text 2 is column 2", nullptr, data, {Str("2")}, "2;3;1"},
        {"a text that is no number ends the list", nullptr, data, {Str("abc")}, "3;1;2"},
        {"mixed directions", nullptr, data, {Num(1), Num(-2)}, "1;3;2"},
        {"keys beyond the columns drop out", nullptr, data, {Num(-2), Num(1), Num(1)}, "1;3;2"},
        {"a number beyond the int range is 0 and ends the list", nullptr, data, {Num(1e10)}, "3;1;2"},
        {"an error key", nullptr, data, {na}, "#VALUE!"},
        {"an error key is read even where it would drop out", nullptr, data, {Num(1), Num(2), na}, "#VALUE!"},
        {"an empty cell as key", nullptr, data, {Oper::Nil()}, "#VALUE!"},
        {"an array as key", nullptr, data, {Column({N(1), N(2)})}, "#VALUE!"},
        {"a key naming no column", nullptr, data, {Num(3)}, "#VALUE!"},
        {"a descending key naming no column", nullptr, data, {Num(-3)}, "#VALUE!"},
        {"the most negative int names no column", nullptr, data, {Num(-2147483648.0)}, "#VALUE!"},
        {"the input omitted", nullptr, Oper::Missing(), {}, "#VALUE!"},
    };
    // Every case runs the binary index entry on the same three rows, which is why fn is left null
    // in the table.
    for (const SortCase& c : table) EXPECT_EQ(Show(Sort(&VSORTB_INDEX_12, c.data, c.keys)), c.want) << c.label;
    // Column 1 descending puts y,1 first and keeps the two x rows in input order, their second
    // cells moving with them.
    EXPECT_EQ(Show(Sort(&VSORTB_12, data, {Num(-1)})), "y,1;x,2;x,1") << "rows move whole";
}

TEST_F(SortTest, WithoutACallingRangeTheAnswerIsValueError) {
    // Removing the caller is the only change, and it alone turns the sort into #VALUE!.
    standin::Excel::ClearCaller();
    EXPECT_EQ(Show(Sort(&VSORTC_12, Column({N(2), N(1)}))), "#VALUE!");
}

// Many ties over enough rows for several merge passes: every group keeps the
// input order of its rows, ascending and descending.
TEST_F(SortTest, TiesKeepTheirInputOrderInBothDirections) {
    // Column 1 holds i*7 % 5; column 2 holds one of three spellings followed by the digit i*3 % 4;
    // column 3 holds one of four spellings, or an empty cell on every eleventh row.
    const int rows = 1000;
    std::vector<Value> cells;
    const char* spellings[] = {"Group", "group", "GROUP", "g-roup"};
    for (int i = 0; i < rows; ++i) {
        cells.push_back(N(i * 7 % 5));
        cells.push_back(T(spellings[i % 3] + std::to_string(i * 3 % 4)));
        cells.push_back(i % 11 == 0 ? kEmpty : T(spellings[i % 4]));
    }
    const Oper data = Grid(rows, 3, cells);
    struct TieCase {
        SortEntry fn;
        int key;
    };
    for (const TieCase c : {TieCase{&VSORTB_INDEX_12, 1}, TieCase{&VSORTB_INDEX_12, -1}, TieCase{&VSORTC_INDEX_12, 2},
                            TieCase{&VSORTC_INDEX_12, -2}, TieCase{&VSORTC_INDEX_12, -3},
                            TieCase{&Case_VSORTC_INDEX_12, 3}}) {
        const Reading r = Sort(c.fn, data, {Num(c.key)});
        ASSERT_EQ(r.rows, rows);
        // A case-blind key ties rows that differ only in letter case.
        auto groupOf = [&](int row) {
            // cells is row-major with three columns, and |key| - 1 turns the one-based key into
            // its column.
            const Value& v = cells[static_cast<size_t>(row) * 3 + std::abs(c.key) - 1];
            if (v.kind == Kind::Num) return standin::Utf8(standin::DisplayText(v));
            if (v.kind == Kind::Empty) return std::string("_");
            std::string s = standin::Utf8(v.text);
            if (c.fn == &VSORTC_INDEX_12)
                for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return s;
        };
        int groups = 1;
        for (int j = 1; j < rows; ++j) {
            // Each cell of the index answer is a one-based input row; subtracting 1 makes it an
            // index into cells.
            const int prev = static_cast<int>(r.cells[j - 1].num) - 1, cur = static_cast<int>(r.cells[j].num) - 1;
            // No order is checked where the group changes; within a group the input rows must
            // rise.
            if (groupOf(prev) != groupOf(cur)) {
                ++groups;
                continue;
            }
            EXPECT_LT(prev, cur) << "key " << c.key << ": tied rows out of input order at position " << j;
        }
        // More than one group shows the key really split the rows.
        EXPECT_GT(groups, 1);
    }
}

// A reference is read through Excel; one taller than 100000 rows is cut to
// its sheet's used rows.
class SortReferenceTest : public SortTest {
protected:
    // Column A of Data holds 50 down to 1 in rows 1 to 50, so its used rows end at row 50.
    SortReferenceTest() {
        data = &excel.AddSheet(L"Book1.xlsx", L"Data");
        for (int r = 0; r < 50; ++r) data->Set(r, 0, N(50 - r));
    }
    entry_calls::MainThreadScope mainThread;
    standin::Sheet* data;
};

TEST_F(SortReferenceTest, ReferencesAreReadAndTallOnesCutToTheUsedRows) {
    // A1:A3 holds 50, 49, 48, read back ascending.
    const Reading small = Sort(&VSORTB_12, standin::Excel::RefTo(*data, 0, 0, 2, 0));
    EXPECT_EQ(Show(small), "48;49;50");
    // A1:A200000 is taller than 100000 rows, so only the 50 used rows are sorted. Row 50, holding
    // 1, comes first and row 1 last.
    const Reading tall = Sort(&VSORTB_INDEX_12, standin::Excel::RefTo(*data, 0, 0, 199999, 0));
    ASSERT_EQ(tall.rows, 50);
    EXPECT_EQ(tall.cells.front().num, 50);
    EXPECT_EQ(tall.cells.back().num, 1);
}

TEST(SortRecordsTest, RecordsCarryTheirTypeTextsCategoryAndTopics) {
    const std::pair<const wchar_t*, int> functions[] = {{L"VSORTB", 1064},      {L"VSORTB.INDEX", 1061},
                                                        {L"VSORTC", 1063},      {L"VSORTC.INDEX", 1062},
                                                        {L"Case.VSORTC", 1066}, {L"Case.VSORTC.INDEX", 1065}};
    for (const auto& [name, topic] : functions) {
        const xll::FunctionRecord* found = testing_support::RecordNamed(name);
        ASSERT_NE(found, nullptr);
        const xll::FunctionDefinition def(*found);
        // The first letter is the return type. The data argument is U so a range can arrive as a
        // reference, and each of the 15 keys is Q.
        EXPECT_EQ(def.xloper12Type, "UUQQQQQQQQQQQQQQQ$") << "a range must arrive as a reference";
        EXPECT_EQ(def.category, L"5");
        EXPECT_EQ(def.helpTopic, topic);
        EXPECT_TRUE(def.argumentNames.starts_with(L"theInputData,SortColumn1,"));
        EXPECT_TRUE(def.argumentNames.ends_with(L",SortColumn15"));
        // One help text for each of the 16 arguments.
        EXPECT_EQ(def.argumentHelps.size(), 16u);
    }
}

// ------------------------------------------------------------------ property

// A cell as its kind and what it shows.
std::pair<Kind, std::string> Cell(const Value& v) { return {v.kind, entry_calls::ShowValue(v)}; }

// The rows of `data` in the order std::stable_sort gives them under the cell
// comparison and the key list (the slots a sort uses).
std::vector<int> StableOrderByCells(const Oper& data, const std::vector<int>& used, SortCompareMode mode) {
    ValueArrayView view;
    MakeValueArrayView(view, xll::CXlOper::FromArg12(&data.raw()));
    std::vector<int> want(view.rows);
    std::iota(want.begin(), want.end(), 0);
    std::stable_sort(want.begin(), want.end(), [&](int a, int b) {
        for (int key : used) {
            const int column = std::abs(key) - 1;
            int c = CompareRowsOnKey(view, a, b, column, mode);
            const bool anyEmpty = view.Cell(a, column).xltype == xltypeNil || view.Cell(b, column).xltype == xltypeNil;
            if (!anyEmpty && key < 0) c = -c;
            if (c) return c < 0;
        }
        return false;
    });
    return want;
}

// Random tables of few distinct values (ties, case variants, hyphens,
// accents, every type, empty cells), and now and then thousands of rows with
// numbers of every size and sign, under random key lists: the index form
// equals std::stable_sort of the rows by the cell comparison.
TEST_F(SortTest, RandomTablesSortAsStableSortByTheCellComparison) {
    // A fixed seed makes every run draw the same tables, so a failing round can be run again.
    std::mt19937 rng(20261214);
    const char* texts[] = {"apple", "Apple", "APPLE", "ap-ple", "app'le", "école", "Ecole", "ecole", "zeta",
                           "Zeta",  "z",     "-",     "",       "b-",     "a b",   "ab",    "Ab"};
    std::uniform_real_distribution<double> anyMagnitude(-300, 300);
    bool large = false;
    // Three draws in eight are texts from the list; the rest are integers -2 to 2, the halves 0,
    // 0.5 and 1, logicals, #N/A or #DIV/0!, or empty cells. In large rounds one draw in three is
    // instead a number of either sign, 10 raised to -300..300 times 0..999, and one of those in
    // fifty is -0.0.
    auto randomCell = [&]() -> Value {
        if (large && rng() % 3 == 0) {
            const double v = (rng() % 2 ? 1 : -1) * std::pow(10.0, anyMagnitude(rng)) * (rng() % 1000);
            return N(rng() % 50 ? v : -0.0);
        }
        switch (rng() % 8) {
            case 0: return N(static_cast<double>(rng() % 5) - 2);
            case 1: return N((rng() % 3) * 0.5);
            case 2:
            case 3:
            case 4: return T(texts[rng() % std::size(texts)]);
            case 5: return B(rng() % 2);
            case 6: return E(rng() % 2 ? xlerrNA : xlerrDiv0);
            default: return kEmpty;
        }
    };
    const SortEntry indexEntries[] = {&VSORTB_INDEX_12, &VSORTC_INDEX_12, &Case_VSORTC_INDEX_12};
    const SortEntry rowEntries[] = {&VSORTB_12, &VSORTC_12, &Case_VSORTC_12};
    const SortCompareMode modes[] = {SortCompareMode::Binary, SortCompareMode::Collate, SortCompareMode::CollateCase};
    for (int round = 0; round < 150; ++round) {
        large = round % 10 == 9;
        // Every tenth round is large, with up to 4000 rows instead of 120, over one to four
        // columns.
        const int rows = 1 + static_cast<int>(rng() % (large ? 4000 : 120)), cols = 1 + static_cast<int>(rng() % 4);
        std::vector<Value> cells;
        for (int i = 0; i < rows * cols; ++i) cells.push_back(randomCell());
        const Oper data = Grid(rows, cols, cells);
        std::vector<int> keys;
        // Up to three keys, each a random column in a random direction; repeats are allowed.
        for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
            const int column = 1 + static_cast<int>(rng() % cols);
            keys.push_back(rng() % 2 ? column : -column);
        }
        // Follows the entries' rules that keys past the column count drop out and that no key
        // means every column ascending.
        std::vector<int> used(keys.begin(), keys.begin() + std::min<size_t>(keys.size(), cols));
        if (used.empty())
            for (int c = 1; c <= cols; ++c) used.push_back(c);

        // Cycling m keeps the index entry, the row entry and the comparison mode of a round in
        // step.
        const int m = static_cast<int>(round % 3);
        const std::vector<int> want = StableOrderByCells(data, used, modes[m]);

        std::vector<Oper> keyArgs;
        for (int k : keys) keyArgs.push_back(Num(k));
        const Reading got = Sort(indexEntries[m], data, keyArgs);
        // The index answer for a single row is the one number 1, so the cell count is compared
        // rather than the rows.
        ASSERT_EQ(got.rows * got.cols, rows) << "round " << round;
        for (int j = 0; j < rows; ++j)
            ASSERT_EQ(got.cells[j].num, want[j] + 1) << "round " << round << ", mode " << m << ", position " << j;
        // The row form moves whole rows, texts included, to those places.
        const Reading moved = Sort(rowEntries[m], data, keyArgs);
        ASSERT_EQ(moved.rows, rows) << "round " << round;
        for (int j = 0; j < rows; ++j)
            for (int c = 0; c < cols; ++c)
                ASSERT_EQ(Cell(moved.at(j, c)), Cell(cells[static_cast<size_t>(want[j]) * cols + c]))
                    << "round " << round << ", mode " << m << ", row " << j << ", column " << c;
    }
}

// Fifteen keys over columns of many distinct values: more keys than one
// 64-bit code can join, mixed directions, ties left only by few columns.
TEST_F(SortTest, FifteenKeysOfManyValuesSortAsStableSortByTheCellComparison) {
    // The first 12 columns draw from 60 values and the last three from 2. A value divisible by 3
    // becomes a text of one to four copies of one letter; any other value stays a number.
    std::mt19937 rng(15);
    const int rows = 400, cols = 15;
    std::vector<Value> cells;
    for (int i = 0; i < rows * cols; ++i) {
        const int v = static_cast<int>(rng() % (i % cols < 12 ? 60 : 2));
        cells.push_back(v % 3 == 0 ? T(std::string(1 + v % 4, static_cast<char>('a' + v % 7))) : N(v));
    }
    const Oper data = Grid(rows, cols, cells);
    std::vector<int> keys;
    // Keys 1 to 15, odd ones ascending and even ones descending: 1, -2, 3, ..., 15.
    for (int k = 1; k <= cols; ++k) keys.push_back(k % 2 ? k : -k);
    std::vector<Oper> keyArgs;
    for (int k : keys) keyArgs.push_back(Num(k));
    const std::pair<SortEntry, SortCompareMode> entries[] = {{&VSORTB_INDEX_12, SortCompareMode::Binary},
                                                             {&VSORTC_INDEX_12, SortCompareMode::Collate}};
    for (const auto& [fn, mode] : entries) {
        // With 15 columns no key drops out, so all 15 go to the reference order unchanged.
        const std::vector<int> want = StableOrderByCells(data, keys, mode);
        const Reading got = Sort(fn, data, keyArgs);
        ASSERT_EQ(got.rows, rows);
        for (int j = 0; j < rows; ++j) ASSERT_EQ(got.cells[j].num, want[j] + 1) << "position " << j;
    }
}

// Texts a hash lookup must keep apart: equal up to the shorter one's length,
// differing only in their last unit or in one unit in the middle of a long
// text, holding U+0000, empty, and thousands that share a long start, so
// that the lookup meets other texts under its hash's tag. Each stands in
// several rows, in random order; every mode orders them as the cell
// comparison does.
TEST_F(SortTest, TextsAlikeButNotEqualKeepTheirOwnPlaces) {
    // longOther differs from longText only in its 21st unit.
    const std::string longText(40, 'q');
    std::string longOther = longText;
    longOther[20] = 'r';
    // Texts holding U+0000 are built with explicit lengths, since a plain literal would stop at
    // the first U+0000.
    std::vector<std::string> texts = {"ab", std::string("ab\0", 3), std::string("ab\0\0", 4), "abc", "abd", "",
                                      std::string(1, '\0'), longText, longOther, longText + "q", "Ab"};
    // 3000 texts share a 20-unit start of q and differ only in the number after it.
    for (int i = 0; i < 3000; ++i) texts.push_back(std::string(20, 'q') + std::to_string(i));
    std::mt19937 rng(7);
    std::vector<Value> cells;
    // 8000 cells drawn from about 3011 texts, so most texts stand in several rows.
    for (int i = 0; i < 8000; ++i) cells.push_back(T(texts[rng() % texts.size()]));
    const Oper data = Column(cells);
    const std::pair<SortEntry, SortCompareMode> entries[] = {{&VSORTB_INDEX_12, SortCompareMode::Binary},
                                                             {&VSORTC_INDEX_12, SortCompareMode::Collate},
                                                             {&Case_VSORTC_INDEX_12, SortCompareMode::CollateCase}};
    for (const auto& [fn, mode] : entries) {
        // With no key the single column is sorted ascending, which is the key list {1} given to
        // the reference order.
        const std::vector<int> want = StableOrderByCells(data, {1}, mode);
        const Reading got = Sort(fn, data);
        ASSERT_EQ(got.rows, static_cast<int>(cells.size()));
        for (size_t j = 0; j < cells.size(); ++j)
            ASSERT_EQ(got.cells[j].num, want[j] + 1) << "mode " << static_cast<int>(mode) << ", position " << j;
    }
}

}  // namespace
