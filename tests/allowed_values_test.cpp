// The allowed codes of option arguments, their check and message, the
// Function Arguments dialog's pick lists and the small text builders.
#include <gtest/gtest.h>

#include <string>

#include "addin/allowed_values.h"
#include "toolkit/exceptions.h"
#include "toolkit/readers.h"
#include "toolkit/records.h"
#include "toolkit/wizard_lists.h"

namespace {

// The message the check throws, or "" when the value passes.
std::wstring CheckMessage(const CAllowedValueList& list, int value, std::wstring_view label) {
    // Only xll::CXlConversionException is caught, so any other exception thrown by Check escapes
    // and is reported by gtest as a failure rather than taken for a pass.
    try {
        list.Check(value, label);
    } catch (const xll::CXlConversionException& e) {
        return e.Message();
    }
    // An empty text means the list accepted the value, matching the "" entries in the cases below.
    return L"";
}

// The expected message lists the list's codes comma-separated in their order and ends with the
// label as given; the TotalTypes label built by xll::FormatArgumentLabel with index 1 must read
// TotalTypes[2].
TEST(AllowedValues, CheckNamesTheArgumentAndTheCodes) {
    struct Case {
        const CAllowedValueList* list;
        int value;
        std::wstring label;
        std::wstring want;  // "" passes
    } cases[] = {
        {&MatchesMatchTypeList, 3, L"Match_Type", L"Expected one of 4,5,6,7 for Match_Type"},
        {&MatchesMatchTypeList, 7, L"Match_Type", L""},
        {&MissMatchesMatchTypeList, 4, L"Match_Type", L"Expected one of 1,2,3 for Match_Type"},
        {&MovAvgMethodList, 0, L"MA_Method", L"Expected one of 1,2,3,4,5,6 for MA_Method"},
        {&AggregatesTotalTypesList, 14, xll::FormatArgumentLabel(L"TotalTypes", 1, -1),
         L"Expected one of 1,2,3,4,5,6,7,8,9,10,11,12,13 for TotalTypes[2]"},
        {&TotalsTotalTypesList, 13, L"TotalTypes[1]", L""},
        {&HTotalsTotalTypesList, 0, L"TotalTypes[1]",
         L"Expected one of 1,2,3,4,5,6,7,8,9,10,11,12,13 for TotalTypes[1]"},
        {&ListDistinctsFillTypeList, -1, L"FillType", L"Expected one of 0,1,2 for FillType"},
        {&ListDistinctsAvgFillTypeList, 0, L"FillType", L""},
        {&ListDistinctsCountFillTypeList, 3, L"FillType", L"Expected one of 0,1,2 for FillType"},
        {&ListDistinctsSumFillTypeList, 2, L"FillType", L""},
        {&MemLookupVerticalHorizontalList, 3, L"Vertical_Horizontal",
         L"Expected one of 0,1,2 for Vertical_Horizontal"},
        {&MemMatchVerticalHorizontalList, 0, L"Vertical_Horizontal", L""},
    };
    // All cases share one loop, so the label and value streamed after a failure tell which case it
    // was.
    for (const Case& c : cases)
        EXPECT_EQ(CheckMessage(*c.list, c.value, c.label), c.want) << xll::Utf8FromWide(c.label) << " " << c.value;
}

TEST(AllowedValues, AssignRebuildsTheText) {
    // The list starts with codes 1 and 2 so the checks after Assign show that the old codes are
    // replaced, not merged.
    CAllowedValueList list{1, 2};
    const int codes[] = {-1, 0, 12};
    // Assign reads the given count of codes from the array; with 3, Text becomes "-1,0,12", joined
    // by commas with no spaces and negatives kept.
    list.Assign(3, codes);
    EXPECT_EQ(list.Text, L"-1,0,12");
    EXPECT_TRUE(list.Contains(-1));
    EXPECT_FALSE(list.Contains(1));
    // A count of zero empties the list: Text becomes empty and no code, not even 0, is contained.
    list.Assign(0, codes);
    EXPECT_EQ(list.Text, L"");
    EXPECT_FALSE(list.Contains(0));
}

// Each code and its caption are joined by the value separator and the items by the item separator,
// with none at either end.
TEST(AllowedValues, PickListTextJoinsItems) {
    EXPECT_EQ(BuildPickListText(kVerticalHorizontalItems, L",", L";"),
              L"0,Guess Orientation;1,Vertical Lookup;2,Horizonatl Lookup");
    EXPECT_EQ(BuildPickListText(kLookupSortTypeItems, L"=", L" | "),
              L"-1=Lookup_Array is sorted descending | 0=Lookup_Array is not sorted | 1=Lookup_Array is sorted "
              L"ascending");
    // An empty item list gives empty text, not a lone separator.
    EXPECT_EQ(BuildPickListText({}, L",", L";"), L"");
}

// Each list is looked up by function name and argument position, and every registered one uses ","
// between code and caption and ";" between items.
TEST(AllowedValues, TenPickListsAreRegisteredForTheirArguments) {
    struct Case {
        const wchar_t* function;
        int position;
        std::wstring text;
    } cases[] = {
        {L"LISTDISTINCTS", 5, L"0,Fill with #N/A;1,Fill with \"\";2,Fill with zeros"},
        {L"LISTDISTINCTS.AVG", 5, L"0,Fill with #N/A;1,Fill with \"\";2,Fill with zeros"},
        {L"LISTDISTINCTS.COUNT", 5, L"0,Fill with #N/A;1,Fill with \"\";2,Fill with zeros"},
        {L"LISTDISTINCTS.SUM", 5, L"0,Fill with #N/A;1,Fill with \"\";2,Fill with zeros"},
        {L"MATCHES", 2,
         L"4,All left rows with matched right rows;5,Left matching rows with right matching rows;6,All right rows "
         L"with left matched rowst;7,Right matching rows with left matching rows"},
        {L"MISSMATCHES", 2,
         L"1,All rows from Left that have no match in Right;2,All rows from Right that have no match in Left;3,Al "
         L"rows from Left that have no Match in Right and all rows from Right that have no match in Left"},
        {L"MEMLOOKUP", 3,
         L"-1,Lookup_Array is sorted descending;0,Lookup_Array is not sorted;1,Lookup_Array is sorted ascending"},
        {L"MEMLOOKUP", 5, L"0,Guess Orientation;1,Vertical Lookup;2,Horizonatl Lookup"},
        {L"MEMMATCH", 4, L"0,Guess Orientation;1,Vertical Lookup;2,Horizonatl Lookup"},
        {L"MOVAVG", 2,
         L"1,Simple Moving Avg (SMA);2,Central Simple MA (CSMA);3,Cumulative MA (CUMA);4,Weighted MA (WMA);"
         L"5,Exponential MA (EMA);6,Double Exponentail MA (Browns) (DEMA)"},
    };
    for (const Case& c : cases) {
        const xll::CXlWizExUIArgumentListCreator* list = xll::XlWizardArgumentList(c.function, c.position);
        // ASSERT_NE ends the test before a null list would be dereferenced on the next line.
        ASSERT_NE(list, nullptr) << xll::Utf8FromWide(c.function) << " " << c.position;
        EXPECT_EQ(list->ListText(), c.text) << xll::Utf8FromWide(c.function);
        EXPECT_EQ(list->ValueSeparator(), L",");
        EXPECT_EQ(list->ItemSeparator(), L";");
    }
    // MEMMATCH's Sort_Type and the totals' TotalTypes have no dialog list.
    EXPECT_EQ(xll::XlWizardArgumentList(L"MEMMATCH", 3), nullptr);
    // Positions without a list give nullptr, and MEMLOOKUP position 4 does too, even though
    // positions 3 and 5 of the same function have lists.
    EXPECT_EQ(xll::XlWizardArgumentList(L"TOTALS", 2), nullptr);
    EXPECT_EQ(xll::XlWizardArgumentList(L"MEMLOOKUP", 4), nullptr);
}

TEST(AllowedValues, CreatorWithdrawsItsListWhenDestroyed) {
    {
        // Constructing a creator registers it under this name and position, so its lifetime
        // decides whether the lookup finds it.
        xll::CXlWizExUIArgumentListCreator list(L"TEST.PICK", 1, L"1,a;2,b", L",", L";");
        // The lookup returns the creator's own address, not a copy of it.
        ASSERT_EQ(xll::XlWizardArgumentList(L"TEST.PICK", 1), &list);
        // The name is matched case-sensitively, so the lowercase form finds nothing.
        EXPECT_EQ(xll::XlWizardArgumentList(L"test.pick", 1), nullptr);
    }
    // Once the inner scope ends, the destructor has withdrawn the entry, so the lookup gives
    // nullptr and no pointer to the destroyed creator remains.
    EXPECT_EQ(xll::XlWizardArgumentList(L"TEST.PICK", 1), nullptr);
}

// An ArgSpec that points at kTotalTypesPickList makes WizardDescriptor write that list's codes and
// captions as nested braces; only the opening and closing fragments of the list are checked.
TEST(AllowedValues, DescriptorPickListsOfTheTotals) {
    constexpr xll::ArgSpec args[] = {
        {L"TotalTypes", "Q", xll::ArgKind::Int, 0, L"9", L"", xll::ArgDims::Vector, &kTotalTypesPickList}};
    const xll::FunctionSpec spec{L"TEST.TOTALS", "TEST_TOTALS_12", nullptr, nullptr, 1, L"3", 0, 0, L"", args};
    const std::wstring d = xll::WizardDescriptor(spec);
    EXPECT_NE(d.find(L"{1,0,{{1,AVERAGE},{2,COUNT},"), std::wstring::npos) << xll::Utf8FromWide(d);
    EXPECT_NE(d.find(L"{13,MODE.SNGL}}},{1}}"), std::wstring::npos) << xll::Utf8FromWide(d);
}

TEST(AllowedValues, TextBuilders) {
    EXPECT_EQ(IntToWideString(0), L"0");
    // The minimum int is written as -2147483647 - 1 because 2147483648 does not fit in an int
    // literal; the expected text shows it is converted without overflow.
    EXPECT_EQ(IntToWideString(-2147483647 - 1), L"-2147483648");
    // A count of 5 takes the first five characters, while -1 takes the whole string, 0 takes
    // nothing and nullptr gives empty text.
    EXPECT_EQ(MakeWideString(L"Values", 5), L"Value");
    EXPECT_EQ(MakeWideString(L"Values", -1), L"Values");
    EXPECT_EQ(MakeWideString(L"Values", 0), L"");
    EXPECT_EQ(MakeWideString(nullptr, -1), L"");
}

}  // namespace
