// MEMLOOKUP and MEMMATCH through their entry points: orientation, header
// labels, remembered positions and when they are trusted, sorted searches,
// and the refusals.
#include <string>

#include "entry_calls.h"
#include "memory/stores.h"
#include "store_lock_support.h"

// Tests MEMLOOKUP and MEMMATCH on a sheet that the fixture fills with Put(row, column, width,
// cells), using zero-based coordinates. Ref(r1, c1, r2, c2) names ranges by the same numbering.
// CallbackWatch counts the Excel callbacks made while it lives, which shows whether a remembered
// position was reused or MATCH was asked again. The stores keep positions under keys built from
// the calling cell, its row or column, or a given name, so tests that depend on an empty store
// call DestroyStore first. MEMLOOKUP takes Key, Table, Result_Column, Sort_Type, MemType_Name and
// Vertical_Horizontal; MEMMATCH takes the same without Result_Column.
XLL_EXPORT LPXLOPER12 XLL_CALL MEMLOOKUP_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL MEMMATCH_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);

using namespace testing_support;
using namespace entry_calls;
using store_lock_support::CallbackWatch;

namespace {

class MemoryLookupTest : public LookupSheetTest {
protected:
    // The data rows sit in sheet rows 2 to 6, so within Ref(1, 0, 5, 2) cherry is at position 3
    // and date at position 4.
    MemoryLookupTest() {
        // A1:C6, a header row and five fruits.
        Put(0, 0, 3,
            {T("Item"), T("Qty"), T("Price"), T("apple"), N(40), N(1.25), T("Banana"), N(120), N(0.5), T("cherry"),
             N(15), N(6.4), T("date"), N(8), N(9.5), T("elder"), N(3), N(4)});
    }
    std::string Lookup(std::vector<Oper> args) { return Call(MEMLOOKUP_12, std::move(args)); }
    std::string Match(std::vector<Oper> args) { return Call(MEMMATCH_12, std::move(args)); }
};

TEST_F(MemoryLookupTest, RemembersTheRowAndAsksMatchOnlyWhenTheKeyMoved) {
    // The first lookup finds cherry with one MATCH and stores position 3 under the calling row's
    // key. The second call checks that the cell still holds cherry and makes no callback.
    CallbackWatch watch;
    EXPECT_EQ(Lookup({Str("cherry"), Ref(1, 0, 5, 2), Num(3)}), "6.4");
    EXPECT_EQ(watch.CallsOf(xlfMatch), 1);
    EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]Calc!R5"), 3) << "the calling row's memory";
    EXPECT_EQ(Lookup({Str("cherry"), Ref(1, 0, 5, 2), Num(3)}), "6.4");
    EXPECT_EQ(watch.CallsOf(xlfMatch), 1) << "recalculated on the remembered row";

    // Sheet row 4 is position 3 of the table, so the remembered row now holds fig, and cherry
    // moves to sheet row 6, which is position 5.
    Put(3, 0, 3, {T("fig"), N(1), N(2)});  // cherry's row now holds fig
    Put(5, 0, 3, {T("cherry"), N(15), N(7)});
    EXPECT_EQ(Lookup({Str("cherry"), Ref(1, 0, 5, 2), Num(3)}), "7");
    EXPECT_EQ(watch.CallsOf(xlfMatch), 2) << "the remembered row no longer holds the key";
    EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]Calc!R5"), 5);
    // The watch also counts callbacks made while the store lock is held.
    EXPECT_EQ(watch.CallsUnderLock(), 0) << "Excel is never asked under the store lock";
}

TEST_F(MemoryLookupTest, MemoryKindsAndTheirKeys) {
    struct Case {
        Oper memType;
        int orientation;
        bool (*stored)();
    };
    // The caller is G5, zero-based row 4 and column 6. Each memory kind and orientation stores
    // position 2 under the key its case shows: the cell, the column, the bare row or column
    // number, or a name combined with the row or column.
    const Case cases[] = {
        {Num(1), 1, [] { return LookupRowIDString(L"[Book1.xlsx]Calc!R5C7") == 2; }},
        {kOmitted, 2, [] { return LookupRowIDString(L"[Book1.xlsx]Calc!C7") == 2; }},
        {Num(3), 1, [] { return LookupRowIDLong(4) == 2; }},
        {Num(3), 2, [] { return LookupColIDLong(6) == 2; }},
        {Str("Prices"), 1, [] { return LookupRowIDString(L"[Book1.xlsx]!RPrices4") == 2; }},
        {Str("Prices"), 2, [] { return LookupRowIDString(L"Prices4") == 2; }},
    };
    const Oper column = Column({T("x"), T("key"), T("y")}), row = Row({T("x"), T("key"), T("y")});
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(Match({Str("key"), c.orientation == 1 ? column : row, kOmitted, c.memType, Num(c.orientation)}), "2")
            << "case " << i;
        EXPECT_TRUE(c.stored()) << "case " << i;
    }
    CallbackWatch watch;
    // MemType 0 keeps nothing, so each call asks MATCH again.
    EXPECT_EQ(Match({Str("key"), column, kOmitted, Num(0)}), "2");
    EXPECT_EQ(Match({Str("key"), column, kOmitted, Num(0)}), "2");
    EXPECT_EQ(watch.CallsOf(xlfMatch), 2) << "no memory: MATCH every time";
}

TEST_F(MemoryLookupTest, RememberedPositionIsTrustedOnlyWhereItStillHoldsTheKey) {
    struct Case {
        int seeded;
        int matchCalls;
    };
    // Position 2 is the only one that holds "b". 99 lies beyond the table, 0 and -4 lie before it,
    // and 1 holds "a", so each of these costs one MATCH.
    const Case cases[] = {{2, 0}, {99, 1}, {0, 1}, {-4, 1}, {1, 1}};  // only 2 holds "b" in {a;b;c}
    for (const Case& c : cases) {
        DestroyStore(RowIDStringStore);
        StoreRowIDString(L"[Book1.xlsx]Calc!R5", c.seeded);
        CallbackWatch watch;
        EXPECT_EQ(Match({Str("b"), Column({T("a"), T("b"), T("c")})}), "2") << c.seeded;
        EXPECT_EQ(watch.CallsOf(xlfMatch), c.matchCalls) << c.seeded;
    }
    // A wildcard key is found by MATCH but never equals the cell it found.
    CallbackWatch watch;
    // "c*" finds cherry at position 3, but the cell's text differs from the key, so the remembered
    // row is never trusted.
    EXPECT_EQ(Match({Str("c*"), Ref(1, 0, 5, 0)}), "3");
    EXPECT_EQ(Match({Str("c*"), Ref(1, 0, 5, 0)}), "3");
    EXPECT_EQ(watch.CallsOf(xlfMatch), 2);
}

TEST_F(MemoryLookupTest, HeaderLabelsAndResultColumns) {
    struct Case {
        Oper key, resultColumn;
        int orientation;
        const char* want;
    };
    // Horizontal data in A10:E11: the keys in row 10, the prices below.
    Put(9, 0, 5, {T("ant"), T("bee"), T("cat"), T("dog"), T("eel"), N(1), N(2), N(3), N(4), N(5)});
    // The vertical table A1:C6 includes its header row, so labels in Result_Column are read from
    // that row in any letter case, and a fractional column number acts like its whole part.
    // Numbers outside 1 to 3, such as 0, 4, 1e12 or either int limit, are refused, as is a
    // boolean.
    const Case cases[] = {
        {Str("apple"), Str("price"), 1, "1.25"},  // the header row is skipped; position 1 is sheet row 2
        {Str("Item"), Str("PRICE"), 1, "#N/A"},   // the header is no key
        {Str("date"), Num(2), 1, "8"},
        {Str("date"), Num(2.9), 1, "8"},
        {Str("date"), Str("Weight"), 1, "#Result_Column Label not found in Header"},
        {Str("date"), Num(4), 1, "#VALUE!"},      // beyond the table's columns
        {Str("date"), Num(0), 1, "#VALUE!"},
        {Str("date"), Num(1e12), 1, "#VALUE!"},
        {Str("date"), Num(-2147483648.0), 1, "#VALUE!"},  // the column before it is no int
        {Str("date"), Num(2147483647.0), 1, "#VALUE!"},
        {Str("date"), Bool(true), 1, "#VALUE!"},
        {Str("dog"), Num(2), 2, "4"},
        {Str("dog"), Num(3), 2, "#VALUE!"},       // horizontal: beyond the table's rows
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Oper table = c.orientation == 1 ? Ref(0, 0, 5, 2) : Ref(9, 0, 10, 4);
        EXPECT_EQ(Lookup({c.key, table, c.resultColumn, kOmitted, Num(0), Num(c.orientation)}), c.want) << "case " << i;
    }
    const Oper array = Grid(3, 2, {T("k"), T("v"), T("a"), N(1), T("b"), N(2)});
    // An array's first row serves as its header, just as a range's does.
    EXPECT_EQ(Lookup({Str("b"), array, Str("V"), kOmitted, Num(0)}), "2") << "a label in an array's first row";
    EXPECT_EQ(Lookup({Str("b"), array, Num(3), kOmitted, Num(0)}), "#VALUE!") << "never read beyond an array";
    EXPECT_EQ(Lookup({Str("v"), Row({T("k"), T("v")}), Str("v"), kOmitted, Num(0)}), "#VALUE!")
        << "no key cells below the header";
}

TEST_F(MemoryLookupTest, OrientationGuessedFromTheShape) {
    // The ten-cell row and column are searched along their long side, while a square table is read
    // vertically.
    const Oper wide = Row({N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9), N(10)});
    const Oper tall = Column({N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9), N(10)});
    const Oper square = Grid(3, 3, {N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9)});
    EXPECT_EQ(Match({Num(7), wide, kOmitted, Num(0), Num(0)}), "7");
    EXPECT_EQ(Match({Num(7), tall, kOmitted, Num(0), Num(0)}), "7");
    EXPECT_EQ(Lookup({Num(7), square, Num(3), kOmitted, Num(0), Num(0)}), "9") << "square: vertical";
    EXPECT_EQ(Lookup({Num(7), wide, Num(1), kOmitted, Num(0), Num(0)}), "7");
    // Without Vertical_Horizontal the wide row is read as one key column, so only its first cell
    // is searched.
    EXPECT_EQ(Lookup({Num(7), wide, Num(1), kOmitted, Num(0)}), "#N/A") << "vertical by default: keys in column 1";
    EXPECT_EQ(Lookup({Num(7), wide, Num(1), kOmitted, Num(0), Str("sideways")}), "#N/A") << "a text: the default";
    EXPECT_EQ(Match({Num(7), wide, kOmitted, Num(0), Num(3)}), "#ERROR: Expected one of 0,1,2 for Vertical_Horizontal");
    EXPECT_EQ(Lookup({Num(7), tall, Num(1), kOmitted, Num(0), Num(-1)}),
              "#ERROR: Expected one of 0,1,2 for Vertical_Horizontal");
}

TEST_F(MemoryLookupTest, SortedSearchesAcceptOnlyAnEqualKeyApartFromLetterCase) {
    // F1:F5 descends and G1:G4 ascends, with mixed letter case in G.
    Put(0, 5, 1, {N(50), N(40), N(30), N(20), N(10)});  // F1:F5 descending
    Put(0, 6, 1, {T("Apple"), T("banana"), T("Cherry"), T("date")});  // G1:G4 ascending, mixed case
    EXPECT_EQ(Match({Num(30), Ref(0, 5, 4, 5), Num(-1)}), "3");
    // A sorted MATCH returns a nearby position for 35, but only a cell equal to the key is
    // accepted.
    EXPECT_EQ(Match({Num(35), Ref(0, 5, 4, 5), Num(-1)}), "#N/A") << "MATCH's nearby key is not accepted";
    EXPECT_EQ(Match({Num(35), Ref(0, 5, 4, 5), Num(0)}), "#N/A");
    EXPECT_EQ(Match({Str("cherry"), Ref(0, 6, 3, 6), Num(1), Num(0)}), "3") << "MATCH finds it case-blind";
    DestroyStore(RowIDStringStore);
    CallbackWatch watch;
    // The first call stores position 3 for CHERRY. The second finds "Cherry" there, equal apart
    // from letter case, so it needs no MATCH.
    EXPECT_EQ(Match({Str("CHERRY"), Ref(0, 6, 3, 6), Num(1)}), "3");
    EXPECT_EQ(Match({Str("cherry"), Ref(0, 6, 3, 6), Num(1)}), "3");
    EXPECT_EQ(watch.CallsOf(xlfMatch), 1) << "the remembered key differs only in letter case";
    // Result_Column 1 returns the stored cell itself, "banana", not the key as it was typed.
    EXPECT_EQ(Lookup({Str("BANANA"), Ref(0, 6, 3, 6), Num(1), Num(1), Num(0)}), "banana");
    EXPECT_EQ(Match({Num(1), Ref(0, 6, 3, 6), Num(1), Num(0)}), "#N/A") << "a number never equals a text";
}

// Excel's MATCH refuses texts longer than 255 characters: such keys are
// found without it, by the same rules (letter case ignored, wildcards in an
// unsorted search, an equal key in a sorted one).
TEST_F(MemoryLookupTest, KeysLongerThanExcelsMatchTakesAreFound) {
    // k255 is exactly 255 characters, while l256 and l300 are longer. l256 differs from k255 only
    // in its last character, so k255 is a near miss placed before it.
    const std::string k255(255, 'k');
    const std::string l256 = k255 + "a", l300 = std::string(299, 'k') + "b";
    std::string upper300 = l300;
    // Every character in l300 is a lower-case letter, so this shift gives its upper-case form.
    for (char& c : upper300) c = static_cast<char>(c - 'a' + 'A');
    // F1:G4 ascending in F, a near miss first; F1:I1 the same keys across.
    Put(0, 5, 2, {T(k255), N(1), T(l256), N(2), T(l300), N(3), T("z"), N(4)});
    Put(5, 5, 4, {T(k255), T(l256), T(l300), T("z")});
    const struct {
        std::string key;
        const char* position;
    } keys[] = {{l256, "2"}, {l300, "3"}, {upper300, "3"}};
    for (const auto& k : keys) {
        for (int sortType : {0, 1}) {
            const std::string label = std::to_string(k.key.size()) + " characters, Sort_Type " + std::to_string(sortType);
            // Each key is looked up four ways for unsorted and ascending searches: down a range,
            // through MEMLOOKUP, across a row, and in an array.
            EXPECT_EQ(Match({Str(k.key), Ref(0, 5, 3, 5), Num(sortType), Num(0)}), k.position) << label;
            EXPECT_EQ(Lookup({Str(k.key), Ref(0, 5, 3, 6), Num(2), Num(sortType), Num(0)}), k.position) << label;
            EXPECT_EQ(Match({Str(k.key), Ref(5, 5, 5, 8), Num(sortType), Num(0), Num(2)}), k.position) << label;
            EXPECT_EQ(Match({Str(k.key), Column({T(k255), T(l256), T(l300)}), Num(sortType), Num(0)}), k.position)
                << label;
        }
        // Remembered for the calling row.
        EXPECT_EQ(Lookup({Str(k.key), Ref(0, 5, 3, 6), Num(2)}), k.position);
        EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]Calc!R5"), std::stoi(k.position));
    }
    // The trailing "*" acts as a wildcard only when Sort_Type is 0.
    EXPECT_EQ(Match({Str(std::string(299, 'k') + "*"), Ref(0, 5, 3, 5), Num(0), Num(0)}), "3") << "a wildcard";
    EXPECT_EQ(Match({Str(std::string(299, 'k') + "*"), Ref(0, 5, 3, 5), Num(1), Num(0)}), "#N/A")
        << "no wildcards in a sorted search";
    EXPECT_EQ(Match({Str(l300 + "c"), Ref(0, 5, 3, 5), Num(0), Num(0)}), "#N/A");
    // A whole column, read down to its last value.
    MainThreadScope mainThread;
    // The range spans the whole of column F, yet the key is still found at position 3.
    EXPECT_EQ(Match({Str(l300), Ref(0, 5, 1048575, 5), Num(0), Num(0)}), "3");
}

TEST_F(MemoryLookupTest, Refusals) {
    const Oper table = Ref(1, 0, 5, 2);
    EXPECT_EQ(Lookup({kOmitted, table, Num(2)}), "#VALUE!");
    EXPECT_EQ(Lookup({Str("date"), kOmitted, Num(2)}), "#VALUE!");
    EXPECT_EQ(Lookup({Str("date"), table}), "#VALUE!") << "Result_Column omitted";
    EXPECT_EQ(Lookup({Str("date"), table, Num(2), kOmitted, Bool(true)}), "#VALUE!") << "MemType_Name invalid";
    EXPECT_EQ(Match({Str("date"), table, Str("x")}), "#ERROR: Expected short integer for Sort_Type");
    EXPECT_EQ(Match({Str("fig"), Ref(1, 0, 5, 0)}), "#N/A");
    // Once the caller is cleared, both functions return #N/A, even for a key that the table holds.
    standin::Excel::ClearCaller();
    EXPECT_EQ(Lookup({Str("date"), table, Num(2)}), "#N/A");
    EXPECT_EQ(Match({Str("date"), Ref(1, 0, 5, 0)}), "#N/A");
}

}  // namespace
