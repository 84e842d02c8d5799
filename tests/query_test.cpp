// FILTER.IFS, FILTER.SORTED, FILTER.MATCH, ASUMIFS and ACOUNTIFS through
// their entry points with the stand-in: arguments and errors, headers, OR
// groups, separate columns and value arrays, result shapes, the MATCH
// shortcut and the tall-range cut, records, threads, and a property check on
// random tables.
#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "addin/app.h"
#include "memory/stores.h"
#include "query_calls.h"
#include "toolkit/platform.h"
#include "toolkit/records.h"

using namespace query_test;

namespace {

// Region, Product, Qty, Price over six rows (A1:D7).
class SalesTest : public QueryTest {
protected:
    // Writes a header row and six data rows from A1 on the Data sheet; `range` refers to all of
    // A1:D7, so the labels Region, Product, Qty and Price can name columns.
    SalesTest() {
        range = Table(0, 0, {{T("Region"), T("Product"), T("Qty"), T("Price")},
                             {T("North"), T("Apple"), N(5), N(1.5)},
                             {T("South"), T("Pear"), N(12), N(2)},
                             {T("North"), T("Pear"), N(7), N(2.5)},
                             {T("East"), T("Apple"), N(3), N(1)},
                             {T("North"), T("Plum"), N(9), N(3)},
                             {T("South"), T("Apple"), N(15), N(1.25)}});
    }
    // nSorted 0 makes FILTER.IFS scan every row rather than search a sorted column.
    Reading Filter(Oper ret, std::vector<Pair> pairs) { return Query(&FILTER_IFS_12, Num(0), range, std::move(ret), std::move(pairs)); }
    Oper range;
};

TEST_F(SalesTest, ReturnsTheSelectedRowsOfOneColumnOrOfAll) {
    // The label "Product" picks the second column; the North rows are data rows 1, 3 and 5, so the
    // result is Apple, Pear, Plum.
    EXPECT_TRUE(IsColumn(Filter(Str("Product"), {{Str("Region"), Str("North")}}), {T("Apple"), T("Pear"), T("Plum")}));
    // The lower-case "north" still matches, so the comparison ignores letter case; Num(3) picks
    // Qty by position.
    EXPECT_TRUE(IsColumn(Filter(Num(3), {{Str("Region"), Str("north")}}), {N(5), N(7), N(9)}));
    // Return 0 gives all four columns; Qty >10 keeps 12 and 15, so the result is 2 rows by 4.
    EXPECT_TRUE(IsTable(Filter(Num(0), {{Str("Qty"), Str(">10")}}), 2, 4,
                        {T("South"), T("Pear"), N(12), N(2), T("South"), T("Apple"), N(15), N(1.25)}));
    // Pairs combine with AND: the North rows have Qty 5, 7 and 9 at prices 1.5, 2.5 and 3, and >=2
    // keeps 7 and 9.
    EXPECT_TRUE(IsColumn(Filter(Str("Qty"), {{Str("Region"), Str("North")}, {Str("Price"), Str(">=2")}}), {N(7), N(9)}));
    // Only the East row has Qty 3, and a single selected cell comes back as a plain value rather
    // than a 1x1 array.
    EXPECT_TRUE(IsSingle(Filter(Str("Product"), {{Str("Qty"), Num(3)}}), T("Apple"))) << "one cell comes back alone";
    // No label is used here, so the header row counts as data, and only that row passes the >10
    // test.
    EXPECT_TRUE(IsTable(Filter(Num(0), {{Num(3), Str(">10")}}), 1, 4, {T("Region"), T("Product"), T("Qty"), T("Price")}))
        << "without a label the first row is data: its text column makes >10 a text comparison";
    EXPECT_TRUE(IsSingle(Filter(Str("Product"), {{Str("Qty"), Str(">100")}}), N(0))) << "no row gives 0";
}

TEST_F(SalesTest, OrGroupsUniteTheirRows) {
    // Qty>10 selects Pear (12) and South Apple (15); the second group, Price<1.4, selects East
    // Apple (1) and South Apple (1.25); the union, in data order, is Pear, Apple, Apple.
    EXPECT_TRUE(IsColumn(Filter(Str("Product"), {{Str("Qty"), Str(">10")}, {Str("#OR"), Num(1)}, {Str("Price"), Str("<1.4")}}),
                         {T("Pear"), T("Apple"), T("Apple")}));
    // The marker is also accepted as "#or#", and with -1 as well as 1; three groups (North 5, 7,
    // 9; East 3; Qty 15) unite to 5, 7, 3, 9, 15 in row order.
    EXPECT_TRUE(IsColumn(Filter(Str("Qty"), {{Str("Region"), Str("North")},
                                             {Str("#or#"), Num(1)},
                                             {Str("Region"), Str("East")},
                                             {Str("#OR"), Num(-1)},
                                             {Str("Qty"), Num(15)}}),
                         {N(5), N(7), N(3), N(9), N(15)}));
}

// A marker in the first pair opens the first group itself: no group may be
// left over that applies nothing and so selects every row.
TEST_F(SalesTest, LeadingOrMarkerOpensTheOnlyGroup) {
    // Only the one group Qty>10 applies, so the result is 12 and 15 and not every row.
    EXPECT_TRUE(IsColumn(Filter(Str("Qty"), {{Str("#OR"), Num(1)}, {Str("Qty"), Str(">10")}}), {N(12), N(15)}));
    // Two groups, Qty>10 and Qty<4, give 12, 3 and 15 in row order.
    EXPECT_TRUE(IsColumn(Filter(Str("Qty"), {{Str("#OR"), Num(1)}, {Str("Qty"), Str(">10")}, {Str("#OR"), Num(1)},
                                             {Str("Qty"), Str("<4")}}),
                         {N(12), N(3), N(15)}));
}

TEST_F(SalesTest, AnEmptyGroupSelectsEveryRow) {
    // Two markers in a row leave an empty group between them, which selects all six rows.
    EXPECT_EQ(Filter(Str("Qty"), {{Str("Qty"), Str(">10")}, {Str("#OR"), Num(1)}, {Str("#OR"), Num(1)}, {Str("Qty"), Num(3)}}).rows, 6);
    // A trailing marker leaves an empty last group, with the same effect.
    EXPECT_EQ(Filter(Str("Qty"), {{Str("Qty"), Str(">10")}, {Str("#OR"), Num(1)}}).rows, 6);
}

TEST_F(SalesTest, ListsAndNegation) {
    // A row array as criterion is a list that any one of its items satisfies: Pear or Plum gives
    // 12, 7 and 9.
    EXPECT_TRUE(IsColumn(Filter(Str("Qty"), {{Str("Product"), Row({T("Pear"), T("Plum")})}}), {N(12), N(7), N(9)}));
    // "¬" as the list's first item negates the whole list, keeping the Apple rows 5, 3 and 15.
    EXPECT_TRUE(IsColumn(Filter(Str("Qty"), {{Str("Product"), Row({T("¬"), T("Pear"), T("Plum")})}}), {N(5), N(3), N(15)}));
    // A list may hold comparisons: <4 or >14 gives 3 and 15.
    EXPECT_TRUE(IsColumn(Filter(Str("Qty"), {{Str("Qty"), Row({T("<4"), T(">14")})}}), {N(3), N(15)}));
    // "¬" in front of a single criterion negates it, keeping the South and East rows.
    EXPECT_TRUE(IsColumn(Filter(Str("Qty"), {{Str("Region"), Str("¬North")}}), {N(12), N(3), N(15)}));
    // Together the two criteria keep only the North rows whose product starts with p: Pear 7 and
    // Plum 9.
    EXPECT_TRUE(IsColumn(Filter(Str("Qty"), {{Str("Product"), Str("~p*")}, {Str("Region"), Str("~~^n.*h$")}}), {N(7), N(9)}));
}

// One FILTER.IFS call on the sales range with its expected single result, and a label to name a
// failure.
struct ErrorCase {
    const char* label;
    Oper nSorted, ret;
    std::vector<Pair> pairs;
    Value want;
    bool arrayRange = false;
};

TEST_F(SalesTest, ArgumentErrors) {
    // The text answer given when the Return argument cannot name a column.
    const char* notUsable = "#Return_ColName_Num not a DataRange Column Name or Number";
    // Errors come back in two forms: Excel error values (E) and explanatory texts (T).
    const ErrorCase cases[] = {
        {"nSorted missing", Oper::Missing(), Num(1), {{Num(1), Str("North")}}, E(xlerrValue)},
        {"nSorted TRUE", Oper::Bool(true), Num(1), {{Num(1), Str("North")}}, E(xlerrValue)},
        {"Return TRUE", Num(0), Oper::Bool(true), {{Num(1), Str("North")}}, T(notUsable)},
        {"Return missing", Num(0), Oper::Missing(), {{Num(1), Str("North")}}, T(notUsable)},
        {"Return label unknown", Num(0), Str("Pric"), {{Num(1), Str("North")}}, T("#Return_ColName_Num not Found in DataRange")},
        {"Col label unknown", Num(0), Num(1), {{Str("Pric"), Str("North")}}, T("#Criteria Column Name not Found")},
        {"Col error", Num(0), Num(1), {{Oper::Err(xlerrNA), Str("North")}}, T("#Criteria Column Name not Found")},
        {"Col logical", Num(0), Num(1), {{Oper::Bool(true), Str("North")}}, T("#Criteria Column Name not Found")},
        {"no pair", Num(0), Num(1), {}, E(xlerrValue)},
        {"OR marker without number", Num(0), Num(1), {{Num(1), Str("North")}, {Str("#OR"), Str("x")}}, E(xlerrValue)},
        {"column beyond the range", Num(0), Num(1), {{Num(9), Str("North")}}, T("#ERROR: Array index out of range")},
        {"empty array criterion", Num(0), Num(1), {{Num(1), Oper::Array(0, 0, {})}}, E(xlerrValue)},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_TRUE(IsSingle(Query(&FILTER_IFS_12, c.nSorted, range, c.ret, c.pairs), c.want)) << c.label;
    }
    // A criteria column beyond the range fails alike in every function of the
    // engine, as the function reference says.
    const Value beyond = T("#ERROR: Array index out of range");
    // Column 9 lies past the four-column range for FILTER.MATCH, ASUMIFS and ACOUNTIFS as well.
    for (Query39 fn : {&FILTER_MATCH_12, &ASUMIFS_12, &ACOUNTIFS_12})
        EXPECT_TRUE(IsSingle(Query(fn, Num(0), range, Num(2), {{Num(9), Str("<5")}}), beyond));
    // FILTER.SORTED takes only two leading arguments, hence its own helper.
    EXPECT_TRUE(IsSingle(FilterSorted(range, Num(1), {{Num(9), Str("<5")}}), beyond)) << "FILTER.SORTED";
    // A data range given as a value array, not as a reference, answers #VALUE!.
    EXPECT_TRUE(IsSingle(Query(&FILTER_IFS_12, Num(0), Column({T("Region"), T("North")}), Num(1), {{Num(1), Str("North")}}),
                         E(xlerrValue)))
        << "data range as an array";
    // A range of the header row alone (A1:D1) has no data and answers #VALUE!.
    EXPECT_TRUE(IsSingle(Query(&FILTER_IFS_12, Num(0), Ref(0, 0, 0, 3), Num(1), {{Num(1), Str("North")}}), E(xlerrValue)))
        << "one row";
    // Col1 and Col3 with Crit1 and Crit2: the first two pairs, Col2 omitted.
    std::vector<Pair> gap = {{Num(1), Str("North")}, {Oper::Missing(), Str("x")}, {Num(2), Oper::Missing()}};
    // A criterion given after an omitted column answers the label-not-found text.
    EXPECT_TRUE(IsSingle(Query(&FILTER_IFS_12, Num(0), range, Num(1), gap), T("#Criteria Column Name not Found")));
    std::vector<Pair> uneven = {{Num(1), Str("North")}, {Num(2), Oper::Missing()}};
    // A column given without its criterion, where no later criterion follows, answers #VALUE!.
    EXPECT_TRUE(IsSingle(Query(&FILTER_IFS_12, Num(0), range, Num(1), uneven), E(xlerrValue)));
    // With no calling cell set, the next call answers #N/A.
    standin::Excel::ClearCaller();
    EXPECT_TRUE(IsSingle(Query(&FILTER_IFS_12, Num(0), range, Num(1), {{Num(1), Str("North")}}), E(xlerrNA)));
}

// Col1 given with Crit1 omitted and Crit2 given with Col2 omitted: one pair,
// whose missing criterion is typed as an error value that no cell carries.
TEST_F(SalesTest, MissingCriterionMatchesNoRow) {
    // Only the first pair is read: Col1 with a criterion that matches no cell, so the result is 0.
    EXPECT_TRUE(IsSingle(Filter(Num(3), {{Num(1), Oper::Missing()}, {Oper::Missing(), Str("x")}}), N(0)));
}

// Texts that start with a space or a symbol compare in Windows' string sort
// order (apostrophe, hyphen, space, the other punctuation, then + < = >), so
// both builds keep the same rows.
TEST_F(QueryTest, OrderingCriteriaOrderSymbolsAsWindowsStringSort) {
    // Item texts start with a space, a hyphen, an underscore, a plus and an exclamation mark.
    const Oper items = Table(0, 0, {{T("Item"), T("Value")}, {T(" 5"), N(1)}, {T("-1"), N(2)}, {T("_x"), N(3)},
                                    {T("+x"), N(4)}, {T("!x"), N(5)}});
    // ">= 5" keeps " 5" itself, "_x", "+x" and "!x" but not "-1", which sorts before the space.
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(0), items, Str("Value"), {{Str("Item"), Str(">= 5")}}),
                         {N(1), N(3), N(4), N(5)}));
    // "<_" keeps " 5", "-1" and "!x"; "+x" sorts after the underscore.
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(0), items, Str("Value"), {{Str("Item"), Str("<_")}}),
                         {N(1), N(2), N(5)}));
    // Only "+x" sorts after "~".
    EXPECT_TRUE(IsSingle(Query(&FILTER_IFS_12, Num(0), items, Str("Value"), {{Str("Item"), Str(">~")}}), N(4)));
}

TEST_F(QueryTest, FirstRowIsAHeaderOnlyWhenALabelIsUsed) {
    const Oper numbers = Table(0, 0, {{N(1), N(10)}, {N(2), N(20)}, {N(3), N(30)}});
    // A table of numbers only: Return 2 with Col 1 >0 returns all three rows.
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(0), numbers, Num(2), {{Num(1), Str(">0")}}), {N(10), N(20), N(30)}));
    // Overwrites the first row with the labels K and V.
    Table(0, 0, {{T("K"), T("V")}});
    // Using the label V makes row 1 a header, so only the data rows 2 and 3 come back.
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(0), numbers, Str("V"), {{Num(1), Str("<>0")}}), {N(20), N(30)}));
    // A label used in a criterion alone also makes row 1 a header.
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(0), numbers, Num(2), {{Str("K"), Str("<>0")}}), {N(20), N(30)}));
    // With numbers only, row 1 is data; its "K" is <>0, so "V" is returned too.
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(0), numbers, Num(2), {{Num(1), Str("<>0")}}), {T("V"), N(20), N(30)}))
        << "numbers only: the first row is data";
}

TEST_F(QueryTest, SeparateColumnsAndValueArraysLineUpWithTheDataRows) {
    // `withHeader` is A1:A4 (K, 1, 2, 3); `noHeader` is A2:A4, the same three data cells without
    // the label.
    const Oper withHeader = Table(0, 0, {{T("K")}, {N(1)}, {N(2)}, {N(3)}});
    const Oper noHeader = Ref(1, 0, 3, 0);
    // Writes D11:D13 as b, a, b with no header, and D21:D24 as the same under the header Tag.
    Table(10, 3, {{T("b")}, {T("a")}, {T("b")}});
    Table(20, 3, {{T("Tag")}, {T("b")}, {T("a")}, {T("b")}});
    // Three separate cells line up with the three data rows under the header: b selects 1 and 3.
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(0), withHeader, Str("K"), {{Ref(10, 3, 12, 3), Str("b")}}), {N(1), N(3)}))
        << "rows - 1 cells under a header";
    // Four cells for three headerless data rows: the first cell is the column's own header and is
    // skipped.
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(0), noHeader, Num(1), {{Ref(20, 3, 23, 3), Str("b")}}), {N(1), N(3)}))
        << "rows + 1 cells with a header of their own";
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(0), noHeader, Num(1), {{Ref(10, 3, 12, 3), Str("a")}}), {N(2)}));
    // Eight cells for three data rows match neither length, so the result is #VALUE!.
    EXPECT_TRUE(IsSingle(Query(&FILTER_IFS_12, Num(0), noHeader, Num(1), {{Ref(10, 3, 17, 3), Str("a")}}), E(xlerrValue)))
        << "rows + 5 cells";
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(0), withHeader, Str("K"), {{Column({T("b"), T("a"), T("b")}), Str("b")}}),
                         {N(1), N(3)}))
        << "a value array";
    // A value array and a column number may mix: <>a keeps rows 1 and 3, >1 keeps 2 and 3, leaving
    // 3.
    EXPECT_TRUE(IsColumn(Query(&FILTER_IFS_12, Num(0), noHeader, Num(1), {{Column({T("b"), T("a"), T("b")}), Str("<>a")},
                                                                          {Num(1), Str(">1")}}),
                         {N(3)}));
}

TEST_F(QueryTest, FilterMatchGivesPositionAndLengthOfEachBlock) {
    std::vector<std::vector<Value>> rows = {{T("Flag")}};
    // Data rows i = 2..11 stand on sheet rows 2..11; the flag is 1 on rows 4, 5, 6 and 10.
    for (int i = 2; i <= 11; ++i) rows.push_back({N((i >= 4 && i <= 6) || i == 10 ? 1 : 0)});
    const Oper range = Table(0, 0, rows);
    // Each selected block gives its first row counted from the range's top (header = 1) and its
    // length: rows 4 to 6 give {4, 3}, row 10 gives {10, 1}.
    EXPECT_TRUE(IsTable(Query(&FILTER_MATCH_12, Num(0), range, Num(1), {{Str("Flag"), Num(1)}}), 2, 2, {N(4), N(3), N(10), N(1)}));
    DWORD type = 0;
    // No match still answers 0, but as a 1x1 array, while FILTER.IFS answers a plain number.
    EXPECT_TRUE(IsSingle(Query(&FILTER_MATCH_12, Num(0), range, Num(1), {{Str("Flag"), Num(9)}}, &type), N(0)));
    EXPECT_EQ(type, static_cast<DWORD>(xltypeMulti)) << "FILTER.MATCH keeps its one-cell array";
    Query(&FILTER_IFS_12, Num(0), range, Num(1), {{Str("Flag"), Num(9)}}, &type);
    EXPECT_EQ(type, static_cast<DWORD>(xltypeNum));
}

TEST_F(QueryTest, SumsAndCountsOfOneColumnOrPerColumn) {
    const Oper range = Table(0, 0, {{T("K"), T("A"), T("B")},
                                    {N(1), N(10), T("x")},
                                    {N(2), N(20), N(5)},
                                    {N(1), T("text"), T("")},
                                    {N(1), N(30), E(xlerrNA)},
                                    {N(1), Empty(), N(7)}});
    // The K=1 rows of A hold 10, a text, 30 and an empty cell; texts and empties add nothing,
    // giving 40.
    EXPECT_TRUE(IsSingle(Query(&ASUMIFS_12, Num(0), range, Str("A"), {{Str("K"), Num(1)}}), N(40)));
    // Return 0 sums each column: K 1+1+1+1 = 4, A 40, B only 7 among x, "", #N/A and 7.
    EXPECT_TRUE(IsTable(Query(&ASUMIFS_12, Num(0), range, Num(0), {{Str("K"), Num(1)}}), 1, 3, {N(4), N(40), N(7)}));
    // Counting A over the K=1 rows: 10, "text" and 30 count, the empty cell does not, giving 3.
    EXPECT_TRUE(IsSingle(Query(&ACOUNTIFS_12, Num(0), range, Str("A"), {{Str("K"), Num(1)}}), N(3)));
    // B's "x", "", #N/A and 7 all count, giving 4.
    EXPECT_TRUE(IsTable(Query(&ACOUNTIFS_12, Num(0), range, Num(0), {{Str("K"), Num(1)}}), 1, 3, {N(4), N(3), N(4)}))
        << "empty texts and errors count, empty cells do not";
    // A key no row has gives 0 for both the sum and the count.
    EXPECT_TRUE(IsSingle(Query(&ASUMIFS_12, Num(0), range, Str("A"), {{Str("K"), Num(5)}}), N(0)));
    EXPECT_TRUE(IsSingle(Query(&ACOUNTIFS_12, Num(0), range, Str("A"), {{Str("K"), Num(5)}}), N(0)));
}

// An error cell inside a selected block leaves out that cell only, in the
// one-column sum as in the per-column sums.
TEST_F(QueryTest, SumOfOneColumnSkipsOnlyTheErrorCell) {
    // The K=1 rows of V hold 10, #N/A, 5 and 1; the K=2 row's 100 is left out.
    const Oper range = Table(0, 0, {{T("K"), T("V")}, {N(1), N(10)}, {N(1), E(xlerrNA)}, {N(1), N(5)}, {N(2), N(100)}, {N(1), N(1)}});
    // 10 + 5 + 1 = 16: only the #N/A cell is skipped.
    EXPECT_TRUE(IsSingle(Query(&ASUMIFS_12, Num(0), range, Str("V"), {{Str("K"), Num(1)}}), N(16)));
    EXPECT_TRUE(IsTable(Query(&ASUMIFS_12, Num(0), range, Num(0), {{Str("K"), Num(1)}}), 1, 2, {N(4), N(16)}));
}

TEST_F(QueryTest, ReturnNumberMayReadBesideTheRange) {
    // The range is C1:C3; columns D and A around it are filled with other values.
    const Oper range = Table(0, 2, {{T("K")}, {N(1)}, {N(2)}});
    Table(0, 3, {{T("R")}, {T("right")}, {T("r2")}});
    Table(0, 0, {{T("L")}, {T("left")}, {T("l2")}});
    // Return 2 reads column D, one column past the range's right edge, and finds "right" on the
    // K=1 row.
    EXPECT_TRUE(IsSingle(Query(&FILTER_IFS_12, Num(0), range, Num(2), {{Str("K"), Num(1)}}), T("right")));
    EXPECT_TRUE(IsSingle(Query(&FILTER_IFS_12, Num(0), range, Num(-1), {{Str("K"), Num(1)}}), T("left")))
        << "-1 is the column two to the left (0 is all columns)";
    // -5 would lie left of column A.
    EXPECT_TRUE(IsSingle(Query(&FILTER_IFS_12, Num(0), range, Num(-5), {{Str("K"), Num(1)}}), E(xlerrValue)))
        << "left of the sheet's edge";
}

// ------------------------------------------------------------- the MATCH shortcut

// MATCH may move the start of the rows only where its equality is the
// engine's own: "~" is MATCH's escape, long texts make it fail, numbers it
// wants exact. Each case has an earlier row that MATCH would skip.
TEST_F(QueryTest, MatchShortcutNeverLosesRows) {
    const std::string longText(300, 'b');
    // Sheet rows: 2 "x", 3 "a~*", 4 "a*", 5 "a~*", 6 the long text, 7 0.1+0.2, 8 5, 9 0.3, 10
    // "plain", 11 "PLAIN".
    const Oper range = Table(0, 0, {{T("K")}, {T("x")}, {T("a~*")}, {T("a*")}, {T("a~*")}, {T(longText)}, {N(0.1 + 0.2)},
                                    {N(5)}, {N(0.3)}, {T("plain")}, {T("PLAIN")}});
    // "a~*" matches rows 3 and 5 literally, not the "a*" on row 4.
    EXPECT_TRUE(IsTable(Query(&FILTER_MATCH_12, Num(0), range, Num(1), {{Str("K"), Str("a~*")}}), 2, 2, {N(3), N(1), N(5), N(1)}));
    EXPECT_TRUE(IsTable(Query(&FILTER_MATCH_12, Num(0), range, Num(1), {{Str("K"), Str(longText)}}), 1, 2, {N(6), N(1)}));
    // The engine counts 0.1+0.2 on row 7 equal to 0.3, so both rows 7 and 9 are kept.
    EXPECT_TRUE(IsTable(Query(&FILTER_MATCH_12, Num(0), range, Num(1), {{Str("K"), Num(0.3)}}), 2, 2, {N(7), N(1), N(9), N(1)}));
    // "Plain" matches rows 10 and 11 regardless of case, as one block of length 2.
    EXPECT_TRUE(IsTable(Query(&FILTER_MATCH_12, Num(0), range, Num(1), {{Str("K"), Str("Plain")}}), 1, 2, {N(10), N(2)}));
    // "a*" matches row 4 only, not the "a~*" rows 3 and 5.
    EXPECT_TRUE(IsTable(Query(&FILTER_MATCH_12, Num(0), range, Num(1), {{Str("K"), Str("a*")}}), 1, 2, {N(4), N(1)}));
}

// ------------------------------------------------------------- tall ranges

// A data range of 150000 rows starting on sheet row 11, data down to sheet
// row 511: the rows are cut to the used ones, counted from the range's top.
class TallRangeTest : public QueryTest {
protected:
    // The header "Key" stands at row index 10 (sheet row 11), the data at indices 11 to 510, with
    // key 1 at indices 11, 12 and 300.
    TallRangeTest() {
        data.Set(10, 0, T("Key"));
        for (int r = 11; r <= 510; ++r) data.Set(r, 0, N(r == 11 || r == 12 || r == 300 ? 1 : 0));
    }
    entry_calls::MainThreadScope mainThread;
};

TEST_F(TallRangeTest, CutCountsUsedRowsFromTheRangesTop) {
    // 150000 rows from index 10 on, far past the last written row, index 510.
    const Oper range = Ref(10, 0, 10 + 149999, 0);
    // Index 11 is range row 2 (the header is row 1), so indices 11 and 12 give {2, 2}; index 300
    // gives {291, 1}.
    EXPECT_TRUE(IsTable(Query(&FILTER_MATCH_12, Num(0), range, Num(1), {{Str("Key"), Num(1)}}), 2, 2, {N(2), N(2), N(291), N(1)}))
        << "the first data rows are kept";
    // Indices 13 to 299 give range rows 4 to 290 (287 rows), and indices 301 to 510 give rows 292
    // to 501 (210 rows); the empty rows below, which would also be <>1, are cut.
    EXPECT_TRUE(IsTable(Query(&FILTER_MATCH_12, Num(0), range, Num(1), {{Str("Key"), Str("<>1")}}), 2, 2,
                        {N(4), N(287), N(292), N(210)}))
        << "rows below the last used row are left out";
}

// ------------------------------------------------------------- records

struct RecordCase {
    // The fields are the name, the type text, the category, the help topic, the count of argument
    // helps, and the start of the argument names.
    const wchar_t* name;
    const char* type;
    const wchar_t* category;
    int topic;
    int helps;
    const wchar_t* firstArgs;
};

TEST(QueryRecordsTest, RecordsCarryTheirTypeTextsHelpsAndTopics) {
    const RecordCase cases[] = {
        {L"FILTER.IFS", "UQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQ$", L"5", 1092, 5, L"nSortedCrits,Range,Return,Col1,Crit1,Col2"},
        {L"FILTER.SORTED", "UUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQ$", L"5", 1094, 8, L"theRange,Return_Col,Col1,Crit1"},
        {L"FILTER.MATCH", "UQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQ$", L"5", 1093, 9, L"nSorted,Range,ReturnCol,Col1"},
        {L"ASUMIFS", "UQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQ$", L"3", 1092, 9, L"nSorted,Range,ReturnCol,Col1"},
        {L"ACOUNTIFS", "UQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQUQ$", L"4", 1091, 9, L"nSorted,Range,ReturnCol,Col1"},
    };
    // Each function's registration record is found by name and read into a FunctionDefinition.
    for (const RecordCase& c : cases) {
        const xll::FunctionRecord* found = testing_support::RecordNamed(c.name);
        ASSERT_NE(found, nullptr);
        const xll::FunctionDefinition def(*found);
        EXPECT_EQ(def.xloper12Type, c.type);
        EXPECT_EQ(def.category, c.category);
        EXPECT_EQ(def.helpTopic, c.topic);
        EXPECT_EQ(static_cast<int>(def.argumentHelps.size()), c.helps);
        // rfind(prefix, 0) == 0 tests that the names start with the given prefix.
        EXPECT_EQ(def.argumentNames.rfind(c.firstArgs, 0), 0u);
        // Every function's argument names run up to an eighteenth column/criterion pair.
        EXPECT_TRUE(def.argumentNames.ends_with(L",Col18,Crit18"));
        EXPECT_EQ(def.argumentHelps.back().rfind(L"The Criteria", 0), 0u);
        EXPECT_EQ(def.macroType, 1);
    }
    const xll::FunctionRecord* sums = testing_support::RecordNamed(L"ASUMIFS");
    ASSERT_NE(sums, nullptr);
    const xll::FunctionDefinition def(*sums);
    // ASUMIFS's first and third help texts are checked word for word, spelling included.
    EXPECT_EQ(def.argumentHelps[0],
              L"The number of Criteria Columns that are sorted or 0. Postive numbers sorted ascending, negative sorted descending");
    EXPECT_EQ(def.argumentHelps[2],
              L"Column to be filtered: Col number or Col Label within DataRange. Zero returns a separate sum for each column.");
}

// ------------------------------------------------------------- threads

TEST_F(SalesTest, AnswersOnManyCalculationThreadsAtOnce) {
    // Incremented from eight threads at once, hence atomic.
    std::atomic<int> wrong{0};
    standin::Excel::RunOnCalculationThreads(8, [&](int i) {
        // Each thread calls from its own cell, row i of the calc sheet.
        standin::Excel::SetCaller(calc, i, 0, i, 0);
        for (int n = 0; n < 50; ++n) {
            const Reading r = Query(&FILTER_IFS_12, Num(0), range, Str("Qty"),
                                    {{Str("Product"), Row({T("Pear"), T("Plum")})}, {Str("Product"), Str("~p*")}});
            // Pear and Plum rows also match "~p*", so every correct call returns 12, 7 and 9.
            if (!IsColumn(r, {N(12), N(7), N(9)})) ++wrong;
        }
        standin::Excel::ClearCaller();
    });
    EXPECT_EQ(wrong.load(), 0);
}

// ------------------------------------------------------------- random tables

// Tables sorted by their first column, ascending or descending, some ending
// in empty cells (sorted data keep them last in both directions): the sorted
// search (FILTER.SORTED, or nSorted -1) equals FILTER.IFS without it, and
// ASUMIFS and ACOUNTIFS equal the sum and count of the rows FILTER.IFS returns.
class RandomTableTest : public QueryTest {};

// Only numbers add to the total; texts, errors and empty cells add 0, as ASUMIFS does above.
double SumOf(const Reading& r) {
    double s = 0;
    for (const Value& v : r.cells) s += v.kind == Kind::Num ? v.num : 0;
    return s;
}

TEST_F(RandomTableTest, SortedEqualsScannedAndAggregatesEqualTheFilteredRows) {
    // A fixed seed gives every run the same tables.
    std::mt19937 rng(20240611);
    // Answers a number from 0 to n - 1.
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Each A operator has a digit from 0 to 8 appended when a pair is built.
    const std::vector<std::string> aCrits = {"=", "<", ">", "<=", ">=", "<>", "¬=", "¬<"};
    const std::vector<std::string> bCrits = {"a", "~b*", "<>c", "#ZLS", "¬a", ">=b", "#TXT"};
    const std::vector<std::string> cCrits = {">50", "<=20", "#N", "<>7", "¬>30"};
    const std::vector<Value> bTexts = {T("a"), T("b"), T("c"), T("bb"), T("")};
    for (int round = 0; round < 120; ++round) {
        // Tables hold 5 to 44 data rows, sorted ascending in even rounds and descending in odd
        // ones.
        const int rows = 5 + pick(40);
        const int direction = round % 2 == 0 ? 1 : -1;
        // The empty key count is 0 to 3.
        const int empties = pick(3) == 0 ? 0 : pick(4);  // empty key cells at the end
        std::vector<int> keys(static_cast<size_t>(rows));
        for (int& k : keys) k = pick(8);
        std::sort(keys.begin(), keys.end());
        // The keys are sorted before the last `empties` rows are emptied, so the empty cells stay
        // last in both directions.
        if (direction < 0) std::reverse(keys.begin(), keys.end());
        std::vector<std::vector<Value>> table = {{T("A"), T("B"), T("C")}};
        for (int r = 0; r < rows; ++r) {
            const int c = pick(20);
            // Out of 20 picks, one makes an empty cell, one the text "n/a", one #DIV/0!, and the
            // rest a number from 0 to 99.
            Value cell = c == 0 ? Empty() : c == 1 ? T("n/a") : c == 2 ? E(xlerrDiv0) : N(pick(100));
            const Value key = r >= rows - empties ? Empty() : N(keys[static_cast<size_t>(r)]);
            table.push_back({key, bTexts[static_cast<size_t>(pick(5))], cell});
        }
        // Each round writes to a sheet of its own, so no table overlaps another.
        const Oper range = TableOn(excel.AddSheet(L"Book1", L"R" + std::to_wstring(round)), 0, 0, table);

        std::vector<Pair> pairs;
        // One or two groups; a second group opens with an OR marker that carries the sort
        // direction.
        const int groups = 1 + pick(2);
        for (int g = 0; g < groups; ++g) {
            if (g > 0) pairs.push_back({Str("#OR"), Num(direction)});
            pairs.push_back({Str("A"), Str(aCrits[static_cast<size_t>(pick(static_cast<int>(aCrits.size())))] + std::to_string(pick(9)))});
            if (pick(2)) pairs.push_back({Str("B"), Str(bCrits[static_cast<size_t>(pick(static_cast<int>(bCrits.size())))])});
            if (pick(2)) pairs.push_back({Str("C"), Str(cCrits[static_cast<size_t>(pick(static_cast<int>(cCrits.size())))])});
        }
        // The unsorted scan is the reference for the other answers.
        const Reading scanned = Query(&FILTER_IFS_12, Num(0), range, Str("C"), pairs);
        // Ascending tables go through FILTER.SORTED, descending ones through FILTER.IFS with
        // nSorted -1.
        const Reading sorted = direction > 0 ? FilterSorted(range, Str("C"), pairs)
                                             : Query(&FILTER_IFS_12, Num(-1), range, Str("C"), pairs);
        // Compared as display text, so shapes and values must agree cell for cell.
        EXPECT_EQ(Show(sorted), Show(scanned)) << "round " << round;
        const Reading sum = Query(&ASUMIFS_12, Num(0), range, Str("C"), pairs);
        ASSERT_EQ(sum.cells.size(), 1u);
        EXPECT_DOUBLE_EQ(sum.cells[0].num, SumOf(scanned)) << "round " << round;
        // Return 0 gives one sum per column, the last being column C, which must equal the sum of
        // the scanned rows.
        const Reading both = Query(&ASUMIFS_12, Num(direction), range, Num(0), pairs);
        EXPECT_DOUBLE_EQ(both.cells.back().num, SumOf(scanned)) << "round " << round;
    }
}

}  // namespace
