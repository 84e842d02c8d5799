// Letter case, the one way the add-in ignores it: Unicode simple case
// folding (each code point to one code point), from a table compiled into the
// add-in, so that a case-blind comparison answers the same on every build and
// whatever the process's locale. Keys, labels, wildcards, regular expressions
// and the criteria engine all fold through here.
//
// Folding keeps the length of a UTF-16 text (a character of the basic plane
// folds to one of the basic plane, a supplementary one to a supplementary
// one), so positions in a folded text are positions in the original.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/xloper.h"

// A text in Excel's UTF-16 form.
using XString = std::basic_string<XCHAR>;

namespace case_fold_detail {
char32_t FoldBeyondAscii(char32_t c);
}

// The simple upper- and lower-case mappings of one code point ("ñ" -> "Ñ",
// "µ" stays "µ" in lower case, "ß" has no one-character upper case and stays);
// every code point without one as it is. Replacements change case through
// these, never through the folding.
char32_t UpperCodePoint(char32_t c);
char32_t LowerCodePoint(char32_t c);

// The other code points that fold to `c` (at most three: "k" has "K" and the
// Kelvin sign), into `out`; their count. With c and its folded form, a
// character's case forms.
size_t CodePointsFoldingTo(char32_t c, char32_t out[3]);
// Appends the folded form of each code point from `first` to `last` that
// folds to another one, in code point order of the originals.
void AppendFoldsOfRange(char32_t first, char32_t last, std::u32string& out);

// The case-folded form of one code point ("Ä" -> "ä", "Σ" and "ς" -> "σ",
// "ẞ" -> "ß"); every other code point, surrogates included, as it is.
inline char32_t FoldCodePoint(char32_t c) {
    if (c < 0x80) return c - U'A' < 26u ? c + 32 : c;
    return case_fold_detail::FoldBeyondAscii(c);
}

// Folded texts. A UTF-16 text (Excel's, the stand-in's, and std::wstring on
// Windows) is folded by code point: surrogate pairs are decoded, lone
// surrogates kept. Excel's texts are wide texts on Windows and char16_t
// texts elsewhere; the char16_t forms exist on every build.
std::wstring FoldCase(std::wstring_view text);
void FoldCaseInto(std::wstring_view text, std::wstring& out);
std::u16string FoldCase(std::u16string_view text);
void FoldCaseInto(std::u16string_view text, std::u16string& out);
// The folded form written to out[0, text.size()): folding keeps the length,
// so a caller can fold straight into room it already holds.
void FoldCaseTo(std::wstring_view text, wchar_t* out);
void FoldCaseTo(std::u16string_view text, char16_t* out);

// Whether two texts are equal apart from letter case.
bool CaseBlindEqual(std::wstring_view a, std::wstring_view b);
bool CaseBlindEqual(std::u16string_view a, std::u16string_view b);

// The sign of a - b by the code points of their folded forms.
int CaseBlindCompare(std::wstring_view a, std::wstring_view b);
int CaseBlindCompare(std::u16string_view a, std::u16string_view b);
