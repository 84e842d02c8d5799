// The advanced lookups and matches through their entry points, with the
// stand-in answering Excel's callbacks: sorted runs, approximate matches,
// several key rows, header labels, case, the not-found value, Excel's VLOOKUP
// and MATCH, remembered positions, array tables, and a property test of the
// bisection against a plain scan.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lookup/advanced_lookup.h"
#include "lookup/regex_lookup.h"
#include "memory/stores.h"
#include "entry_calls.h"
#include "toolkit/records.h"

using namespace testing_support;
using namespace entry_calls;

namespace {

// LookupTest adds nothing to LookupSheetTest; it gives the tests below their own suite name while
// keeping that fixture's sheets and helpers.
class LookupTest : public LookupSheetTest {};

// ------------------------------------------------------------------ sorted runs

TEST_F(LookupTest, SortedRunsForEveryPosition) {
    // Both columns hold a run of three 2s at positions 2..4, one in ascending order and one in
    // descending order.
    const std::vector<Value> up = {N(1), N(2), N(2), N(2), N(3)}, down = {N(3), N(2), N(2), N(2), N(1)};
    Put(0, 0, 1, up);
    Put(0, 1, 1, down);
    struct Case {
        bool ascending;
        int position;
        const char* want;
    };
    // Each case gives the order, the Position argument and the answer for key 2. On the ascending
    // column, 0 gives the run's last row 4, -1 its first row 2, and -2 its last. 1, 2 and 3 give
    // rows 2, 3 and 4, while 5 runs past the run and gives #N/A. -3 gives the whole run as a
    // column. On the descending column, 0 gives the run's first row.
    const Case cases[] = {
        {true, 0, "4"},  {true, -1, "2"},  {true, -2, "4"},  {true, 1, "2"},  {true, 2, "3"},
        {true, 3, "4"},  {true, 5, "#N/A"}, {true, -3, "{2;3;4}"},
        {false, 0, "2"}, {false, -1, "2"}, {false, -2, "4"}, {false, 2, "3"}, {false, -3, "{2;3;4}"},
    };
    for (const Case& c : cases) {
        const Oper sorted = Num(c.ascending ? 1 : -1);
        // Each case runs on a range reference and on an array of the same values, so both the
        // reference search and the array search are checked.
        const Oper tables[] = {Ref(0, c.ascending ? 0 : 1, 4, c.ascending ? 0 : 1), Column(c.ascending ? up : down)};
        for (const Oper& table : tables) {
            // Comparing addresses tells the range from the array, for the failure message and for
            // the case-blind branch below.
            const bool onRange = &table == &tables[0];
            EXPECT_EQ(Call(Case_AMATCHNTH_12, {Num(2), table, sorted, kOmitted, kOmitted, Num(c.position)}), c.want)
                << c.ascending << " " << c.position << (onRange ? " range" : " array");
            // The case-blind form asks Excel's MATCH where MATCH answers the
            // same end of the run; on a descending range that is Excel's choice.
            if (c.ascending || !onRange) {
                EXPECT_EQ(Call(AMATCHNTH_12, {Num(2), table, sorted, kOmitted, kOmitted, Num(c.position)}), c.want)
                    << c.ascending << " " << c.position << (onRange ? " range" : " array");
            }
        }
    }
    // AMATCHES2 returns the whole run. Sorted is accepted as the number 1 and as the text "Asc".
    EXPECT_EQ(Call(Case_AMATCHES2_12, {Num(2), Ref(0, 0, 4, 0), Num(1)}), "{2;3;4}");
    EXPECT_EQ(Call(AMATCHES2_12, {Num(2), Column(up), Str("Asc")}), "{2;3;4}");
}

TEST_F(LookupTest, ApproximateMatchOnSortedColumns) {
    // C1:D3 holds the keys 10, 20 and 30 beside their names.
    Put(0, 2, 2, {N(10), T("ten"), N(20), T("twenty"), N(30), T("thirty")});
    // Each case gives a key, an Exact_Match argument and the position expected with Sorted TRUE.
    // With FALSE, 25 takes the last key not above it, 20 at row 2. 35 takes row 3, and 5, below
    // every key, gives #N/A. TRUE or an omitted argument demands an exact match, so 25 gives #N/A.
    const struct {
        double key;
        Oper exact;
        const char* want;
    } cases[] = {
        {25, Bool(false), "2"}, {5, Bool(false), "#N/A"}, {35, Bool(false), "3"},
        {20, Bool(false), "2"}, {25, Bool(true), "#N/A"}, {25, kOmitted, "#N/A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(Case_AMATCH2_12, {Num(c.key), Ref(0, 2, 2, 2), Bool(true), c.exact}), c.want) << c.key;
        EXPECT_EQ(Call(AMATCH2_12, {Num(c.key), Ref(0, 2, 2, 2), Bool(true), c.exact}), c.want) << c.key;
        // The third form passes the keys as an array, so the approximate answer must also come
        // from the array search without Excel.
        EXPECT_EQ(Call(AMATCH2_12, {Num(c.key), Column({N(10), N(20), N(30)}), Bool(true), c.exact}), c.want) << c.key;
    }
    // Exact_Match FALSE on an unsorted table still means exact.
    EXPECT_EQ(Call(AMATCH2_12, {Num(25), Ref(0, 2, 2, 2), kOmitted, Bool(false)}), "#N/A");
    // The approximate row found for 25 is row 2, and answer column 2 of it holds "twenty".
    EXPECT_EQ(Call(Case_AVLOOKUP2_12, {Num(25), Ref(0, 2, 2, 3), Num(2), Bool(true), Bool(false)}), "twenty");
}

// ------------------------------------------------------------------ several keys

TEST_F(LookupTest, EveryKeyRowAnswersOneRow) {
    // D1:E6 holds the keys a, b, a, c, b, a beside the numbers 1..6.
    Put(0, 3, 2, {T("a"), N(1), T("b"), N(2), T("a"), N(3), T("c"), N(4), T("b"), N(5), T("a"), N(6)});
    const Oper keys = Column({T("a"), T("c"), T("b")});
    const Oper array = Oper::Array(6, 2, {T("a"), N(1), T("b"), N(2), T("a"), N(3), T("c"), N(4), T("b"), N(5),
                                          T("a"), N(6)});
    for (const Oper& table : {Ref(0, 3, 5, 4), array}) {
        // Keys given as a column give a column of answers, one per key. At position 2, a is row 3,
        // c occurs once so it gives #N/A, and b is row 5.
        EXPECT_EQ(Call(AMATCHNTH_12, {keys, table, kOmitted, kOmitted, kOmitted, Num(2)}), "{3;#N/A;5}");
        // At position 3 only a has a third row, row 6, so its answer is the value 6 there.
        EXPECT_EQ(Call(AVLOOKUPNTH_12, {keys, table, Num(2), kOmitted, kOmitted, kOmitted, Num(3)}), "{6;#N/A;#N/A}");
        // The sixth argument here is MemType_Name, and 0 turns memory off. Each key then answers
        // with its first row: a 1, c 4, b 2.
        EXPECT_EQ(Call(AMATCH2_12, {keys, table, kOmitted, kOmitted, kOmitted, Num(0)}), "{1;4;2}");
        // All matches: the first key's rows first, each in row order.
        EXPECT_EQ(Call(AMATCHES2_12, {Column({T("b"), T("a")}), table}), "{2;5;1;3;6}");
        // Answer columns {2, 1} give the value and then the key for each row of b. z matches
        // nothing, so it gives one #N/A per answer column.
        EXPECT_EQ(Call(AVLOOKUPS2_12, {Column({T("b"), T("z")}), table, Row({N(2), N(1)})}), "{2,b;5,b;#N/A,#N/A}");
        EXPECT_EQ(Call(AMATCHNTH_12, {Str("a"), table, kOmitted, kOmitted, kOmitted, Num(-2)}), "6");
    }
}

TEST_F(LookupTest, HeaderLabelsSelectColumns) {
    // H1:J5 holds the header Id, Name, Qty and four data rows; ink is in data rows 2 and 4.
    Put(0, 7, 3, {T("Id"), T("Name"), T("Qty"), N(1), T("pen"), N(5), N(2), T("ink"), N(7), N(3), T("pad"), N(9),
                  N(4), T("ink"), N(2)});
    const Oper range = Ref(0, 7, 4, 9);
    const Oper array = Oper::Array(5, 3, {T("Id"), T("Name"), T("Qty"), N(1), T("pen"), N(5), N(2), T("ink"), N(7),
                                          N(3), T("pad"), N(9), N(4), T("ink"), N(2)});
    // Positions count from the first row below the header on a range, from
    // the header row itself on an array.
    EXPECT_EQ(Call(AMATCH2_12, {Str("ink"), range, kOmitted, kOmitted, Str("Name")}), "2");
    EXPECT_EQ(Call(AMATCH2_12, {Str("ink"), array, kOmitted, kOmitted, Str("name")}), "3");
    // The key "INK" matches the cells "ink" because the search ignores case, so both of its rows
    // are returned.
    EXPECT_EQ(Call(AMATCHES2_12, {Str("INK"), range, kOmitted, kOmitted, Str("Name")}), "{2;4}");
    EXPECT_EQ(Call(AMATCHES2_12, {Str("INK"), array, kOmitted, kOmitted, Str("NAME")}), "{3;5}");
    for (const Oper& table : {range, array}) {
        // The answer column is named "Qty" and the lookup column "Name". Both work on the range
        // and the array, giving 9 from pad's row.
        EXPECT_EQ(Call(AVLOOKUP2_12, {Str("pad"), table, Str("Qty"), kOmitted, kOmitted, Str("Name")}), "9");
        // Answer columns Id and 3 with lookup column 2 give one row per ink match: {2,7} and
        // {4,2}.
        EXPECT_EQ(Call(AVLOOKUPS2_12, {Str("ink"), table, Row({T("Id"), N(3)}), kOmitted, kOmitted, Num(2)}),
                  "{2,7;4,2}");
        // A label in the answer columns alone makes the first row a header too.
        EXPECT_EQ(Call(AVLOOKUP2_12, {Num(3), table, Str("Qty"), kOmitted, kOmitted, kOmitted, Num(0)}), "9");
    }
    // Selectors that name no column, and misshapen arguments.
    const std::vector<std::vector<Oper>> bad = {
        {Str("pad"), range, Str("Price")},
        {Str("pad"), range, Num(0)},
        {Str("pad"), range, Num(4)},
        {Str("pad"), range, Num(-1)},
        {Str("pad"), range, Bool(true)},
        {Str("pad"), range, Num(2), kOmitted, kOmitted, Row({N(1), N(2)})},  // two lookup columns, one key column
        {Str("pad"), range, Column({N(1), N(2)})},                            // answer columns not one row
        {Str("pad"), range, Num(2), kOmitted, kOmitted, Column({N(1), N(2)})},
        {Oper::Nil(), range, Num(2)},
        {kOmitted, range, Num(2)},
        {Str("pad"), Oper::Nil(), Num(2)},
        {Str("pad"), range},  // no answer columns
        {Str("pad"), range, Num(2), Oper::Err(xlerrNA)},
        {Str("pad"), range, Num(2), kOmitted, Oper::Err(xlerrNA)},
        {Str("pad"), range, Num(2), kOmitted, kOmitted, kOmitted, Num(7)},
        {Str("pad"), range, Num(2), kOmitted, kOmitted, kOmitted, Bool(true)},
    };
    for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(Call(AVLOOKUP2_12, bad[i]), "#VALUE!") << i;
    // A Position of -4 is refused; only -1, -2 and -3 are accepted among negative positions.
    EXPECT_EQ(Call(AVLOOKUPNTH_12, {Str("pad"), range, Num(2), kOmitted, kOmitted, kOmitted, Num(-4)}), "#VALUE!");
}

// ------------------------------------------------------------------ case and columns

TEST_F(LookupTest, CaseSensitiveFormsPassOverOtherCases) {
    // K1:L3 holds the same text in three cases, with the numbers 1..3.
    Put(0, 10, 2, {T("abc"), N(1), T("ABC"), N(2), T("Abc"), N(3)});
    const Oper array = Oper::Array(3, 2, {T("abc"), N(1), T("ABC"), N(2), T("Abc"), N(3)});
    const Oper none = Num(0);  // no memory: each call searches afresh
    for (const Oper& table : {Ref(0, 10, 2, 11), array}) {
        // Excel's MATCH proposes abc first; the row test turns it down.
        EXPECT_EQ(Call(Case_AVLOOKUP2_12, {Str("ABC"), table, Num(2), kOmitted, kOmitted, kOmitted, none}), "2");
        EXPECT_EQ(Call(Case_AVLOOKUP2_12, {Str("Abc"), table, Num(2), kOmitted, kOmitted, kOmitted, none}), "3");
        // The case-blind form stops at the first row, abc, whatever the key's case.
        EXPECT_EQ(Call(AVLOOKUP2_12, {Str("ABC"), table, Num(2), kOmitted, kOmitted, kOmitted, none}), "1");
        // No row holds aBC in that exact case, so the case-sensitive form gives #N/A.
        EXPECT_EQ(Call(Case_AMATCH2_12, {Str("aBC"), table, kOmitted, kOmitted, kOmitted, none}), "#N/A");
        // Only row 1 matches abc exactly, and a single match comes back as one value, not an
        // array.
        EXPECT_EQ(Call(Case_AMATCHES2_12, {Str("abc"), table}), "1");
        EXPECT_EQ(Call(AMATCHES2_12, {Str("abc"), table}), "{1;2;3}");
        // Wildcards follow the same case rule.
        EXPECT_EQ(Call(Case_AMATCH2_12, {Str("A*"), table, kOmitted, kOmitted, kOmitted, none}), "2");
        // ? stands for exactly one character, and case is ignored, so all three rows match.
        EXPECT_EQ(Call(AMATCHES2_12, {Str("?bc"), table}), "{1;2;3}");
    }
}

TEST_F(LookupTest, EveryLookupColumnMustMatch) {
    // M1:O4 holds a in every row of the first column. The pair a, 1 occurs in rows 1 and 3.
    Put(0, 12, 3, {T("a"), N(1), T("w"), T("a"), N(2), T("x"), T("a"), N(1), T("y"), T("a"), N(3), T("z")});
    const Oper array = Oper::Array(4, 3, {T("a"), N(1), T("w"), T("a"), N(2), T("x"), T("a"), N(1), T("y"), T("a"),
                                          N(3), T("z")});
    const Oper key = Row({T("A"), N(1)});
    for (const Oper& table : {Ref(0, 12, 3, 14), array}) {
        // Position -2: the last row where both columns match, not where the first does.
        EXPECT_EQ(Call(AMATCHNTH_12, {key, table, kOmitted, kOmitted, kOmitted, Num(-2)}), "3");
        EXPECT_EQ(Call(AMATCHNTH_12, {key, table, kOmitted, kOmitted, kOmitted, Num(0)}), "1");
        EXPECT_EQ(Call(AMATCHES2_12, {key, table}), "{1;3}");
        // Lookup_Columns {2, 1} compares the key's 3 with column 2 and its "A" with column 1. That
        // finds row 4, whose third column holds z.
        EXPECT_EQ(Call(AVLOOKUP2_12, {Row({N(3), T("A")}), table, Num(3), kOmitted, kOmitted, Row({N(2), N(1)})}),
                  "z");
        // A number key never matches a text cell, nor a text key a number.
        EXPECT_EQ(Call(AMATCH2_12, {Row({T("a"), T("1")}), table}), "#N/A");
    }
}

// A1:A3 holds 1, 2, 3 and the key 9 is absent. Each case shows what the Exact_Match argument
// leaves as the answer on a range and on an array.
TEST_F(LookupTest, NotFoundValueForms) {
    Put(0, 0, 1, {N(1), N(2), N(3)});
    const struct {
        Oper exact;
        const char* onRange;
        const char* onArray;
    } cases[] = {
        {Str("missing"), "missing", "missing"}, {Oper::Nil(), "#N/A", "#N/A"},  {Num(0), "0", "0"},
        {kOmitted, "#N/A", "#N/A"},              {Bool(true), "#N/A", "#N/A"},   {Bool(false), "#N/A", "#N/A"},
        {Oper::Err(xlerrDiv0), "#VALUE!", "#N/A"},  // an error is refused on a range, exact on an array
        {Row({N(1), N(2)}), "#N/A", "#N/A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(AMATCH2_12, {Num(9), Ref(0, 0, 2, 0), kOmitted, c.exact}), c.onRange);
        EXPECT_EQ(Call(AMATCH2_12, {Num(9), Column({N(1), N(2), N(3)}), kOmitted, c.exact}), c.onArray);
    }
    // The not-found value "none" fills every answer column of the missing key.
    EXPECT_EQ(Call(AVLOOKUPS2_12, {Num(9), Ref(0, 0, 2, 0), Row({N(1), N(1)}), kOmitted, Str("none")}), "{none,none}");
    // With no not-found value given, an absent key in AMATCHES2 gives #N/A.
    EXPECT_EQ(Call(AMATCHES2_12, {Num(9), Ref(0, 0, 2, 0)}), "#N/A");
}

TEST_F(LookupTest, NoCallingCellIsNA) {
    Put(0, 0, 1, {N(1), N(2), N(3)});
    // ClearCaller leaves the functions with no calling cell. The answer is then #N/A, with memory
    // or without it and on a range or an array.
    standin::Excel::ClearCaller();
    EXPECT_EQ(Call(AMATCH2_12, {Num(2), Ref(0, 0, 2, 0)}), "#N/A");
    EXPECT_EQ(Call(AMATCH2_12, {Num(2), Column({N(1), N(2)})}), "#N/A");
    EXPECT_EQ(Call(AVLOOKUP2_12, {Num(2), Ref(0, 0, 2, 0), Num(1), kOmitted, kOmitted, kOmitted, Num(0)}), "#N/A");
    // Argument checks come first.
    EXPECT_EQ(Call(AVLOOKUP2_12, {Num(2), Ref(0, 0, 2, 0), Num(0)}), "#VALUE!");
    // A MemType_Name of 9 is refused before the missing caller is noticed.
    EXPECT_EQ(Call(AMATCH2_12, {Num(2), Ref(0, 0, 2, 0), kOmitted, kOmitted, kOmitted, Num(9)}), "#VALUE!");
}

// ------------------------------------------------------------------ Excel's VLOOKUP

TEST_F(LookupTest, SimpleLookupIsExcelsVlookup) {
    Put(0, 2, 2, {N(10), T("ten"), N(20), T("twenty"), N(30), T("thirty")});
    // C1:D3 holds 10, 20, 30 with their names. One unsorted key without memory is the simple case.
    const Oper table = Ref(0, 2, 2, 3);
    // One key, answer column 2, unsorted and no memory: VLOOKUP's answer,
    // its #N/A included, whatever not-found value is named.
    EXPECT_EQ(Call(AVLOOKUP2_12, {Num(20), table, Num(2), kOmitted, kOmitted, kOmitted, Num(0)}), "twenty");
    EXPECT_EQ(Call(AVLOOKUP2_12, {Num(25), table, Num(2), kOmitted, Str("none"), kOmitted, Num(0)}), "#N/A");
    EXPECT_EQ(Call(AVLOOKUP2_12, {Num(25), table, Num(2), kOmitted, Str("none")}), "none") << "memory: no VLOOKUP";
    // Ascending and approximate.
    EXPECT_EQ(Call(AVLOOKUP2_12, {Num(25), table, Num(2), Bool(true), Bool(false)}), "twenty");

    // With Excel's VLOOKUP failing, both simple cases turn into #VALUE!, which shows they went
    // through it.
    excel.FailFunction(xlfVlookup);
    EXPECT_EQ(Call(AVLOOKUP2_12, {Num(20), table, Num(2), kOmitted, kOmitted, kOmitted, Num(0)}), "#VALUE!");
    EXPECT_EQ(Call(AVLOOKUP2_12, {Num(25), table, Num(2), Bool(true), Bool(false)}), "#VALUE!");
    // Not the simple case: the engine searches itself.
    EXPECT_EQ(Call(AVLOOKUP2_12, {Num(20), table, Num(2)}), "twenty");
    // Exact_Match TRUE on a sorted table is not the approximate VLOOKUP, so 25 gives #N/A.
    EXPECT_EQ(Call(AVLOOKUP2_12, {Num(25), table, Num(2), Bool(true), Bool(true)}), "#N/A");
    EXPECT_EQ(Call(AVLOOKUP2_12, {Column({N(20), N(30)}), table, Num(2), kOmitted, kOmitted, kOmitted, Num(0)}),
              "{twenty;thirty}");
    EXPECT_EQ(Call(Case_AVLOOKUP2_12, {Num(20), table, Num(2), kOmitted, kOmitted, kOmitted, Num(0)}), "twenty");
}

TEST_F(LookupTest, ExcelFailuresAndUnreadableCellsAreValueErrors) {
    // D1:E2 holds a, b beside 1, 2.
    Put(0, 3, 2, {T("a"), N(1), T("b"), N(2)});
    // With Excel's MATCH failing, both the unsorted text search and the sorted number search on a
    // range give #VALUE!.
    excel.FailFunction(xlfMatch);
    EXPECT_EQ(Call(AMATCH2_12, {Str("b"), Ref(0, 3, 1, 3)}), "#VALUE!");
    EXPECT_EQ(Call(AMATCH2_12, {Num(2), Ref(0, 4, 1, 4), Bool(true)}), "#VALUE!");
    excel.ClearFailures();
    // With xlCoerce failing, the lookup cannot read the answer cell or the second lookup column of
    // a found row.
    excel.FailFunction(xlCoerce);
    EXPECT_EQ(Call(AVLOOKUP2_12, {Str("b"), Ref(0, 3, 1, 4), Num(2)}), "#VALUE!") << "answer cell unreadable";
    EXPECT_EQ(Call(AMATCH2_12, {Row({T("b"), N(2)}), Ref(0, 3, 1, 4)}), "#VALUE!") << "row test unreadable";
}

// A bisection that cannot read its table must not answer "not found": the
// cell would show the not-found value (here 0) as if the key were absent.
TEST_F(LookupTest, UnreadableCellDuringBisectionIsValueError) {
    // A1:B3 holds 10, 20, 30 beside x, y, z, sorted ascending on column A.
    Put(0, 0, 2, {N(10), T("x"), N(20), T("y"), N(30), T("z")});
    EXPECT_EQ(Call(Case_AMATCH2_12, {Num(20), Ref(0, 0, 2, 0), Bool(true), Num(0)}), "2");
    // The not-found value 0 is what an absent key returns, which is why an unreadable table must
    // give #VALUE! instead.
    EXPECT_EQ(Call(Case_AMATCH2_12, {Num(5), Ref(0, 0, 2, 0), Bool(true), Num(0)}), "0");
    excel.FailFunction(xlCoerce);
    EXPECT_EQ(Call(Case_AMATCH2_12, {Num(20), Ref(0, 0, 2, 0), Bool(true), Num(0)}), "#VALUE!");
    // A two-column sorted search with Position -1 reads both columns during bisection, and must
    // also report the failure.
    EXPECT_EQ(Call(AMATCHNTH_12, {Row({N(20), T("y")}), Ref(0, 0, 2, 1), Bool(true), Num(0), kOmitted, Num(-1)}),
              "#VALUE!");
    // The AMATCHES2 form with Sorted -1 must report the failure too, not return 0.
    EXPECT_EQ(Call(Case_AMATCHES2_12, {Num(20), Ref(0, 0, 2, 0), Num(-1), Num(0)}), "#VALUE!");
}

// ------------------------------------------------------------------ memory

class LookupMemoryTest : public LookupTest {
protected:
    LookupMemoryTest() {
        // The fixture fills P1:P6 with k1..k6 and Q1:Q6 with 10..60 on the data sheet.
        for (int r = 0; r < 6; ++r) {
            data->Set(r, 15, Value::Text(u"k" + standin::Utf16(std::to_string(r + 1))));
            data->Set(r, 16, Value::Number(10 * (r + 1)));
        }
    }
    // The table is P1:Q6: keys in the first column and values in the second.
    Oper Table() { return Ref(0, 15, 5, 16); }
};

TEST_F(LookupMemoryTest, RecallsTheRememberedRowWithoutSearching) {
    // The first call searches and stores position 4. With the default memory kind the key is the
    // caller's book, sheet and row, here row 5 of Calc.
    EXPECT_EQ(Call(AVLOOKUP2_12, {Str("k4"), Table(), Num(2)}), "40");
    EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]Calc!R5"), 4);
    excel.FailFunction(xlfMatch);  // a search would fail now
    // With MATCH failing, this answer can only come from the remembered row after its cell has
    // been checked to hold k4.
    EXPECT_EQ(Call(AVLOOKUP2_12, {Str("k4"), Table(), Num(2)}), "40");
    // The recall also serves K4, since the check of the remembered row ignores case.
    EXPECT_EQ(Call(AMATCH2_12, {Str("K4"), Table()}), "4") << "a case-blind recall";
    // The key moves: the remembered row no longer holds it, so the lookup
    // searches (and here fails with Excel), then remembers the new row.
    data->Set(1, 15, Value::Text(u"k4"));
    data->Set(3, 15, Value::Text(u"k2"));
    // The remembered row 4 now holds k2, so the lookup searches. MATCH fails, hence #VALUE!.
    EXPECT_EQ(Call(AVLOOKUP2_12, {Str("k4"), Table(), Num(2)}), "#VALUE!");
    excel.ClearFailures();
    EXPECT_EQ(Call(AVLOOKUP2_12, {Str("k4"), Table(), Num(2)}), "20");
    EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]Calc!R5"), 2);
    // A position put there from a sheet outside the table is not trusted.
    StoreRowIDString(L"[Book1.xlsx]Calc!R5", 99);
    EXPECT_EQ(Call(AVLOOKUP2_12, {Str("k4"), Table(), Num(2)}), "20");
    EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]Calc!R5"), 2);
}

TEST_F(LookupMemoryTest, KeyTextOfEachMemoryKind) {
    // Each case gives a MemType_Name argument and the text key its position should be stored
    // under. 1 keys the cell R5C7, while 2, an omitted argument and an empty text key row 5.
    // "Prices" keys the name with the 0-based row 4. 3 stores in the row-number store instead.
    const struct {
        Oper memType;
        const wchar_t* key;  // nullptr: kept by row number
    } cases[] = {
        {Num(1), L"[Book1.xlsx]Calc!R5C7"},
        {Num(2), L"[Book1.xlsx]Calc!R5"},
        {kOmitted, L"[Book1.xlsx]Calc!R5"},
        {Str(""), L"[Book1.xlsx]Calc!R5"},
        {Str("Prices"), L"[Book1.xlsx]!RPrices4"},
        {Num(3), nullptr},
    };
    for (const auto& c : cases) {
        // Both stores are emptied before each case, so the size checks count only this call's
        // entry.
        DestroyStore(RowIDStringStore);
        DestroyStore(RowIDLongStore);
        EXPECT_EQ(Call(AMATCH2_12, {Str("k3"), Table(), kOmitted, kOmitted, kOmitted, c.memType}), "3");
        if (c.key) {
            EXPECT_EQ(LookupRowIDString(c.key), 3) << xll::Utf8FromWide(c.key);
            EXPECT_EQ(RowIDStringStore.size(), 1u);
            EXPECT_TRUE(RowIDLongStore.empty());
        } else {
            EXPECT_EQ(LookupRowIDLong(4), 3);
            EXPECT_TRUE(RowIDStringStore.empty());
        }
    }
    DestroyStore(RowIDStringStore);
    DestroyStore(RowIDLongStore);
    // No memory, and the functions that never remember.
    EXPECT_EQ(Call(AMATCH2_12, {Str("k3"), Table(), kOmitted, kOmitted, kOmitted, Num(0)}), "3");
    EXPECT_EQ(Call(AVLOOKUPS2_12, {Str("k3"), Table(), Num(2)}), "30");
    EXPECT_EQ(Call(AVLOOKUPNTH_12, {Str("k3"), Table(), Num(2), kOmitted, kOmitted, kOmitted, Num(1)}), "30");
    EXPECT_EQ(Call(AMATCHES2_12, {Str("k3"), Table()}), "3");
    EXPECT_EQ(Call(Case_AMATCHNTH_12, {Str("k3"), Table(), kOmitted, kOmitted, kOmitted, Num(0)}), "3");
    EXPECT_TRUE(RowIDStringStore.empty());
    EXPECT_TRUE(RowIDLongStore.empty());
    // Sorted lookups neither read nor write the memory.
    EXPECT_EQ(Call(AMATCH2_12, {Str("k3"), Table(), Bool(true)}), "3");
    EXPECT_TRUE(RowIDStringStore.empty());
    // An invalid memory kind.
    EXPECT_EQ(Call(AMATCH2_12, {Str("k3"), Table(), kOmitted, kOmitted, kOmitted, Num(4)}), "#VALUE!");
    EXPECT_EQ(Call(AMATCH2_12, {Str("k3"), Table(), kOmitted, kOmitted, kOmitted, Oper::Nil()}), "#VALUE!");
}

TEST_F(LookupMemoryTest, EachKeyRowRemembersForItsOwnCell) {
    // SetCaller makes G5:G6 of Calc the calling range, so the two key rows answer into G5 and G6.
    standin::Excel::SetCaller(*calc, 4, 6, 5, 6);  // G5:G6
    EXPECT_EQ(Call(AMATCH2_12, {Column({T("k2"), T("k5")}), Table(), kOmitted, kOmitted, kOmitted, Num(1)}), "{2;5}");
    // With kind 1 each key row stores under its own result cell: k2's position under G5 and k5's
    // under G6.
    EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]Calc!R5C7"), 2);
    EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]Calc!R6C7"), 5);
}

// A one-cell formula in the sheet's last row answering three key rows: the
// cells below it do not exist. They remember nothing, and the lookup answers.
TEST_F(LookupMemoryTest, KeysBeyondTheLastRowAreNotRemembered) {
    standin::Excel::SetCaller(*calc, xll::kMaxRows - 1, 6, xll::kMaxRows - 1, 6);
    const Oper keys = Column({T("k2"), T("k5"), T("k1")});
    // Default memory keys by row: only the first key's row, 1048576, exists, so the store holds a
    // single entry.
    EXPECT_EQ(Call(AMATCH2_12, {keys, Table()}), "{2;5;1}");
    EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]Calc!R1048576"), 2);
    EXPECT_EQ(RowIDStringStore.size(), 1u);
    // Kind 3 stores by row number, and again only the last row's number gets an entry.
    EXPECT_EQ(Call(AMATCH2_12, {keys, Table(), kOmitted, kOmitted, kOmitted, Num(3)}), "{2;5;1}");
    EXPECT_EQ(LookupRowIDLong(xll::kMaxRows - 1), 2);
    EXPECT_EQ(RowIDLongStore.size(), 1u);
}

TEST_F(LookupMemoryTest, ArrayTablesRememberTableRows) {
    // The header "Name" is row 1 of the array, so k2 is at position 3 and that position is
    // remembered under the caller's row.
    const Oper table = Column({T("Name"), T("k1"), T("k2"), T("k3")});
    EXPECT_EQ(Call(AMATCH2_12, {Str("k2"), table, kOmitted, kOmitted, Str("Name")}), "3");
    EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]Calc!R5"), 3);
    const Oper moved = Column({T("Name"), T("k2"), T("k1"), T("k3")});
    // The remembered position 3 now holds k1, not k2. The lookup searches, finds k2 at 2, and
    // replaces the entry.
    EXPECT_EQ(Call(AMATCH2_12, {Str("k2"), moved, kOmitted, kOmitted, Str("Name")}), "2");
    EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]Calc!R5"), 2);
}

TEST_F(LookupMemoryTest, ConcurrentCallersKeepTheirAnswers) {
    std::atomic<int> wrong{0};
    // Eight calculation threads each make 300 calls. Each call comes from one of rows 11..15 in
    // the thread's own column, with a key chosen by (t * 7 + i) % 6 and memory kinds 1, 2 and 3 in
    // turn. Any answer that differs from ten times the key's row is counted in wrong.
    standin::Excel::RunOnCalculationThreads(8, [&](int t) {
        for (int i = 0; i < 300; ++i) {
            const int row = (t * 7 + i) % 6;
            standin::Excel::SetCaller(*calc, 10 + (i % 5), t, 10 + (i % 5), t);
            const std::u16string key = u"k" + standin::Utf16(std::to_string(row + 1));
            if (Call(AVLOOKUP2_12, {Oper::Str(std::u16string_view(key)), Table(), Num(2), kOmitted, kOmitted, kOmitted,
                                    Num(1 + i % 3)}) != std::to_string(10 * (row + 1)))
                ++wrong;
        }
    });
    EXPECT_EQ(wrong.load(), 0);
}

// ------------------------------------------------------------------ arrays and keys

TEST_F(LookupTest, ArrayTablesWithoutExcel) {
    // Among the four texts, banana, Blue and b start with b in one case or the other.
    const Oper fruit = Column({T("apple"), T("banana"), T("Blue"), T("b")});
    excel.FailFunction(xlfMatch);  // an array table never asks Excel to search
    // Case-blind, B* first matches banana at 2.
    EXPECT_EQ(Call(AMATCH2_12, {Str("B*"), fruit}), "2");
    EXPECT_EQ(Call(AMATCHES2_12, {Str("b*"), fruit}), "{2;3;4}");
    // b? needs exactly two characters starting with b, and none of the four has that.
    EXPECT_EQ(Call(AMATCHES2_12, {Str("b?"), fruit}), "#N/A");
    // Case-sensitive, B* passes over banana and finds Blue at 3.
    EXPECT_EQ(Call(Case_AMATCH2_12, {Str("B*"), fruit}), "3");
    EXPECT_EQ(Call(AMATCHNTH_12, {Str("b*"), fruit, kOmitted, kOmitted, kOmitted, Num(-2)}), "4");
    // Without a wildcard key, "*" in a cell is just a character.
    EXPECT_EQ(Call(AMATCH2_12, {Str("a"), Column({T("*"), T("a")})}), "2");
    // A table holding only its header: an unsorted search has no window.
    EXPECT_EQ(Call(AMATCH2_12, {Str("x"), Row({T("Name")}), kOmitted, kOmitted, Str("Name")}), "#VALUE!");
    // The same header-only table gives #N/A when Sorted is TRUE.
    EXPECT_EQ(Call(AMATCH2_12, {Str("x"), Row({T("Name")}), Bool(true), kOmitted, Str("Name")}), "#N/A");
    // An error in Sorted reads as unsorted on an array.
    EXPECT_EQ(Call(AMATCH2_12, {Str("Blue"), fruit, Oper::Err(xlerrNA)}), "3");
    // A single value is a one-cell table.
    EXPECT_EQ(Call(AMATCH2_12, {Num(7), Num(7)}), "1");
    // A lookup column beyond the array's columns, reached once the first matches.
    EXPECT_EQ(Call(AMATCH2_12, {Row({T("apple"), T("b")}), fruit}), "#VALUE!");
    excel.ClearFailures();
    // A range with a header and no data rows finds nothing.
    Put(0, 0, 1, {T("Name")});
    EXPECT_EQ(Call(AMATCH2_12, {Str("x"), Ref(0, 0, 0, 0), kOmitted, Str("none"), Str("Name")}), "none");
    // With memory off, the simple case goes to Excel's VLOOKUP, which gives its own #N/A instead
    // of a not-found value.
    EXPECT_EQ(Call(AVLOOKUP2_12, {Str("x"), Ref(0, 0, 0, 0), Str("Name"), kOmitted, kOmitted, kOmitted, Num(0)}),
              "#N/A");
}

TEST_F(LookupTest, KeysAsPrepared) {
    // R1:R5 holds the text "2020-01-31", the number 43861, x, 0 and an empty cell.
    Put(0, 17, 1, {T("2020-01-31"), N(43861), T("x"), N(0), Value()});
    const Oper table = Ref(0, 17, 4, 17);
    // A text that reads as a date finds the date serial, not the text.
    EXPECT_EQ(Call(AMATCH2_12, {Str("2020-01-31"), table}), "2");
    // An empty key cell is 0.
    EXPECT_EQ(Call(AMATCH2_12, {Column({Value(), T("X")}), table}), "{4;3}");
}

TEST_F(LookupTest, PositionArgument) {
    // D1:E3 holds a in every row beside 1, 2, 3, so Position alone picks the row.
    Put(0, 3, 2, {T("a"), N(1), T("a"), N(2), T("a"), N(3)});
    const Oper table = Ref(0, 3, 2, 4);
    const struct {
        Oper position;
        const char* want;
    } cases[] = {
        {Num(2), "2"},        {Num(2.9), "2"},       {Str("2"), "1"},   {Bool(true), "1"},   {Oper::Nil(), "1"},
        {kOmitted, "1"},      {Num(-2), "3"},        {Num(-3), "{1;2;3}"},
        {Oper::Err(xlerrNA), "#ERROR: Expected long integer for Position"},
        {Num(-4), "#VALUE!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(AVLOOKUPNTH_12, {Str("a"), table, Num(2), kOmitted, kOmitted, kOmitted, c.position}), c.want);
}

TEST_F(LookupTest, OneCellAnswersAreSingleValues) {
    Put(0, 3, 2, {T("a"), N(1), T("b"), N(2)});
    // CallRaw returns the raw result so its type can be inspected; Take is applied to each result
    // once it has been checked.
    LPXLOPER12 one = CallRaw(AVLOOKUP2_12, {Str("b"), Ref(0, 3, 1, 4), Num(2)});
    // A one-cell answer comes back as a plain number, not as a one-by-one array.
    EXPECT_EQ(one->xltype & xltypeMask, static_cast<DWORD>(xltypeNum));
    Take(one);
    LPXLOPER12 three = CallRaw(AMATCH2_12, {Column({T("b"), T("a"), T("c")}), Ref(0, 3, 1, 4)});
    // Three keys give a multi of three rows, with #N/A for c.
    ASSERT_EQ(three->xltype & xltypeMask, static_cast<DWORD>(xltypeMulti));
    EXPECT_EQ(Show(Take(three)), "{2;1;#N/A}");
}

// Excel passes a reference to the calling sheet in its short form.
TEST_F(LookupTest, ReferencesToTheCallingSheet) {
    Put(0, 3, 2, {T("a"), N(1), T("b"), N(2), T("c"), N(3)});
    // The caller is A10 of the data sheet, so the short-form reference below refers to that sheet.
    standin::Excel::SetCaller(*data, 9, 0, 9, 0);
    const Oper table = Oper::SRef(standin::Area{0, 2, 3, 4});
    EXPECT_EQ(Call(AVLOOKUP2_12, {Str("b"), table, Num(2)}), "2");
    EXPECT_EQ(Call(AVLOOKUP2_12, {Str("b"), table, Num(2), kOmitted, kOmitted, kOmitted, Num(0)}), "2")
        << "Excel's VLOOKUP";
    // Lookup_Columns 2 searches the number column for "b", so nothing matches.
    EXPECT_EQ(Call(Case_AMATCH2_12, {Str("b"), table, kOmitted, kOmitted, Num(2)}), "#N/A");
    EXPECT_EQ(Call(AMATCH2_12, {Str("b"), table, kOmitted, kOmitted, Str("a")}), "1");  // the first row as a header
}

// ------------------------------------------------------------------ long keys

// Excel's MATCH and VLOOKUP refuse texts longer than 255 characters; keys
// that long are found all the same, by every search the engine has.
TEST_F(LookupTest, KeysLongerThanExcelsLookupsTakeAreFound) {
    // k255 is exactly 255 characters long. l256 and l300 are longer, so Excel's lookups refuse
    // them.
    const std::string k255(255, 'k');
    const std::string l256 = k255 + "a", l300 = std::string(299, 'k') + "b";
    auto upper = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
        return s;
    };
    // A1:B4 unsorted (a near miss first, l256 twice); C1:D4 ascending.
    Put(0, 0, 4,
        {T(k255 + "z"), T("near"), T("a"), N(1), T(l256), T("v256"), T(l256), N(2), T(l300), T("v300"), T(l300),
         N(3), T(l256), T("again"), T("z"), N(4)});
    // A1:B4 is unsorted: a near miss sharing l256's first 255 characters, then l256, l300 and l256
    // again. C1:D4 is ascending: a, l256, l300, z beside 1..4.
    const Oper unsorted = Ref(0, 0, 3, 1), sorted = Ref(0, 2, 3, 3);
    // The array repeats A1:B4's key and answer columns, so the array search meets the same near
    // miss.
    const Oper array = Arr(4, 2, {T(k255 + "z"), T("near"), T(l256), T("v256"), T(l300), T("v300"), T(l256), T("again")});
    const struct {
        std::string key;
        const char* position;
        const char* value;
    } keys[] = {{l256, "2", "v256"}, {l300, "3", "v300"}};
    for (const auto& k : keys) {
        const std::string label = std::to_string(k.key.size()) + " characters";
        for (const Oper& table : {unsorted, array}) {
            EXPECT_EQ(Call(AMATCH2_12, {Str(k.key), table}), k.position) << label;
            EXPECT_EQ(Call(AMATCH2_12, {Str(upper(k.key)), table}), k.position) << label << ", letter case ignored";
            EXPECT_EQ(Call(Case_AMATCH2_12, {Str(k.key), table}), k.position) << label;
            // The upper-cased key matches no cell exactly, so the case-sensitive form gives #N/A.
            EXPECT_EQ(Call(Case_AMATCH2_12, {Str(upper(k.key)), table}), "#N/A") << label;
            EXPECT_EQ(Call(AVLOOKUP2_12, {Str(k.key), table, Num(2)}), k.value) << label;
            EXPECT_EQ(Call(Case_AVLOOKUP2_12, {Str(k.key), table, Num(2)}), k.value) << label;
            // l256 occurs in rows 2 and 4, so its last row is 4, while l300 occurs only in row 3.
            EXPECT_EQ(Call(AMATCHNTH_12, {Str(k.key), table, kOmitted, kOmitted, kOmitted, Num(-2)}),
                      k.key == l256 ? "4" : "3")
                << label;
        }
        // Excel's VLOOKUP answers a single key of an unsorted table without memory.
        EXPECT_EQ(Call(AVLOOKUP2_12, {Str(k.key), unsorted, Num(2), kOmitted, kOmitted, kOmitted, Num(0)}), k.value)
            << label;
        // Sorted: Excel's MATCH, the approximate VLOOKUP, and the bisection.
        EXPECT_EQ(Call(AMATCH2_12, {Str(k.key), sorted, Num(1)}), k.position) << label;
        EXPECT_EQ(Call(Case_AMATCH2_12, {Str(k.key), sorted, Num(1)}), k.position) << label;
        // Approximate VLOOKUP with memory off on C1:D4 returns column D, whose numbers equal the
        // keys' positions.
        EXPECT_EQ(Call(AVLOOKUP2_12, {Str(k.key), sorted, Num(2), Num(1), Bool(false), kOmitted, Num(0)}),
                  k.position)
            << label;
    }
    // Both l256 rows answer, in row order: v256 and then again.
    EXPECT_EQ(Call(AVLOOKUPS2_12, {Str(l256), unsorted, Num(2)}), "{v256;again}");
    EXPECT_EQ(Call(AMATCHES2_12, {Str(upper(l256)), unsorted}), "{2;4}");
    // A missing long key: the not-found value, and VLOOKUP's #N/A where VLOOKUP answers.
    EXPECT_EQ(Call(AVLOOKUP2_12, {Str(l300 + "c"), unsorted, Num(2), kOmitted, Str("none")}), "none");
    EXPECT_EQ(Call(AVLOOKUP2_12, {Str(l300 + "c"), unsorted, Num(2), kOmitted, Str("none"), kOmitted, Num(0)}),
              "#N/A");
    // A long key with a wildcard, and a long header label.
    EXPECT_EQ(Call(AMATCH2_12, {Str(std::string(299, 'k') + "*"), unsorted}), "3");
    const std::string header(300, 'h');
    // F1:G3 has a 300-character header over column G, with a, b beside 1, 2.
    Put(0, 5, 2, {T("key"), T(header), T("a"), N(1), T("b"), N(2)});
    EXPECT_EQ(Call(AVLOOKUP2_12, {Str("b"), Ref(0, 5, 2, 6), Str(upper(header))}), "2");
    // Key 2 is searched in the column named by the long label and found in the second row below
    // the header.
    EXPECT_EQ(Call(AMATCH2_12, {Num(2), Ref(0, 5, 2, 6), kOmitted, kOmitted, Str(header)}), "2");
}

// A regular expression that is literal text is looked for by Excel's MATCH
// only when MATCH takes it: 130 characters beyond the basic plane are 260
// UTF-16 units.
TEST_F(LookupTest, LiteralPatternsTooLongForMatchAreFound) {
    std::string astral;
    for (int i = 0; i < 130; ++i) astral += "\xF0\x9D\x90\x80";  // U+1D400
    Put(0, 0, 1, {T("a"), T(astral)});
    // Both regular-expression forms find the long literal text at row 2 of A1:A2.
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str(astral), Ref(0, 0, 1, 0)}), "2");
    EXPECT_EQ(Call(Rgx_Case_AMATCH2_12, {Str(astral), Ref(0, 0, 1, 0)}), "2");
}

// ------------------------------------------------------------------ records

TEST(LookupRecords, TypesTopicsAndFlags) {
    // Each entry gives an export name, the sheet name, the type string, the help topic and the
    // argument names. The type string has one letter for the result and one per argument, with U
    // for Lookup_Table, and ends in $.
    const struct {
        const char* export12;
        const wchar_t* name;
        const char* type;
        int topic;
        const wchar_t* args;
    } wants[] = {
        {"AVLOOKUP2_12", L"AVLOOKUP2", "UQUQQQQQ$", 1033,
         L"Lookup_Values,Lookup_Table,Answer_Columns,Sorted,Exact_Match,Lookup_Columns,MemType_Name"},
        {"AVLOOKUPS2_12", L"AVLOOKUPS2", "UQUQQQQ$", 1033,
         L"Lookup_Values,Lookup_Table,Answer_Columns,Sorted,Exact_Match,Lookup_Columns"},
        {"AVLOOKUPNTH_12", L"AVLOOKUPNTH", "UQUQQQQQ$", 1033,
         L"Lookup_Values,Lookup_Table,Answer_Columns,Sorted,Exact_Match,Lookup_Columns,Position"},
        {"AMATCH2_12", L"AMATCH2", "UQUQQQQ$", 1039, L"Lookup_Values,Lookup_Table,Sorted,Exact_Match,Lookup_Columns,MemType_Name"},
        {"AMATCHES2_12", L"AMATCHES2", "UQUQQQ$", 1039, L"Lookup_Values,Lookup_Table,Sorted,Exact_Match,Lookup_Columns"},
        {"AMATCHNTH_12", L"AMATCHNTH", "UQUQQQQ$", 1039,
         L"Lookup_Values,Lookup_Table,Sorted,Exact_Match,Lookup_Columns,Position"},
        {"Case_AVLOOKUP2_12", L"Case.AVLOOKUP2", "UQUQQQQQ$", 1036,
         L"Lookup_Values,Lookup_Table,Answer_Columns,Sorted,Exact_Match,Lookup_Columns,MemType_Name"},
        {"Case_AVLOOKUPS2_12", L"Case.AVLOOKUPS2", "UQUQQQQ$", 1036,
         L"Lookup_Values,Lookup_Table,Answer_Columns,Sorted,Exact_Match,Lookup_Columns"},
        {"Case_AVLOOKUPNTH_12", L"Case.AVLOOKUPNTH", "UQUQQQQQ$", 1036,
         L"Lookup_Values,Lookup_Table,Answer_Columns,Sorted,Exact_Match,Lookup_Columns,Position"},
        {"Case_AMATCH2_12", L"Case.AMATCH2", "UQUQQQQ$", 1042,
         L"Lookup_Values,Lookup_Table,Sorted,Exact_Match,Lookup_Columns,MemType_Name"},
        {"Case_AMATCHES2_12", L"Case.AMATCHES2", "UQUQQQ$", 1042,
         L"Lookup_Values,Lookup_Table,Sorted,Exact_Match,Lookup_Columns"},
        {"Case_AMATCHNTH_12", L"Case.AMATCHNTH", "UQUQQQQ$", 1042,
         L"Lookup_Values,Lookup_Table,Sorted,Exact_Match,Lookup_Columns,Position"},
    };
    for (const auto& w : wants) {
        const xll::FunctionRecord* r = RecordExported(w.export12);
        ASSERT_NE(r, nullptr) << w.export12;
        EXPECT_STREQ(r->Xloper12Type, w.type) << w.export12;
        EXPECT_STREQ(r->FunctionName, w.name);
        EXPECT_STREQ(r->ArgumentNames, w.args) << w.export12;
        EXPECT_EQ(r->HelpTopic, w.topic);
        EXPECT_EQ(r->MacroType, 1);
        EXPECT_STREQ(r->Category, L"5");
        EXPECT_STREQ(r->Xloper4Name, "0");
        // The wizard descriptor is checked by fragments: its opening with the name, the flags, the
        // topic, and the Lookup_Table and Sorted argument entries.
        const std::wstring d = r->WizardDescriptor;
        const std::wstring head = L"{" + std::wstring(w.name) + L",,,";
        EXPECT_EQ(d.rfind(head, 0), 0u) << w.export12;
        EXPECT_NE(d.find(L",5,1,33,U,{"), std::wstring::npos) << "flags 33: thread-safe and remembering";
        EXPECT_NE(d.find(L"},{},2,," + std::to_wstring(w.topic) + L",0,"), std::wstring::npos) << w.export12;
        EXPECT_NE(d.find(L"{0,{Lookup_Table,Reference,0,,"), std::wstring::npos);
        EXPECT_NE(d.find(L"{0,{Sorted,Value,0,1,"), std::wstring::npos);
    }
    const xll::FunctionRecord* nth = RecordExported("Case_AMATCHNTH_12");
    ASSERT_NE(nth, nullptr);
    const std::wstring d = nth->WizardDescriptor;
    // For Case_AMATCHNTH the Position entry, the Lookup_Table text and the whole help text are
    // checked word for word.
    EXPECT_NE(d.find(L"{0,{Position,Int,224,0,\"Optional default 0: Position to return"), std::wstring::npos);
    EXPECT_NE(d.find(L"The rectangular range of data to be used as the lookup table: must be a Range."), std::wstring::npos);
    EXPECT_EQ(std::wstring(nth->FunctionHelp),
              L"Advanced Case-sensitive MATCH: Searches for values in one or more columns of a table, and returns the "
              L"relative position of the Nth row found. Options for : exact/approximate match, sort order, nomatch "
              L"return value, multiple columns and multiple rows.");
}

// ------------------------------------------------------------------ bisection vs scan

// A table cell of the property test: a number, or a lower-case text (on
// which the locale's order and the code-unit order agree).
struct Item {
    // text chooses a letter instead of a number; v picks the letter a + v or the number v itself.
    bool text;
    int v;
    Value AsValue() const {
        return text ? Value::Text(std::u16string(1, static_cast<char16_t>(u'a' + v))) : Value::Number(v);
    }
    Oper AsOper() const { return Oper::FromValue(AsValue()); }
    // Every number orders before every text, and items of the same kind order by v. This matches
    // the comparison, where a text sorts above a number.
    bool operator<(const Item& o) const { return text != o.text ? !text : v < o.v; }
    bool operator==(const Item& o) const { return text == o.text && v == o.v; }
};

// What the engine must answer, found by a plain scan of the table.
std::string ScanAnswer(const std::vector<std::vector<Item>>& rows, const std::vector<Item>& key, bool ascending,
                       bool exact, int position) {
    // before tells whether a row comes ahead of the key in the table's order. The vector
    // comparison takes the columns left to right.
    auto before = [&](const std::vector<Item>& r) { return ascending ? r < key : key < r; };
    std::vector<int> equal;
    // fallback ends as the last row strictly before the key, the row an approximate search falls
    // back to; 0 means no such row.
    int fallback = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == key) equal.push_back(static_cast<int>(i) + 1);
        if (before(rows[i])) fallback = static_cast<int>(i) + 1;
    }
    auto show = [](std::vector<int> v) {
        if (v.empty()) return std::string("#N/A");
        if (v.size() == 1) return std::to_string(v[0]);
        std::string s = "{";
        for (size_t i = 0; i < v.size(); ++i) s += (i ? ";" : "") + std::to_string(v[i]);
        return s + "}";
    };
    if (equal.empty()) {
        // With no equal row the answer is #N/A when the search is exact, when no row lies before
        // the key, or when Position asks for a second or later match. Positions 0, 1 and negatives
        // may fall back.
        if (exact || fallback == 0 || position > 1) return "#N/A";
        return std::to_string(fallback);
    }
    switch (position) {
        // Position 0 takes the run's last row on an ascending table and its first on a descending
        // one.
        case 0: return std::to_string(ascending ? equal.back() : equal.front());
        case -1: return std::to_string(equal.front());
        case -2: return std::to_string(equal.back());
        case -3: return show(equal);
        // A positive Position takes that row of the run, or #N/A past its end: for a run of two, 3
        // gives #N/A.
        default: return position <= static_cast<int>(equal.size()) ? std::to_string(equal[position - 1]) : "#N/A";
    }
}

TEST_F(LookupTest, BisectionAgreesWithAScan) {
    // A fixed seed makes every run draw the same tables, so a failure repeats.
    std::mt19937 rng(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int positions[] = {0, -1, -2, -3, 1, 2, 3};
    int checked = 0;
    for (int trial = 0; trial < 250; ++trial) {
        // Each trial draws 1..30 rows of one or two columns and an order. About one trial in three
        // mixes texts among the numbers.
        const int n = pick(1, 30), columns = pick(1, 2);
        const bool ascending = pick(0, 1) == 1, mixed = pick(0, 2) == 0;
        auto item = [&] { return mixed && pick(0, 1) ? Item{true, pick(0, 4)} : Item{false, pick(0, 6)}; };
        std::vector<std::vector<Item>> rows(n);
        for (auto& r : rows) {
            r.resize(columns);
            for (auto& c : r) c = item();
        }
        // Sorting with Item's order, then reversing for descending, gives a table in the order the
        // engine expects.
        std::sort(rows.begin(), rows.end());
        if (!ascending) std::reverse(rows.begin(), rows.end());

        std::vector<Value> cells;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < columns; ++j) {
                // Each row is written both to the sheet from column U onward and to cells, so the
                // range and the array hold the same values.
                data->Set(i, 20 + j, rows[i][j].AsValue());
                cells.push_back(rows[i][j].AsValue());
            }
        // The range covers only the first n rows, so cells left from a longer earlier trial lie
        // outside it.
        const Oper range = Ref(0, 20, n - 1, 19 + columns), array = Oper::Array(n, columns, cells);

        for (int k = 0; k < 4; ++k) {
            std::vector<Item> key(columns);
            // Three times in four a key cell copies the same column of a random row, so equal rows
            // are common. &c - &key[0] is that column's index.
            for (auto& c : key) c = pick(0, 3) ? rows[pick(0, n - 1)][&c - &key[0]] : item();
            std::vector<Value> keyCells;
            for (const Item& c : key) keyCells.push_back(c.AsValue());
            const Oper keyArg = Oper::Array(1, columns, keyCells);
            for (int position : positions)
                for (bool exact : {true, false}) {
                    const std::string want = ScanAnswer(rows, key, ascending, exact, position);
                    const Oper sorted = Num(ascending ? 1 : -1), exactArg = Bool(exact);
                    const Oper pos = Num(position);
                    std::vector<std::pair<const char*, std::string>> got = {
                        {"Case range", Call(Case_AMATCHNTH_12, {keyArg, range, sorted, exactArg, kOmitted, pos})},
                        {"Case array", Call(Case_AMATCHNTH_12, {keyArg, array, sorted, exactArg, kOmitted, pos})},
                        {"array", Call(AMATCHNTH_12, {keyArg, array, sorted, exactArg, kOmitted, pos})},
                    };
                    // The case-blind form on a range is checked only when the table has two
                    // columns.
                    if (columns == 2)
                        got.push_back({"range", Call(AMATCHNTH_12, {keyArg, range, sorted, exactArg, kOmitted, pos})});
                    for (const auto& [form, answer] : got) {
                        ++checked;
                        // ASSERT_EQ stops the test at the first disagreement, with the trial,
                        // position, exactness and order in the message.
                        ASSERT_EQ(answer, want) << form << " trial " << trial << " position " << position
                                                << " exact " << exact << " ascending " << ascending;
                    }
                }
        }
    }
    // The count guards against a loop that quietly checked too few answers.
    EXPECT_GT(checked, 10000);
}

}  // namespace
