// MATCHES and MISSMATCHES through their entry points: every Match_Type, the
// forms of Match_Cols and the skip lists, the forced header join, and keys
// that join only rows whose key cells are equal.
#include <string>

#include "entry_calls.h"

// Tests MATCHES and MISSMATCHES by calling their exported entry points with argument vectors and
// comparing the text that Call renders, where braces enclose rows separated by semicolons. MATCHES
// takes Left, Right, Match_Type, Match_Cols, a Left skip list, a Right skip list and a No_Match
// value. MISSMATCHES takes Left, Right, Match_Type, Match_Cols and a No_Match value. kOmitted
// holds a place so that later arguments keep their positions. The fixture's shared tables are
// built fresh for each test, so no state passes from one test to the next.
XLL_EXPORT LPXLOPER12 XLL_CALL MATCHES_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12,
                                          LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL MISSMATCHES_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);

using namespace testing_support;
using namespace entry_calls;

namespace {

// Left's plum row has no partner and Right holds two apple rows and an unmatched fig, so each join
// type shows duplicates and misses on both sides; "Name" and "name" pair although their letter
// case differs.
class MatchesTest : public AddinTest {
protected:
    // Left: Name, Qty; Right: name, Price (the Name columns pair by header).
    const Oper left = Grid(4, 2, {T("Name"), T("Qty"), T("apple"), N(1), T("pear"), N(2), T("plum"), N(3)});
    const Oper right =
        Grid(5, 2, {T("name"), T("Price"), T("pear"), N(10), T("apple"), N(20), T("apple"), N(21), T("fig"), N(30)});
    // The helpers return the rendered result, so each expectation compares whole tables, errors
    // included, as one string.
    std::string Matches(std::vector<Oper> args) { return Call(MATCHES_12, std::move(args)); }
    std::string MissMatches(std::vector<Oper> args) { return Call(MISSMATCHES_12, std::move(args)); }
};

TEST_F(MatchesTest, EveryJoinType) {
    struct Case {
        int type;
        const char* want;
    };
    // Types 4 and 5 keep Left's order, 6 and 7 keep Right's; 4 and 6 also keep their own side's
    // unmatched rows padded with #NULL!. Apple appears twice because Right holds two apple rows.
    const Case cases[] = {
        {4, "{Name,Qty,name,Price;apple,1,apple,20;apple,1,apple,21;pear,2,pear,10;plum,3,#NULL!,#NULL!}"},
        {5, "{Name,Qty,name,Price;apple,1,apple,20;apple,1,apple,21;pear,2,pear,10}"},
        {6, "{Name,Qty,name,Price;pear,2,pear,10;apple,1,apple,20;apple,1,apple,21;#NULL!,#NULL!,fig,30}"},
        {7, "{Name,Qty,name,Price;pear,2,pear,10;apple,1,apple,20;apple,1,apple,21}"},
    };
    for (const Case& c : cases) EXPECT_EQ(Matches({left, right, Num(c.type)}), c.want) << c.type;
    // The omitted Match_Type must render exactly as an explicit 4.
    EXPECT_EQ(Matches({left, right}), Show(CallRead(MATCHES_12, {left, right, Num(4)}))) << "4 by default";
    // Type 5 keeps only matched rows, so the "-" No_Match value never shows.
    EXPECT_EQ(Matches({left, right, Num(5), Num(1), kOmitted, kOmitted, Str("-")}),
              "{Name,Qty,name,Price;apple,1,apple,20;apple,1,apple,21;pear,2,pear,10}");
}

TEST_F(MatchesTest, AntiJoinTypes) {
    // Unlike MATCHES, the anti-joins return no header row: type 1 gives unmatched Left rows, type
    // 2 unmatched Right rows, and type 3 both, padded with #NULL! by default.
    EXPECT_EQ(MissMatches({left, right, Num(1)}), "{plum,3}");
    EXPECT_EQ(MissMatches({left, right, Num(2)}), "{fig,30}");
    EXPECT_EQ(MissMatches({left, right}), "{plum,3,#NULL!,#NULL!;#NULL!,#NULL!,fig,30}");
    EXPECT_EQ(MissMatches({left, right, Num(3), kOmitted, Str("-")}), "{plum,3,-,-;-,-,fig,30}");
    // A table against itself leaves nothing unmatched, so the No_Match default becomes the whole
    // result.
    EXPECT_EQ(MissMatches({left, left, Num(3)}), "#NULL!") << "nothing unmatched: the No_Match value";
    // Two unmatched Right rows, the second Left row repeating an unmatched key.
    const Oper l = Grid(4, 1, {T("k"), T("a"), T("x"), T("x")});
    const Oper r = Grid(4, 1, {T("k"), T("a"), T("y"), T("z")});
    // The two Left x rows yield a single output row, and the No_Match value 0 fills the other
    // side's cells.
    EXPECT_EQ(MissMatches({l, r, Num(3), kOmitted, Num(0)}), "{x,0;0,y;0,z}");
}

// Each case joins two two-column tables on both columns by position (Match_Cols 0) with anti-join
// type 1. A joined Left row yields the No_Match text "none"; otherwise the Left row itself comes
// back.
TEST_F(MatchesTest, KeysJoinOnlyEqualCells) {
    struct Case {
        Value l1, l2, r1, r2;
        bool joins;
    };
    const Case cases[] = {
        {T("x"), Empty(), Empty(), T("x"), false},                  // the empty cell's place counts
        {T("p|"), T("q"), T("p"), T("|q"), false},                  // no separator to forge
        {E(xlerrNA), T("a"), E(xlerrNA), T("a"), false},            // an error joins nothing
        {E(xlerrNA), T("a"), Empty(), T("a"), false},
        {E(xlerrNA), T("a"), T(""), T("a"), false},
        {N(1.0000001), T("a"), N(1.0000002), T("a"), false},        // numbers by their exact value
        {T("5.000000"), T("a"), N(5), T("a"), false},               // a text is no number
        {T("5"), T("a"), N(5), T("a"), false},
        {N(5), T("a"), N(5), T("a"), true},
        {N(-0.0), T("a"), N(0), T("a"), true},
        {B(true), T("a"), T("True"), T("a"), true},                 // TRUE joins the text "true"
        {T("ABC"), T("a"), T("abc"), T("a"), true},                 // letter case ignored
        {T("\xC3\x84pfel"), T("a"), T("\xC3\xA4PFEL"), T("a"), true},
        {T("x"), Empty(), T("x"), Empty(), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Oper l = Grid(2, 2, {T("k1"), T("k2"), c.l1, c.l2}), r = Grid(2, 2, {T("k1"), T("k2"), c.r1, c.r2});
        Oper leftRow = Grid(1, 2, {c.l1, c.l2});
        // The expected unmatched result is the Left data row rendered on its own.
        const std::string unmatched = Show(standin::Read(*leftRow.get()));
        EXPECT_EQ(MissMatches({l, r, Num(1), Num(0), Str("none")}), c.joins ? "none" : unmatched) << "case " << i;
    }
    // Two error rows on one side are no repeat of each other: both are unmatched.
    EXPECT_EQ(MissMatches({Grid(3, 1, {T("k"), E(xlerrNA), E(xlerrNA)}), Grid(2, 1, {T("k"), T("a")}), Num(1)}),
              "{#N/A;#N/A}");
}

// Match_Cols {1;1} pairs column 1 of Left with column 1 of Right.
TEST_F(MatchesTest, AnEmptyKeyEndsTheTableAndTheHeadersJoinWhenColumnsAreNamed) {
    const Oper l = Grid(4, 2, {T("Key"), T("v"), T("a"), N(1), Empty(), N(2), T("b"), N(3)});
    const Oper r = Grid(3, 2, {T("Id"), T("w"), T("a"), N(4), T("b"), N(5)});
    // Reading stops at Left's empty key, and the named pair also joins the header row, so Key and
    // Id line up.
    EXPECT_EQ(Matches({l, r, Num(4), Grid(2, 1, {N(1), N(1)})}), "{Key,v,Id,w;a,1,a,4}")
        << "b below the empty key is not read; the headers join although they differ";
    EXPECT_EQ(MissMatches({l, r, Num(2), Grid(2, 1, {N(1), N(1)})}), "{Id,w;b,5}") << "the Left b is not read";
    // With Match_Cols omitted, columns pair by header label; Key/v and Id/w share none.
    EXPECT_EQ(Matches({l, r, Num(4), kOmitted}), "#VALUE!") << "headers that share no label give no pair";
}

// Right holds Left's columns in reverse with their labels in lower case. Pairing by label matches
// the data row. Pairing by position matches column 2 only, so a pair on column 1 or 3 fails. Type
// 5 then leaves just the joined header row.
TEST_F(MatchesTest, MatchColumnForms) {
    const Oper l = Grid(2, 3, {T("A"), T("B"), T("C"), N(1), N(2), N(3)});
    const Oper r = Grid(2, 3, {T("c"), T("b"), T("a"), N(3), N(2), N(1)});
    const Oper narrow = Grid(2, 2, {T("A"), T("B"), N(1), N(2)});
    struct Case {
        Oper right, matchCols;
        const char* want;
    };
    const Case cases[] = {
        {r, kOmitted, "{A,B,C,c,b,a;1,2,3,3,2,1}"},          // every header pair
        {r, Num(-1), "{A,B,C,c,b,a;1,2,3,3,2,1}"},
        {r, Num(2), "{A,B,C,c,b,a;1,2,3,3,2,1}"},            // column 2 with column 2
        {r, Num(2.9), "{A,B,C,c,b,a;1,2,3,3,2,1}"},
        {r, Num(1), "{A,B,C,c,b,a}"},                         // 1 against 3: only the forced headers
        {r, Num(0), "{A,B,C,c,b,a}"},
        {r, Str("a"), "{A,B,C,c,b,a;1,2,3,3,2,1}"},          // A with a
        {r, Row({T("c"), N(2)}), "{A,B,C,c,b,a;1,2,3,3,2,1}"},
        {r, Grid(2, 2, {N(3), T("B"), T("a"), T("b")}), "#VALUE!"},  // mixed items in a pair
        {r, Grid(2, 2, {N(3), T("B"), N(1), N(2)}), "#VALUE!"},
        {r, Grid(2, 1, {N(3), N(1)}), "{A,B,C,c,b,a;1,2,3,3,2,1}"},
        {r, Grid(2, 1, {T("a"), T("A")}), "{A,B,C,c,b,a;1,2,3,3,2,1}"},  // A with a
        {r, Grid(2, 1, {T("a"), T("c")}), "{A,B,C,c,b,a}"},                 // A (1) with c (3)
        {r, Grid(3, 1, {N(1), N(1), N(1)}), "#VALUE!"},
        {r, Num(4), "#VALUE!"},
        {r, Str("Z"), "#VALUE!"},
        {r, Row({T("Z")}), "#VALUE!"},                        // no pair at all
        {r, Row({B(true)}), "#VALUE!"},
        {r, Grid(2, 1, {N(4), N(1)}), "#VALUE!"},
        {narrow, Num(0), "#VALUE!"},                          // all columns of unequal widths
        {r, Bool(true), "#VALUE!"},
    };
    // Every case uses the inner join in Left order, so a failed pairing shows only the header row.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Matches({l, cases[i].right, Num(5), cases[i].matchCols}), cases[i].want) << "case " << i;
}

// leftTail's only data row is plum, which never matches, so type 4 shows the columns that are
// kept, with #NULL! on the Right side.
TEST_F(MatchesTest, SkipListsAndRefusals) {
    struct Case {
        Oper skipLeft, skipRight;
        const char* want;
    };
    // Left skips are counted from 0 here: 0 drops Name, {1,1} drops Qty once, and 2 lies beyond
    // two columns. Right skips take labels in any letter case; an unknown label and a boolean
    // cause no error.
    const Case cases[] = {
        {Num(0), kOmitted, "{Qty,name,Price;3,#NULL!,#NULL!}"},
        {kOmitted, Str("PRICE"), "{Name,Qty,name;plum,3,#NULL!}"},
        {Row({N(1), N(1)}), Row({T("name"), T("nothing"), B(true)}), "{Name,Price;plum,#NULL!}"},
        {Num(2), kOmitted, "#VALUE!"},
        {Grid(2, 1, {N(0), N(1)}), kOmitted, "#VALUE!"},
    };
    const Oper leftTail = Grid(2, 2, {T("Name"), T("Qty"), T("plum"), N(3)});
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Matches({leftTail, right, Num(4), kOmitted, cases[i].skipLeft, cases[i].skipRight}), cases[i].want)
            << "case " << i;

    // Each entry point accepts only its own Match_Type range and names the allowed values in its
    // error text.
    EXPECT_EQ(Matches({left, right, Num(8)}), "#ERROR: Expected one of 4,5,6,7 for Match_Type");
    EXPECT_EQ(MissMatches({left, right, Num(4)}), "#ERROR: Expected one of 1,2,3 for Match_Type");
    EXPECT_EQ(Matches({left, right, Str("all")}), "#ERROR: Expected long integer for Match_Type");
    EXPECT_EQ(Matches({kOmitted, right}), "#VALUE!");
    EXPECT_EQ(MissMatches({left, kOmitted}), "#VALUE!");
    EXPECT_EQ(Matches({Grid(2, 1, {Empty(), T("a")}), Grid(2, 1, {Empty(), T("a")}), Num(4), Num(1)}), "#VALUE!")
        << "an empty header key ends both tables: nothing to show";
    // A label given for Match_Cols must exist in Right's header row.
    EXPECT_EQ(Matches({left, right, Num(5), Str("Qty"), kOmitted, kOmitted, Err(xlerrNA)}), "#VALUE!")
        << "Qty is no label of Right";
}

}  // namespace
