// Reading a Perl-syntax pattern for Boost.Regex: the few places where
// Boost's own reading differs from Perl's are rewritten before Boost compiles
// the pattern. Only addin/regex.cpp uses it.
//
// - Class names reach the character traits marked with their kind, since
//   Boost asks about \S and \p{S} (or \L and \p{L}) with the same letter:
//   a \p{..} name, a [:name:] name and a class escape are told apart by a
//   leading noncharacter, and a class read where letter case is ignored
//   carries one more, so that it matches the other case forms of its
//   characters too.
// - \p{..} and \P{..} inside a set become [:..:] items, which Boost reads
//   there (it would read \p{Lu} in a set as the characters p, {, L, u, }).
// - A range in a set where letter case is ignored becomes the case-folded
//   forms of its characters, so that [À-Þ] matches what it holds and their
//   other case forms, rather than the code points between its folded ends.
// - \N without a name is any character but a line feed.
#pragma once

#include <string>
#include <string_view>

namespace regex_syntax {

// Marks before a class name (noncharacters, which no text holds).
constexpr char32_t kPropertyMark = 0xFDD0;   // \p{name}
constexpr char32_t kPosixMark = 0xFDD1;      // [:name:]
constexpr char32_t kEscapeMark = 0xFDD2;     // \v, \l, \u (one letter)
constexpr char32_t kCaseBlindMark = 0xFDD3;  // first, where letter case is ignored

// The pattern as Boost should read it; `caseBlind` when letter case is
// ignored from the start (inline (?i) and (?-i) are followed).
std::u32string ForBoost(std::u32string_view pattern, bool caseBlind);

}  // namespace regex_syntax
