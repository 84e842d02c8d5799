// Wildcard texts and reference overlap.
//
// A wildcard pattern is a text in which "*" stands for any run of characters
// and "?" for any one character; every other character, "~" included, stands
// for itself (there is no escape character). The whole text must match.
// Characters are code points (a surrogate pair is one character), and letter
// case is ignored through the add-in's case folding unless asked otherwise.
// Matching runs no regular expression: a pattern is split at its stars and
// only the last star ever backtracks, so a match costs at most the text's
// length times the pattern's.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/xloper.h"

// Puts a backslash before each of \ ^ . $ | ( ) [ ] * + ? / { } so that the
// text reads literally inside a regular expression.
std::wstring EscapeRegexChars(std::wstring_view text);
std::string EscapeRegexCharsNarrow(std::string_view text);

// Whether the whole of `text` matches the wildcard `pattern`, ignoring letter
// case unless `caseSensitive`. Never throws: every failure is a non-match.
bool MatchWildcard(std::wstring_view text, std::wstring_view pattern, bool caseSensitive);
bool MatchWildcardNarrow(std::string_view text, std::string_view pattern, bool caseSensitive);

// A wildcard pattern compiled once, to test many texts against: the same
// answers as MatchWildcard. A compiled pattern may be shared by threads.
class WildcardPattern {
public:
    WildcardPattern(std::wstring_view pattern, bool caseSensitive);
    ~WildcardPattern();
    WildcardPattern(WildcardPattern&&) noexcept;
    WildcardPattern& operator=(WildcardPattern&&) noexcept;

    bool Matches(std::wstring_view text) const;
    // The same for a text in Excel's UTF-16 form.
    bool MatchesUtf16(xll::XStringView text) const;
    // Every pattern compiles.
    bool Valid() const { return true; }

private:
    template <class View>
    bool MatchText(View text) const;
    bool caseSensitive_;
    bool literal_;               // no "*" or "?": a plain comparison
    std::u32string pattern_;     // code points, folded unless case-sensitive; runs of "*" as one
};

// The overlap of the first areas of two references on the same sheet, as a
// one-area reference on a's sheet; #N/A when either is not a reference, the
// sheets differ or the areas do not overlap.
xll::CXlOper IntersectReferences(const xll::CXlOper& a, const xll::CXlOper& b);
