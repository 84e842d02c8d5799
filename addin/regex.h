// Regular expressions, the one kind the add-in uses: Perl syntax, run over
// code points, letter case ignored through the add-in's case folding.
//
// A pattern that does not compile gives an invalid Regex (never an
// exception). Matching is bounded: the expressions of one worksheet call
// share a RegexBudget, and a match that would exceed it (a pattern that
// backtracks without end, say) answers TooCostly, which the calling function
// answers with #VALUE! rather than a wrong "no match" or minutes of work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/xloper.h"

enum class RegexOutcome { Match, NoMatch, TooCostly };

// The work the regular expressions of one call may do, counted in
// characters examined: a fixed allowance plus a generous multiple of the
// length of every text matched, so that any linear pattern passes and only
// runaway backtracking runs out.
class RegexBudget {
public:
    RegexBudget() : RegexBudget(kFixed, kPerCharacter) {}
    RegexBudget(int64_t fixed, int64_t perCharacter) : left_(fixed), perCharacter_(perCharacter) {}
    bool Spent() const { return spent_; }

    static constexpr int64_t kFixed = 20'000'000;
    static constexpr int64_t kPerCharacter = 256;

private:
    friend class Regex;
    int64_t left_;
    int64_t perCharacter_;
    bool spent_ = false;
};

// A capture group's place in the matched text, in code points; -1 when the
// group took no part in the match.
struct RegexSpan {
    std::ptrdiff_t begin = -1, end = -1;
};

class UnicodeRegexTraits;

class Regex {
public:
    Regex() = default;  // matches nothing; Valid() is false
    bool Valid() const { return compiled_ != nullptr; }
    explicit operator bool() const { return Valid(); }
    // Capture groups, not counting the whole match.
    size_t GroupCount() const;

    // Whether the whole text matches.
    RegexOutcome FullMatch(std::u32string_view text, RegexBudget& budget) const;
    RegexOutcome FullMatch(std::wstring_view text, RegexBudget& budget) const;
    // Whether some part of the text matches; with `groups`, the leftmost
    // match's spans (whole match first, then each group).
    RegexOutcome Search(std::u32string_view text, RegexBudget& budget, std::vector<RegexSpan>* groups = nullptr) const;
    RegexOutcome Search(std::wstring_view text, RegexBudget& budget, std::vector<RegexSpan>* groups = nullptr) const;
#if !defined(_WIN32)  // on Windows an Excel text is a wide text
    RegexOutcome FullMatch(xll::XStringView text, RegexBudget& budget) const;
    RegexOutcome Search(xll::XStringView text, RegexBudget& budget, std::vector<RegexSpan>* groups = nullptr) const;
#endif

    // The one text a literal pattern ("abc", "^abc$") matches as a whole,
    // folded when letter case is ignored; null for any other pattern.
    const std::u32string* LiteralText() const;

    struct Compiled;
    // The compiled Boost expression (addin/regex_traits.h), for groups and
    // replacement; only on a valid Regex.
    const Compiled& Native() const { return *compiled_; }

private:
    friend Regex CompileRegex(std::wstring_view pattern, bool caseSensitive);
    // FullMatch over a text's own units (UTF-16, wide or code points).
    template <class Unit>
    RegexOutcome FullMatchUnits(const Unit* p, size_t n, RegexBudget& budget) const;
    std::shared_ptr<const Compiled> compiled_;
};

// Compiles a Perl-syntax pattern; letter case is ignored unless
// `caseSensitive`. An invalid pattern gives an invalid Regex.
Regex CompileRegex(std::wstring_view pattern, bool caseSensitive);

// The code points of a UTF-16 (or wide) text, in `buffer`; a lone surrogate
// stays one code point.
std::u32string_view ToCodePoints(std::wstring_view text, std::u32string& buffer);
#if !defined(_WIN32)
std::u32string_view ToCodePoints(xll::XStringView text, std::u32string& buffer);
#endif
