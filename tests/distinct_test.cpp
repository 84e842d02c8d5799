// COUNTDISTINCTS, COUNTDUPES and the LISTDISTINCTS family through their
// entry points with the stand-in: keys and Ignore, letter case in every
// script, errors as keys of their own, result sizing and fill, the orders of
// the lists, the companion column and its average, the errors, and a check of
// the counts against a plain ordered set on random tables.
#include <algorithm>
#include <cctype>
#include <random>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/case_fold.h"
#include "entry_calls.h"
#include "toolkit/entry_params.h"
#include "toolkit/records.h"

XLL_EXPORT LPXLOPER12 XLL_CALL COUNTDISTINCTS_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL COUNTDUPES_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL LISTDISTINCTS_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL LISTDISTINCTS_COUNT_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL LISTDISTINCTS_SUM_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL LISTDISTINCTS_AVG_12(XLL_PARAMS_6(LPXLOPER12));

using namespace testing_support;
using entry_calls::B;
using entry_calls::Bool;
using entry_calls::Column;
using entry_calls::E;
using entry_calls::Grid;
using entry_calls::kEmpty;
using entry_calls::kOmitted;
using entry_calls::N;
using entry_calls::Num;
using entry_calls::T;

namespace {

template <class Fn, size_t... I>
LPXLOPER12 CallWith(Fn fn, std::vector<Oper>& a, std::index_sequence<I...>) {
    return fn(a[I].get()...);
}

// Calls an entry point with the leading arguments given, the rest omitted,
// and shows the answer: rows split by ";", columns by ",", an empty cell "_".
template <class... P>
std::string Call(LPXLOPER12(XLL_CALL* fn)(P...), std::vector<Oper> args) {
    args.resize(sizeof...(P));
    const Reading r = Take(CallWith(fn, args, std::index_sequence_for<P...>{}));
    std::string s;
    for (int i = 0; i < r.rows; ++i)
        for (int j = 0; j < r.cols; ++j) {
            if (i || j) s += j ? "," : ";";
            const Value& v = r.at(i, j);
            s += v.kind == Kind::Empty ? "_" : v.kind == Kind::Text && v.text.empty() ? "''" : standin::Utf8(standin::DisplayText(v));
        }
    return s;
}

class DistinctTest : public AddinTest {
protected:
    DistinctTest() {
        sheet = &excel.AddSheet(L"Book1.xlsx", L"Calc");
        CallFrom(1, 1);
    }
    // The calling range: rows x cols from H1.
    void CallFrom(int rows, int cols) { standin::Excel::SetCaller(*sheet, 0, 7, rows - 1, 7 + cols - 1); }
    standin::Sheet* sheet;
};

struct CountCase {
    const char* label;
    Oper data;
    std::vector<Oper> options;  // Ignore, ByRows, Case_Sense
    const char* distinct;
    const char* dupes;
};

TEST_F(DistinctTest, CountsOfDistinctItemsAndRows) {
    const Oper mixed = Column({N(1), N(1), T("a"), T("A"), kEmpty, E(xlerrNA)});
    const Oper crossed = Grid(2, 2, {N(1), N(2), N(2), N(1)});
    const Oper zeros = Column({N(0), T("0"), B(false), N(0)});
    const std::vector<CountCase> cases = {
        {"defaults: rows, errors and blanks ignored, case-blind", mixed, {}, "2", "2"},
        {"case-sensitive", mixed, {kOmitted, kOmitted, Bool(true)}, "3", "1"},
        {"nothing ignored: the empty cell and the error count", mixed, {Num(0)}, "4", "2"},
        {"two rows, each other's mirror", crossed, {}, "2", "0"},
        {"the same cells as items", crossed, {kOmitted, Bool(false)}, "2", "2"},
        {"Ignore 4 skips the number 0 only", zeros, {Num(4)}, "2", "0"},
        {"Ignore 9 skips nothing", zeros, {Num(9)}, "3", "1"},
        {"Ignore -1 skips nothing", zeros, {Num(-1)}, "3", "1"},
        {"a row of skipped cells is no row", Grid(3, 2, {kEmpty, E(xlerrNA), N(1), kEmpty, N(1), T("")}), {}, "1",
         "1"},
        {"a skipped cell is part of a row's key", Grid(2, 2, {N(1), kEmpty, N(1), N(2)}), {}, "2", "0"},
        {"an empty cell and the empty text are one item", Column({kEmpty, T(""), N(1)}), {Num(0)}, "2", "1"},
    };
    for (const CountCase& c : cases) {
        std::vector<Oper> args = {c.data};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(Call(&COUNTDISTINCTS_12, args), c.distinct) << c.label;
        EXPECT_EQ(Call(&COUNTDUPES_12, args), c.dupes) << c.label;
    }
}

// Letter case is ignored for every script alike, and errors are keys of
// their own: equal errors are one item, an error never equals a text.
TEST_F(DistinctTest, CaseBlindKeysAndErrorKeys) {
    const struct {
        const char* label;
        std::vector<Value> cells;
        const char* caseBlind;
        const char* caseSensitive;
    } cases[] = {
        {"accented capitals", {T("école"), T("ÉCOLE"), T("École")}, "1", "3"},
        {"Greek", {T("ΣΟΦΙΑ"), T("σοφια"), T("Σοφια")}, "1", "3"},
        {"Cyrillic", {T("МОСКВА"), T("москва")}, "1", "2"},
        {"Latin-1 letters", {T("é"), T("É")}, "1", "2"},
        {"one character to one: ß is not SS", {T("straße"), T("STRASSE")}, "2", "2"},
        {"an error is not the text #ERROR", {T("#error"), E(xlerrNA)}, "2", "2"},
        {"an error is not its own text", {T("#N/A"), E(xlerrNA)}, "2", "2"},
        {"different errors are different items", {E(xlerrNA), E(xlerrDiv0), E(xlerrNA)}, "2", "2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(&COUNTDISTINCTS_12, {Column(c.cells), Num(0)}), c.caseBlind) << c.label;
        EXPECT_EQ(Call(&COUNTDISTINCTS_12, {Column(c.cells), Num(0), kOmitted, Bool(true)}), c.caseSensitive)
            << c.label;
    }
}

struct ListCase {
    const char* label;
    LPXLOPER12(XLL_CALL* fn)(XLL_PARAMS_6(LPXLOPER12));
    int callerRows, callerCols;
    std::vector<Oper> args;
    const char* want;
};

TEST_F(DistinctTest, ListsTheirSizesAndFill) {
    const Oper five = Column({T("x"), T("y"), T("x"), T("z"), T("y")});
    const Oper aA = Column({T("a"), T("A")});
    const std::vector<ListCase> cases = {
        {"one calling cell: as many rows as items", &LISTDISTINCTS_12, 1, 1, {five}, "x;y;z"},
        {"a taller range is filled with #N/A", &LISTDISTINCTS_12, 5, 1, {five}, "x;y;z;#N/A;#N/A"},
        {"fill with the empty text", &LISTDISTINCTS_12, 5, 1, {five, kOmitted, kOmitted, kOmitted, kOmitted, Num(1)},
         "x;y;z;'';''"},
        {"fill with zeros", &LISTDISTINCTS_12, 4, 1, {five, kOmitted, kOmitted, kOmitted, kOmitted, Num(2)},
         "x;y;z;0"},
        {"a wide calling range gives as many rows as its columns", &LISTDISTINCTS_12, 1, 5, {five},
         "x;y;z;#N/A;#N/A"},
        {"a short calling range cuts the list", &LISTDISTINCTS_12, 2, 1, {five}, "x;y"},
        {"a sorted list is never cut", &LISTDISTINCTS_12, 2, 1, {five, kOmitted, kOmitted, kOmitted, Num(-1)},
         "z;y;x"},
        {"items show their first occurrence", &LISTDISTINCTS_12, 1, 1, {aA, kOmitted, kOmitted, Bool(false)}, "a"},
        {"rows show their last occurrence", &LISTDISTINCTS_12, 1, 1, {aA}, "A"},
        {"case-sensitive", &LISTDISTINCTS_12, 1, 1, {aA, kOmitted, Bool(true)}, "a;A"},
        {"distinct rows, every column", &LISTDISTINCTS_12, 1, 1,
         {Grid(3, 2, {T("p"), N(1), T("q"), N(2), T("p"), N(1)})}, "p,1;q,2"},
        {"a wider calling range keeps the fill beside the list", &LISTDISTINCTS_12, 3, 3,
         {Grid(3, 2, {T("p"), N(1), T("q"), N(2), T("p"), N(1)})}, "p,1,#N/A;q,2,#N/A;#N/A,#N/A,#N/A"},
        {"items of a table, row by row", &LISTDISTINCTS_12, 1, 1,
         {Grid(2, 2, {T("p"), T("q"), T("q"), T("r")}), kOmitted, kOmitted, Bool(false)}, "p;q;r"},
        {"nothing left: the calling range of fill", &LISTDISTINCTS_12, 2, 1, {Column({kEmpty, E(xlerrNA)})},
         "#N/A;#N/A"},
        {"nothing left in one cell: the fill value", &LISTDISTINCTS_12, 1, 1,
         {Column({kEmpty}), kOmitted, kOmitted, kOmitted, kOmitted, Num(2)}, "0"},
        {"empty cells show as the empty text", &LISTDISTINCTS_12, 1, 1, {Column({N(1), kEmpty}), Num(0)}, "1;''"},
        {"an error shows as itself", &LISTDISTINCTS_12, 1, 1, {Column({N(1), E(xlerrNA)}), Num(0)}, "1;#N/A"},
        {"errors show as themselves", &LISTDISTINCTS_COUNT_12, 1, 1,
         {Column({E(xlerrNA), T("#N/A"), E(xlerrDiv0), E(xlerrNA)}), Num(0)}, "#N/A,2;#N/A,1;#DIV/0!,1"},
        {"counts beside the items", &LISTDISTINCTS_COUNT_12, 1, 1, {five, kOmitted, Bool(false)}, "x,2;y,2;z,1"},
    };
    for (const ListCase& c : cases) {
        CallFrom(c.callerRows, c.callerCols);
        EXPECT_EQ(Call(c.fn, c.args), c.want) << c.label;
    }
}

TEST_F(DistinctTest, SortedLists) {
    // Items with counts b 2, a 1, C 3, d 1 (first appearance b, a, C, d).
    const Oper items = Column({T("b"), T("a"), T("C"), T("b"), T("d"), T("C"), T("C")});
    const Oper mixed = Column({T("b"), N(10), B(true), N(9), T("A")});
    auto sorted = [&](const Oper& data, int sort) {
        return Call(&LISTDISTINCTS_COUNT_12, {data, kOmitted, kOmitted, kOmitted, Num(sort)});
    };
    EXPECT_EQ(sorted(items, 0), "b,2;a,1;C,3;d,1") << "unsorted: order of first appearance";
    EXPECT_EQ(sorted(items, 1), "a,1;b,2;C,3;d,1") << "by the items, letter case aside";
    EXPECT_EQ(sorted(items, -1), "d,1;C,3;b,2;a,1");
    EXPECT_EQ(sorted(items, 2), "a,1;d,1;b,2;C,3") << "by the count, equal counts by the items";
    EXPECT_EQ(sorted(items, -2), "C,3;b,2;d,1;a,1") << "descending throughout";
    EXPECT_EQ(Call(&LISTDISTINCTS_12, {mixed, kOmitted, kOmitted, kOmitted, Num(1)}), "9;10;A;b;TRUE")
        << "numbers, texts, logicals";
    EXPECT_EQ(Call(&LISTDISTINCTS_12, {mixed, kOmitted, kOmitted, Bool(false), Num(-3)}), "TRUE;b;A;10;9");
    EXPECT_EQ(Call(&LISTDISTINCTS_12, {Column({E(xlerrNA), B(true), T("a"), N(1)}), Num(0), kOmitted, kOmitted, Num(1)}),
              "1;a;TRUE;#N/A")
        << "errors after the logicals";
}

TEST_F(DistinctTest, SumsAndAveragesOfACompanionColumn) {
    const Oper rows = Grid(5, 2, {T("p"), N(1), T("q"), N(2), T("p"), N(1), T("P"), N(1), T("q"), N(2)});
    const Oper values = Column({N(2), N(5), T("x"), N(4), kEmpty});
    const Oper noNumbers = Column({N(2), T("n"), T("x"), N(4), kEmpty});
    EXPECT_EQ(Call(&LISTDISTINCTS_SUM_12, {rows, values}), "P,1,6;q,2,5");
    EXPECT_EQ(Call(&LISTDISTINCTS_AVG_12, {rows, values}), "P,1,3;q,2,5")
        << "the average of the numbers only: 2, x and 4 average 3";
    EXPECT_EQ(Call(&LISTDISTINCTS_AVG_12, {Column({T("k"), T("k"), T("k"), T("m")}), Column({N(2), T("x"), N(4), T("x")})}),
              "k,3;m,#DIV/0!")
        << "2, x and 4 average 3; no number at all is #DIV/0!";
    EXPECT_EQ(Call(&LISTDISTINCTS_AVG_12, {rows, noNumbers}), "P,1,3;q,2,#DIV/0!")
        << "an item without a number has no average";
    EXPECT_EQ(Call(&LISTDISTINCTS_SUM_12, {rows, values, kOmitted, Bool(true)}), "p,1,2;q,2,5;P,1,4");
    EXPECT_EQ(Call(&LISTDISTINCTS_SUM_12, {rows, values, kOmitted, kOmitted, Num(-2)}), "P,1,6;q,2,5");
    EXPECT_EQ(Call(&LISTDISTINCTS_AVG_12, {rows, values, kOmitted, kOmitted, Num(2)}), "P,1,3;q,2,5");
}

TEST_F(DistinctTest, Errors) {
    const Oper data = Column({N(1), N(2)});
    const Oper fill3 = Num(3);
    const std::string fillText = "#ERROR: Expected one of 0,1,2 for FillType";
    EXPECT_EQ(Call(&LISTDISTINCTS_12, {data, kOmitted, kOmitted, kOmitted, kOmitted, fill3}), fillText);
    EXPECT_EQ(Call(&LISTDISTINCTS_COUNT_12, {kOmitted, kOmitted, kOmitted, kOmitted, kOmitted, fill3}), fillText)
        << "the option is read before the data is looked at";
    EXPECT_EQ(Call(&LISTDISTINCTS_SUM_12, {data, data, kOmitted, kOmitted, kOmitted, fill3}), fillText);
    EXPECT_EQ(Call(&LISTDISTINCTS_AVG_12, {data, data, kOmitted, kOmitted, kOmitted, Num(-1)}),
              "#ERROR: Expected one of 0,1,2 for FillType");
    // The data given as a single value, not a range or array, in every
    // function of the family; a single SumColumn or AvgColumn alike.
    const std::string badType = "#ERROR: Bad XLOPER type";
    EXPECT_EQ(Call(&COUNTDISTINCTS_12, {Num(4)}), badType);
    EXPECT_EQ(Call(&COUNTDUPES_12, {Oper::Str(u"x")}), badType);
    EXPECT_EQ(Call(&LISTDISTINCTS_12, {Bool(true)}), badType);
    EXPECT_EQ(Call(&LISTDISTINCTS_COUNT_12, {Oper::Err(xlerrNA)}), badType);
    EXPECT_EQ(Call(&LISTDISTINCTS_SUM_12, {Num(4), Num(5)}), badType);
    EXPECT_EQ(Call(&LISTDISTINCTS_AVG_12, {Column({N(1)}), Num(5)}), badType) << "a single AvgColumn";
    EXPECT_EQ(Call(&LISTDISTINCTS_SUM_12, {Num(4), data}), "#VALUE!") << "beside a taller column";
    EXPECT_EQ(Call(&COUNTDISTINCTS_12, {kOmitted}), "#VALUE!");
    EXPECT_EQ(Call(&LISTDISTINCTS_SUM_12, {data, Grid(2, 2, {N(1), N(2), N(3), N(4)})}), "#VALUE!")
        << "a companion of two columns";
    EXPECT_EQ(Call(&LISTDISTINCTS_SUM_12, {data, Column({N(1), N(2), N(3)})}), "#VALUE!")
        << "a companion of another height";
    EXPECT_EQ(Call(&LISTDISTINCTS_AVG_12, {data}), "#VALUE!") << "no companion";
    standin::Excel::ClearCaller();
    EXPECT_EQ(Call(&LISTDISTINCTS_12, {data}), "#N/A") << "a list needs its calling range";
    EXPECT_EQ(Call(&COUNTDISTINCTS_12, {data}), "2") << "a count does not";
}

TEST_F(DistinctTest, ReferencesAreReadThroughExcel) {
    standin::Sheet& data = excel.AddSheet(L"Book1.xlsx", L"Data");
    const char* cells[] = {"k", "m", "k", "K"};
    for (int r = 0; r < 4; ++r) data.Set(r, 0, T(cells[r]));
    data.Set(0, 1, N(3)), data.Set(1, 1, N(4)), data.Set(2, 1, N(5));
    const Oper keys = standin::Excel::RefTo(data, 0, 0, 3, 0);
    EXPECT_EQ(Call(&COUNTDISTINCTS_12, {keys}), "2");
    EXPECT_EQ(Call(&LISTDISTINCTS_SUM_12, {keys, standin::Excel::RefTo(data, 0, 1, 3, 1)}), "K,8;m,4");
    EXPECT_EQ(Call(&COUNTDISTINCTS_12, {standin::Excel::RefTo(data, 0, 1, 0, 1)}), "1") << "one cell";
}

// Counts and lists on random tables against a plain ordered set of the keys
// of the rows (or cells) written out with texts folded: the counts, and the
// unsorted list, each distinct key once in order of first appearance, shown
// by its first cell (items) or its last row (rows).
TEST_F(DistinctTest, CountsAndListsMatchAPlainSetOnRandomTables) {
    std::mt19937 rng(5);
    const char* texts[] = {"ab", "AB", "Ab", "b", "B", "", "0", "\xC3\x84" "b", "\xC3\xA4" "B", "x-y", "#N/A"};
    for (int round = 0; round < 80; ++round) {
        const bool large = round % 8 == 7;
        const int rows = 1 + static_cast<int>(rng() % (large ? 3000 : 200)), cols = 1 + static_cast<int>(rng() % 3);
        const bool byRows = rng() % 2, caseSensitive = rng() % 2;
        const int ignore = static_cast<int>(rng() % 9);
        std::vector<Value> cells;
        for (int i = 0; i < rows * cols; ++i) {
            switch (rng() % 6) {
                case 0: cells.push_back(N(rng() % 3)); break;
                case 1: cells.push_back(B(rng() % 2)); break;
                case 2: cells.push_back(rng() % 2 ? E(rng() % 2 ? xlerrNA : xlerrDiv0) : kEmpty); break;
                case 3: cells.push_back(N(large ? (static_cast<double>(rng() % 2000) - 1000) / 8 : -0.0)); break;
                default: cells.push_back(T(texts[rng() % std::size(texts)]));
            }
        }
        auto skip = [&](const Value& v) {
            const int f = ignore >= 1 && ignore <= 7 ? ignore : 0;
            return ((f & 1) && v.kind == Kind::Err) ||
                   ((f & 2) && (v.kind == Kind::Empty || (v.kind == Kind::Text && v.text.empty()))) ||
                   ((f & 4) && v.kind == Kind::Num && v.num == 0);
        };
        auto key = [&](const Value& v) {
            if (skip(v)) return std::string("~skip");
            switch (v.kind) {
                case Kind::Num: return "n" + std::to_string(v.num == 0 ? 0.0 : v.num);
                case Kind::Bool: return std::string(v.b ? "bT" : "bF");
                case Kind::Err: return "e" + std::to_string(v.err);
                case Kind::Empty: return std::string("t");
                default: return "t" + standin::Utf8(caseSensitive ? v.text : FoldCase(std::u16string_view(v.text)));
            }
        };
        auto shown = [](const Value& v) {
            return v.kind == Kind::Empty || (v.kind == Kind::Text && v.text.empty())
                       ? std::string("''")
                       : standin::Utf8(standin::DisplayText(v));
        };
        // Each distinct key: where it first appeared, and the cells shown.
        std::map<std::vector<std::string>, std::pair<int, std::string>> seen;
        int counted = 0;
        auto see = [&](const std::vector<std::string>& k, const std::string& cellsShown, bool last) {
            auto [it, added] = seen.try_emplace(k, static_cast<int>(seen.size()), cellsShown);
            if (last) it->second.second = cellsShown;
            ++counted;
        };
        for (int r = 0; r < rows; ++r) {
            std::vector<std::string> rowKey;
            std::string rowShown;
            for (int c = 0; c < cols; ++c) {
                const Value& v = cells[static_cast<size_t>(r) * cols + c];
                if (!byRows) {
                    if (!skip(v)) see({key(v)}, shown(v), false);
                } else {
                    rowKey.push_back(key(v));
                    rowShown += (c ? "," : "") + shown(v);
                }
            }
            if (byRows && std::any_of(rowKey.begin(), rowKey.end(), [](const std::string& k) { return k != "~skip"; }))
                see(rowKey, rowShown, true);
        }
        const Oper data = Grid(rows, cols, cells);
        const std::vector<Oper> args = {data, Num(ignore), Bool(byRows), Bool(caseSensitive)};
        ASSERT_EQ(Call(&COUNTDISTINCTS_12, args), std::to_string(seen.size())) << "round " << round;
        ASSERT_EQ(Call(&COUNTDUPES_12, args), std::to_string(counted - static_cast<int>(seen.size())))
            << "round " << round;

        std::vector<std::string> list(seen.size());
        for (const auto& [k, entry] : seen) list[entry.first] = entry.second;
        std::string want;
        for (size_t i = 0; i < list.size(); ++i) want += (i ? ";" : "") + list[i];
        if (list.empty()) want = "#N/A";
        ASSERT_EQ(Call(&LISTDISTINCTS_12, {data, Num(ignore), Bool(caseSensitive), Bool(byRows)}), want)
            << "round " << round;
    }
}

TEST(DistinctRecordsTest, RecordsCarryTheirTypeTextsAndArgumentOrders) {
    const struct {
        const wchar_t* name;
        const char* type;
        int topic;
        const wchar_t* args;
    } cases[] = {
        {L"COUNTDISTINCTS", "UUQQQ$", 1007, L"theInputData,Ignore,ByRows,Case_Sense"},
        {L"COUNTDUPES", "UUQQQ$", 1007, L"theInputData,Ignore,ByRows,Case_Sense"},
        {L"LISTDISTINCTS", "UUQQQQQ$", 1007, L"theInputData,Ignore,Case_Sense,ByRows,Sort,FillType"},
        {L"LISTDISTINCTS.COUNT", "UUQQQQQ$", 1100, L"theInputData,Ignore,ByRows,Case_Sense,Sort,FillType"},
        {L"LISTDISTINCTS.SUM", "UUUQQQQ$", 1101, L"theInputData,SumColumn,Ignore,Case_Sense,Sort,FillType"},
        {L"LISTDISTINCTS.AVG", "UUUQQQQ$", 1007, L"theInputData,AvgColumn,Ignore,Case_Sense,Sort,FillType"},
    };
    for (const auto& c : cases) {
        const xll::FunctionRecord* found = testing_support::RecordNamed(c.name);
        ASSERT_NE(found, nullptr);
        const xll::FunctionDefinition def(*found);
        EXPECT_EQ(def.xloper12Type, c.type);
        EXPECT_EQ(def.category, L"4");
        EXPECT_EQ(def.helpTopic, c.topic);
        EXPECT_EQ(def.argumentNames, c.args);
        const bool lists = std::wstring(c.name).starts_with(L"LISTDISTINCTS");
        EXPECT_EQ(def.descriptor.find(L"{1,1,{{0,Fill with #N/A},") != std::wstring::npos, lists)
            << c.name << ": the FillType pick list";
    }
}

}  // namespace
