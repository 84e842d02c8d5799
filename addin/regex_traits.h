// The character rules of the add-in's regular expressions, for Boost.Regex:
// expressions run over code points (UTF-32) on every build, ignore letter
// case through the add-in's case folding, and read character classes
// (\w, \d, [[:alpha:]], \p{Lu}, ...) from the toolkit's compiled-in Unicode
// data, as Perl reads them, so that an expression answers the same wherever
// it runs.
// Only addin/regex.cpp and code that needs Boost's own interface (groups,
// replacement) include this header; the rest use addin/regex.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "addin/regex.h"
#include "toolkit/case_fold.h"

// The line separators of ^, $, \Z and "." without (?s): Boost's own test
// compares only the low 16 bits of a character, which would take U+20085
// or U+12028 for a line break; the expressions here run over whole code
// points. Declared before any matcher over char32_t is instantiated.
template <>
inline bool boost::BOOST_REGEX_DETAIL_NS::is_separator<char32_t>(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

class UnicodeRegexTraits {
public:
    using char_type = char32_t;
    using size_type = std::size_t;
    using string_type = std::u32string;
    struct locale_type {};  // the rules depend on no locale
    using char_class_type = std::uint64_t;
    struct boost_extensions_tag {};

    UnicodeRegexTraits() = default;

    static size_type length(const char_type* p) { return std::char_traits<char32_t>::length(p); }
    boost::regex_constants::syntax_type syntax_type(char_type c) const;
    boost::regex_constants::escape_syntax_type escape_syntax_type(char_type c) const;
    char_type translate(char_type c) const { return c; }
    char_type translate_nocase(char_type c) const { return FoldCodePoint(c); }
    char_type translate(char_type c, bool icase) const { return icase ? FoldCodePoint(c) : c; }
    // Case changes in replacements (\U, \L, \u, \l): the simple mappings.
    char_type tolower(char_type c) const { return LowerCodePoint(c); }
    char_type toupper(char_type c) const { return UpperCodePoint(c); }
    // Ranges order by code point; the primary key ignores letter case.
    string_type transform(const char_type* p1, const char_type* p2) const { return string_type(p1, p2); }
    string_type transform_primary(const char_type* p1, const char_type* p2) const;
    char_class_type lookup_classname(const char_type* p1, const char_type* p2) const;
    string_type lookup_collatename(const char_type* p1, const char_type* p2) const;
    bool isctype(char_type c, char_class_type mask) const;
    std::intmax_t toi(const char_type*& p1, const char_type* p2, int radix) const {
        return boost::BOOST_REGEX_DETAIL_NS::global_toi(p1, p2, radix, *this);
    }
    int value(char_type c, int radix) const;
    locale_type imbue(locale_type l) { return l; }
    locale_type getloc() const { return {}; }
    std::string error_string(boost::regex_constants::error_type e) const {
        return boost::BOOST_REGEX_DETAIL_NS::get_default_error_string(e);
    }

};

using UnicodeRegex = boost::basic_regex<char32_t, UnicodeRegexTraits>;

struct Regex::Compiled {
    UnicodeRegex expression;
    // The literal texts every whole-text match starts and ends with (folded
    // when case is ignored), so most texts are turned away without running
    // the matcher; `literal` when the pattern is nothing but the prefix, so a
    // whole-text match is a plain comparison.
    std::u32string prefix, suffix;
    bool literal = false;
    bool icase = false;
    // For each capturing group (group 1 first), whether it stands inside a
    // look-ahead or look-behind.
    std::vector<bool> inLookAround;
};
