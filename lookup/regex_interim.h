// Interim regular-expression helpers of the Rgx functions, until the add-in's
// shared regular-expression type arrives: compile once, match and search
// with the three outcomes match, no match and too costly.
#pragma once

#include <optional>
#include <string_view>

#include <boost/regex.hpp>

using Regex = boost::wregex;
using RegexMatchResults = boost::match_results<const wchar_t*>;

// TooCostly covers any exception Boost throws while matching, such as when its own limit on
// matching work is passed. It is kept apart from NoMatch so that callers can answer it
// differently.
enum class RegexOutcome { Match, NoMatch, TooCostly };

// Perl syntax is used, with icase added unless the match is case-sensitive. A pattern Boost
// rejects throws, and the throw comes back as nullopt.
inline std::optional<Regex> CompileRegex(std::wstring_view pattern, bool caseSensitive) {
    try {
        return Regex(pattern.data(), pattern.data() + pattern.size(),
                     caseSensitive ? boost::regex::perl : boost::regex::perl | boost::regex::icase);
    } catch (...) {
        return std::nullopt;
    }
}

// regex_match requires the whole text to match, not just a part of it.
inline RegexOutcome MatchRegex(const Regex& re, std::wstring_view text) {
    try {
        return boost::regex_match(text.data(), text.data() + text.size(), re) ? RegexOutcome::Match
                                                                              : RegexOutcome::NoMatch;
    } catch (...) {
        return RegexOutcome::TooCostly;
    }
}

// This overload fills m with the leftmost match and its sub-expressions, for callers that need
// where the match lies.
inline RegexOutcome SearchRegex(const Regex& re, const wchar_t* first, const wchar_t* last, RegexMatchResults& m) {
    try {
        return boost::regex_search(first, last, m, re) ? RegexOutcome::Match : RegexOutcome::NoMatch;
    } catch (...) {
        return RegexOutcome::TooCostly;
    }
}

// match_any lets Boost accept the first match it finds rather than the leftmost longest. As a
// result, only whether a match exists is known here.
inline RegexOutcome SearchRegex(const Regex& re, std::wstring_view text) {
    try {
        return boost::regex_search(text.data(), text.data() + text.size(), re, boost::match_any)
                   ? RegexOutcome::Match
                   : RegexOutcome::NoMatch;
    } catch (...) {
        return RegexOutcome::TooCostly;
    }
}
