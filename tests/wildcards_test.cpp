// Wildcard matching, the escaping behind it, reference overlap and the
// locale's text order.
#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/case_fold.h"
#include "addin/collation.h"
#include "addin/wildcards.h"
#include "support.h"

using namespace testing_support;
using xll::CXlOper;

namespace {

TEST(EscapeRegexChars, EscapesEachSpecialOnceAndDoublesBackslashes) {
    EXPECT_EQ(EscapeRegexChars(L"\\^.$|()[]*+?/{}"), L"\\\\\\^\\.\\$\\|\\(\\)\\[\\]\\*\\+\\?\\/\\{\\}");
    EXPECT_EQ(EscapeRegexChars(L"a~b-c#d e"), L"a~b-c#d e");
    EXPECT_EQ(EscapeRegexChars(L"\\?"), L"\\\\\\?");
    EXPECT_EQ(EscapeRegexCharsNarrow("a.b\\"), "a\\.b\\\\");
}

struct WildcardCase {
    const wchar_t* text;
    const wchar_t* pattern;
    bool caseSensitive;
    bool want;
};

const WildcardCase kWildcardCases[] = {
    {L"abc", L"a*", false, true},
    {L"abc", L"A*", false, true},
    {L"abc", L"A*", true, false},
    {L"abc", L"a?", false, false},  // the whole text must match
    {L"abc", L"ab?", false, true},
    {L"a.c", L"a.c", false, true},  // regular-expression characters are literal
    {L"abc", L"a.c", false, false},
    {L"(x)", L"(x)", false, true},
    {L"a~b", L"a~b", false, true},  // no escape character
    {L"acb", L"a~?", false, false},
    {L"a\\b", L"a\\?", false, true},
    {L"a\\b", L"a\\*", false, true},
    {L"", L"", false, true},
    {L"a", L"", false, false},
    {L"", L"*", false, true},
    {L"line\nnext", L"line*", false, true},  // "*" runs over line breaks
    {L"ABC", L"abc", false, true},
    {L"ABC", L"abc", true, false},
    {L"x+y", L"x+y", true, true},
    {L"[a]{2}", L"[a]{2}", true, true},
    {L"aa", L"[a]{2}", true, false},
    {L"price $5", L"price $?", false, true},
    {L"a/b|c^d", L"?/b|c^*", false, true},
    {L"École", L"éco*", false, true},  // letter case beyond ASCII
    {L"École", L"éco*", true, false},
    {L"Σίσυφος", L"σ*ς", false, true},
    {L"GRÖẞE", L"grö?e", false, true},
    {L"\U00010400", L"\U00010428", false, true},  // beyond the basic plane
    {L"\U0001F600x", L"?x", true, true},            // a surrogate pair is one character
    {L"\U0001F600x", L"??x", true, false},
    {L"abc", L"a***c", true, true},
    {L"abc", L"**?*", true, true},
    {L"", L"?*", true, false},
};

TEST(MatchWildcard, TableOfCases) {
    for (const WildcardCase& c : kWildcardCases) {
        EXPECT_EQ(MatchWildcard(c.text, c.pattern, c.caseSensitive), c.want)
            << xll::Utf8FromWide(c.text) << " ~ " << xll::Utf8FromWide(c.pattern);
        // The compiled form and the narrow twin answer the same.
        WildcardPattern compiled(c.pattern, c.caseSensitive);
        EXPECT_TRUE(compiled.Valid());
        EXPECT_EQ(compiled.Matches(c.text), c.want) << xll::Utf8FromWide(c.pattern);
        std::u16string utf16 = xll::XCharsFromWide(c.text);
        EXPECT_EQ(compiled.MatchesUtf16(xll::XStringView(reinterpret_cast<const XCHAR*>(utf16.data()), utf16.size())),
                  c.want);
        auto latin1 = [](std::wstring_view w) { return std::all_of(w.begin(), w.end(), [](wchar_t ch) { return ch < 256; }); };
        if (latin1(c.text) && latin1(c.pattern)) {
            EXPECT_EQ(MatchWildcardNarrow(xll::NarrowFromWide(c.text), xll::NarrowFromWide(c.pattern), c.caseSensitive),
                      c.want)
                << xll::Utf8FromWide(c.pattern);
        }
    }
}

// The compiled pattern (which skips the expression for patterns without
// wildcards) agrees with a plain reference matcher on random texts.
bool ReferenceMatch(std::wstring_view t, std::wstring_view p, bool caseSensitive) {
    auto same = [&](wchar_t a, wchar_t b) {
        return caseSensitive ? a == b : FoldCodePoint(static_cast<char32_t>(a)) == FoldCodePoint(static_cast<char32_t>(b));
    };
    if (p.empty()) return t.empty();
    if (p[0] == L'*')
        return ReferenceMatch(t, p.substr(1), caseSensitive) || (!t.empty() && ReferenceMatch(t.substr(1), p, caseSensitive));
    if (t.empty()) return false;
    return (p[0] == L'?' || same(p[0], t[0])) && ReferenceMatch(t.substr(1), p.substr(1), caseSensitive);
}

TEST(MatchWildcard, AgreesWithAPlainMatcherOnRandomTexts) {
    std::mt19937 rng(7);
    const std::wstring alphabet = L"aBbAäÄ.\\*?";
    auto pick = [&](int maxLen, bool wild) {
        std::wstring s;
        int n = std::uniform_int_distribution<int>(0, maxLen)(rng);
        for (int i = 0; i < n; ++i) s.push_back(alphabet[std::uniform_int_distribution<int>(0, wild ? 9 : 7)(rng)]);
        return s;
    };
    for (int i = 0; i < 6000; ++i) {
        std::wstring text = pick(8, false), pattern = pick(6, true);
        const bool caseSensitive = i % 2 == 0;
        ASSERT_EQ(WildcardPattern(pattern, caseSensitive).Matches(text), ReferenceMatch(text, pattern, caseSensitive))
            << xll::Utf8FromWide(text) << " ~ " << xll::Utf8FromWide(pattern) << " " << caseSensitive;
    }
}

class IntersectTest : public AddinTest {};

TEST_F(IntersectTest, OverlapOfFirstAreas) {
    auto& one = excel.AddSheet(L"Book1", L"One");
    auto& two = excel.AddSheet(L"Book1", L"Two");
    auto ref = [](const standin::Sheet& s, int r1, int c1, int r2, int c2) {
        standin::Oper o = standin::Excel::RefTo(s, r1, c1, r2, c2);
        const CXlOper view = CXlOper::FromArg12(o.get());
        CXlOper copy(view);  // owns its area once `o` is gone
        return copy;
    };
    struct Case {
        XLREF12 a, b;
        bool overlaps;
        XLREF12 want;
    } cases[] = {
        {{1, 3, 1, 3}, {2, 8, 2, 5}, true, {2, 3, 2, 3}},     // B2:D4 and C3:F9 -> C3:D4
        {{1, 3, 1, 3}, {3, 4, 3, 4}, true, {3, 3, 3, 3}},     // touching at D4
        {{1, 3, 1, 3}, {4, 5, 4, 5}, false, {}},              // B2:D4 and E5:F6
        {{2, 8, 2, 5}, {1, 3, 1, 3}, true, {2, 3, 2, 3}},     // order does not matter
    };
    for (const Case& c : cases) {
        CXlOper got = IntersectReferences(ref(one, c.a.rwFirst, c.a.colFirst, c.a.rwLast, c.a.colLast),
                                          ref(one, c.b.rwFirst, c.b.colFirst, c.b.rwLast, c.b.colLast));
        if (!c.overlaps) {
            EXPECT_TRUE(got.IsErr(xlerrNA));
            continue;
        }
        ASSERT_TRUE(got.IsRef());
        XLREF12 r = got.FirstArea();
        EXPECT_EQ(got.SheetId(), one.Id());
        EXPECT_EQ(r.rwFirst, c.want.rwFirst);
        EXPECT_EQ(r.rwLast, c.want.rwLast);
        EXPECT_EQ(r.colFirst, c.want.colFirst);
        EXPECT_EQ(r.colLast, c.want.colLast);
    }
    EXPECT_TRUE(IntersectReferences(ref(one, 0, 0, 5, 5), ref(two, 0, 0, 5, 5)).IsErr(xlerrNA));
    EXPECT_TRUE(IntersectReferences(ref(one, 0, 0, 5, 5), CXlOper(1.0)).IsErr(xlerrNA));
}

TEST(CollateCompare, LowerCaseFirstAndPunctuationCounts) {
    EXPECT_LT(CollateCompare(L"abc", L"ABC", false), 0);
    EXPECT_GT(CollateCompare(L"ABC", L"abc", false), 0);
    EXPECT_EQ(CollateCompare(L"ABC", L"abc", true), 0);
    EXPECT_LT(CollateCompare(L"abc", L"abd", false), 0);
    EXPECT_LT(CollateCompare(L"ABC", L"abd", false), 0);  // letters before case
    EXPECT_LT(CollateCompare(L"ab", L"abc", true), 0);
    EXPECT_EQ(CollateCompare(L"same", L"same", false), 0);
    // String sort: a hyphen or apostrophe is not skipped.
    EXPECT_NE(CollateCompare(L"co-op", L"coop", true), 0);
    EXPECT_NE(CollateCompare(L"it's", L"its", true), 0);
}

// Windows' string sort of ASCII, as the .xll's CompareStringEx gives it
// (SORT_STRINGSORT, en-US, read under Wine): every character by its
// first-level weight in this order, a capital right after its lower-case
// letter (equal when case is ignored); NUL counts for nothing.
constexpr std::u16string_view kWindowsAsciiOrder =
    u"\x01\x02\x03\x04\x05\x06\x07\x08\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x7F"
    u"'- \t\n\x0B\x0C\r!\"#$%&()*,./:;?@[\\]^_`{|}~+<=>0123456789"
    u"aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ";

int Collate(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
    int c = CollateCompareUtf16(std::basic_string_view<XCHAR>(reinterpret_cast<const XCHAR*>(a.data()), a.size()),
                                std::basic_string_view<XCHAR>(reinterpret_cast<const XCHAR*>(b.data()), b.size()),
                                ignoreCase);
    return (c > 0) - (c < 0);
}

// Windows' order of two ASCII texts, from the table: the first-level weights
// compared left to right (a text before its longer continuations), then, with
// case, the letter cases left to right (lower case first).
int WindowsAsciiOrder(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
    auto weights = [](std::u16string_view t, bool cases) {
        std::vector<int> w;
        for (char16_t c : t) {
            if (c == 0) continue;
            w.push_back(cases ? std::isupper(c) != 0 : int(kWindowsAsciiOrder.find(char16_t(std::tolower(c)))));
        }
        return w;
    };
    auto three = [](const auto& x, const auto& y) { return (x > y) - (x < y); };
    if (int c = three(weights(a, false), weights(b, false))) return c;
    return ignoreCase ? 0 : three(weights(a, true), weights(b, true));
}

TEST(CollateCompare, AsciiCharactersOrderAsWindowsStringSort) {
    for (size_t i = 1; i < kWindowsAsciiOrder.size(); ++i) {
        std::u16string_view a = kWindowsAsciiOrder.substr(i - 1, 1), b = kWindowsAsciiOrder.substr(i, 1);
        SCOPED_TRACE(testing::Message() << int(a[0]) << " then " << int(b[0]));
        EXPECT_EQ(Collate(a, b, false), -1);
        EXPECT_EQ(Collate(a, b, true), std::isupper(b[0]) ? 0 : -1);
    }
}

// Every text of at most two ASCII characters (NUL and controls included),
// sorted by the table's rule, is in the collator's order too: neighbours
// compare as the rule says, ties included, with and without case.
TEST(CollateCompare, ShortAsciiTextsOrderAsWindowsStringSort) {
    std::vector<std::u16string> texts{u""};
    for (char16_t a = 0; a < 128; ++a) {
        texts.push_back(std::u16string(1, a));
        for (char16_t b = 0; b < 128; ++b) texts.push_back(std::u16string{a, b});
    }
    for (bool ignoreCase : {false, true}) {
        std::stable_sort(texts.begin(), texts.end(),
                         [&](const auto& a, const auto& b) { return WindowsAsciiOrder(a, b, ignoreCase) < 0; });
        int wrong = 0;
        for (size_t i = 1; i < texts.size() && wrong < 10; ++i)
            if (Collate(texts[i - 1], texts[i], ignoreCase) != WindowsAsciiOrder(texts[i - 1], texts[i], ignoreCase)) {
                ++wrong;
                ADD_FAILURE() << "ignoreCase " << ignoreCase << ": code units "
                              << testing::PrintToString(std::vector<int>(texts[i - 1].begin(), texts[i - 1].end()))
                              << " and " << testing::PrintToString(std::vector<int>(texts[i].begin(), texts[i].end()));
            }
    }
}

// Longer texts as CompareStringEx answered them under Wine: a symbol or a
// white space first, a hyphen or apostrophe inside, case against letters.
TEST(CollateCompare, AsciiTextsAsWindowsAnswered) {
    struct Case {
        std::u16string_view a, b;
        int withCase, noCase;
    };
    const Case cases[] = {
        {u"-x", u" x", -1, -1},     {u"'b", u"-a", -1, -1},     {u" b", u"-a", 1, 1},
        {u"!x", u"_x", -1, -1},     {u"_x", u"+x", -1, -1},     {u"~x", u"+x", -1, -1},
        {u">x", u"0", -1, -1},      {u"co-op", u"coop", -1, -1}, {u"it's", u"its", -1, -1},
        {u"a b", u"a-b", 1, 1},     {u"aB", u"Ab", -1, 0},      {u"A", u"ab", -1, -1},
        {u"x\ty", u"x y", 1, 1},    {u"x\ny", u"x\ty", 1, 1},   {u"a\x01", u"a", 1, 1},
        {u"\x7f", u"-", -1, -1},    {u"-1", u" 5", -1, -1},     {u"a-B", u"A-b", -1, 0},
        {u"[x]", u"(x)", 1, 1},     {u"a!", u"a?", -1, -1},     {u"#1", u"$1", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.a)) + " against " +
                     testing::PrintToString(std::u16string(c.b)));
        EXPECT_EQ(Collate(c.a, c.b, false), c.withCase);
        EXPECT_EQ(Collate(c.a, c.b, true), c.noCase);
        EXPECT_EQ(Collate(c.b, c.a, false), -c.withCase);
    }
    std::u16string nul(u"a");
    nul.insert(nul.begin(), u'\0');
    EXPECT_EQ(Collate(nul, u"a", false), 0);
}

}  // namespace
