// The sorted search: which criteria it may apply, and the rows it finds for
// every operator and search outcome on a sorted column, checked against the
// same query done by scanning.
#include <vector>

#include "criteria_test_support.h"
#include "filter/sorted_criteria.h"
#include "query_calls.h"

using namespace query_test;
using criteria_test::Crit;
using criteria_test::Typed;
using xll::CXlOper;

namespace {

// ------------------------------------------------------------- marking

struct Spec {
    CriterionColumnKind kind;
    int column;
    CriterionOp op;
    bool negate = false;
    bool anyType = false;
    int valueType = kTypeNumber;
};

std::vector<bool> Marked(const std::vector<Spec>& specs, int sortedCount, bool allowed = true) {
    std::vector<CriterionRecord> records(specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        records[i].Kind = specs[i].kind;
        records[i].Column = specs[i].column;
        records[i].Op = specs[i].op;
        records[i].Negate = specs[i].negate;
        records[i].AnyType = specs[i].anyType;
        records[i].ValueType = specs[i].valueType;
    }
    MarkSortedCriteria(records.data(), 0, static_cast<int>(records.size()) - 1, sortedCount, allowed);
    std::vector<bool> out;
    for (const CriterionRecord& r : records) out.push_back(r.SortedDone);
    return out;
}

TEST(MarkSortedCriteriaTest, OnlyChainsThatKeepTheRowsSortedQualify) {
    using O = CriterionOp;
    const auto D = CriterionColumnKind::DataColumn, S = CriterionColumnKind::SeparateColumn,
               V = CriterionColumnKind::ValueArray;
    using M = std::vector<bool>;
    EXPECT_EQ(Marked({{D, 0, O::Less}, {D, 1, O::EqualValue}}, 2), (M{true, false})) << "< on A, then B";
    EXPECT_EQ(Marked({{D, 0, O::Equal}, {D, 1, O::Less}}, 2), (M{true, true})) << "= on A, then B";
    EXPECT_EQ(Marked({{D, 0, O::Less}, {D, 0, O::Greater}}, 2), (M{true, true})) << "two on the same column";
    EXPECT_EQ(Marked({{D, 0, O::Equal, true}, {D, 1, O::Equal}}, 2), (M{true, false})) << "after a not-equal";
    EXPECT_EQ(Marked({{D, 0, O::NotEqual}, {D, 0, O::Less}}, 2), (M{true, false}));
    EXPECT_EQ(Marked({{D, 0, O::Equal}, {D, 1, O::Equal}}, 1), (M{true, false})) << "at most nSorted";
    EXPECT_EQ(Marked({{D, 0, O::Equal, false, true}}, 1), (M{false})) << "AnyType";
    EXPECT_EQ(Marked({{V, 0, O::Equal}}, 1), (M{false})) << "value array";
    EXPECT_EQ(Marked({{D, 0, O::Like}}, 1), (M{false})) << "wildcard";
    EXPECT_EQ(Marked({{D, 0, O::EqualValue, false, false, kTypeEmpty}}, 1), (M{false})) << "empty value";
    EXPECT_EQ(Marked({{D, 0, O::Equal}, {D, 1, O::Equal}}, 2, false), (M{false, false})) << "header-like first row";
    EXPECT_EQ(Marked({{S, 0, O::Equal}, {D, 1, O::Less}}, 2), (M{true, true}));
}

// A data column and a separate column can carry the same Column number (a
// data-column index and a pair index); only the same column of the same kind
// keeps the rows sorted.
TEST(MarkSortedCriteriaTest, SameColumnMeansSameKindToo) {
    using O = CriterionOp;
    const auto D = CriterionColumnKind::DataColumn, S = CriterionColumnKind::SeparateColumn;
    EXPECT_EQ(Marked({{D, 1, O::GreaterOrEqual}, {S, 1, O::Less}}, 2), (std::vector<bool>{true, false}));
    EXPECT_EQ(Marked({{S, 1, O::GreaterOrEqual}, {S, 1, O::Less}}, 2), (std::vector<bool>{true, true}));
}

// ------------------------------------------------------------- searching

// "Key" over 1, 2, 2, 2, 3 in data rows 1 to 5.
class SortedSearchTest : public QueryTest {
protected:
    SortedSearchTest() { range = Table(0, 0, {{T("Key")}, {N(1)}, {N(2)}, {N(2)}, {N(2)}, {N(3)}}); }

    // The data rows the sorted stage leaves for one criterion.
    std::vector<int> Search(const Oper& criterion, int order) {
        CriterionRecord rec = Typed(criterion, kTypeNumber);
        rec.Column = 0;
        MarkSortedCriteria(&rec, 0, 0, 1, true);
        EXPECT_TRUE(rec.SortedDone);
        const CXlOper reference = CXlOper::FromArg12(range.get());
        RowIntervalList rows;
        int next = 0;
        EXPECT_EQ(ApplySortedCriteria(reference, &rec, nullptr, 0, 0, order, 1, 5, rows, next), 0);
        std::vector<int> out;
        for (const RowInterval& r : rows)
            for (int d = r.First; d <= r.Last; ++d) out.push_back(d);
        return out;
    }
    Oper range;
};

struct SearchCase {
    const char* criterion;
    std::vector<int> rows;
};

// Every operator against each outcome: an equal block (=2), all after (0),
// between (1.5), all before (9).
const SearchCase kAscending[] = {
    {"=2", {2, 3, 4}},      {"<2", {1}},          {">2", {5}},          {"<>2", {1, 5}},
    {"<=2", {1, 2, 3, 4}},  {">=2", {2, 3, 4, 5}}, {"=1", {1}},         {"=3", {5}},
    {"<=0", {}},            {">=0", {1, 2, 3, 4, 5}}, {"<0", {}},       {">0", {1, 2, 3, 4, 5}},
    {"=0", {}},             {"<>0", {1, 2, 3, 4, 5}},
    {"<=1.5", {1}},         {">=1.5", {2, 3, 4, 5}}, {"<1.5", {1}},     {">1.5", {2, 3, 4, 5}},
    {"=1.5", {}},           {"<>1.5", {1, 2, 3, 4, 5}},
    {">=9", {}},            {"<=9", {1, 2, 3, 4, 5}}, {"<9", {1, 2, 3, 4, 5}}, {">9", {}},
    {"=9", {}},             {"<>9", {1, 2, 3, 4, 5}},
    {"¬=2", {1, 5}},        {"¬<>2", {2, 3, 4}},  {"¬<2", {2, 3, 4, 5}}, {"¬>=2", {1}},
    {"¬<=2", {5}},          {"¬>2", {1, 2, 3, 4}},
};

TEST_F(SortedSearchTest, EveryOperatorAndOutcomeOnAnAscendingColumn) {
    for (const SearchCase& c : kAscending) EXPECT_EQ(Search(Crit(c.criterion), 1), c.rows) << c.criterion;
}

TEST_F(SortedSearchTest, EntryPointsAgreeWithAndWithoutTheSearch) {
    for (const SearchCase& c : kAscending) {
        const Reading sorted = Query(&FILTER_MATCH_12, Num(1), range, Num(1), {{Str("Key"), Str(c.criterion)}});
        const Reading scanned = Query(&FILTER_MATCH_12, Num(0), range, Num(1), {{Str("Key"), Str(c.criterion)}});
        EXPECT_EQ(Show(sorted), Show(scanned)) << c.criterion;
    }
}

TEST_F(SortedSearchTest, DescendingGroupsSearchInTheirOwnOrder) {
    Table(1, 0, {{N(3)}, {N(2)}, {N(2)}, {N(2)}, {N(1)}});
    EXPECT_EQ(Search(Crit("<=2"), -1), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(Search(Crit("¬<=2"), -1), (std::vector<int>{1}));
    EXPECT_EQ(Search(Crit("=2"), -1), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(Search(Crit(">2"), -1), (std::vector<int>{1}));
    EXPECT_EQ(Search(Crit("<1.5"), -1), (std::vector<int>{5}));
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(-1), range, Num(1), {{Str("Key"), Str("<=2")}}),
                         {N(2), N(2), N(2), N(1)}));
}

TEST_F(SortedSearchTest, EmptyCellsAtTheEndAreAfterEveryValue) {
    data.Clear(4, 0);
    data.Clear(5, 0);  // 1, 2, 2, empty, empty
    EXPECT_EQ(Search(Crit("<>2"), 1), (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(Search(Crit(">1"), 1), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(Search(Crit("<2"), 1), (std::vector<int>{1}));
    EXPECT_EQ(Search(Crit("=5"), 1), (std::vector<int>{}));
}

// Descending data keep their empty cells last too. The search must then give
// what a scan gives: an empty cell is after every value, so >x and <>x keep
// the empty cells (a second range after the values) and <x does not.
TEST_F(SortedSearchTest, DescendingColumnEndingInEmptyCellsAnswersAsTheScan) {
    Table(1, 0, {{N(5)}, {N(3)}, {N(1)}});
    data.Clear(4, 0);
    data.Clear(5, 0);  // 5, 3, 1, empty, empty
    const SearchCase cases[] = {
        {">2", {1, 2, 4, 5}}, {"<2", {3}},          {">=3", {1, 2, 4, 5}}, {"<=3", {2, 3}},
        {"<>3", {1, 3, 4, 5}}, {"=3", {2}},         {">9", {4, 5}},        {"<9", {1, 2, 3}},
        {"<0", {}},           {">0", {1, 2, 3, 4, 5}}, {"¬<2", {1, 2, 4, 5}}, {"¬>2", {3}},
        {"¬=3", {1, 3, 4, 5}},
    };
    for (const SearchCase& c : cases) {
        EXPECT_EQ(Search(Crit(c.criterion), -1), c.rows) << c.criterion;
        const Reading sorted = Query(&FILTER_MATCH_12, Num(-1), range, Num(1), {{Str("Key"), Str(c.criterion)}});
        const Reading scanned = Query(&FILTER_MATCH_12, Num(0), range, Num(1), {{Str("Key"), Str(c.criterion)}});
        EXPECT_EQ(Show(sorted), Show(scanned)) << c.criterion;
    }
    // A second criterion on the same column applies to both ranges.
    const std::vector<Pair> pairs = {{Str("Key"), Str(">2")}, {Str("Key"), Str("<>5")}};
    EXPECT_EQ(Show(Query(&FILTER_MATCH_12, Num(-2), range, Num(1), pairs)),
              Show(Query(&FILTER_MATCH_12, Num(0), range, Num(1), pairs)));
}

TEST_F(SortedSearchTest, OneRowRangeIsSearchedWithOneComparison) {
    const Oper one = Ref(0, 0, 1, 0);
    EXPECT_TRUE(IsSingle(Query(&FILTER_IFS_12, Num(1), one, Num(1), {{Str("Key"), Str("=1")}}), N(1)));
    EXPECT_TRUE(IsSingle(Query(&FILTER_IFS_12, Num(1), one, Num(1), {{Str("Key"), Str("=2")}}), N(0)));
}

// ------------------------------------------------------------- sorted and scanned queries agree

class SortedQueryTest : public QueryTest {};

// Each case's data are sorted as nSorted claims; the sorted query must give
// the rows the scanning query gives.
TEST_F(SortedQueryTest, SearchedCriteriaAndPassesTogetherGiveTheScannedRows) {
    // A sorted ascending, B sorted within A's equal blocks only.
    const Oper range = Table(0, 0, {{T("A"), T("B")},
                                    {N(1), T("x")}, {N(3), T("a")}, {N(3), T("x")}, {N(5), T("b")}, {N(5), T("x")},
                                    {N(7), T("c")}, {N(7), T("x")}});
    const std::vector<std::vector<Pair>> queries = {
        {{Str("A"), Str("<5")}, {Str("B"), Str("=x")}},
        {{Str("A"), Str("¬=5")}, {Str("B"), Str("=x")}},
        {{Str("A"), Str("=5")}, {Str("B"), Str(">a")}},
        {{Str("A"), Str(">1")}, {Str("A"), Str("<7")}},
    };
    for (const auto& pairs : queries) {
        const Reading sorted = Query(&FILTER_IFS_12, Num(2), range, Str("A"), pairs);
        const Reading scanned = Query(&FILTER_IFS_12, Num(0), range, Str("A"), pairs);
        EXPECT_EQ(Show(sorted), Show(scanned));
    }
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(2), range, Str("B"), {{Str("A"), Str("¬=5")}, {Str("B"), Str("=x")}}),
                         {T("x"), T("x"), T("x")}));
}

// A first row holding a text over a number, named by no label, turns the
// search off: on these unsorted data the search would miss rows.
TEST_F(SortedQueryTest, HeaderLikeFirstRowTurnsTheSearchOff) {
    const Oper range = Table(0, 0, {{T("Key")}, {N(5)}, {N(1)}, {N(5)}, {N(2)}, {N(5)}});
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(1), range, Num(1), {{Num(1), Num(5)}}), {N(5), N(5), N(5)}));
}

// A separate column whose pair index equals the sorted data column's index
// is not sorted with it; searching it would lose rows.
TEST_F(SortedQueryTest, SeparateColumnWithTheDataColumnsNumberIsScanned) {
    const Oper range = Table(0, 0, {{T("A"), T("B")}, {N(1), N(1)}, {N(2), N(2)}, {N(3), N(3)}, {N(4), N(4)}});
    const Oper separate = Table(0, 5, {{N(9)}, {N(1)}, {N(9)}, {N(2)}});  // rows - 1 cells: no header of its own
    const std::vector<Pair> pairs = {{Str("B"), Str(">=1")}, {separate, Str("<5")}};
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(2), range, Str("A"), pairs), {N(2), N(4)}));
}

}  // namespace
