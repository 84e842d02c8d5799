// The add-in's case folding and its regular expressions: the compiled-in
// table against ICU, texts in both forms, and bounded matching.
#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <random>
#include <string>

#include "toolkit/case_fold.h"
#include "toolkit/char_classes.h"
#include "addin/regex.h"
#include "addin/regex_traits.h"
#include "toolkit/text.h"

namespace {

std::u16string U16(const std::wstring& w) { return xll::XCharsFromWide(w); }
xll::XStringView View(const std::u16string& s) { return {reinterpret_cast<const XCHAR*>(s.data()), s.size()}; }

TEST(CaseFold, TableAgreesWithIcuOnEveryCodePoint) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(FoldCodePoint(c), static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)))
            << std::hex << static_cast<unsigned>(c);
}

TEST(CaseFold, CategoriesPropertiesAndCaseMappingsAgreeWithIcuOnEveryCodePoint) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const UChar32 u = static_cast<UChar32>(c);
        const unicode::CharInfo info = unicode::Info(c);
        ASSERT_EQ(info.category, u_charType(u)) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ((info.properties & unicode::kAlphabetic) != 0, u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) << std::hex << u;
        ASSERT_EQ((info.properties & unicode::kLowercase) != 0, u_hasBinaryProperty(u, UCHAR_LOWERCASE)) << std::hex << u;
        ASSERT_EQ((info.properties & unicode::kUppercase) != 0, u_hasBinaryProperty(u, UCHAR_UPPERCASE)) << std::hex << u;
        ASSERT_EQ(unicode::IsWhiteSpace(c), u_hasBinaryProperty(u, UCHAR_WHITE_SPACE)) << std::hex << u;
        ASSERT_EQ(UpperCodePoint(c), static_cast<char32_t>(u_toupper(u))) << std::hex << u;
        ASSERT_EQ(LowerCodePoint(c), static_cast<char32_t>(u_tolower(u))) << std::hex << u;
        // Rgx.SUBSTITUTE measures an answer leaving its case changes out: a
        // mapping keeps a character's length in UTF-16 units.
        ASSERT_EQ(UpperCodePoint(c) > 0xFFFF, c > 0xFFFF) << std::hex << u;
        ASSERT_EQ(LowerCodePoint(c) > 0xFFFF, c > 0xFFFF) << std::hex << u;
        // The way back from a folded form finds exactly the code points that fold to it.
        char32_t others[3];
        const size_t n = CodePointsFoldingTo(c, others);
        for (size_t k = 0; k < n; ++k) ASSERT_EQ(FoldCodePoint(others[k]), c) << std::hex << u;
        if (FoldCodePoint(c) != c) {
            const size_t m = CodePointsFoldingTo(FoldCodePoint(c), others);
            ASSERT_NE(std::find(others, others + m, c), others + m) << std::hex << u;
        }
    }
}

TEST(CaseFold, TextsInBothForms) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool equal;
    };
    const Case cases[] = {
        {L"ÄPFEL", L"äpfel", true},
        {L"École", L"école", true},
        {L"ΣΊΣΥΦΟΣ", L"σίσυφος", true},
        {L"ς", L"Σ", true},  // final sigma folds with sigma
        {L"GRÖẞE", L"größe", true},
        {L"\U00010400x", L"\U00010428X", true},  // Deseret, beyond the basic plane
        {L"ÄPFEL", L"apfel", false},             // no accent stripping
        {L"straße", L"STRASSE", false},          // simple folding: one code point to one
        {L"abc", L"abcd", false},
        {L"", L"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaseBlindEqual(c.a, c.b), c.equal) << xll::Utf8FromWide(c.a);
        const std::u16string a = U16(c.a), b = U16(c.b);
        EXPECT_EQ(CaseBlindEqual(View(a), View(b)), c.equal) << xll::Utf8FromWide(c.a);
        EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.equal);
        EXPECT_EQ(FoldCase(View(a)).size(), a.size());  // the UTF-16 form keeps its length
        EXPECT_EQ(CaseBlindCompare(View(a), View(b)) == 0, c.equal);
    }
    EXPECT_EQ(FoldCase(L"ÄÖÜ Σ \U00010400"), L"äöü σ \U00010428");
    // A lone surrogate stays as it is.
    const std::u16string lone = {u'A', char16_t(0xD801), u'B'};
    EXPECT_EQ(FoldCase(View(lone)), (XString{u'a', XCHAR(0xD801), u'b'}));
    // Order by folded code point: ä comes after every ASCII letter.
    EXPECT_LT(CaseBlindCompare(L"apfel", L"ÄPFEL"), 0);
    EXPECT_LT(CaseBlindCompare(L"ZEBRA", L"äpfel"), 0);
    EXPECT_GT(CaseBlindCompare(L"abc", L"AB"), 0);
}

// A UTF-16 text read backwards falls into the same code points as read
// forwards, lone surrogates and all.
TEST(CodePoints, ReadBackwardsAsForwards) {
    const char16_t texts[][6] = {u"a\U0001F600b", {0xD83D, 0xD83D, 0xDE00, 'x'}, {0xDE00, 0xD83D, 'y'},
                                 {0xD83D, 0xDE00, 0xDE00}, {0xDBFF, 0xDFFF}};
    for (const char16_t* t : texts) {
        const size_t n = std::char_traits<char16_t>::length(t);
        std::u32string forwards, backwards;
        for (size_t i = 0; i < n;) forwards.push_back(xll::NextCodePoint(t, n, i));
        for (size_t j = n; j > 0;) backwards.insert(backwards.begin(), xll::PreviousCodePoint(t, j));
        EXPECT_EQ(forwards, backwards) << n;
    }
}

RegexOutcome Full(const wchar_t* pattern, const wchar_t* text, bool caseSensitive = false) {
    RegexBudget budget;
    const Regex re = CompileRegex(pattern, caseSensitive);
    EXPECT_TRUE(re.Valid()) << xll::Utf8FromWide(pattern);
    return re.FullMatch(std::wstring_view(text), budget);
}

TEST(Regex, CaseBlindBeyondAsciiAndUnicodeClasses) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        bool caseSensitive;
        bool match;
    };
    const Case cases[] = {
        {L"éco.*", L"École", false, true},
        {L"éco.*", L"École", true, false},
        {L"σ.*", L"Σίσυφος", false, true},
        {L"ÄPFEL", L"äpfel", false, true},
        {L"[à-ÿ]+", L"ÉÈ", false, true},  // ranges fold too
        {L"\\w+", L"Größe", true, true},  // letters beyond ASCII are word characters
        {L"\\d+", L"٣٤", true, true},     // Arabic-Indic digits are digits
        {L"\\p{Lu}\\p{Ll}+", L"Ωmega", true, true},
        {L"[[:upper:]]+", L"ÄÖ", true, true},
        {L".", L"\U0001F600", true, true},  // one code point, beyond the basic plane
        {L"\\s", L"\u00A0", true, true},    // no-break space is a space
        {L"a.c", L"abc", true, true},
        {L"a.c", L"abcd", true, false},  // the whole text
    };
    for (const Case& c : cases)
        EXPECT_EQ(Full(c.pattern, c.text, c.caseSensitive), c.match ? RegexOutcome::Match : RegexOutcome::NoMatch)
            << xll::Utf8FromWide(c.pattern) << " ~ " << xll::Utf8FromWide(c.text);
}

// Where letter case is ignored, the class escapes \w \d \s \h \v go to
// Boost unmarked, so they must already hold every case form of their
// characters: a character and its folded form are in them together.
TEST(Regex, ClassEscapesHoldEveryCaseForm) {
    for (const wchar_t* escape : {L"\\w", L"\\d", L"\\s", L"\\h", L"\\v"}) {
        const Regex re = CompileRegex(escape, true);
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            const char32_t folded = FoldCodePoint(c);
            if (folded == c) continue;
            RegexBudget budget;
            const std::u32string one(1, c), other(1, folded);
            ASSERT_EQ(re.FullMatch(std::u32string_view(one), budget), re.FullMatch(std::u32string_view(other), budget))
                << xll::Utf8FromWide(escape) << " " << std::hex << static_cast<unsigned>(c);
        }
    }
}

TEST(Regex, InvalidPatternsGiveNoExpression) {
    for (const wchar_t* bad : {L"(", L"[a-", L"a{01}", L"[z-a]", L"\\p{NoSuchClass}", L"*"}) {
        const Regex re = CompileRegex(bad, false);
        EXPECT_FALSE(re.Valid()) << xll::Utf8FromWide(bad);
        RegexBudget budget;
        EXPECT_EQ(re.FullMatch(std::wstring_view(L"x"), budget), RegexOutcome::NoMatch);
    }
}

TEST(Regex, SearchAndGroupsInCodePoints) {
    RegexBudget budget;
    const Regex re = CompileRegex(L"(b+)(x)?(c)", false);
    ASSERT_EQ(re.GroupCount(), 3u);
    std::vector<RegexSpan> groups;
    EXPECT_EQ(re.Search(std::wstring_view(L"\U0001F600aBBc"), budget, &groups), RegexOutcome::Match);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].begin, 2);  // the emoji is one code point
    EXPECT_EQ(groups[0].end, 5);
    EXPECT_EQ(groups[2].begin, -1);  // (x)? took no part
    const std::u16string text = U16(L"zzBc");
    EXPECT_EQ(re.Search(View(text), budget), RegexOutcome::Match);
    EXPECT_EQ(re.FullMatch(View(text), budget), RegexOutcome::NoMatch);
}

// A pattern that backtracks without end runs out of the call's budget and
// says so, at once and for every later match of the call.
TEST(Regex, RunawayBacktrackingIsTooCostlyNotNoMatch) {
    const Regex re = CompileRegex(L"(a+)+b", false);
    const std::wstring text = std::wstring(4000, L'a') + L"cb";  // ends as the pattern does: the matcher runs
    RegexBudget budget;
    EXPECT_EQ(re.FullMatch(std::wstring_view(text), budget), RegexOutcome::TooCostly);
    EXPECT_TRUE(budget.Spent());
    EXPECT_EQ(re.FullMatch(std::wstring_view(L"ab"), budget), RegexOutcome::TooCostly);
    // A fresh call has its own budget; a short text is cheap.
    RegexBudget fresh;
    EXPECT_EQ(re.FullMatch(std::wstring_view(L"aab"), fresh), RegexOutcome::Match);
    EXPECT_EQ(re.Search(std::wstring_view(std::wstring(12, L'a')), fresh), RegexOutcome::NoMatch);
    // A text that does not end as every match must is no match at once.
    EXPECT_EQ(re.FullMatch(std::wstring_view(std::wstring(4000, L'a')), fresh), RegexOutcome::NoMatch);
    EXPECT_FALSE(fresh.Spent());
}

// Linear patterns over long texts stay within the budget: it grows with the
// text matched.
TEST(Regex, LongTextsWithLinearPatternsFit) {
    const Regex re = CompileRegex(L".*needle.*", false);
    std::wstring text(32767, L'x');
    text.replace(30000, 6, L"NEEDLE");
    RegexBudget budget(0, RegexBudget::kPerCharacter);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(re.FullMatch(std::wstring_view(text), budget), RegexOutcome::Match);
}

// Whole-text matches turn texts away by the pattern's literal start and
// end and compare literal patterns directly: the answers must be the matcher's own,
// whatever the pattern. Random patterns of literals (some beyond ASCII and
// beyond the basic plane) and syntax against random short texts.
TEST(Regex, LiteralShortcutsAnswerAsTheMatcher) {
    const std::wstring tokens[] = {L"a", L"A", L"b", L"é", L"É", L"\U0001F600", L".", L"*", L"+", L"?", L"|",
                                   L"(", L")", L"[ab]", L"[]a]", L"^", L"$", L"{2}", L"\\d", L"\\Q", L"\\E",
                                   L"\\.", L"x", L"-", L"}", L"(?i)", L"(?-i)", L"\\b", L"\\cA", L"\\x41",
                                   L"\\x{e9}", L"(*ACCEPT)", L"(?=a)", L"(?<=b)", L"\\1", L"\\p{L}", L"\\z", L"\\K"};
    const std::wstring letters[] = {L"a", L"A", L"b", L"é", L"É", L"\U0001F600", L"x", L"1", L".", L"\n",
                                    L"\x01", L"\xD83D"};  // control-A, a lone high surrogate
    std::mt19937 rng(11);
    auto pick = [&](const auto& from) { return from[rng() % std::size(from)]; };
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        std::wstring pattern;
        for (int n = 1 + rng() % 7; n > 0; --n) pattern += pick(tokens);
        const bool caseSensitive = rng() % 2;
        const Regex re = CompileRegex(pattern, caseSensitive);
        if (!re.Valid()) continue;
        for (int t = 0; t < 8; ++t) {
            std::wstring text;
            for (int n = rng() % 5; n > 0; --n) text += pick(letters);
            if (t == 0) text = pattern;  // the pattern itself, as a text
            std::u32string code;
            const std::u32string_view cp = ToCodePoints(text, code);
            // The matcher's whole-text match: held at the start, to the end
            // (regex_match itself fails a pattern with \K).
            boost::match_results<std::u32string_view::const_iterator> found;
            const bool expected =
                boost::regex_search(cp.begin(), cp.end(), found, re.Native().expression,
                                    boost::regex_constants::match_continuous | boost::regex_constants::match_all);
            RegexBudget budget;
            const std::u16string utf16 = U16(text);
            EXPECT_EQ(re.FullMatch(View(utf16), budget), expected ? RegexOutcome::Match : RegexOutcome::NoMatch)
                << xll::Utf8FromWide(pattern) << " ~ " << xll::Utf8FromWide(text) << " case " << caseSensitive;
            EXPECT_EQ(re.FullMatch(cp, budget), expected ? RegexOutcome::Match : RegexOutcome::NoMatch);
            ++compared;
        }
    }
    EXPECT_GT(compared, 10000);
}

}  // namespace
