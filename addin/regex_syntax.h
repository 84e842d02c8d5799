// Reading a Perl-syntax pattern for Boost.Regex: the few places where
// Boost's own reading differs from Perl's are rewritten before Boost compiles
// the pattern. Only addin/regex.cpp uses it.
//
// - Class names reach the character traits marked with their kind, since
//   Boost asks about \S and \p{S} (or \L and \p{L}) with the same letter:
//   a \p{..} name, a [:name:] name and a class escape are told apart by a
//   leading noncharacter, and a class read where letter case is ignored
//   carries one more, so that it matches the other case forms of its
//   characters too (only the classes about letter case take them; see
//   addin/regex.cpp).
// - Boost tests a class where case is ignored on the folded form of a
//   character, which for a few classes ([[:ascii:]] and the long s, \p{M}
//   and the Greek ypogegrammeni) is on the other side of the class's edge
//   from the character itself; such a class is matched case-sensitively
//   ((?-i:...)), with a set's other items kept case-blind beside it.
// - \p{..} and \P{..} inside a set become [:..:] items, which Boost reads
//   there (it would read \p{Lu} in a set as the characters p, {, L, u, }).
// - A range in a set where letter case is ignored becomes the case-folded
//   forms of its characters, so that [À-Þ] matches what it holds and their
//   other case forms, rather than the code points between its folded ends.
// - A "-" in a set that makes no range ([\w-a], [a-\d]) is itself, and a
//   "]" first in a set can start a range ([]-_]), as Perl reads them.
// - \N without a name, and \N followed by a count ({2}, {2,}), is any
//   character but a line feed.
// - ^ where it matches at line starts does not match after a line break that
//   ends the text, as Perl's /m reads it.
// - A lazy bounded repeat ({n,m}?) takes the whole item before it (\x41,
//   \g1, \k<name>, \p{L}, a set) into a group of its own.
// - Character codes (\o{..}, octal codes, \cX, \x{..}, \N{U+..}, and the
//   short names of the ASCII control characters, \N{US}) become
//   \x{..}, in sets too, where they can end ranges and \Q..\E quotes; counts
//   lose their blanks ({ 1,3 }), a count with nothing before it is text, and
//   one whose least is above its most never matches.
// - A repeated group that changed letter case is followed by an empty group
//   that restores it (Boost skips that step after an empty iteration).
// - \Z is before one final line feed; the flags n, xx and u are read here.
// - \Q..\E quotes as Perl's lexer quotes it, before the pattern is read: each
//   character between but letters and digits becomes \x{..}, so that in a
//   set it can end a range; a stray \E is dropped.
// - A named back-reference before the group it names (\k<n>, \k{n}, \k'n',
//   \g{n}), which Boost refuses, becomes the group's number.
// - A "-" after a range in a set starts an item of its own, and one after a
//   class is itself; blanks inside \k{..} and \g{..} are left out.
// - What Perl refuses and Boost would read is refused: the reader throws
//   std::invalid_argument (a reversed range, \C, \K in a look-around, ...).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace regex_syntax {

// Marks before a class name (noncharacters, which no text holds).
constexpr char32_t kPropertyMark = 0xFDD0;   // \p{name}
constexpr char32_t kPosixMark = 0xFDD1;      // [:name:]
constexpr char32_t kEscapeMark = 0xFDD2;     // \v, \l, \u (one letter)
constexpr char32_t kCaseBlindMark = 0xFDD3;  // first, where letter case is ignored

// Whether the class named (as the traits receive the name: marks, then the
// name) must be matched case-sensitively where letter case is ignored,
// because folding carries a character across its edge.
using ClassTest = bool (*)(std::u32string_view markedName);

struct Reading {
    std::u32string pattern;  // the pattern as Boost should read it
    // For each capturing group (group 1 first), whether it stands inside a
    // look-ahead or look-behind.
    std::vector<bool> inLookAround;
};

// The pattern read for Boost; `caseBlind` when letter case is ignored from
// the start (inline (?i) and (?-i) are followed). Throws
// std::invalid_argument for a pattern Perl refuses.
Reading ForBoost(std::u32string_view pattern, bool caseBlind, ClassTest foldsAcross);

}  // namespace regex_syntax
