// Wildcard matching, the escaping behind it, reference overlap and the
// locale's text order.
#include <algorithm>
#include <random>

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

}  // namespace
