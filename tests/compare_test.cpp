// COMPARE and COMPARE.LISTS through their entry points.
#include <string>

#include "entry_calls.h"

XLL_EXPORT LPXLOPER12 XLL_CALL COMPARE_12(LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL COMPARE_LISTS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);

using namespace testing_support;
using namespace entry_calls;

namespace {

class CompareTest : public AddinTest {
protected:
    CompareTest() {
        data = &excel.AddSheet(L"Book1.xlsx", L"Data");
        // A1:A3 a, b, c; B1:B2 B, x.
        data->Set(0, 0, T("a"));
        data->Set(1, 0, T("b"));
        data->Set(2, 0, T("c"));
        data->Set(0, 1, T("B"));
        data->Set(1, 1, T("x"));
        CallerRows(3);
    }
    void CallerRows(int rows) { standin::Excel::SetCaller(*data, 0, 7, rows - 1, 7); }  // H1:H<rows>
    Oper Ref(int r1, int c1, int r2, int c2) { return standin::Excel::RefTo(*data, r1, c1, r2, c2); }
    standin::Sheet* data;
};

TEST_F(CompareTest, CompareFollowsExcelsSortOrderAndAnswersSigns) {
    struct Case {
        Oper a, b, caseSensitive;
        const char* want;
    };
    const Case cases[] = {
        {Num(1), Str("a"), Oper(), "-1"},
        {Str("a"), Num(1), Oper(), "1"},
        {Bool(true), Str("a"), Oper(), "1"},
        {Str("a"), Bool(false), Oper(), "-1"},
        {Num(2), Num(10), Oper(), "-1"},
        {Bool(false), Bool(true), Oper(), "-1"},
        {Num(5), Oper::Nil(), Oper(), "-1"},
        {Oper::Nil(), Num(5), Oper(), "1"},
        {Oper::Nil(), Oper::Nil(), Oper(), "0"},
        {Str("co-op"), Str("coop"), Oper(), "1"},  // equal without the hyphen: the longer is larger
        {Str("coop"), Str("co-op"), Oper(), "-1"},
        {Str("it's"), Str("its"), Oper(), "1"},
        {Str("a"), Str("A"), Oper(), "0"},
        {Str("a"), Str("A"), Bool(true), "-1"},   // lower case first
        {Str("A"), Str("a"), Num(1), "1"},
        {Str("apple"), Str("Banana"), Oper(), "-1"},  // by collation, not by code unit
        {Str("zebra"), Str("apple"), Oper(), "1"},    // exactly 1, whatever the collation's magnitude
        {Str("\xC3\xA9t\xC3\xA9"), Str("fa"), Oper(), "-1"},
        // ASCII symbols in Windows' string sort order, on both builds
        {Str("!x"), Str("_x"), Oper(), "-1"},
        {Str(" x"), Str("!x"), Oper(), "-1"},
        {Str("~x"), Str("+x"), Oper(), "-1"},
        {Str("<x"), Str("0x"), Bool(true), "-1"},
        {Str("[x]"), Str("(x)"), Oper(), "1"},
        {Str("x y"), Str("x\ty"), Oper(), "-1"},
        {Grid(1, 2, {N(1), N(2)}), Num(1), Oper(), "#VALUE!"},
        {Num(1), Err(xlerrNA), Oper(), "#VALUE!"},
        {Oper(), Num(1), Oper(), "#VALUE!"},
        {Num(1), Num(1), Str("sometimes"), "#ERROR: Expected boolean for Case_Sensitive"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Call(COMPARE_12, {cases[i].a, cases[i].b, cases[i].caseSensitive}), cases[i].want) << "case " << i;
}

TEST_F(CompareTest, CompareListsOutputs) {
    struct Case {
        int callerRows;
        Oper output, caseSensitive;
        const char* want;
    };
    const Case cases[] = {
        {3, Oper(), Oper(), "{FALSE;TRUE;FALSE}"},
        {3, Num(1), Bool(true), "{FALSE;FALSE;FALSE}"},
        {3, Num(2), Oper(), "{**;;**}"},
        {4, Num(3), Oper(), "{2;a;c;;}"},  // one row more than the caller, for the count
        {3, Num(4), Oper(), "{1;b;;}"},
        {3, Num(5), Oper(), "{a;c;}"},
        {3, Num(6), Oper(), "{b;;}"},
        {3, Num(9), Oper(), "{FALSE;TRUE;FALSE}"},
        {3, Str("3"), Oper(), "{FALSE;TRUE;FALSE}"},
        {1, Num(1), Oper(), "{FALSE;TRUE;FALSE}"},  // at least as tall as LookFor
        {5, Num(1), Oper(), "{FALSE;TRUE;FALSE;FALSE;FALSE}"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        CallerRows(cases[i].callerRows);
        EXPECT_EQ(Call(COMPARE_LISTS_12, {Ref(0, 0, 2, 0), Ref(0, 1, 1, 1), cases[i].output, cases[i].caseSensitive}),
                  cases[i].want)
            << "case " << i;
    }
}

TEST_F(CompareTest, CompareListsMatchesEachKindOnlyWithItsOwn) {
    const Oper lookIn = Column({N(1), T("TRUE"), E(xlerrNA), B(false), T("\xC3\x84pfel"), N(-0.0)});
    const Oper lookFor = Column({T("1"), N(1), B(true), E(xlerrNA), E(xlerrDiv0), B(false), Empty(),
                                 T("\xC3\xA4PFEL"), N(0), T("true")});
    CallerRows(10);
    EXPECT_EQ(Call(COMPARE_LISTS_12, {lookFor, lookIn}), "{FALSE;TRUE;FALSE;TRUE;FALSE;TRUE;;TRUE;TRUE;TRUE}");
    EXPECT_EQ(Call(COMPARE_LISTS_12, {lookFor, lookIn, Num(5)}), "{1;TRUE;#DIV/0!;;;;;;;}")
        << "the misses listed as LookFor holds them; the empty cell counts neither way";
}

TEST_F(CompareTest, CompareListsRefusals) {
    // Whole columns are read down to the used rows only.
    EXPECT_EQ(Call(COMPARE_LISTS_12, {Ref(0, 0, 2, 0), Ref(0, 1, 1048575, 1), Num(3)}), "{2;a;c;}");
    EXPECT_EQ(Call(COMPARE_LISTS_12, {Ref(0, 0, 2, 1), Ref(0, 1, 1, 1)}), "#VALUE!") << "two columns";
    EXPECT_EQ(Call(COMPARE_LISTS_12, {Ref(0, 0, 2, 0), Ref(5, 5, 5, 5)}), "#VALUE!") << "one empty cell";
    EXPECT_EQ(Call(COMPARE_LISTS_12, {Oper(), Ref(0, 1, 1, 1)}), "#VALUE!");
    EXPECT_EQ(Call(COMPARE_LISTS_12, {Str("b"), Column({T("B")})}), "{TRUE;FALSE;FALSE}") << "a single value";
    standin::Excel::ClearCaller();
    EXPECT_EQ(Call(COMPARE_LISTS_12, {Ref(0, 0, 2, 0), Ref(0, 1, 1, 1)}), "#N/A");
}

}  // namespace
