// Text order of the user's locale, as the case-sensitive lookups, the
// comparisons and the sorts need it: punctuation counts (string sort, not
// word sort), and when letter case matters a lower-case letter sorts before
// its upper-case form on otherwise equal texts.
//
// Windows: the system's string comparison of the user's default locale with
// SORT_STRINGSORT (plus NORM_IGNORECASE when case is ignored). Linux: an ICU
// collator of the process's default locale set up with the same intent, its
// ASCII symbols and controls moved into the order Windows gives them, so that
// ASCII texts order alike on both builds.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/xlcall.h"

// <0, 0 or >0 as a sorts before, with or after b.
int CollateCompare(std::wstring_view a, std::wstring_view b, bool ignoreCase);
// The same for texts in Excel's UTF-16 form, without conversion.
int CollateCompareUtf16(std::basic_string_view<XCHAR> a, std::basic_string_view<XCHAR> b, bool ignoreCase);

// The order of the comparison and sort functions' texts: hyphens and
// apostrophes do not count (a text of one character keeps them), and texts
// that tie by collation order by length, the shorter first.
int CollateWithoutHyphens(std::basic_string_view<XCHAR> a, std::basic_string_view<XCHAR> b, bool ignoreCase);
// Its two steps, for callers that strip each text once: the text without its
// hyphens and apostrophes (`buffer` holds the copy when one is needed), and
// the order of two stripped texts given the lengths of their originals.
std::basic_string_view<XCHAR> WithoutHyphens(std::basic_string_view<XCHAR> text, std::basic_string<XCHAR>& buffer);
int CollateStripped(std::basic_string_view<XCHAR> a, size_t lengthA, std::basic_string_view<XCHAR> b, size_t lengthB,
                    bool ignoreCase);
