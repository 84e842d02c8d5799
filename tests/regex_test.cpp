// The regular-expression functions through their entry points, with the
// stand-in answering Excel's callbacks: the text functions (pattern modes,
// the match walk and its Nth rules, replacements, number texts, empty
// matches, patterns too costly to match, UTF-16 positions), counting and
// summing, and the regular-expression lookups on reference and array tables.
#include <algorithm>
#include <climits>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "budget_support.h"
#include "entry_calls.h"
#include "lookup/regex_lookup.h"
#include "memory/stores.h"
#include "support.h"
#include "toolkit/records.h"

using namespace entry_calls;
using namespace testing_support;

namespace {

// ------------------------------------------------------------------ records

TEST(RegexRecords, NamesTypesTopicsAndDescriptors) {
    const struct {
        const char* export12;
        const wchar_t* name;
        const char* type;
        int topic;
        const wchar_t* category;
        const wchar_t* args;
        int flags;
    } wants[] = {
        {"Rgx_AVLOOKUP2_12", L"Rgx.AVLOOKUP2", "UQUQQQQ$", 1021, L"5",
         L"RegExp,Lookup_Table,Answer_Columns,Not_Found,Lookup_Columns,MemType_Name", 33},
        {"Rgx_AVLOOKUPS2_12", L"Rgx.AVLOOKUPS2", "UQUQQ$", 1021, L"5",
         L"RegExp,Lookup_Table,Answer_Columns,Lookup_Columns", 33},
        {"Rgx_AVLOOKUPNTH_12", L"Rgx.AVLOOKUPNTH", "UQUQQQQ$", 1021, L"5",
         L"RegExp,Lookup_Table,Answer_Columns,Not_Found,Lookup_Columns,Position", 33},
        {"Rgx_AMATCH2_12", L"Rgx.AMATCH2", "UQUQQQ$", 1023, L"5",
         L"RegExp,Lookup_Table,Not_Found,Lookup_Columns,MemType_Name", 33},
        {"Rgx_AMATCHES2_12", L"Rgx.AMATCHES2", "UQUQ$", 1023, L"5", L"RegExp,Lookup_Table,Lookup_Columns", 33},
        {"Rgx_AMATCHNTH_12", L"Rgx.AMATCHNTH", "UQUQQQ$", 1023, L"5",
         L"RegExp,Lookup_Table,Not_Found,Lookup_Columns,Position", 33},
        {"Rgx_Case_AVLOOKUP2_12", L"Rgx.Case.AVLOOKUP2", "UQUQQQQ$", 1029, L"5",
         L"RegExp,Lookup_Table,Answer_Columns,Not_Found,Lookup_Columns,MemType_Name", 33},
        {"Rgx_Case_AVLOOKUPS2_12", L"Rgx.Case.AVLOOKUPS2", "UQUQQ$", 1029, L"5",
         L"RegExp,Lookup_Table,Answer_Columns,Lookup_Columns", 33},
        {"Rgx_Case_AVLOOKUPNTH_12", L"Rgx.Case.AVLOOKUPNTH", "UQUQQQQ$", 1029, L"5",
         L"RegExp,Lookup_Table,Answer_Columns,Not_Found,Lookup_Columns,Position", 33},
        {"Rgx_Case_AMATCH2_12", L"Rgx.Case.AMATCH2", "UQUQQQ$", 1027, L"5",
         L"RegExp,Lookup_Table,Not_Found,Lookup_Columns,MemType_Name", 33},
        {"Rgx_Case_AMATCHES2_12", L"Rgx.Case.AMATCHES2", "UQUQ$", 1027, L"5", L"RegExp,Lookup_Table,Lookup_Columns",
         33},
        {"Rgx_Case_AMATCHNTH_12", L"Rgx.Case.AMATCHNTH", "UQUQQQ$", 1027, L"5",
         L"RegExp,Lookup_Table,Not_Found,Lookup_Columns,Position", 33},
        {"Rgx_COUNTIF_12", L"Rgx.COUNTIF", "UQQQ$", 1045, L"4", L"Search_This,RegExp,Case_Sensitive", 1},
        {"Rgx_SUMIF_12", L"Rgx.SUMIF", "UQQQQ$", 1046, L"3", L"Search_This,RegExp,Sum_This,Case_Sensitive", 1},
        {"Rgx_ISLIKE_12", L"Rgx.ISLIKE", "UQQQQ$", 1047, L"7", L"Text,RegExp,Case_Sensitive,Partial_Match", 1},
        {"Rgx_FIND_12", L"Rgx.FIND", "UQQQQ$", 1048, L"7", L"RegExp,Within_Text,Nth,Case_Sensitive", 1},
        {"Rgx_LEN_12", L"Rgx.LEN", "UQQQQ$", 1049, L"7", L"RegExp,Within_Text,Nth,Case_Sensitive", 1},
        {"Rgx_SUBSTITUTE_12", L"Rgx.SUBSTITUTE", "UQQQQQ$", 1050, L"7", L"Text,RegExp,New_Text,Nth,Case_Sensitive",
         1},
        {"Rgx_MID_12", L"Rgx.MID", "UQQQQ$", 1104, L"7", L"Text,RegExp,Nth,Case_Sensitive", 1},
    };
    for (const auto& w : wants) {
        const xll::FunctionRecord* r = RecordExported(w.export12);
        ASSERT_NE(r, nullptr) << w.export12;
        EXPECT_STREQ(r->Xloper12Type, w.type) << w.export12;
        EXPECT_STREQ(r->FunctionName, w.name);
        EXPECT_STREQ(r->ArgumentNames, w.args) << w.export12;
        EXPECT_EQ(r->HelpTopic, w.topic) << w.export12;
        EXPECT_EQ(r->MacroType, 1);
        EXPECT_STREQ(r->Category, w.category) << w.export12;
        EXPECT_STREQ(r->Xloper4Name, "0");
        const std::wstring d = r->WizardDescriptor;
        EXPECT_NE(d.find(L"," + std::wstring(w.category) + L",1," + std::to_wstring(w.flags) + L",U,{"),
                  std::wstring::npos)
            << w.export12 << ": " << xll::Utf8FromWide(d);
        EXPECT_NE(d.find(L"},{},2,," + std::to_wstring(w.topic) + L",0,"), std::wstring::npos) << w.export12;
    }
    // Argument entries of the descriptors.
    const struct {
        const char* export12;
        const wchar_t* entry;
    } entries[] = {
        {"Rgx_AMATCHNTH_12", L"{0,{Position,Int,224,0,\"Optional default 0: Position to return"},
        {"Rgx_Case_AVLOOKUPNTH_12", L"{0,{Position,Int,224,0,\"Optional. Default 0: Position to return"},
        {"Rgx_AMATCH2_12", L"{0,{Lookup_Table,Reference,0,,The column(s)/array of data"},
        {"Rgx_AMATCH2_12", L"{0,{MemType_Name,Value,0,2,"},
        {"Rgx_FIND_12", L"{0,{Nth,Int,240,1,Optional - Default 1: returns the Nth match of the substring. ,"},
        {"Rgx_SUBSTITUTE_12", L"{0,{Nth,Int,224,0,"},
        {"Rgx_ISLIKE_12", L"{0,{Partial_Match,Boolean,160,false,"},
        {"Rgx_COUNTIF_12", L"{0,{Case_Sensitive,Boolean,32,false,"},
    };
    for (const auto& e : entries) {
        const xll::FunctionRecord* r = RecordExported(e.export12);
        ASSERT_NE(r, nullptr);
        EXPECT_NE(std::wstring(r->WizardDescriptor).find(e.entry), std::wstring::npos)
            << e.export12 << ": " << xll::Utf8FromWide(r->WizardDescriptor);
    }
}

// ------------------------------------------------------------------ text functions

class RegexTextTest : public AddinTest {};

TEST_F(RegexTextTest, IsLikeWholeOrPartialAndCase) {
    const struct {
        Oper text;
        const char* pattern;
        Oper caseSensitive, partial;
        const char* want;
    } cases[] = {
        {Str("abc"), "b", kOmitted, kOmitted, "FALSE"},
        {Str("abc"), "b", kOmitted, Bool(true), "TRUE"},
        {Str("abc"), "A.C", kOmitted, kOmitted, "TRUE"},
        {Str("abc"), "A.C", Bool(true), kOmitted, "FALSE"},
        {Str("abc"), "b", kOmitted, Str(""), "FALSE"},  // an empty text takes the default
        {Num(12), "\\d+", kOmitted, kOmitted, "TRUE"},
        {Num(12.5), "12\\.5", kOmitted, kOmitted, "FALSE"},
        {Num(12.5), "12\\.50+", kOmitted, kOmitted, "TRUE"},
        {Bool(true), "TRUE", kOmitted, kOmitted, "TRUE"},
        {Oper::Nil(), ".*", kOmitted, kOmitted, "FALSE"},  // an empty cell has no text to match
        {Err(xlerrNA), ".*", kOmitted, kOmitted, "FALSE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(Rgx_ISLIKE_12, {c.text, Str(c.pattern), c.caseSensitive, c.partial}), c.want) << c.pattern;
}

TEST_F(RegexTextTest, NthMatchPositionLengthTextAndReplacement) {
    const std::string text = "xy12zw345";
    const struct {
        Oper nth;
        const char *find, *len, *mid, *substitute;
    } cases[] = {
        {Num(1), "3", "2", "12", "xy#zw345"},
        {Num(2), "7", "3", "345", "xy12zw#"},
        {Num(3), "0", "0", "", "xy12zw345"},
        {Num(-2), "7", "3", "345", "xy12zw#"},
        {Num(INT_MIN), "0", "0", "", "xy12zw345"},  // its absolute value, taken in 64 bits
        {Num(INT_MAX), "0", "0", "", "xy12zw345"},
        {kOmitted, "3", "2", "12", "xy#zw#"},
        {Str("any text"), "3", "2", "12", "xy#zw#"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(Rgx_FIND_12, {Str("\\d+"), Str(text), c.nth}), c.find);
        EXPECT_EQ(Call(Rgx_LEN_12, {Str("\\d+"), Str(text), c.nth}), c.len);
        EXPECT_EQ(Call(Rgx_MID_12, {Str(text), Str("\\d+"), c.nth}), c.mid);
        EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str(text), Str("\\d+"), Str("#"), c.nth}), c.substitute);
    }
    // Nth 0: the first for FIND and LEN, every match for MID and SUBSTITUTE.
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("\\d+"), Str(text), Num(0)}), "3");
    EXPECT_EQ(Call(Rgx_LEN_12, {Str("\\d+"), Str(text), Num(0)}), "2");
    EXPECT_EQ(Call(Rgx_MID_12, {Str(text), Str("\\d+"), Num(0)}), "{12;345}");
    EXPECT_EQ(Call(Rgx_MID_12, {Str(text), Str("q"), Num(0)}), "");
    EXPECT_EQ(Call(Rgx_MID_12, {Row({T("a1"), T("b2")}), Str("\\d"), Num(0)}), "#VALUE!");
    const Reading all = CallRead(Rgx_MID_12, {Num(1234), Str("\\d\\d"), Num(0)});
    ASSERT_EQ(all.rows, 2);
    EXPECT_TRUE(IsText(all.cells[0], "12") && IsText(all.cells[1], "34")) << "matches are texts";
    // Case.
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("B"), Str("abcB"), kOmitted, Bool(true)}), "4");
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("B"), Str("abcB")}), "2");
    // An option that is no integer.
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("b"), Str("abc"), Err(xlerrNA)}), "#ERROR: Expected long integer for Nth");
    EXPECT_EQ(Call(Rgx_MID_12, {Str("abc"), Str("b"), kOmitted, Str("maybe")}),
              "#ERROR: Expected boolean for Case_Sensitive");
}

TEST_F(RegexTextTest, EachElementOfAnArrayGetsItsOwnAnswer) {
    // A match, a number without a second match, an empty cell, an error and a text without any.
    const Oper texts = Row({T("a1b22"), N(7), Empty(), E(xlerrDiv0), T("zz")});
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("\\d+"), texts, Num(2)}), "{4,0,0,0,0}");
    EXPECT_EQ(Call(Rgx_LEN_12, {Str("\\d+"), texts, Num(2)}), "{2,0,0,0,0}");
    EXPECT_EQ(Call(Rgx_MID_12, {texts, Str("\\d+"), Num(2)}), "{22,,,#DIV/0!,}");
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {texts, Str("\\d+")}), "{FALSE,TRUE,FALSE,FALSE,FALSE}");
    const Reading kept = CallRead(Rgx_SUBSTITUTE_12, {texts, Str("\\d+"), Str("#"), Num(2)});
    EXPECT_EQ(Show(kept), "{a1b#,7,,#DIV/0!,zz}");
    EXPECT_TRUE(IsNumber(kept.cells[1], 7)) << "an element without the nth match is kept as it is";
    EXPECT_TRUE(IsText(kept.cells[2], "")) << "an empty cell answers the empty text";
}

TEST_F(RegexTextTest, EachRestIsATextOfItsOwn) {
    // ^ and \b see the start of each rest.
    for (int nth = 1; nth <= 3; ++nth)
        EXPECT_EQ(Call(Rgx_FIND_12, {Str("^a"), Str("aaa"), Num(nth)}), std::to_string(nth));
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("aaa"), Str("^a"), Str("b"), Num(2)}), "aba");
}

TEST_F(RegexTextTest, EmptyMatchesMoveOnOneCharacter) {
    // A pattern that matches the empty text finds it once per character and
    // ends; a large Nth ends as soon as the text does.
    const struct {
        const char* pattern;
        Oper nth;
        const char *find, *len;
    } cases[] = {
        {"x*", Num(1), "1", "0"},        {"x*", Num(3), "3", "0"},         {"x*", Num(4), "4", "0"},
        {"x*", Num(5), "0", "0"},        {"x*", Num(INT_MAX), "0", "0"},   {"\\b", Num(2), "2", "0"},
        {"^", Num(INT_MIN), "0", "0"},
        {"b*", Num(2), "2", "2"},        {"b*", Num(3), "4", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(Rgx_FIND_12, {Str(c.pattern), Str("abbc"), c.nth}), c.find) << c.pattern;
        EXPECT_EQ(Call(Rgx_LEN_12, {Str(c.pattern), Str("abbc"), c.nth}), c.len) << c.pattern;
    }
    EXPECT_EQ(Call(Rgx_MID_12, {Str("abbc"), Str("b*"), Num(0)}), "{;bb;}");
    EXPECT_EQ(Call(Rgx_MID_12, {Str("abc"), Str("x*"), Num(0)}), "{;;}");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("abc"), Str("x*"), Str("-")}), "-a-b-c-");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("abc"), Str("x*"), Str("-"), Num(2)}), "a-bc");
}

TEST_F(RegexTextTest, ReplacementFormats) {
    const struct {
        const char *pattern, *format;
        Oper nth;
        const char* want;
    } cases[] = {
        {"\\d+", "[$&]", kOmitted, "xy[12]zw[345]"},
        {"(\\d)(\\d+)", "$2$1", kOmitted, "xy21zw453"},
        {"\\d+", "$$", Num(2), "xy12zw$"},
        {"(z)(w)", "<$2$1>", kOmitted, "xy12<wz>345"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("xy12zw345"), Str(c.pattern), Str(c.format), c.nth}), c.want)
            << c.format;
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("xy12zw345"), Str("\\d+")}), "xyzw") << "omitted: matches removed";
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("xy12zw345"), Str("\\d+"), Oper::Nil()}), "xyzw");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("a1"), Str("\\d"), Num(5)}), "a5.000000");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("a1"), Str("\\d"), Err(xlerrNA)}), "#VALUE!");
    // Nothing matched: Nth 0 writes the text, Nth >= 1 keeps the element.
    const Reading all = CallRead(Rgx_SUBSTITUTE_12, {Num(42), Str("x"), Str("y")});
    EXPECT_TRUE(IsText(Single(all), "42"));
    const Reading nth = CallRead(Rgx_SUBSTITUTE_12, {Num(42), Str("x"), Str("y"), Num(1)});
    EXPECT_TRUE(IsNumber(Single(nth), 42));
}

TEST_F(RegexTextTest, OneElementArraysAreTheirElement) {
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("abc"), Row({T("b")}), Row({T("X")})}), "aXc");
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {Str("abc"), Row({T("x")})}), "FALSE") << "not the empty pattern";
    EXPECT_EQ(Call(Rgx_FIND_12, {Row({T("c")}), Row({T("abc")})}), "3");
    EXPECT_EQ(Call(Rgx_COUNTIF_12, {Column({T("a"), T("b"), T("a")}), Row({T("a")})}), "2");
    EXPECT_EQ(Call(Rgx_SUMIF_12, {Column({T("a"), T("b")}), Row({T("a")}), Column({N(1), N(2)})}), "1");
    EXPECT_EQ(Call(Rgx_MID_12, {Row({T("a1b2")}), Str("\\d"), Num(0)}), "{1;2}");
}

TEST_F(RegexTextTest, NumberTexts) {
    // Whole numbers exactly up to 2^53, never "-0"; other numbers with six decimals.
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {3, "3"},
        {-7, "-7"},
        {-0.0, "0"},
        {3000000000, "3000000000"},
        {1E+10, "10000000000"},
        {9007199254740992, "9007199254740992"},
        {-2147483649.0, "-2147483649"},
        {2.5, "2.500000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(Rgx_MID_12, {Num(c.number), Str(".*")}), c.text) << c.text;
        EXPECT_EQ(Call(Rgx_ISLIKE_12, {Num(c.number), Str(c.text)}), "TRUE") << c.text;
    }
    EXPECT_EQ(Call(Rgx_MID_12, {Bool(true), Str(".*")}), "TRUE");
}

TEST_F(RegexTextTest, PatternModes) {
    const Oper text = Grid(2, 3, {T("a1"), T("b2"), T("c3"), T("d4"), T("e5"), T("f6")});
    const struct {
        Oper pattern;
        const char* want;
    } cases[] = {
        {Str("[a-c]\\d"), "{TRUE,TRUE,TRUE;FALSE,FALSE,FALSE}"},
        {Column({T("a.|c."), T("e.")}), "{TRUE,FALSE,TRUE;FALSE,TRUE,FALSE}"},  // one per row
        {Row({T("[ad]."), T("b."), T("x")}), "{TRUE,TRUE,FALSE;TRUE,FALSE,FALSE}"},  // one per column
        {Grid(2, 3, {T("a1"), T("x"), T("c."), T("x"), T("e."), T("x")}), "{TRUE,FALSE,TRUE;FALSE,TRUE,FALSE}"},
        {Column({T("a"), T("b"), T("c")}), "#VALUE!"},
        {Grid(2, 2, {T("a"), T("b"), T("c"), T("d")}), "#VALUE!"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(Rgx_ISLIKE_12, {text, c.pattern}), c.want);
    // A single text answers one value: a row of patterns fits no mode.
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {Str("a"), Row({T("a"), T("b")})}), "#VALUE!");
    // The replacement takes the same modes.
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Column({T("a1"), T("b2")}), Str("\\d"), Column({T("X"), T("Y")})}),
              "{aX;bY}");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Column({T("a1"), T("b2")}), Str("\\d"), Row({T("X"), T("Y")})}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Column({T("a1"), T("b2")}), Str("\\d"), Column({T("X"), E(xlerrNA)})}),
              "#VALUE!");
    const Oper square = Grid(2, 2, {T("a1"), T("b2"), T("c3"), T("d4")});
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {square, Str("\\d"), Column({T("X"), T("<$&>")})}), "{aX,bX;c<3>,d<4>}");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {square, Str("\\d"), Row({T("<$&>"), T("[$&]")})}), "{a<1>,b[2];c<3>,d[4]}");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {square, Str("\\d"), Grid(2, 2, {T("$&$&"), T("x"), T("\\U$`"), T("")})}),
              "{a11,bx;cC,d}");
    // Omitted arguments; an empty cell is not omitted.
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("a"), kOmitted}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_FIND_12, {kOmitted, Str("a")}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("a"), Oper::Nil()}), "0");
}

TEST_F(RegexTextTest, ErrorElementsAndBadPatterns) {
    const Oper text = Row({T("ab1"), E(xlerrDiv0), Empty(), N(7)});
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("\\d"), text}), "{3,0,0,1}");
    EXPECT_EQ(Call(Rgx_LEN_12, {Str("\\d"), text}), "{1,0,0,1}");
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {text, Str(".*\\d")}), "{TRUE,FALSE,FALSE,TRUE}");
    EXPECT_EQ(Call(Rgx_MID_12, {text, Str("\\d")}), "{1,#DIV/0!,,7}");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {text, Str("\\d"), Str("#")}), "{ab#,#DIV/0!,,#}");
    // A bad pattern anywhere, or an error as a pattern: #VALUE! for all.
    const Oper texts = Column({T("a"), T("b")});
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {texts, Column({T("a"), T("(b")})}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {texts, Column({T("a"), E(xlerrNA)})}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {texts, Err(xlerrNA)}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("(a"), Str("a")}), "#VALUE!");
    // ... unless no element reaches it.
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {Column({T("a"), E(xlerrNA)}), Column({T("a"), T("(b")})}), "{TRUE;FALSE}");
}

// The processor time this thread has used, in seconds: unlike the time on
// the clock, it does not grow while the machine is busy with other work.
double ThreadProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A call's budget lets its expressions read some 20 million characters (plus
// 256 for each character of its texts): a runaway pattern answers #VALUE!
// after a few seconds of processor time at most, even under AddressSanitizer.
TEST_F(RegexTextTest, PatternsTooCostlyAnswerValueErrorPromptly) {
    const std::string longText(2000, 'a');
    const double start = ThreadProcessorSeconds();
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {Str(longText + "b"), Str("(a+)+$")}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("(a+)+$"), Str(longText + "b")}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str(longText + "b"), Str("(a+)+$"), Str("x")}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_COUNTIF_12, {Column({T("x"), T(longText + "b")}), Str("(a+)+$")}), "#VALUE!");
    EXPECT_LT(ThreadProcessorSeconds() - start, 60.0) << "processor seconds for four budgets";
}

TEST_F(RegexTextTest, ReplacementsLongerThanACellAreValueErrorsNeverCut) {
    // Doubling every "a" of a 32,767-character text, or a 32,767-character
    // New_Text, passes what a cell holds: #VALUE!, as Excel's SUBSTITUTE
    // answers, in the element's own place.
    const std::string full(32767, 'a'), half(16383, 'a');
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str(full), Str("a"), Str("aa")}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("xay"), Str("a"), Str(full)}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str(full), Str("a"), Str(full), Num(5)}), "#VALUE!");
    const Reading fits = CallRead(Rgx_SUBSTITUTE_12, {Str(half + "b"), Str("a"), Str("aa")});
    EXPECT_EQ(Single(fits).text.size(), 32767u) << "exactly a cell's worth";
    const Reading r = CallRead(Rgx_SUBSTITUTE_12, {Column({T("xay"), T(full)}), Str("a"), Str("bb")});
    ASSERT_EQ(r.rows, 2);
    EXPECT_TRUE(IsText(r.at(0, 0), "xbby"));
    EXPECT_TRUE(IsError(r.at(1, 0), xlerrValue));
}

// An answer of Rgx.SUBSTITUTE that may pass the answer budget is measured
// by matching first: refused (#NUM!) before any of it is built, or built as
// it was measured, to the byte: texts, numbers kept or written, logicals,
// empty cells, errors, and cells too long for a cell (#VALUE!, no text).
TEST_F(RegexTextTest, SubstituteMeasuresAnAnswerThatMayPassTheBudget) {
    const Oper text = Column({T("a b"), T("za bz"), N(7), Empty(), E(xlerrNA), T("q"), T(std::string(32000, 'a')),
                              T("a b a b"), B(true), T("\xF0\x9F\x98\x80" "a")});
    const Oper pattern = Str("a b|a|TRUE");
    const Oper newText = Str(std::string(1000, 'x') + "<$&>\\U$`\\x{1F600}");
    for (const Oper& nth : {kOmitted, Num(2)}) {
        const std::string whole = Call(Rgx_SUBSTITUTE_12, {text, pattern, newText, nth});
        const int64_t size = BudgetSize(CallRaw(Rgx_SUBSTITUTE_12, {text, pattern, newText, nth}));
        ASSERT_GT(size, 0);
        {
            BudgetScope exact(size);
            EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {text, pattern, newText, nth}), whole);
        }
        BudgetScope under(size - 1);
        EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {text, pattern, newText, nth}), "#NUM!");
    }
}

// 70,000 cells of "a b" each replaced whole by 32,767 characters: every cell
// fits, the whole answer (4.6 GB as Excel holds it) does not. #NUM!, told
// before anything is built: within 1 GB of address space more than the
// process holds, where building to the budget would need 4 GB.
TEST_F(RegexTextTest, SubstitutePastTheBudgetRefusesBeforeBuilding) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#else
    constexpr int kCells = 70000;
    const Oper cells = Oper::Array(kCells, 1, std::vector<Value>(kCells, T("a b")));
    const Oper newText = Str(std::string(32767, 'x'));
    long sizeKB = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) sizeKB = std::stol(line.substr(7));
    ASSERT_GT(sizeKB, 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        const rlim_t bytes = (static_cast<rlim_t>(sizeKB) << 10) + (rlim_t{1} << 30);
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
        const std::string answer = Call(Rgx_SUBSTITUTE_12, {cells, Str("a b"), newText});
        const ssize_t written = write(fds[1], answer.data(), std::min<size_t>(answer.size(), 200));
        _exit(written > 0 ? 0 : 1);
    }
    close(fds[1]);
    std::string answer;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int exitStatus = 0;
    waitpid(child, &exitStatus, 0);
    EXPECT_EQ(answer, "#NUM!");
#endif
}

TEST_F(RegexTextTest, PositionsInUtf16CodeUnits) {
    const std::string text = "a\xF0\x9F\x98\x80" "b\xF0\x9F\x98\x80" "c";  // a, U+1F600, b, U+1F600, c
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("b"), Str(text)}), "4");
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("c"), Str(text)}), "7");
    EXPECT_EQ(Call(Rgx_LEN_12, {Str("b.*"), Str(text)}), "4");
    EXPECT_EQ(Call(Rgx_MID_12, {Str(text), Str("b.*")}), "b\xF0\x9F\x98\x80" "c");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str(text), Str("[a-c]"), Str("-")}), "-\xF0\x9F\x98\x80-\xF0\x9F\x98\x80-");
}

TEST_F(RegexTextTest, CaseBlindBeyondAscii) {
    const std::string ecole = "\xC3\x89" "cole", sisyphus = "\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82";
    const std::string eco = "\xC3\xA9" "co.*", sigma = "\xCF\x83.*";
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {Str(ecole), Str(eco)}), "TRUE");
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {Str(ecole), Str(eco), Bool(true)}), "FALSE");
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {Str(sisyphus), Str(sigma)}), "TRUE");
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("\xCF\x83"), Str(sisyphus), Num(2)}), "3") << "the middle sigma";
    EXPECT_EQ(Call(Rgx_COUNTIF_12, {Column({T(ecole), T("ecole")}), Str(eco)}), "1");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str(ecole), Str("\xC3\xA9"), Str("E")}), "Ecole");
    standin::Excel::SetCaller(excel.AddSheet(L"Book1.xlsx", L"Calc"), 0, 0, 0, 0);
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str(sigma), Column({T("x"), T(sisyphus)}), kOmitted, kOmitted, Num(0)}), "2");
    EXPECT_EQ(Call(Rgx_Case_AMATCH2_12, {Str(sigma), Column({T("x"), T(sisyphus)}), kOmitted, kOmitted, Num(0)}),
              "#N/A");
}

// ------------------------------------------------------------------ patterns read as Perl reads them

// Whether the whole text matches (Partial_Match FALSE) and some part of it
// matches (TRUE), case-blind and case-sensitive; "" where the table gives
// the case-sensitive answer as the case-blind one.
struct IsLikeCase {
    const char* text;
    const char* pattern;
    const char* caseBlind;
    const char* caseSensitive = "";
};

void ExpectIsLike(const std::vector<IsLikeCase>& cases, bool partial = false) {
    for (const IsLikeCase& c : cases) {
        const char* sensitive = *c.caseSensitive ? c.caseSensitive : c.caseBlind;
        EXPECT_EQ(Call(Rgx_ISLIKE_12, {Str(c.text), Str(c.pattern), Bool(false), Bool(partial)}), c.caseBlind)
            << c.pattern << " ~ " << c.text << " case-blind";
        EXPECT_EQ(Call(Rgx_ISLIKE_12, {Str(c.text), Str(c.pattern), Bool(true), Bool(partial)}), sensitive)
            << c.pattern << " ~ " << c.text << " case-sensitive";
    }
}

// \W \D \S \H \V \L \U are the negated classes, inside a set as outside;
// \p{S}, \p{L} and \p{M} stay symbols, letters and marks.
TEST_F(RegexTextTest, UpperCaseClassEscapesAreNegated) {
    ExpectIsLike({
        {"--", "\\W+", "TRUE"},        {"w", "\\W", "FALSE"},         {"\xC3\xA9", "\\W", "FALSE"},
        {"-", "[\\W]", "TRUE"},        {"w", "[\\W]", "FALSE"},       {"x", "\\D", "TRUE"},
        {"7", "\\D", "FALSE"},         {"\xD9\xA3", "[\\D]", "FALSE"},  // Arabic-Indic three
        {"$", "\\S", "TRUE"},          {" ", "\\S", "FALSE"},         {"s", "[\\S]", "TRUE"},
        {"\xC2\xA0", "[\\S]", "FALSE"},  // no-break space
        {"x", "\\H", "TRUE"},          {"\t", "[\\H]", "FALSE"},      {"\n", "\\V", "FALSE"},
        {"v", "[\\V]", "TRUE"},        {"\n", "[\\v]", "TRUE"},       {"\n", "\\v", "TRUE"},
        {"A", "\\L", "FALSE", "TRUE"}, {"a", "\\L", "FALSE"},         {"\xC3\xA4", "[\\L]", "FALSE"},
        {"a", "\\U", "FALSE", "TRUE"}, {"A", "\\U", "FALSE"},         {"\xC3\x84", "[\\U]", "FALSE"},
        {"$", "\\p{S}", "TRUE"},       {"s", "\\p{S}", "FALSE"},      {"\xC3\xA9", "\\p{L}", "TRUE"},
        {"l", "\\pL", "TRUE"},         {"-", "\\PL", "TRUE"},         {"\xE0\xA4\xBF", "\\p{M}", "TRUE"},
        {"m", "\\p{M}", "FALSE"},      {"$", "[\\p{S}]", "TRUE"},     {"m", "\\m", "TRUE"},  // an escaped literal
    });
    // The same through the other functions.
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("a-b c"), Str("[\\W]"), Str("_")}), "a_b_c");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("a1b22"), Str("\\D"), Str("")}), "122");
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("\\S"), Str("  \xC3\xA9")}), "3");
    EXPECT_EQ(Call(Rgx_COUNTIF_12, {Row({T("ab"), T("a b"), T("--")}), Str("\\W+")}), "1");
}

// Word characters as Unicode defines them: letters, marks (spacing and
// enclosing too), decimal digits, letter numbers, connector punctuation and
// the joiners; \b and [[:alpha:]] follow.
TEST_F(RegexTextTest, WordCharactersBeyondLatin) {
    const std::string hindi = "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80";
    const std::string thai = "\xE0\xB8\x81\xE0\xB8\xB1\xE0\xB8\x9A";
    const std::string tamil = "\xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF\xE0\xAE\xB4\xE0\xAF\x8D";
    ExpectIsLike({
        {hindi.c_str(), "\\w+", "TRUE"},   {thai.c_str(), "\\w+", "TRUE"},    {tamil.c_str(), "\\w+", "TRUE"},
        {hindi.c_str(), "\\b\\w+\\b", "TRUE"}, {"\xE2\x80\xBF", "\\w", "TRUE"},  // undertie, connector punctuation
        {"\xE2\x85\xAB", "\\w", "TRUE"},   {"\xE2\x80\x8D", "\\w", "TRUE"},   // Roman twelve, zero-width joiner
        {"\xE2\x83\x9D", "\\w", "TRUE"},   // enclosing circle
        {"-", "\\w", "FALSE"},             {"\xE2\x82\xAC", "\\w", "FALSE"},  // euro sign
        {"\xE0\xA4\xB9\xE0\xA4\xBF", "[[:alpha:]]+", "TRUE"},  // the vowel sign is alphabetic
        {hindi.c_str(), "[[:alpha:]]+", "FALSE"},                     // the virama is not {"\xE2\x85\xAB", "[[:alpha:]]", "TRUE"},
        {"7", "[[:alpha:]]", "FALSE"},     {"7", "[[:alnum:]]", "TRUE"},
    });
    EXPECT_EQ(Call(Rgx_MID_12, {Str(hindi + " " + thai), Str("\\w+"), Num(2)}), thai);
}

// [[:punct:]] holds the ASCII symbols, as in POSIX and Perl; other symbols
// stay out of it.
TEST_F(RegexTextTest, PunctuationClassHoldsTheAsciiSymbols) {
    ExpectIsLike({
        {"$+<=>^`|~", "[[:punct:]]+", "TRUE"}, {"!\"#%&'()*,-./:;?@[\\]_{}", "[[:punct:]]+", "TRUE"},
        {"\xC2\xA1\xE2\x80\x94", "[[:punct:]]+", "TRUE"},  // inverted exclamation, em dash
        {"\xC2\xA2", "[[:punct:]]", "FALSE"},  {"\xE2\x82\xAC", "[[:punct:]]", "FALSE"},  // cent and euro signs
        {"a", "[[:punct:]]", "FALSE"},         {"$", "[[:^punct:]]", "FALSE"},
        {"$", "\\p{Punct}", "FALSE"},          {"$", "\\p{XPosixPunct}", "TRUE"},  // Perl's names
    });
}

// \U \L \u \l in a replacement change case by the simple Unicode mappings,
// not by the folding (which would make the micro sign a mu).
TEST_F(RegexTextTest, CaseInReplacements) {
    const struct {
        const char *text, *format, *want;
    } cases[] = {
        {"\xC3\xB1" "and\xC3\xBA", "\\U$&", "\xC3\x91" "AND\xC3\x9A"},            // ñandú -> ÑANDÚ
        {"\xC3\x91" "AND\xC3\x9A", "\\L$&", "\xC3\xB1" "and\xC3\xBA"},
        {"\xC3\xB1" "and\xC3\xBA", "\\u$&", "\xC3\x91" "and\xC3\xBA"},
        {"\xC3\x91" "AND\xC3\x9A", "\\l$&", "\xC3\xB1" "AND\xC3\x9A"},
        {"\xC2\xB5", "\\L$&", "\xC2\xB5"},                                          // micro sign stays
        {"\xC2\xB5", "\\U$&", "\xCE\x9C"},                                          // its upper case is capital mu
        {"\xCF\x83\xCF\x82", "\\U$&", "\xCE\xA3\xCE\xA3"},                          // σς -> ΣΣ
        {"\xF0\x90\x90\xA8", "\\U$&", "\xF0\x90\x90\x80"},                          // Deseret, beyond the basic plane
        {"\xC3\x9F", "\\U$&", "\xC3\x9F"},                                          // ß has no one-letter upper case
        {"K", "\\L$&", "k"},
        {"\xE2\x84\xAA", "\\L$&", "k"},                                             // Kelvin sign
        {"ab", "\\U$&\\E!", "AB!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str(c.text), Str("\\w+"), Str(c.format)}), c.want) << c.format << " " << c.text;
}

// Case changes nest as in Perl: \L and \U run to \E or the end, \u and \l
// change the first character of all that follows them (so "\u\L" is a
// capital and lower case after it), \E ends the \u and \l opened since the
// last \L or \U and that one; a new \L or \U ends the one open.
TEST_F(RegexTextTest, CaseChangesNestAsInPerl) {
    const struct {
        const char *format, *want;
    } cases[] = {
        {"\\u\\L$&", "Abc Def"},        {"\\l\\U$&", "aBC dEF"},           {"\\U\\l$&", "aBC dEF"},
        {"\\L\\u$&", "Abc Def"},        {"\\u\\E$&", "abc DEF"},           {"\\E\\u$&", "Abc DEF"},
        {"\\u\\E\\L$&", "abc def"},     {"\\L$&\\u$&", "abcabc defdef"},   {"\\U$&\\l$&", "ABCABC DEFDEF"},
        {"\\u$&\\L$&", "Abcabc DEFdef"}, {"\\u\\l$&", "Abc DEF"},          {"\\l\\u$&", "abc dEF"},
        {"\\Ua\\ub\\Ec", "ABc ABc"},    {"\\uab\\Ecd", "Abcd Abcd"},       {"\\U\\lXY\\EZ", "xYZ xYZ"},
        {"\\u\\LAB\\UCD", "AbCD AbCD"}, {"\\UxY\\LAb\\ECd\\Eef", "XYabCdef XYabCdef"},
        {"\\Ua\\Lb\\Uc\\Ld", "AbCd AbCd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("abc DEF"), Str("\\w+"), Str(c.format)}), c.want) << c.format;
}

// $` is the text before the match from the start of the text, also when
// every match is replaced or only the Nth; $' the text after it.
TEST_F(RegexTextTest, TextBeforeAndAfterTheMatch) {
    const struct {
        const char *pattern, *format;
        Oper nth;
        const char* want;
    } cases[] = {
        {"b", "[$`]", kOmitted, "a[a]ca[abca]c"},
        {"b", "[$']", kOmitted, "a[cabc]ca[c]c"},
        {"b", "[${^PREMATCH}|${^POSTMATCH}]", kOmitted, "a[a|cabc]ca[abca|c]c"},
        {"b", "[$`|$']", Num(2), "abca[abca|c]c"},
        {"c", "[$`]", Num(2), "abcab[abcab]"},
        {"(a)|(b)", "<$+>", kOmitted, "<a><b>c<a><b>c"},  // the highest group that took part
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("abcabc"), Str(c.pattern), Str(c.format), c.nth}), c.want)
            << c.format;
    // A group's attempt that failed and was undone does not count as closed
    // for $^N: Boost records it whenever the text goes on with a character
    // its start map cannot turn away (any beyond U+00FF).
    const struct {
        const char *text, *pattern, *format, *want;
    } lastClosed[] = {
        {"a\xF0\x9F\x98\x80", "(a)(b)?", "[$^N]", "[a]\xF0\x9F\x98\x80"},
        {"a\xCF\x89", "(a)(b)?", "[${^N}]", "[a]\xCF\x89"},
        {"ab\xF0\x9F\x98\x80", "(a)(b)(c)*", "[$^N]", "[b]\xF0\x9F\x98\x80"},
        {"bab\xF0\x9F\x98\x80", "(?:(b)|(a))*", "[$^N]", "[b][]\xF0\x9F\x98\x80[]"},  // not the earlier a
        {"ba", "(?:(a)|(b))+", "[$^N]", "[a]"},  // closed last, not the highest
        {"ab", "((a)b)", "[$^N]", "[ab]"},       // the outer group closes after the inner
        {"a", "(a)()", "<$^N>", "<>"},
        // group 2 keeps the e of an iteration given up inside an atomic
        // group: ending after the match, it did not close last
        {"xcde", "(.(?>([ce])))+d", "[$^N]", "[xc]e"},
        // ... but when no other group took part it closed last, as Perl
        // has it (from the iteration before) and as its $1 shows
        {"cecede", "(?:.(?>([ce])))+d", "[$^N|$1]", "[e|e]e"},
        // a look-ahead's group may end after the match (Perl orders it by
        // when it closed: "bb" / "ab", a known difference)
        {"ab", "(?=a(b))(a)", "$^N", "bb"},
        {"\xF0\x9F\x98\x80" "a\xF0\x9F\x98\x80", "(a)(b)?", "[$&|${1}|$+|$`|$']",
         "\xF0\x9F\x98\x80[a|a|a|\xF0\x9F\x98\x80|\xF0\x9F\x98\x80]\xF0\x9F\x98\x80"},
    };
    for (const auto& c : lastClosed)
        EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str(c.text), Str(c.pattern), Str(c.format)}), c.want)
            << c.pattern << " " << c.format;
    // A character named beyond the last code point is the replacement character.
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("ab"), Str("b"), Str("\\x{1F600}\\x41\\x{110000}")}),
              "a\xF0\x9F\x98\x80" "A\xEF\xBF\xBD");
}

// A case-blind class matches what the case-sensitive class matches and the
// other case forms of those characters, nothing else; the same for ranges.
TEST_F(RegexTextTest, CaseBlindClassesAndRanges) {
    ExpectIsLike({
        {"\xE4\xB8\xAD", "\\p{Lu}", "FALSE"},                        // 中 has no case
        {"\xC3\xA4", "\\p{Lu}", "TRUE", "FALSE"},                    // ä, the other case of Ä
        {"\xC3\x84", "\\p{Ll}", "TRUE", "FALSE"},
        {"\xC3\x84", "[[:lower:]]", "TRUE", "FALSE"},                {"1", "[[:upper:]]", "FALSE"},
        {"\xE2\x84\xAA", "\\p{Ll}", "TRUE", "FALSE"},                // Kelvin sign, a form of k
        {"\xC3\xA4", "\\P{Lu}", "FALSE", "TRUE"},
        {"\xC3\x97", "[\xC3\x80-\xC3\x9E]", "TRUE"},                 // × lies in [À-Þ]
        {"\xC3\xB7", "[\xC3\x80-\xC3\x9E]", "FALSE"},                // ÷ does not
        {"\xC3\xA9", "[\xC3\x80-\xC3\x9E]", "TRUE", "FALSE"},        // é, the other case of É
        {"\xC3\xA9", "[^\xC3\x80-\xC3\x9E]", "FALSE", "TRUE"},
        {"\xC3\x89", "[\xC3\xA0-\xC3\xBE]", "TRUE", "FALSE"},        // É in [à-þ]
        {"\xC3\x97", "[\xC3\xA0-\xC3\xBE]", "FALSE"},
        {"\xE2\x84\xAA", "[a-z]", "TRUE", "FALSE"},                  // Kelvin sign, a form of k
        {"Z", "[a-z]", "TRUE", "FALSE"},                             {"[", "[A-z]", "TRUE"},
        {"\xC3\x84", "(?-i)[\xC3\xA0-\xC3\xBE]", "FALSE"},           // case-sensitive again inside
        {"\xC3\x84", "(?i)[\xC3\xA0-\xC3\xBE]", "TRUE"},
        {"\xC3\x84", "(?i:\\p{Ll})", "TRUE"},                        {"\xC3\x84", "(?-i:\\p{Ll})", "FALSE"},
    });
}

// \p{..} and \P{..} inside a set are classes, not the characters p, {, L...
TEST_F(RegexTextTest, PropertiesInsideSets) {
    ExpectIsLike({
        {"{", "[\\p{Lu}]", "FALSE"},         {"p", "[\\p{Lu}]", "TRUE", "FALSE"},  {"\xC3\x84", "[\\p{Lu}]", "TRUE"},
        {"x", "[\\P{Lu}]", "FALSE", "TRUE"}, {"X", "[\\P{Lu}]", "FALSE"},   {"7", "[\\p{L}\\d]+", "TRUE"},
        {"$", "[^\\p{L}]", "TRUE"},          {"a", "[^\\p{L}]", "FALSE"},           {"\xC3\xA9", "[\\pL]", "TRUE"},
        {"-", "[\\p{Pd}x]", "TRUE"},         {"$", "[\\p{S}\\p{P}]", "TRUE"},       {"}", "[\\p{^L}]", "TRUE"},
    });
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {Str("x"), Str("[\\p{NoSuchClass}]")}), "#VALUE!");
}

// Lazy bounded repeats find the leftmost match, beyond Latin-1 as in ASCII.
TEST_F(RegexTextTest, LazyBoundedRepeatsFindTheLeftmostMatch) {
    const std::string omega = "\xCF\x89";
    const struct {
        std::string pattern, want;
    } cases[] = {
        {omega + "{1,3}?A", omega + omega + omega + "A"}, {"[" + omega + "]{1,3}?A", omega + omega + omega + "A"},
        {".{1,3}?A", omega + omega + omega + "A"},         {"\\w{1,3}?A", omega + omega + omega + "A"},
        {omega + "{2,}?A", omega + omega + omega + omega + "A"}, {omega + "{1,3}A", omega + omega + omega + "A"},
        {"(?x)" + omega + " {1,3}? A", omega + omega + omega + "A"},
    };
    const std::string text = omega + omega + omega + omega + "A";
    for (const auto& c : cases) EXPECT_EQ(Call(Rgx_MID_12, {Str(text), Str(c.pattern)}), c.want) << c.pattern;
    EXPECT_EQ(Call(Rgx_MID_12, {Str("bbbbA"), Str("b{1,3}?A")}), "bbbA");
    EXPECT_EQ(Call(Rgx_FIND_12, {Str(omega + "{1,3}?A"), Str(text)}), "2");
}

// A lazy bounded repeat takes the whole item before it, however many
// characters spell it: a code, a back-reference, a named class.
TEST_F(RegexTextTest, LazyBoundedRepeatsTakeTheWholeItemBefore) {
    ExpectIsLike({
        {"A", "\\x41{1,3}?", "TRUE"},          {"AA", "\\x{41}{2,3}?", "TRUE"},
        {"aa", "(a)\\g1{0,2}?", "TRUE"},       {"aa", "(a)\\g{-1}{0,2}?", "TRUE"},
        {"aa", "(?<n>a)\\k<n>{0,2}?", "TRUE"}, {"aa", "(?<n>a)\\k'n'{1,2}?", "TRUE"},
        {"aa", "(a)\\1{1,2}?", "TRUE"},        {"\x01\x01", "\\cA{2,3}?", "TRUE"},
        {"\xC3\xA9\xC3\xA9", "\\p{L}{1,3}?", "TRUE"}, {"\xC3\xA9\xC3\xA9", "\\pL{2,3}?", "TRUE"},
    });
    const std::string omega = "\xCF\x89", text = omega + omega + omega + omega + "A";
    EXPECT_EQ(Call(Rgx_MID_12, {Str(text), Str("\\x{3C9}{1,3}?A")}), omega + omega + omega + "A");
}

// In a set a "-" that makes no range is itself (a class escape ends no
// range), and a "]" first can start one, case-blind too.
TEST_F(RegexTextTest, SetsReadDashesAndBracketsAsPerlDoes) {
    ExpectIsLike({
        {"c", "[a-\\d]", "FALSE"},  {"-", "[a-\\d]", "TRUE"},         {"5", "[a-\\d]", "TRUE"},
        {"-", "[\\w-a]", "TRUE"},   {"b", "[\\w-a]", "TRUE"},         {"%", "[\\w-a]", "FALSE"},
        {"-", "[[:digit:]-a]", "TRUE"},
        {"^", "[]-_-z]", "TRUE"},   {"]", "[]-_-z]", "TRUE"},         {"`", "[]-_-z]", "FALSE"},
        {"Z", "[]-_-z]", "TRUE", "FALSE"},                            {"-", "[]-_-z]", "TRUE"},
        {"^", "[^]-_]", "FALSE"},   {"a", "[^]-_]", "TRUE"},
        // after a range a "-" starts an item of its own, which can be a
        // range; after a class it is itself and starts nothing
        {"\\", "[a-b--z]", "TRUE"}, {"-", "[a-b--z]", "TRUE"},     {"a", "[a-b--!]", "#VALUE!"},
        {"-", "[a-b-z]", "TRUE"},   {"c", "[a-b-z]", "FALSE"},
        {"\\", "[\\w--m]", "FALSE"}, {"-", "[\\w--m]", "TRUE"},     {"m", "[\\w--m]", "TRUE"},
        {",", "[[:digit:]--a]", "FALSE"}, {"a", "[\\p{L}--z]", "TRUE"},
    });
}

// A range whose ends are reversed is refused, as Perl refuses it; an end
// may be written as any escape that stands for one character.
TEST_F(RegexTextTest, SetRangesAsPerlReadsThem) {
    ExpectIsLike({
        {"-", "[z-a]", "#VALUE!"},              {"-", "[]-:]", "#VALUE!"},          {"-", "[a-\\-]", "#VALUE!"},
        {"]", "[a-\\]]", "#VALUE!"},            {"a", "[a-a]", "TRUE"},
        {"\t", "[\\cA-\\cZ]", "TRUE"},          {"-", "[\\cA-\\cZ]", "FALSE"},      {" ", "[\\b-a]", "TRUE"},
        {"B", "[\\o{101}-C]", "TRUE"},          {"-", "[\\o{101}-C]", "FALSE"},     {"B", "[\\101-\\103]", "TRUE"},
        {"B", "[\\x41-\\x{43}]", "TRUE"},       {"-", "[\\x41-\\x{43}]", "FALSE"},  {"B", "[\\N{U+41}-C]", "TRUE"},
        {"b", "[\\N{U+41}-C]", "TRUE", "FALSE"}, {"1", "[\\0101]", "TRUE"},          {"\x01", "[\\1]", "TRUE"},
        {"8", "[\\8]", "TRUE"},
    });
}

// \Q..\E in a set quotes each character: no range, no end of the set.
TEST_F(RegexTextTest, QuotedCharactersInSets) {
    ExpectIsLike({
        {"-", "[\\Qa-c\\E]", "TRUE"}, {"b", "[\\Qa-c\\E]", "FALSE"}, {"c", "[\\Qa-c\\E]", "TRUE"},
        {"]", "[\\Q]\\E]", "TRUE"},   {"Q", "[\\Q]", "#VALUE!"},      {"x", "[x\\Q]", "#VALUE!"},
        // a quoted character ends or starts a range; a quoted "-" makes none
        {"b", "[\\Qa\\E-z]", "TRUE"},  {"E", "[\\Qa\\E-z]", "TRUE", "FALSE"},
        {"b", "[\\Q-\\E-z]", "TRUE"},  {",", "[\\Q-\\E-z]", "FALSE"},    {"]", "[!-\\Q]\\E]", "TRUE"},
        {"b", "[\\Qz\\E-a]", "#VALUE!"}, {"b", "[a-\\Qc\\E]", "TRUE"},  {"b", "[\\Qab\\E-c]", "TRUE"},
        {"b", "[a\\Q\\E-c]", "TRUE"},  {"b", "[a\\Q-\\Ec]", "FALSE"},
    });
}

// Character codes as Perl reads them: \o{..}, \0 with up to two more octal
// digits, a number that names no group an octal code, \x{} and \N{U+..}.
TEST_F(RegexTextTest, CharacterCodesAsPerlReadsThem) {
    ExpectIsLike({
        {"A", "\\o{101}", "TRUE"},     {"A", "\\101", "TRUE"},         {"\b1", "\\0101", "TRUE"},
        {"a\t", "(a)\\11", "TRUE"},    {"aa", "(a)\\1", "TRUE"},       {"A", "\\1", "#VALUE!"},
        {"ab", "a\\x{}?b", "TRUE"},    {"A", "\\x{ 41 }", "TRUE"},     {"A", "\\N{U+41}", "TRUE"},
        {"A8", "\\1018", "TRUE"},      {"\x7F", "\\c?", "TRUE"},       {"q", "\\c1", "TRUE"},
        {"a", "\\o", "#VALUE!"},       {"a", "\\o{}", "#VALUE!"},      {"a", "\\c", "#VALUE!"},
        {"a", "\\o{ }", "#VALUE!"},    {"\x01", "\\o{18}", "TRUE"},   {"a", "a\\o{8}?", "TRUE"},  // digits up to an 8
    });
}

// Counts as Perl reads them: blanks inside the braces (and so a lazy
// bounded repeat written with blanks takes the leftmost match), no leading
// zeros, at most 65534, a count with nothing before it is text, and a count
// whose least is above its most never matches.
TEST_F(RegexTextTest, CountsAsPerlReadsThem) {
    const std::string omega = "\xCF\x89";
    EXPECT_EQ(Call(Rgx_MID_12, {Str(omega + omega + omega + omega + "A"), Str(omega + "{ 1,3 }?A"), kOmitted,
                                Bool(true)}),
              omega + omega + omega + "A");
    ExpectIsLike({
        {"aaa", "a{ 2 , 3 }", "TRUE"}, {"aa", "a{2\t}", "TRUE"},      {"ab", "\\N{ 2 }", "TRUE"},
        {"a{ 2\n}", "a{ 2\n}", "TRUE"}, {"{3}", "{3}", "TRUE"},       {"{3}", "b|{3}", "TRUE"},
        {"a", "a{3,1}", "FALSE"},      {"b", "(?:a{3,1})?b", "TRUE"}, {"", "a{0}", "TRUE"},
        {"", "a{00}", "#VALUE!"},      {"a", "a{01}", "#VALUE!"},     {"", "\\N{00}", "#VALUE!"},
        {"a", "a{65535}", "#VALUE!"},  {"a", "a{1,65535}", "#VALUE!"}, {"a", "a{1,65534}", "TRUE"},
        {"{3}", "(?i){3}", "TRUE"},    {"{3}", "(?#c){3}", "TRUE"},   {"a", "a{ 1 , }", "TRUE"},
    });
}

// A group that changes letter case, repeated, leaves the case rule after it
// as it was, also where an iteration matched nothing.
TEST_F(RegexTextTest, RepeatedCaseGroupsLeaveTheCaseAsItWas) {
    ExpectIsLike({
        {"B", "(?-i:c?){2}B", "TRUE", "TRUE"},        {"b", "(?-i:c?){2}B", "TRUE", "FALSE"},
        {"b", "(?:c?){2}B", "TRUE", "FALSE"},          {"b", "(x(?-i)c?)?B", "TRUE", "FALSE"},
        {"\xE4\xB8\xAD\xC3\x91", "\xE4\xB8\xAD(?i:\xC3\x9E?){1,3}(\xC3\x91)", "TRUE"},
        {"B", "(?i:c?)*b", "TRUE", "FALSE"},          {"Cb", "(?i:c?)*b", "TRUE", "TRUE"},
        {"aX", "(?:(?i:a.*)|b)+X", "TRUE"},           {"ax", "(?:(?i:a.*)|b)+X", "TRUE", "FALSE"},
        {"aX", "(?:b|x(?i:a.*))*aX", "TRUE"},         {"ab", "((?i)a)+b", "TRUE", "TRUE"},
        // a class matched case-sensitively where case is ignored changes it too
        {"B", "(?:\\p{M}*){1}b", "TRUE", "FALSE"},      {"B", "(?:\\P{L}*){2}b", "TRUE", "FALSE"},
        {"B", "(?:\\p{Mn}?)+b", "TRUE", "FALSE"},
    });
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("(?:a\\p{L}*?){1}b"), Str("aB")}), "1");
}

// A quantifier after a quantifier is refused, as Perl refuses it, also
// after a repeated group that changed letter case or a class matched
// case-sensitively; a "?" or "+" after one (past blanks under (?x) and
// comments too) makes it lazy or possessive. After a count that never
// matches Perl refuses ?, * and + and reads one more count.
TEST_F(RegexTextTest, QuantifiersAfterQuantifiers) {
    ExpectIsLike({
        {"bbbbbb", "(?-i:b){2}{3}", "#VALUE!"}, {"b", "(?-i:b)+*", "#VALUE!"},   {"a", "a\\p{M}?*", "#VALUE!"},
        {"a", "a*(?#c)*", "#VALUE!"},           {"a", "(?x)a* *", "#VALUE!"},    {"aa", "(?x)a* ? ?", "#VALUE!"},
        {"a", "a{2,1}?", "#VALUE!"},            {"a", "a{2,1}+", "#VALUE!"},     {"a", "a{2,1}*", "#VALUE!"},
        {"aa", "a+?", "TRUE"},                  {"aa", "(?-i:a){2}+", "TRUE"},   {"aa", "(?-i:a){1,2}?", "TRUE"},
        {"aa", "(?x)a* +", "TRUE"},             {"aa", "a*(?#c)?", "TRUE"},      {"", ".{1,0}{0}?", "FALSE"},
        {"a", ".{1,0}{0}?|a", "TRUE"},
    });
    // flags are nothing to repeat: a quantifier after them is refused, a
    // count is text
    ExpectIsLike({
        {"a", "a(?i)*", "#VALUE!"},   {"", "(?i)?", "#VALUE!"},      {"a", "a(?x) ?", "#VALUE!"},
        {"a", "a(?i)(?#c)+", "#VALUE!"}, {"a{2}", "a(?i){2}", "TRUE"}, {"aa", "a(?i){2}", "FALSE"},
    });
    EXPECT_EQ(Call(Rgx_MID_12, {Str("bbbbbb"), Str("(?-i:b){2}{3}")}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_MID_12, {Str("aa"), Str("(?x)a{1,2} ?")}), "a");
}

// A named back-reference before the group it names reads that group, by
// its number as Perl counts the groups.
TEST_F(RegexTextTest, NamedReferencesBeforeTheirGroups) {
    ExpectIsLike({
        {"xxa", "(?:\\k<ab>?x){2}(?<ab>a)", "TRUE"},  {"xxa", "(?:\\k{ab}?x){2}(?<ab>a)", "TRUE"},
        {"xxa", "(?:\\k'ab'?x){2}(?<ab>a)", "TRUE"},  {"xxa", "(?:\\g{ab}?x){2}(?<ab>a)", "TRUE"},
        {"caax", "(?:\\k<ab>x|(c)(?<ab>a))+", "TRUE"}, {"cacx", "(?:\\k<ab>x|(c)(?<ab>a))+", "FALSE"},
        {"caax", "(?n)(?:\\k<ab>x|(c)(?<ab>a))+", "TRUE"},
        {"caax", "(?|(?:\\k<ab>x|(c)(?<ab>a))+|(d))", "TRUE"},
        {"aa", "\\k<ab>(?<ab>a)", "FALSE"},           {"a", "\\k<zz>(?<ab>a)", "#VALUE!"},
    });
}

// Blanks inside the braces of \k{..} and \g{..} are left out, as Perl leaves
// them out; inside \k<..> and \k'..', or inside a name, Perl refuses them.
TEST_F(RegexTextTest, NamedAndNumberedReferencesWithBlanks) {
    ExpectIsLike({
        {"aa", "(?<ab>a)\\k{ ab }", "TRUE"},    {"aa", "(?<ab>a)\\g{ ab }", "TRUE"},
        {"aa", "(a)\\g{ -1 }", "TRUE"},         {"aa", "(a)\\g{\t1 }", "TRUE"},
        {"ab", "(?<ab>a)\\k{ ab }", "FALSE"},   {"xxa", "(?:\\k{ ab }?x){2}(?<ab>a)", "TRUE"},
        {"aa", "(?<ab>a)\\k< ab >", "#VALUE!"}, {"aa", "(?<ab>a)\\k' ab '", "#VALUE!"},
        {"aa", "(a)\\g{- 1}", "#VALUE!"},       {"aa", "(?<ab>a)\\k{a b}", "#VALUE!"},
    });
}

// \Q..\E as Perl's lexer reads it in a pattern written in Perl's source: a
// stray \E is nothing; an escape pair (\\ too) stays together, so "\\E"
// ends nothing; letters and digits stay bare, so they can be part of
// another construct; a # comment under (?x) is quoted as any text (the
// quoted line feed still ends it), a (?#..) comment is not (and a \Q left
// in it is the letter Q where Perl reads it at all: in a set).
TEST_F(RegexTextTest, QuotingAsPerlsLexerReadsIt) {
    ExpectIsLike({
        {"ab", "(?x)a#\\Q\nb", "TRUE"},        {"a", "(?x)a#\\Q\nb", "FALSE"},
        {"ab", "(?x)a#\\Q\n\\Eb", "TRUE"},     {"ab", "(?x)a#\\Q\n\\E b", "TRUE"},
        {"ab c", "(?x)a#\\Q\nb c", "TRUE"},    {"abc", "(?x)a#\\Q\nb c", "FALSE"},
        {"a", "a\\E", "TRUE"},                 {"a", "(?#\\Q)\\E.", "TRUE"},   {"E", "[a\\E]", "FALSE"},
        {"a\\\\E.", "\\Qa\\\\E.", "TRUE"},        {"a\\x", "\\Qa\\\\E.", "FALSE"},
        {"\\.", "\\Q\\Q.\\E\\E", "TRUE"},        {".", "\\Q\\Q.\\E\\E", "FALSE"},
        {")", "[\\E(?#\\Q)]", "TRUE"},          {"Q", "[\\E(?#\\Q)]", "TRUE"},
        {"(?#\\E)", "\\Q(?#\\E)", "TRUE"},
        {"aa", "a{\\Q2\\E}", "TRUE"},           {"a{2}", "a{\\Q2\\E}", "FALSE"},
        {"\xC3\xA9", "\\p{\\QL\\E}", "TRUE"},   {"aa", "(?<ab>a)\\k<\\Qab\\E>", "TRUE"},
        {"a", "(?\\Qi\\E)A", "TRUE"},
        // a character's name inside is written as its code before it is quoted
        {"\\N{U+1F}", "\\Q\\N{US}\\E", "TRUE"},  {"\x1F", "\\Q\\N{US}\\E", "FALSE"},
        {"a", "\\Q\\N{comma}\\E", "#VALUE!"}, {"\\N{U+0041}", "\\Q\\N{U+0041}\\E", "TRUE"},
        {"\\N{2}", "\\Q\\N{2}\\E", "TRUE"},
    });
    // each \Q inside another quotes again, doubling the quoted text: one that
    // would outgrow every cell is refused at once
    std::string deep;
    for (int n = 0; n < 40; ++n) deep += "\\Q";
    EXPECT_EQ(Call(Rgx_ISLIKE_12, {Str("a"), Str(deep + ".a"), Bool(true)}), "#VALUE!");
}

// \N{..} names a character by its code (U+..) or by a short name Perl knows
// for an ASCII control character; Boost's own collating names, which Perl
// refuses, are refused.
TEST_F(RegexTextTest, CharactersByShortName) {
    ExpectIsLike({
        {"\x1F", "\\N{US}", "TRUE"},        {"\x05", "[\\N{SOH}-\\N{US}]", "TRUE"},
        {"\x7F", "\\N{ DEL }", "TRUE"},     {"\x19", "\\N{EOM}", "TRUE"},
        {"\n", "\\N{LF}", "TRUE"},           {" ", "\\N{SP}", "TRUE"},
        {",", "\\N{comma}", "#VALUE!"},     {" ", "\\N{space}", "#VALUE!"},
        {" ", "[\\N{space}]", "#VALUE!"},   {"\x1F", "\\N{us}", "#VALUE!"},
    });
}

// Groups and escapes Perl reads and Boost would not, or the other way round:
// empty look-arounds, (?), (?u), (?n), (?xx); \K in a look-around, \C,
// \b{..}, [[=a=]], [[.a.]], an open comment and a repeated line start are
// refused, as Perl refuses them (a quantifier after an anchor is refused).
TEST_F(RegexTextTest, GroupsAndEscapesPerlReadsOrRefuses) {
    ExpectIsLike({
        {"a", "(?>)a", "TRUE"},          {"a", "(?=)a", "TRUE"},            {"a", "(?)a", "TRUE"},
        {"A", "(?u)a", "TRUE", "FALSE"}, {"abb", "(?n)(a)(?<x>b)\\1", "TRUE"}, {"aa", "(?n)(a)\\1", "#VALUE!"},
        {"aaa", "(?n:(a))(a)\\1", "TRUE"},
        {" ", "(?xx)[a b]", "FALSE"},    {"b", "(?xx)[a b]", "TRUE"},        {" ", "(?x)[a b]", "TRUE"},
        {"a", "(?=a\\K)a", "#VALUE!"},   {"ab", "a(?<=\\Ka)b", "#VALUE!"},  {"a", "\\C", "#VALUE!"},
        {"a", "\\b{wb}a", "#VALUE!"},    {"a", "\\B{wb}a", "#VALUE!"},      {"a", "\\b{gcb}a", "#VALUE!"},
        {"a", "[[=a=]]", "#VALUE!"},     {"a", "[[.a.]]", "#VALUE!"},       {"a", "a(?#b", "#VALUE!"},
        {"a", "^*a", "#VALUE!"},         {"a", "^{2}a", "#VALUE!"},         {"a", "a\\b+", "#VALUE!"},
        {"a", "a\\Z*", "#VALUE!"},
        {"a", "(?>(?#x))a", "TRUE"},     {"a", "(?=(?#x))a", "TRUE"},       {"a", "(?x)(?> )a", "TRUE"},
        {"a", "(?uu)a", "#VALUE!"},      {"a", "(?-u)a", "#VALUE!"},        {"a", "(?i-u:a)", "#VALUE!"},
        {"A", "(?ui)a", "TRUE"},         {"a", "(?#\\Q)a", "TRUE"},  // a comment quotes nothing
        // a "{" right after an escape of one letter must start a count
        {"a", "\\w{a}", "#VALUE!"},     {"a", "\\d{1,a}", "#VALUE!"},     {"a", "\\A{a}", "#VALUE!"},
        {"a", "\\w{ 1 }", "TRUE"},      {"a{a}", "\\x61{a}", "TRUE"},
    });
}

// \Z is before a final line feed or at the end, as Perl reads it, not before
// several line breaks.
TEST_F(RegexTextTest, EndBeforeOneFinalLineFeed) {
    const struct {
        const char *text, *want;
    } cases[] = {{"ab\n\n", "4"}, {"ab\n", "3"}, {"ab", "3"}, {"ab\r", "4"}};
    for (const auto& c : cases) EXPECT_EQ(Call(Rgx_FIND_12, {Str("\\Z"), Str(c.text)}), c.want) << c.text;
}

// Case-blind, only the classes about letter case change: [[:upper:]],
// [[:lower:]], \p{Upper} and \p{Lower} are any cased character; a class
// that is not about case matches what it matches case-sensitively, though
// the folded form of a character lies on the other side of its edge (the
// long s folds to s, the ypogegrammeni, a mark, to iota, a letter).
TEST_F(RegexTextTest, CaseBlindClassesNotAboutCaseStayThemselves) {
    ExpectIsLike({
        {"\xCE\xB9", "\\p{M}", "FALSE"},                      {"\xC5\xBF", "[[:ascii:]]", "FALSE"},
        {"S", "[[:ascii:]]", "TRUE"},                         {"\xE2\x84\xAA", "\\p{ASCII}", "FALSE"},  // Kelvin sign
        {"\xCD\x85", "\\p{L}", "FALSE"},                      {"\xCE\xB9\xCE\x99", "\\p{L}+", "TRUE"},
        {"\xC5\xBF", "[^[:ascii:]]", "TRUE"},                 {"\xC5\xBF\xC5\xBF", "\\p{ASCII}{1,2}?", "FALSE"},
        {"\xCD\x85", "(?-i)\\p{M}", "TRUE"},
        {"\xC3\xA9\xCD\x85", "[\xC3\xA9\\p{M}]+", "TRUE"},    {"\xC3\x89\xCD\x85", "[\xC3\xA9\\p{M}]{2}", "TRUE", "FALSE"},
        {"\xC3\x89", "[^\xC3\xA9\\p{M}]", "FALSE", "TRUE"},   {"x", "[^\xC3\xA9\\p{M}]", "TRUE"},
        {"a", "[[:upper:]]", "TRUE", "FALSE"},                {"\xC2\xAA", "[[:upper:]]", "TRUE", "FALSE"},  // ª
        {"\xF0\x9D\x90\x80", "[[:lower:]]", "TRUE", "FALSE"},  // mathematical bold A
        {"1", "[[:^upper:]]", "TRUE"},                        {"a", "[[:^upper:]]", "FALSE", "TRUE"},
        {"\xCA\xB0", "\\p{Upper}", "TRUE", "FALSE"},          {"a", "\\P{Upper}", "FALSE", "TRUE"},
        {"\xC7\x85", "\\p{Lu}", "TRUE", "FALSE"},             // ǅ, a case form of Ǆ
    });
}

// \K leaves a whole-text match whole; \N with a count is that many
// characters but a line feed; ^ at line starts does not match after a line
// break that ends the text.
TEST_F(RegexTextTest, KeepOutCountedAnyAndLineStarts) {
    ExpectIsLike({
        {"ab", "a\\Kb", "TRUE"},   {"ab", "\\N{2}", "TRUE"},       {"abc", "\\N{2,}", "TRUE"},
        {"a\n", "\\N{2}", "FALSE"}, {"ab", "\\N{1,2}?b", "TRUE"},
    });
    ExpectIsLike({
        {"a\n", "a\\n^", "FALSE"}, {"a\nb", "a\\n^b", "TRUE"},      {"", "^", "TRUE"},
        {"a\n", "^$", "FALSE"},    {"a\n\n", "\\n^\\n", "TRUE"},
    }, true);
    EXPECT_EQ(Call(Rgx_COUNTIF_12, {Column({T("ab"), T("b")}), Str("a\\Kb")}), "1");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("ab"), Str("a\\Kb"), Str("X")}), "aX");
    EXPECT_EQ(Call(Rgx_SUBSTITUTE_12, {Str("a\nb\n"), Str("^"), Str(">")}), ">a\n>b\n");
}

// Whole-text matches turn texts away by a pattern's literal start; a
// quantifier after a comment still belongs to the character before it.
TEST_F(RegexTextTest, LiteralStartStopsBeforeGroups) {
    ExpectIsLike({
        {"a", "ab(?#c)*", "TRUE"},   {"abbb", "ab(?#c)*", "TRUE"}, {"a", "ab(?#c)+", "FALSE"},
        {"a", "ab(?#c)?", "TRUE"},   {"abb", "ab(?#c){2}", "TRUE"}, {"ab", "ab(?=b)", "FALSE"},
    });
}

// A yes/no search answers as the search that collects the match does.
TEST_F(RegexTextTest, YesNoSearchesAnswerAsFullSearches) {
    ExpectIsLike({{"ab", "a?\\X\\z", "TRUE"}, {"ab", "a?.\\z", "TRUE"}, {"xab", "a*?b\\z", "TRUE"}}, true);
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("a?\\X\\z"), Str("ab")}), "1");
    EXPECT_EQ(Call(Rgx_COUNTIF_12, {Column({T("ab"), T("b")}), Str("a?\\X")}), "2");
}

// Line breaks: Boost reads ^, $ and . as Perl does with /m and /s (a known
// difference, see the README); (?-ms) gives Perl's default reading of ^ and
// ., and $ then matches at the end of the text only.
TEST_F(RegexTextTest, LineBreaksAndTheirFlags) {
    ExpectIsLike({{"a\nb", "^b", "TRUE"}, {"a\nb", "(?-ms)^b", "FALSE"}, {"a\nb", "a$", "TRUE"},
                  {"a\nb", "(?-ms)a$", "FALSE"}, {"a\nb", "a.b", "TRUE"}, {"a\nb", "(?-ms)a.b", "FALSE"},
                  {"a\n", "(?-ms)a$", "FALSE"}},  // Perl's $ also matches before a final line break
                 true);
}

// Characters beyond the basic plane whose low 16 bits are a line or
// paragraph separator (U+20085, U+12028, U+22029, U+10085) are no line
// breaks for ^, $, \Z, "." or a (?x) comment; nor does any other reading of
// them look at 16 bits only (word boundaries, classes, case).
TEST_F(RegexTextTest, CharactersBeyondTheBasicPlaneAreNoLineBreaks) {
    const std::string cjk = "\xF0\xA0\x82\x85", cuneiform = "\xF0\x92\x80\xA8", cjk2029 = "\xF0\xA2\x80\xA9",
                      linearB = "\xF0\x90\x82\x85", deseret = "\xF0\x90\x90\x80", deseretSmall = "\xF0\x90\x90\xA8";
    const struct {
        std::string text, pattern;
        bool partial;
        const char *caseBlind, *caseSensitive;
    } cases[] = {
        {"a" + cjk + "b", "(?-s)a.b", false, "TRUE", "TRUE"},
        {"a" + linearB + "b", "(?-s).+", false, "TRUE", "TRUE"},
        {"a" + cjk + "b", "a$.*", false, "FALSE", "FALSE"},
        {"a" + cjk + "b", ".*^b", false, "FALSE", "FALSE"},
        {"a" + cjk + "b", "^b", true, "FALSE", "FALSE"},
        {"a" + cuneiform, "a\\Z", true, "FALSE", "FALSE"},
        {"a" + cjk2029, "a$.", false, "FALSE", "FALSE"},
        {"a", "(?x)a#" + cjk + "b", false, "TRUE", "TRUE"},  // the comment runs to the end
        {deseret + deseretSmall, "\\w+", false, "TRUE", "TRUE"},
        {deseret + "x", ".\\bx", false, "FALSE", "FALSE"},
        {deseret, deseretSmall, false, "TRUE", "FALSE"},
        {deseret, "\\p{Lu}", false, "TRUE", "TRUE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(Rgx_ISLIKE_12, {Str(c.text), Str(c.pattern), Bool(false), Bool(c.partial)}), c.caseBlind)
            << c.pattern << " ~ " << c.text;
        EXPECT_EQ(Call(Rgx_ISLIKE_12, {Str(c.text), Str(c.pattern), Bool(true), Bool(c.partial)}), c.caseSensitive)
            << c.pattern << " ~ " << c.text << " case-sensitive";
    }
    EXPECT_EQ(Call(Rgx_FIND_12, {Str("$"), Str("a" + cjk + "b")}), "5");
    EXPECT_EQ(Call(Rgx_MID_12, {Str("a" + cjk2029 + "b"), Str("(?-s).+")}), "a" + cjk2029 + "b");
}

// ------------------------------------------------------------------ counting and summing

TEST_F(RegexTextTest, CountIfMatchesWholeTexts) {
    const Oper words = Column({T("abc"), T("xabc"), T("ABC")});
    const Oper numbers = Row({N(1), N(2), N(3)});
    const Oper mixed = Row({T("a"), Empty(), E(xlerrNA), T("b")});
    const struct {
        const Oper& search;
        Oper pattern;
        Oper caseSensitive;
        const char* want;
    } cases[] = {
        {words, Str("abc"), kOmitted, "2"},
        {words, Str("abc"), Bool(true), "1"},
        {words, Str(".*abc"), kOmitted, "3"},
        {numbers, Str("\\d"), kOmitted, "0"},
        {numbers, Str("\\d\\.0+"), kOmitted, "3"},
        {numbers, Str("1"), kOmitted, "0"},
        {mixed, Str(".*"), kOmitted, "4"},
        {mixed, Str(".+"), kOmitted, "2"},
        {words, Column({T("a"), T("b")}), kOmitted, "#VALUE!"},
        {words, Str("(abc"), kOmitted, "#VALUE!"},
        {words, kOmitted, kOmitted, "#VALUE!"},
        {words, Str("abc"), Str("maybe"), "#ERROR: Expected boolean for Case_Sensitive"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(Rgx_COUNTIF_12, {c.search, c.pattern, c.caseSensitive}), c.want);
    // The number 5 as pattern is the text 5.000000, whose dot matches anything.
    EXPECT_EQ(Call(Rgx_COUNTIF_12, {Row({N(5), T("5.000000"), T("5"), T("5x000000")}), Num(5)}), "3");
}

TEST_F(RegexTextTest, SumIfAddsNumbersWhereTextsMatch) {
    const Oper search = Column({T("a"), T("b"), T("a")});
    const struct {
        Oper sum;
        const char* pattern;
        const char* want;
    } cases[] = {
        {Column({N(1), N(2), N(3)}), "a", "4"},
        {Column({T("1"), N(2), N(3)}), "a", "3"},
        {Column({Value::Bool(true), N(2), Empty()}), "a", "0"},
        {Column({N(1), N(2), N(3)}), "z", "0"},
        {Column({N(1), N(2)}), "a", "#VALUE!"},
        {Row({N(1), N(2), N(3)}), "a", "#VALUE!"},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(Rgx_SUMIF_12, {search, Str(c.pattern), c.sum}), c.want);
    EXPECT_EQ(Call(Rgx_SUMIF_12, {Str("a"), Str("A"), Num(2.5)}), "2.5");
    EXPECT_EQ(Call(Rgx_SUMIF_12, {search, Str("a")}), "#VALUE!");
}

// ------------------------------------------------------------------ lookups

class RegexLookupTest : public AddinTest {
protected:
    RegexLookupTest() {
        DestroyStore(RowIDStringStore);
        DestroyStore(RowIDLongStore);
        data = &excel.AddSheet(L"Book1.xlsx", L"Data");
        calc = &excel.AddSheet(L"Book1.xlsx", L"Calc");
        standin::Excel::SetCaller(*calc, 4, 6, 4, 6);  // G5
        // Data!A1:C6: a header row and five data rows.
        const std::vector<Value> cells = {T("Code"), T("Kind"), T("Qty"),  //
                                          T("xabc"), T("red"), N(10),     //
                                          T("abc"), T("blue"), N(20),     //
                                          T("ABC"), T("red"), N(30),      //
                                          T("b1"), T("red"), N(40),       //
                                          T("b2"), T("blue"), N(50)};
        for (size_t i = 0; i < cells.size(); ++i) data->Set(static_cast<int>(i) / 3, static_cast<int>(i) % 3, cells[i]);
        array = Grid(6, 3, cells);
    }
    Oper Ref(int r1, int c1, int r2, int c2) { return standin::Excel::RefTo(*data, r1, c1, r2, c2); }
    Oper Body() { return Ref(1, 0, 5, 2); }  // without the header
    standin::Sheet* data;
    standin::Sheet* calc;
    Oper array;
};

TEST_F(RegexLookupTest, WholeTextMatchesAndCase) {
    const struct {
        decltype(&Rgx_AMATCH2_12) fn;
        const char* pattern;
        const char* want;
    } cases[] = {
        {Rgx_AMATCH2_12, "a.c", "2"},        // xabc does not match as a whole
        {Rgx_Case_AMATCH2_12, "ABC", "3"},   //
        {Rgx_AMATCH2_12, "ABC", "2"},        // case-blind
        {Rgx_AMATCH2_12, "\\W+", "#N/A"},    // patterns keep their case: \W is not \w
        {Rgx_AMATCH2_12, "q.*", "#N/A"},     //
        {Rgx_Case_AMATCH2_12, "b\\d", "4"},  //
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.fn, {Str(c.pattern), Body(), kOmitted, kOmitted, Num(0)}), c.want) << c.pattern;
        EXPECT_EQ(Call(c.fn, {Str(c.pattern), Grid(5, 1, {T("xabc"), T("abc"), T("ABC"), T("b1"), T("b2")}),
                              kOmitted, kOmitted, Num(0)}),
                  c.want)
            << c.pattern << " on an array";
    }
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("a\\W+b"), Grid(2, 1, {T("awb"), T("a b")}), kOmitted, kOmitted, Num(0)}), "2")
        << "a\\w+b would take awb";
}

TEST_F(RegexLookupTest, NonTextKeysAndCells) {
    const Oper table = Column({N(123), T("123"), Empty(), N(0), T("1/2/2024"), N(45293)});
    // A text pattern matches texts only; other keys match the same type and value.
    EXPECT_EQ(Call(Rgx_AMATCHES2_12, {Str("\\d+"), table}), "2");
    EXPECT_EQ(Call(Rgx_AMATCHES2_12, {Num(123), table}), "1");
    EXPECT_EQ(Call(Rgx_AMATCHES2_12, {Oper::Nil(), table}), "#VALUE!") << "an empty RegExp is no key";
    EXPECT_EQ(Call(Rgx_AMATCHES2_12, {Column({Empty(), T("1/.*")}), table}), "{4;5}") << "an empty key cell is 0";
    // A text that DATEVALUE reads is a date serial.
    EXPECT_EQ(Call(Rgx_AMATCHES2_12, {Str("1/2/2024"), table}), "6");
}

TEST_F(RegexLookupTest, PositionWalksOnReferencesAndArrays) {
    const Oper keys = Column({T("b.*"), T("z.*")});
    const Oper tables[] = {Ref(0, 0, 5, 0), Column({T("a1"), T("b1"), T("b2"), T("c"), T("b3")})};
    data->Set(0, 0, T("a1"));
    data->Set(1, 0, T("b1"));
    data->Set(2, 0, T("b2"));
    data->Set(3, 0, T("c"));
    data->Set(4, 0, T("b3"));
    data->Set(5, 0, Empty());
    for (const Oper& table : tables) {
        const struct {
            int position;
            const char* want;
        } cases[] = {
            {0, "{2;#N/A}"}, {-1, "{2;#N/A}"}, {-2, "{5;#N/A}"}, {-3, "{2;3;5;#N/A}"},
            {1, "{2;#N/A}"}, {2, "{3;#N/A}"}, {3, "{5;#N/A}"},   {4, "{#N/A;#N/A}"},
            {-4, "#VALUE!"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(Call(Rgx_AMATCHNTH_12, {keys, table, kOmitted, kOmitted, Num(c.position)}), c.want)
                << c.position;
        EXPECT_EQ(Call(Rgx_AMATCHES2_12, {keys, table}), "{2;3;5;#N/A}");
    }
    EXPECT_EQ(Call(Rgx_AMATCHNTH_12, {keys, tables[0], kOmitted, kOmitted, Err(xlerrNA)}),
              "#ERROR: Expected long integer for Position");
}

// A literal pattern on a reference table is looked for by Excel's MATCH and
// each row it proposes is tested by the pattern; the answers must be those
// of the element-by-element search of the same cells as an array, whatever
// the case rule, the Position walk, a "~" (an escape to MATCH) or "^...$".
TEST_F(RegexLookupTest, LiteralPatternsOnReferencesAnswerAsOnArrays) {
    const std::vector<Value> cells = {T("abc"), T("ABC"), T("xabc"), T("a~b"), N(1), T("abc"), T("Äbc"),
                                      T("äbc"), T("ab"), T("1")};
    for (size_t r = 0; r < cells.size(); ++r) data->Set(static_cast<int>(r), 0, cells[r]);
    const Oper reference = Ref(0, 0, static_cast<int>(cells.size()) - 1, 0);
    const Oper array = Grid(static_cast<int>(cells.size()), 1, cells);
    for (auto fn : {Rgx_AMATCHNTH_12, Rgx_Case_AMATCHNTH_12})
        for (const char* key : {"abc", "^abc$", "ABC", "a~b", "äbc", "ÄBC", "abc$", "1", "ab", "zzz"})
            for (int position : {0, -2, -3, 2, 3}) {
                const std::string onArray = Call(fn, {Str(key), array, kOmitted, kOmitted, Num(position)});
                EXPECT_EQ(Call(fn, {Str(key), reference, kOmitted, kOmitted, Num(position)}), onArray)
                    << key << " at " << position << (fn == Rgx_AMATCHNTH_12 ? "" : " case-sensitive");
            }
    // A few answers written out, so the array search is pinned too.
    EXPECT_EQ(Call(Rgx_AMATCHES2_12, {Str("^ABC$"), reference}), "{1;2;6}");
    EXPECT_EQ(Call(Rgx_Case_AMATCHES2_12, {Str("ABC"), reference}), "2");
    EXPECT_EQ(Call(Rgx_AMATCHES2_12, {Str("äBC"), reference}), "{7;8}");
    EXPECT_EQ(Call(Rgx_AMATCHES2_12, {Str("1"), reference}), "10") << "a text pattern matches texts only";
}

// A whole column is read down to the sheet's last used row: the rows below
// are empty and match no key, so every Position walk answers as on the
// used cells alone.
TEST_F(RegexLookupTest, PatternsOnWholeColumnsAnswerAsOnTheirUsedCells) {
    entry_calls::MainThreadScope mainThread;
    const std::vector<Value> cells = {T("b1"), T("a"), N(0), T("b2"), Empty(), T("B3")};
    for (size_t r = 0; r < cells.size(); ++r) data->Set(static_cast<int>(r), 0, cells[r]);
    const Oper wholeColumn = Ref(0, 0, 1048575, 0);
    const Oper keys = Column({T("b\\d"), T("z.*"), Empty()});
    for (auto fn : {Rgx_AMATCHNTH_12, Rgx_Case_AMATCHNTH_12})
        for (int position : {0, -2, -3, 2, 3}) {
            const std::string used = Call(fn, {keys, Ref(0, 0, 5, 0), kOmitted, kOmitted, Num(position)});
            EXPECT_EQ(Call(fn, {keys, wholeColumn, kOmitted, kOmitted, Num(position)}), used) << position;
        }
    EXPECT_EQ(Call(Rgx_AMATCHES2_12, {keys, wholeColumn}), "{1;4;6;#N/A;3}");
    EXPECT_GT(excel.UsedRowQueries(), 0);
}

TEST_F(RegexLookupTest, EveryLookupColumnMustMatch) {
    // Kind and Code: the last row where both match, and every such row.
    const Oper key = Row({T("red"), T("b.")});
    const Oper columns = Row({N(2), N(1)});
    EXPECT_EQ(Call(Rgx_AMATCHNTH_12, {Row({T("red"), T(".*")}), Body(), kOmitted, columns, Num(-2)}), "4");
    EXPECT_EQ(Call(Rgx_AMATCHNTH_12, {Row({T("red"), T(".*")}), Body(), kOmitted, columns, Num(-1)}), "1");
    EXPECT_EQ(Call(Rgx_AVLOOKUPS2_12, {key, Body(), Row({N(3), N(1)}), columns}), "{40,b1}");
    EXPECT_EQ(Call(Rgx_AVLOOKUPNTH_12, {Row({T("blue"), T(".*")}), array, Num(3), kOmitted, columns, Num(2)}), "50");
    // Lookup_Columns must have one entry per RegExp column.
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {key, Body(), kOmitted, Row({N(2)})}), "#VALUE!");
}

TEST_F(RegexLookupTest, HeaderLabelsAndPositions) {
    // Labels make the first row a header: positions count below it on a
    // reference, from it on an array.
    const Oper table = Ref(0, 0, 5, 2);
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("b2"), table, kOmitted, Row({T("code")}), Num(0)}), "5");
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("b2"), array, kOmitted, Row({T("code")}), Num(0)}), "6");
    EXPECT_EQ(Call(Rgx_AVLOOKUP2_12, {Str("b2"), table, Row({T("Qty"), T("Kind")}), kOmitted, kOmitted, Num(0)}),
              "{50,blue}");
    EXPECT_EQ(Call(Rgx_AVLOOKUP2_12, {Str("b2"), array, Row({T("Qty"), T("Kind")}), kOmitted, kOmitted, Num(0)}),
              "{50,blue}");
    EXPECT_EQ(Call(Rgx_AVLOOKUP2_12, {Str("b2"), table, Row({T("Price")})}), "#VALUE!") << "no such header";
    // An array table that holds only its header row has no window.
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("b2"), Row({T("Code")}), kOmitted, Row({T("code")}), Num(0)}), "#VALUE!");
    // Without labels the header is a data row.
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("co.*"), table, kOmitted, kOmitted, Num(0)}), "1");
}

TEST_F(RegexLookupTest, NotFoundValuesAndFailures) {
    const struct {
        Oper notFound;
        const char* want;
    } cases[] = {
        {kOmitted, "#N/A"},
        {Str("none"), "none"},
        {Num(-1), "-1"},
        {Bool(false), "FALSE"},
        {Err(xlerrDiv0), "#DIV/0!"},
        {Row({N(1), N(2)}), "#ERROR: Right-hand side of cell assignment must be a scalar value"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(Rgx_AVLOOKUP2_12, {Str("zz"), Body(), Num(3), c.notFound, kOmitted, Num(0)}), c.want);
        EXPECT_EQ(Call(Rgx_AMATCHNTH_12, {Str("zz"), array, c.notFound, kOmitted, Num(2)}), c.want);
    }
    const Reading empty = CallRead(Rgx_AMATCH2_12, {Str("zz"), Body(), Oper::Nil(), kOmitted, Num(0)});
    EXPECT_EQ(Single(empty).kind, Kind::Empty) << "an empty cell as Not_Found shows an empty value";

    // A bad pattern in any key row's first lookup column.
    EXPECT_EQ(Call(Rgx_AMATCHES2_12, {Column({T("b."), T("(x")}), Body()}), "#VALUE!");
    // ... but a later column's pattern only where the first column matched.
    EXPECT_EQ(Call(Rgx_AMATCHES2_12, {Row({T("zz"), T("(x")}), Body()}), "#N/A");
    EXPECT_EQ(Call(Rgx_AMATCHES2_12, {Row({T("b1"), T("(x")}), Body()}), "#VALUE!");
    // Omitted arguments, and a call from outside a cell.
    EXPECT_EQ(Call(Rgx_AVLOOKUP2_12, {Str("b1"), Body()}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {kOmitted, Body()}), "#VALUE!");
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("b1"), Oper::Nil()}), "#VALUE!");
    standin::Excel::ClearCaller();
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("b1"), Body()}), "#N/A");
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("b1"), array}), "#N/A");
}

TEST_F(RegexLookupTest, RemembersAndRecallsPositions) {
    const std::wstring key = L"[Book1.xlsx]Calc!R5";
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("b."), Body()}), "4");
    EXPECT_EQ(LookupRowIDString(key), 4);
    // A remembered row that still matches is the answer, without a search.
    StoreRowIDString(key, 5);
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("b."), Body()}), "5");
    EXPECT_EQ(Call(Rgx_Case_AVLOOKUP2_12, {Str("b."), Body(), Num(3)}), "50");
    // One that no longer matches is searched again and replaced.
    StoreRowIDString(key, 1);
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("b."), Body()}), "4");
    EXPECT_EQ(LookupRowIDString(key), 4);
    // Memory kinds: by row number, by name, none; the other functions never remember.
    DestroyStore(RowIDStringStore);
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("b."), array, kOmitted, kOmitted, Num(3)}), "5");
    EXPECT_EQ(LookupRowIDLong(4), 5);
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("b."), Body(), kOmitted, kOmitted, Str("Codes")}), "4");
    EXPECT_EQ(LookupRowIDString(L"[Book1.xlsx]!RCodes4"), 4);
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("b."), Body(), kOmitted, kOmitted, Num(7)}), "#VALUE!");
    DestroyStore(RowIDStringStore);
    DestroyStore(RowIDLongStore);
    EXPECT_EQ(Call(Rgx_AMATCH2_12, {Str("b."), Body(), kOmitted, kOmitted, Num(0)}), "4");
    EXPECT_EQ(Call(Rgx_AMATCHNTH_12, {Str("b."), Body(), kOmitted, kOmitted, Num(0)}), "4");
    EXPECT_EQ(Call(Rgx_AVLOOKUPS2_12, {Str("b."), Body(), Num(3)}), "{40;50}");
    EXPECT_TRUE(RowIDStringStore.empty());
    EXPECT_TRUE(RowIDLongStore.empty());
}

}  // namespace
