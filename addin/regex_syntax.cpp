#include "addin/regex_syntax.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/case_fold.h"

namespace regex_syntax {

namespace {

struct Flags {
    bool caseBlind = false;
    bool extended = false;   // (?x): blanks ignored, # starts a comment
    bool setBlanks = false;  // (?xx): spaces and tabs in sets ignored too
    bool multiline = true;   // ^ and $ at line ends, Boost's default
    bool noCapture = false;  // (?n): plain groups capture nothing
};

// What the reader refuses that Boost would read: Perl refuses it too.
[[noreturn]] void Refuse() { throw std::invalid_argument("pattern refused"); }

// The greatest count Perl takes in {n,m}.
constexpr size_t kMaxCount = 65534;

bool IsHexDigit(char32_t c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
char32_t HexValue(char32_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Appends "\x{..}", a code point Boost reads as itself in a set.
void AppendHex(std::u32string& out, char32_t c) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += U"\\x{";
    bool started = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
        const unsigned d = (c >> shift) & 0xF;
        if (d || started || shift == 0) {
            out.push_back(static_cast<char32_t>(kDigits[d]));
            started = true;
        }
    }
    out.push_back('}');
}

bool IsSyntax(char32_t c) {
    return c == '^' || c == '$' || c == '|' || c == '?' || c == '*' || c == '+' || c == '{' || c == '}' ||
           c == '(' || c == ')' || c == '[' || c == ']' || c == '\\';
}
bool IsBlank(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
// The blanks Perl allows inside the braces of a count or a code.
bool IsBraceBlank(char32_t c) { return c == ' ' || c == '\t'; }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsOctalDigit(char32_t c) { return c >= '0' && c <= '7'; }
bool IsAsciiLetterOrDigit(char32_t c) { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
// The escapes that name a class inside a set.
bool IsSetClassEscape(char32_t n) {
    switch (n | 0x20) {
        case 'd': case 's': case 'w': case 'h': case 'v': case 'l': case 'u': case 'p':
            return n < 0x80;
        default:
            return false;
    }
}
bool IsCharacterEscape(char32_t n) {
    switch (n) {
        case 'd': case 'D': case 's': case 'S': case 'w': case 'W': case 'h': case 'H': case 'v': case 'V':
        case 'l': case 'L': case 'u': case 'U': case 'p': case 'P': case 'x': case 't': case 'n': case 'r':
        case 'f': case 'e': case 'a': case 'c': case 'N':
            return true;
        default:
            return n < 0x80 && !(n >= '0' && n <= '9') && !((n | 0x20) >= 'a' && (n | 0x20) <= 'z');
    }
}
// Escapes that stand for one item a quantifier repeats as a whole beyond
// those: back-references, octal codes, \X and \R.
bool IsRepeatableEscape(char32_t n) {
    return IsCharacterEscape(n) || IsDigit(n) || n == 'g' || n == 'k' || n == 'o' || n == 'X' || n == 'R';
}

// The character a short name in \N{..} stands for: the abbreviations Perl
// knows for the ASCII control characters, the space and DEL. False for any
// other name (Perl knows every character's name, Boost only its own
// collating names, comma or space, which Perl refuses).
bool ShortNameValue(std::u32string_view name, char32_t& value) {
    static constexpr std::u32string_view kNames[] = {
        U"NUL", U"SOH", U"STX", U"ETX", U"EOT", U"ENQ", U"ACK", U"BEL", U"BS",  U"HT",  U"LF",
        U"VT",  U"FF",  U"CR",  U"SO",  U"SI",  U"DLE", U"DC1", U"DC2", U"DC3", U"DC4", U"NAK",
        U"SYN", U"ETB", U"CAN", U"EOM", U"SUB", U"ESC", U"FS",  U"GS",  U"RS",  U"US",  U"SP"};
    while (!name.empty() && IsBraceBlank(name.front())) name.remove_prefix(1);
    while (!name.empty() && IsBraceBlank(name.back())) name.remove_suffix(1);
    const auto* found = std::find(std::begin(kNames), std::end(kNames), name);
    if (found != std::end(kNames)) value = static_cast<char32_t>(found - std::begin(kNames));
    else if (name == U"DEL") value = 0x7F;
    else return false;
    return true;
}

// Whether quotemeta leaves `c` bare: ASCII letters, digits and "_" (and,
// here, every character beyond ASCII, which is itself quoted or not).
bool StaysBare(char32_t c) { return c >= 0x80 || c == '_' || IsAsciiLetterOrDigit(c); }

// A character of a \Q..\E quoted `depth` times (\Q inside \Q quotes again):
// what the quoting leaves as literal characters, written so that the reader
// takes each for itself. Letters, digits and "_" stay bare, as quotemeta
// leaves them (so a{\Q2\E} is a count and \k<\Qab\E> a name); a line feed
// becomes "\" and a line feed, which still ends a # comment under (?x) (Perl
// quotes a # comment as any text); any other character becomes \x{..},
// which the reader takes for that one character anywhere, a range's end in
// a set too ([\Qa\E-z] is [a-z]).
// Quoting within quoting doubles what it quotes; a text that grows past
// kMaxQuoted is refused.
constexpr size_t kMaxQuoted = 65536;
void AppendQuoted(std::u32string& out, char32_t c, size_t depth) {
    std::u32string literal(1, c);
    for (; depth > 1; --depth) {
        if (literal.size() > kMaxQuoted) Refuse();
        std::u32string more;
        for (const char32_t l : literal) {
            if (!StaysBare(l)) more.push_back('\\');
            more.push_back(l);
        }
        literal.swap(more);
    }
    for (const char32_t l : literal) {
        if (StaysBare(l)) out.push_back(l);
        else if (l == '\n') out += U"\\\n";
        else AppendHex(out, l);
    }
}

// The pattern with each \Q..\E written out as Perl's lexer does before the
// pattern is read: every character between (up to the end where no \E
// follows) quoted, where an escape (\\ too) stays one pair, so that
// "\Qa\\E." quotes on past "\E". A \E with nothing to end is dropped. A
// comment (?#..) outside a set is passed over, \Q and \E in it too; the lexer
// tells a set only from an unescaped "[" to the next "]", and forgets it at
// each \Q and \E.
std::u32string Unquote(std::u32string_view in) {
    std::u32string out;
    out.reserve(in.size());
    size_t depth = 0;
    bool inSet = false;
    auto append = [&](char32_t c) {
        if (depth) AppendQuoted(out, c, depth);
        else out.push_back(c);
        if (out.size() > 16 * in.size() + kMaxQuoted) Refuse();
    };
    for (size_t i = 0; i < in.size(); ++i) {
        const char32_t c = in[i];
        if (c == '\\' && i + 1 < in.size() && (in[i + 1] == 'Q' || in[i + 1] == 'E')) {
            if (in[i + 1] == 'Q') ++depth;
            else if (depth) --depth;
            inSet = false;
            ++i;
        } else if (c == '\\' && depth && in.substr(i + 1, 2) == U"N{") {
            // Perl's lexer writes a character's name as its code before it
            // quotes (\N{US} is the text "\N{U+1F}"); a code or a count
            // stays as it is
            const size_t close = in.find('}', i);
            if (close == in.npos) Refuse();
            const std::u32string_view name = in.substr(i + 3, close - i - 3);
            std::u32string text(in.substr(i, close + 1 - i));
            char32_t value = 0;
            if (!name.starts_with(U"U+") && name.find_first_not_of(U"0123456789, \t") != name.npos) {
                if (!ShortNameValue(name, value)) Refuse();
                std::u32string code;
                AppendHex(code, value);  // \x{1F}
                text = U"\\N{U+" + code.substr(3);
            }
            for (const char32_t t : text) append(t);
            i = close;
        } else if (c == '\\' && i + 1 < in.size()) {
            append(c);
            append(in[++i]);
        } else if (!inSet && in.substr(i, 3) == U"(?#") {
            const size_t close = std::min(in.find(')', i), in.size());
            for (; i < close; ++i) append(in[i]);
            --i;  // the ")" is read as any character
        } else {
            if (c == '[') inSet = true;
            else if (c == ']') inSet = false;
            append(c);
        }
    }
    return out;
}

// A group's number by its name.
using GroupNames = std::vector<std::pair<std::u32string, size_t>>;

class Reader {
public:
    // `names`: the named groups of the whole pattern, from a first reading,
    // for references before the group they name.
    Reader(std::u32string_view in, bool caseBlind, ClassTest foldsAcross, const GroupNames* names = nullptr)
        : unquoted_(Unquote(in)), in_(unquoted_), foldsAcross_(foldsAcross), laterNames_(names) {
        flags_.caseBlind = caseBlind;
        groupCount_ = CountGroups();
    }

    // Whether a named reference came before its group, which a second
    // reading with the names of this one writes as the group's number.
    bool ReferencesAhead() const { return referencesAhead_; }
    const GroupNames& Names() const { return names_; }
    std::vector<bool> InLookAround() && { return std::move(inLookAround_); }

    std::u32string Run() {
        out_.reserve(in_.size() + 8);
        while (i_ < in_.size()) {
            const char32_t c = in_[i_];
            const bool fresh = fresh_;
            fresh_ = false;
            if (c == '\\') Escape();
            else if (c == '[') Set();
            else if (c == '(') OpenGroup(fresh);
            else if (c == ')') CloseGroup();
            else if (c == '#' && flags_.extended) {
                CopyThrough(U"\n");
                fresh_ = fresh;
            } else if (c == '?' || c == '*' || c == '+') {
                Quantifier();
            } else if (c == '{' && !fresh && Quantifier()) {
                // a count, as Perl reads it
            } else if (c == '{') {
                // No count, or a count with nothing before it to repeat: the
                // character itself, as Perl reads it.
                atom_ = out_.size();
                out_ += U"\\{";
                ++i_;
            } else if (c == '^' && flags_.multiline) {
                // Perl's ^ under /m matches after a line break only where a
                // line follows it.
                atom_ = std::u32string::npos;
                out_ += U"^(?:(?!\\z)|\\A)";
                ++i_;
                NoQuantifier();
            } else {
                if (c == '|') Alternative();
                if (flags_.extended && IsBlank(c)) fresh_ = fresh;
                else atom_ = c == '.' || !IsSyntax(c) ? out_.size() : std::u32string::npos;
                Copy(1);
            }
        }
        return std::move(out_);
    }

private:
    // A count {n}, {n,} or {n,m}.
    struct Count {
        size_t min = 0, max = 0;
        bool comma = false, hasMax = false;
        size_t end = 0;  // just after the count in the pattern
    };
    struct Group {
        Flags outer;  // the flags outside the group
        bool lookAround;
        bool caseChanged = false;  // the letter case changed somewhere inside
        bool branchReset = false;  // (?|..): each alternative numbers its groups from the same one
        size_t firstCapture = 0, mostCaptures = 0;  // for a branch reset: the captures before it, the most after an alternative
    };

    bool At(size_t k, char32_t c) const { return k < in_.size() && in_[k] == c; }
    void Copy(size_t n) {
        n = std::min(n, in_.size() - i_);
        out_.append(in_.substr(i_, n));
        i_ += n;
    }
    // Copies up to and including `end`, or to the end of the pattern.
    void CopyThrough(std::u32string_view end) {
        const size_t j = in_.find(end, i_ + 1);
        Copy(j == in_.npos ? in_.size() - i_ : j + end.size() - i_);
    }
    void AppendNumber(size_t n) {
        const std::string digits = std::to_string(n);
        out_.append(digits.begin(), digits.end());
    }

    // The capturing groups of the pattern, which tell a back-reference (\12)
    // from an octal code, as Perl counts them.
    size_t CountGroups() const {
        size_t n = 0;
        for (size_t k = 0; k < in_.size(); ++k) {
            if (in_[k] == '\\') {
                ++k;
            } else if (in_[k] == '[') {
                size_t j = k + 1;
                if (At(j, '^')) ++j;
                if (At(j, ']')) ++j;
                while (j < in_.size() && in_[j] != ']') {
                    if (in_[j] == '\\') {
                        j += 2;
                    } else if (in_[j] == '[' && (At(j + 1, ':') || At(j + 1, '=') || At(j + 1, '.'))) {
                        const char32_t end[] = {in_[j + 1], ']'};
                        const size_t close = in_.find(std::u32string_view(end, 2), j + 2);
                        j = close == in_.npos ? j + 1 : close + 2;
                    } else {
                        ++j;
                    }
                }
                k = j;
            } else if (in_[k] == '(') {
                if (!At(k + 1, '?')) ++n;
                else if (At(k + 2, '#')) k = std::min(in_.find(')', k), in_.size());
                else if ((At(k + 2, '<') && !At(k + 3, '=') && !At(k + 3, '!')) || At(k + 2, '\'') ||
                         (At(k + 2, 'P') && At(k + 3, '<')))
                    ++n;
            }
        }
        return n;
    }

    // A property name after \p or \P: {name}, {^name} (negated) or one
    // character. False when there is none (Boost then reports the error).
    bool PropertyName(std::u32string_view& name, bool& negated) {
        if (At(i_, '{')) {
            const size_t close = in_.find('}', i_);
            if (close == in_.npos) return false;
            name = in_.substr(i_ + 1, close - i_ - 1);
            i_ = close + 1;
        } else {
            if (i_ >= in_.size()) return false;
            name = in_.substr(i_++, 1);
        }
        if (!name.empty() && name[0] == '^') {
            name.remove_prefix(1);
            negated = !negated;
        }
        return true;
    }

    // A class as Boost reads it: \p{name} outside a set, [:name:] inside.
    // One that Boost would test on the folded form of a character where that
    // gives another answer is matched case-sensitively: outside a set in a
    // group of its own that also holds its quantifier (so it repeats as one
    // class), inside a set by the set (foldsAcross_ tells the set).
    void Class(bool inSet, bool negated, char32_t kind, std::u32string_view name) {
        const size_t group = out_.size();
        std::u32string marked;
        if (flags_.caseBlind) marked.push_back(kCaseBlindMark);
        marked.push_back(kind);
        marked += name;
        const bool caseSensitive = flags_.caseBlind && foldsAcross_(marked);
        if (caseSensitive && inSet) classFoldsAcross_ = true;
        if (caseSensitive && !inSet) out_ += U"(?-i:";
        const size_t start = out_.size();
        out_ += inSet ? (negated ? U"[:^" : U"[:") : (negated ? U"\\P{" : U"\\p{");
        out_ += marked;
        out_ += inSet ? U":]" : U"}";
        if (caseSensitive && !inSet) {
            atom_ = start;
            Quantifier();
            out_.push_back(')');
            atom_ = group;
            // A case change as any (?-i:..) is: a repeated group around it
            // restores the case after it.
            if (!groups_.empty()) groups_.back().caseChanged = true;
        }
    }

    // A count at `k` as Perl reads it: {n}, {n,} or {n,m}, with spaces or
    // tabs inside the braces around the numbers; false where the "{" is a
    // character. A number with a leading zero or above 65534 is refused.
    bool ReadCount(size_t k, Count& count) const {
        if (!At(k, '{')) return false;
        size_t j = k + 1;
        bool refused = false;
        // A number from j on; none when j does not move.
        auto number = [&](size_t& value) {
            const size_t start = j;
            for (value = 0; j < in_.size() && IsDigit(in_[j]); ++j) value = std::min(value * 10 + (in_[j] - '0'), kMaxCount + 1);
            refused |= value > kMaxCount || (j - start > 1 && in_[start] == '0');
            return j > start;
        };
        auto blanks = [&] {
            while (j < in_.size() && IsBraceBlank(in_[j])) ++j;
        };
        blanks();
        if (!number(count.min)) return false;
        blanks();
        count.max = count.min;
        count.comma = At(j, ',');
        if (count.comma) {
            ++j;
            blanks();
            count.hasMax = number(count.max);
            if (!count.hasMax) count.max = SIZE_MAX;
            blanks();
        }
        if (!At(j, '}')) return false;
        if (refused) Refuse();
        count.end = j + 1;
        return true;
    }

    // A quantifier at i_ (?, *, +, or a count, each perhaps lazy or
    // possessive) as Boost should read it; false when there is none.
    // A count is written without blanks. A lazy bounded repeat ({n,m}?) of
    // one character, class or set takes the item into a group of its own:
    // Boost restarts a failed search after such a repeat at the start of a
    // text at the wrong place, and misses earlier matches ("ω{1,3}?A" in
    // "ωωωωA"), but repeats a group correctly. A count whose least is above
    // its most never matches, as in Perl (Boost refuses it).
    bool Quantifier() {
        Count count;
        const bool isCount = ReadCount(i_, count);
        if (!isCount && !At(i_, '?') && !At(i_, '*') && !At(i_, '+')) return false;
        const size_t end = isCount ? count.end : i_ + 1;
        // Lazy or possessive, also after blanks and comments, as Perl reads it.
        const size_t mark = Ignored(end);
        const bool lazy = At(mark, '?'), possessive = At(mark, '+');
        bool never = false;
        if (!isCount) {
            Copy(end - i_);
        } else {
            never = count.min > count.max;
            if (never && (lazy || possessive)) Refuse();  // Perl: a quantifier follows nothing
            if (lazy && count.hasMax && !never && atom_ != std::u32string::npos) {
                out_.insert(atom_, U"(?:");
                out_.push_back(')');
            }
            out_.push_back('{');
            AppendNumber(never ? 0 : count.min);
            if (count.comma && !never) out_.push_back(',');
            if (count.hasMax && !never) AppendNumber(count.max);
            out_.push_back('}');
            if (never) out_ += U"(?!)";
        }
        if (lazy || possessive) out_.push_back(in_[mark]);
        i_ = lazy || possessive ? mark + 1 : end;
        atom_ = std::u32string::npos;
        // A quantifier after a quantifier is refused, as Perl refuses it
        // ("a**", "a{2}{3}"); after a count that never matches Perl refuses
        // ?, * and + and takes one more count, which changes nothing.
        Count next;
        if (never && ReadCount(Ignored(i_), next)) i_ = next.end + (At(next.end, '?') || At(next.end, '+') ? 1 : 0);
        const size_t j = Ignored(i_);
        if (At(j, '?') || At(j, '*') || At(j, '+') || ReadCount(j, next)) Refuse();
        return true;
    }

    // Past what the pattern ignores from `k` on: comments, and blanks where
    // (?x) is set.
    size_t Ignored(size_t k) const {
        for (;;) {
            if (flags_.extended && k < in_.size() && IsBlank(in_[k])) {
                ++k;
            } else if (flags_.extended && At(k, '#')) {
                k = std::min(in_.find('\n', k), in_.size());
            } else if (At(k, '(') && At(k + 1, '?') && At(k + 2, '#')) {
                const size_t close = in_.find(')', k);
                if (close == in_.npos) return k;
                k = close + 1;
            } else {
                return k;
            }
        }
    }

    // Perl repeats an anchor; Boost refuses to, but ^ and \Z written for
    // Boost are groups it would repeat: they are refused as the other
    // anchors are.
    void NoQuantifier() const {
        size_t j = i_;
        while (flags_.extended && j < in_.size() && IsBlank(in_[j])) ++j;
        Count count;
        if (At(j, '?') || At(j, '*') || At(j, '+') || ReadCount(j, count)) Refuse();
    }

    // An escape at i_ outside or inside a set; false when it is not one this
    // reader changes (the caller copies it).
    bool ClassEscape(bool inSet) {
        if (i_ + 1 >= in_.size()) return false;
        const char32_t n = in_[i_ + 1];
        if (n == 'p' || n == 'P') {
            const size_t start = i_;
            i_ += 2;
            std::u32string_view name;
            bool negated = n == 'P';
            if (!PropertyName(name, negated)) {
                i_ = start;
                return false;
            }
            Class(inSet, negated, kPropertyMark, name);
            return true;
        }
        // Boost's \l and \u (lower- and upper-case letters) follow the case
        // rule; \v in a set is the vertical space class, as outside.
        const bool caseClass = (n | 0x20) == 'l' || (n | 0x20) == 'u';
        if ((caseClass && flags_.caseBlind) || (n == 'v' && inSet)) {
            i_ += 2;
            const char32_t letter = n | 0x20;
            Class(inSet, n != letter, kEscapeMark, std::u32string_view(&letter, 1));
            return true;
        }
        return false;
    }

    void Escape() {
        const char32_t n = i_ + 1 < in_.size() ? in_[i_ + 1] : 0;
        // A "{" right after an escape of one letter that takes no braces
        // (\w, \t, \A ...) must start a count: Perl refuses it otherwise.
        Count count;
        if (At(i_ + 2, '{') && IsAsciiLetterOrDigit(n) && !IsDigit(n) &&
            std::u32string_view(U"xoNpPgkbBcQE").find(n) == std::u32string_view::npos && !ReadCount(i_ + 2, count) &&
            !IsLeastOmitted(i_ + 2))
            Refuse();
        // Escapes that stand for one character, class or back-reference can
        // be repeated; anchors are left alone.
        atom_ = IsRepeatableEscape(n) ? out_.size() : std::u32string::npos;
        if (ClassEscape(false)) return;
        if (NamedReference()) return;
        char32_t value = 0;
        const size_t code = IsAsciiLetterOrDigit(n) ? CharacterCode(i_, value, false) : 0;
        if (code) {
            AppendHex(out_, value);
            i_ += code;
            return;
        }
        switch (n) {
            case 'N':  // without a name, or with a count: any character but a line feed
                if (At(i_ + 2, '{') && !ReadCount(i_ + 2, count)) break;
                out_ += U"[^\\n]";
                i_ += 2;
                return;
            case 'Z':  // before one final line feed, where Boost takes several line breaks
                out_ += U"(?=\\n?\\z)";
                i_ += 2;
                NoQuantifier();
                return;
            case 'K':  // Perl refuses it in a look-around
                if (lookArounds_) Refuse();
                break;
            case 'C':  // a byte of the text's encoding: no longer in Perl
                Refuse();
            case 'b': case 'B':  // Perl's Unicode boundaries (\b{wb} ...) are not known here
                if (At(i_ + 2, '{')) Refuse();
                break;
            default:
                break;
        }
        Copy(EscapeLength(i_));
    }

    // Perl's count with its least left out ({,3}), which is text here.
    bool IsLeastOmitted(size_t k) const {
        size_t j = k + 1;
        while (j < in_.size() && IsBraceBlank(in_[j])) ++j;
        if (!At(j, ',')) return false;
        for (++j; j < in_.size() && (IsBraceBlank(in_[j]) || IsDigit(in_[j]));) ++j;
        return At(j, '}');
    }

    // A back-reference by name at i_ (\k<n>, \k{n}, \k'n', \g{n}) to a
    // group not opened yet: Boost refuses it, so it becomes the group's
    // number, known from a first reading of the whole pattern. Blanks inside
    // the braces of \k{..} and \g{..}, which Perl allows and Boost refuses,
    // are left out. False for any other escape, which the caller copies.
    bool NamedReference() {
        const char32_t n = i_ + 1 < in_.size() ? in_[i_ + 1] : 0;
        const char32_t open = i_ + 2 < in_.size() ? in_[i_ + 2] : 0;
        const char32_t close = open == '<' ? '>' : open == '{' ? '}' : open == '\'' ? '\'' : 0;
        if ((n != 'k' || !close) && (n != 'g' || open != '{')) return false;
        const size_t end = in_.find(close, i_ + 3);
        if (end == in_.npos) return false;
        std::u32string_view name = in_.substr(i_ + 3, end - i_ - 3);
        const size_t written = name.size();
        while (open == '{' && !name.empty() && IsBraceBlank(name.front())) name.remove_prefix(1);
        while (open == '{' && !name.empty() && IsBraceBlank(name.back())) name.remove_suffix(1);
        const bool blanks = name.size() != written;
        if (name.empty()) return false;
        size_t number = 0;
        if (IsDigit(name[0]) || name[0] == '-' || Number(names_, name)) {
            if (!blanks || (n == 'k' && !Number(names_, name))) return false;
        } else {
            number = laterNames_ ? Number(*laterNames_, name) : 0;
            if (!number) {
                referencesAhead_ = true;  // or a name no group has: Boost refuses it
                return false;
            }
        }
        out_ += U"\\g{";
        if (number) AppendNumber(number);
        else out_ += name;
        out_.push_back('}');
        i_ = end + 1;
        return true;
    }
    static size_t Number(const GroupNames& names, std::u32string_view name) {
        for (const auto& [n, number] : names)
            if (n == name) return number;
        return 0;
    }

    // The length of the escape at `k`, all of it: \x41, \x{263A}, \o{101},
    // \012, \12, \g1, \g{-1}, \k<name>, \N{name}, \cX; two for the others.
    size_t EscapeLength(size_t k) const {
        const char32_t n = k + 1 < in_.size() ? in_[k + 1] : 0;
        size_t j = k + 2;
        auto through = [&](char32_t close) {
            const size_t end = in_.find(close, j + 1);
            return end == in_.npos ? in_.size() - k : end + 1 - k;
        };
        switch (n) {
            case 'c': return std::min<size_t>(3, in_.size() - k);
            case 'x':
                if (At(j, '{')) return through('}');
                while (j < k + 4 && j < in_.size() && IsHexDigit(in_[j])) ++j;
                return j - k;
            case 'o': case 'N':
                return At(j, '{') ? through('}') : 2;
            case '0':
                while (j < k + 4 && j < in_.size() && in_[j] >= '0' && in_[j] <= '7') ++j;
                return j - k;
            case 'g': case 'k':
                if (At(j, '{')) return through('}');
                if (At(j, '<')) return through('>');
                if (At(j, '\'')) return through('\'');
                if (n == 'g' && At(j, '-')) ++j;
                while (j < in_.size() && IsDigit(in_[j])) ++j;
                return j - k;
            default:
                if (n >= '1' && n <= '9')
                    while (j < in_.size() && IsDigit(in_[j])) ++j;
                return std::min(j - k, in_.size() - k);
        }
    }

    // The code in braces at `k` ({41}, { 41 }, {4_1}) in base 16 or 8, as
    // Perl reads \x{..} and \o{..}: its digits up to the first other
    // character; the end of the braces. A code beyond Unicode stays beyond
    // it and so matches nothing.
    size_t BracedCode(size_t k, char32_t radix, char32_t& value) const {
        const size_t close = in_.find('}', k);
        if (close == in_.npos) Refuse();
        auto digit = [&](char32_t c) { return radix == 16 ? IsHexDigit(c) : IsOctalDigit(c); };
        size_t j = k + 1;
        while (j < close && IsBraceBlank(in_[j])) ++j;
        const size_t start = j;
        for (value = 0; j < close; ++j) {
            if (in_[j] == '_' && j > start && digit(in_[j - 1]) && j + 1 < close && digit(in_[j + 1])) continue;
            if (!digit(in_[j])) break;
            value = std::min<char32_t>(value * radix + HexValue(in_[j]), 0x110000);
        }
        // Perl refuses an empty \o{}, and reads \o{8} as \o{0}
        if (radix == 8 && start == close) Refuse();
        return close + 1;
    }

    // The character an escape at `k` stands for: \t \n \r \f \e \a, \b in a
    // set, \cX, \x.., \x{..}, \o{..}, octal codes, \N{U+..} and an escaped
    // punctuation character; its length, 0 when it is no such escape.
    // Outside a set a number is a back-reference where Perl reads it as one
    // (one digit, or a group of that number in the pattern), else an octal
    // code; in a set \8 and \9 are the digits.
    size_t CharacterCode(size_t k, char32_t& value, bool inSet) const {
        if (!At(k, '\\') || k + 1 >= in_.size()) return 0;
        const char32_t n = in_[k + 1];
        size_t j = k + 2;
        switch (n) {
            case 't': value = '\t'; return 2;
            case 'n': value = '\n'; return 2;
            case 'r': value = '\r'; return 2;
            case 'f': value = '\f'; return 2;
            case 'e': value = 0x1B; return 2;
            case 'a': value = 0x07; return 2;
            case 'Q': case 'E': value = n; return 2;  // left by the quoting only in a comment: letters
            case 'b': value = 0x08; return inSet ? 2 : 0;  // a word boundary outside a set
            case 'c': {  // a printable ASCII character, upper-cased, with bit 6 flipped
                const char32_t c = j < in_.size() ? in_[j] : 0;
                if (c < 0x20 || c > 0x7E || c == '{') Refuse();
                value = (c >= 'a' && c <= 'z' ? c - 0x20 : c) ^ 0x40;
                return 3;
            }
            case 'x':
                if (At(j, '{')) return BracedCode(j, 16, value) - k;
                for (value = 0; j < k + 4 && j < in_.size() && IsHexDigit(in_[j]); ++j) value = value * 16 + HexValue(in_[j]);
                return j - k;
            case 'o':
                if (!At(j, '{')) Refuse();
                return BracedCode(j, 8, value) - k;
            case 'N': {  // \N{U+hex} or a short name; a count ({2}) is no name
                Count count;
                if (!At(j, '{') || ReadCount(j, count) || IsLeastOmitted(j)) return 0;
                for (++j; j < in_.size() && IsBraceBlank(in_[j]);) ++j;
                if (!At(j, 'U') || !At(j + 1, '+')) return ShortName(j, value) - k;
                const size_t start = j += 2;
                for (value = 0; j < in_.size() && IsHexDigit(in_[j]); ++j) value = std::min<char32_t>(value * 16 + HexValue(in_[j]), 0x110000);
                while (j < in_.size() && IsBraceBlank(in_[j])) ++j;
                if (j == start || !At(j, '}')) Refuse();
                return j + 1 - k;
            }
            default:
                break;
        }
        if (n >= '0' && n <= '9') {
            if (n >= '8' && inSet) {
                value = n;
                return 2;
            }
            if (!inSet && n != '0') {
                size_t end = k + 1, number = 0;
                for (; end < in_.size() && IsDigit(in_[end]); ++end) number = std::min<size_t>(number * 10 + (in_[end] - '0'), SIZE_MAX / 16);
                if (end == k + 2 || number <= groupCount_ || n >= '8') return 0;
            }
            // \0 takes two more octal digits at most, any other number three in all
            j = k + 1;
            value = 0;
            for (const size_t end = std::min(in_.size(), k + 4); j < end && IsOctalDigit(in_[j]); ++j) value = value * 8 + (in_[j] - '0');
            return j - k;
        }
        if (n < 0x80 && !IsAsciiLetterOrDigit(n)) {
            value = n;  // an escaped punctuation character stands for itself
            return 2;
        }
        return 0;
    }

    // A character's short name in \N{..} from `k` on (ShortNameValue); the
    // end of the braces. Any other name is refused.
    size_t ShortName(size_t k, char32_t& value) const {
        const size_t close = in_.find('}', k);
        if (close == in_.npos || !ShortNameValue(in_.substr(k, close - k), value)) Refuse();
        return close + 1;
    }

    // One character of a set at `k`: a literal or an escape that stands for
    // one character; its length, 0 when it is something else. A "]" is a
    // character only `first` in the set.
    size_t SetCharacter(size_t k, char32_t& value, bool first) const {
        if (k >= in_.size() || (in_[k] == ']' && !first) || in_[k] == '[') return 0;
        if (in_[k] == '\\') return CharacterCode(k, value, true);
        value = in_[k];
        return 1;
    }

    // A range a-b in a set; a reversed one is refused, as Perl and Boost
    // refuse it. Where letter case is ignored Boost compares the folded form
    // of a character with the range, so the range becomes the folded forms
    // of what it holds (the code points in it that fold to another one stay
    // out, since no folded form is one of them). A "-" after a range starts
    // an item of its own, as Perl reads it: [a-b-z] holds a "-", [a-b--z] the
    // range from "-" to "z".
    bool Range(bool firstInSet) {
        char32_t first = 0, last = 0;
        const size_t a = SetCharacter(i_, first, firstInSet);
        if (!a || !At(i_ + a, '-')) return false;
        const size_t b = SetCharacter(i_ + a + 1, last, false);
        if (!b) return false;
        if (first > last) Refuse();
        i_ += a + 1 + b;
        if (flags_.caseBlind) {
            AppendCaseBlindRange(first, last);
        } else {
            AppendHex(out_, first);
            out_.push_back('-');
            AppendHex(out_, last);
        }
        return true;
    }

    void AppendCaseBlindRange(char32_t first, char32_t last) {
        std::u32string points;
        AppendFoldsOfRange(first, last, points);
        std::sort(points.begin(), points.end());
        std::vector<std::pair<char32_t, char32_t>> spans{{first, last}};
        for (const char32_t p : points)
            if (p < first || p > last) spans.emplace_back(p, p);
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<char32_t, char32_t>> merged;
        for (const auto& s : spans) {
            if (!merged.empty() && s.first <= merged.back().second + 1) merged.back().second = std::max(merged.back().second, s.second);
            else merged.push_back(s);
        }
        for (auto [lo, hi] : merged) {
            while (lo <= hi && FoldCodePoint(lo) != lo) ++lo;
            while (hi > lo && FoldCodePoint(hi) != hi) --hi;
            if (lo > hi) continue;
            AppendHex(out_, lo);
            if (hi > lo) {
                out_.push_back('-');
                AppendHex(out_, hi);
            }
        }
    }

    // A set. Its classes and its other items are kept apart as they are
    // read; when a class must be matched case-sensitively (Class), the set
    // becomes its case-blind other items and its classes matched
    // case-sensitively, side by side. Under (?xx) spaces and tabs are left
    // out.
    void Set() {
        const size_t start = out_.size();
        atom_ = start;
        Copy(1);
        const bool negated = At(i_, '^');
        if (negated) Copy(1);
        std::u32string others, classes;
        classFoldsAcross_ = false;
        for (bool first = true; i_ < in_.size(); first = false) {
            if (in_[i_] == ']' && !first) {
                Copy(1);
                if (classFoldsAcross_) SplitSet(start, negated, others, classes);
                return;
            }
            if (flags_.setBlanks && (in_[i_] == ' ' || in_[i_] == '\t')) {
                ++i_;
                continue;
            }
            const size_t item = out_.size();
            const bool isClass = SetItem(first);
            (isClass ? classes : others) += std::u32string_view(out_).substr(item);
            if (isClass && At(i_, '-')) {
                // a "-" after a class is itself and starts nothing: [\w--m]
                // holds \w, "-", "-" and "m"
                others += U"\\-";
                out_ += U"\\-";
                ++i_;
            }
        }
    }

    // One item of a set, written to out_; whether it is a class.
    bool SetItem(bool first) {
        const char32_t c = in_[i_];
        if (c == '[' && i_ + 1 < in_.size() && (in_[i_ + 1] == ':' || in_[i_ + 1] == '=' || in_[i_ + 1] == '.')) {
            const char32_t kind = in_[i_ + 1];
            const char32_t end[] = {kind, ']'};
            const size_t close = in_.find(std::u32string_view(end, 2), i_ + 2);
            if (close == in_.npos) {
                Copy(in_.size() - i_);  // unclosed: Boost reports it
                return false;
            }
            if (kind != ':') Refuse();  // [=a=] and [.a.]: Perl keeps them for later
            std::u32string_view name = in_.substr(i_ + 2, close - i_ - 2);
            const bool negated = !name.empty() && name[0] == '^';
            if (negated) name.remove_prefix(1);
            Class(true, negated, kPosixMark, name);
            i_ = close + 2;
            return true;
        }
        if (c == '\\' && ClassEscape(true)) return true;
        if (c == '\\' && i_ + 1 < in_.size() && IsSetClassEscape(in_[i_ + 1])) {
            Copy(2);
            return true;
        }
        if (Range(first)) return false;
        // A "-", "]" or "^" that is no range end is itself, wherever it
        // stands ([\w-a] and [a-\d] hold a "-").
        if (c == '-' || c == ']' || c == '^') {
            out_.push_back('\\');
            Copy(1);
            return false;
        }
        char32_t value = 0;
        if (c != '\\') {
            Copy(1);
        } else if (const size_t n = SetCharacter(i_, value, first)) {
            AppendHex(out_, value);
            i_ += n;
        } else {
            Copy(EscapeLength(i_));
        }
        return false;
    }

    // The set from `start` on as its case-blind items (`others`) or its
    // classes, matched case-sensitively; both in one group, so that a
    // quantifier repeats the whole.
    void SplitSet(size_t start, bool negated, const std::u32string& others, const std::u32string& classes) {
        out_.resize(start);
        const std::u32string sensitive = (negated ? U"(?-i:[^" : U"(?-i:[") + classes + U"])";
        if (others.empty()) out_ += sensitive;
        else if (negated) out_ += U"(?:(?![" + others + U"])" + sensitive + U")";
        else out_ += U"(?:[" + others + U"]|" + sensitive + U")";
    }

    // A group: (?#comment), (?flags) for the rest of the enclosing group,
    // (?flags:...) for its own, a look-around or an atomic group (Boost
    // refuses them empty: they get an empty group), or any other group (the
    // flags go on inside). Of the flags, u (Unicode rules) is what every
    // pattern here follows, and n (plain groups capture nothing) and xx
    // (blanks in sets left out) are read here.
    void OpenGroup(bool fresh) {
        atom_ = std::u32string::npos;
        fresh_ = true;
        if (!At(i_ + 1, '?')) {
            groups_.push_back({flags_, false});
            if (flags_.noCapture) {
                out_ += U"(?:";
            } else {
                out_.push_back('(');
                Capture();
            }
            ++i_;
            return;
        }
        const char32_t kind = i_ + 2 < in_.size() ? in_[i_ + 2] : 0;
        if (kind == '#') {
            if (in_.find(')', i_) == in_.npos) Refuse();  // Perl refuses an open comment
            CopyThrough(U")");
            fresh_ = fresh;
            return;
        }
        const bool lookBehind = kind == '<' && (At(i_ + 3, '=') || At(i_ + 3, '!'));
        if (kind == '=' || kind == '!' || kind == '>' || lookBehind) {
            groups_.push_back({flags_, kind != '>'});
            if (kind != '>') ++lookArounds_;
            Copy(lookBehind ? 4 : 3);
            if (At(Ignored(i_), ')')) out_ += U"(?:)";
            return;
        }
        // A named group: (?<name>..), (?'name'..), (?P<name>..).
        const bool named = (kind == '<' || kind == '\'' || (kind == 'P' && At(i_ + 3, '<')));
        if (named) {
            const size_t from = i_ + (kind == 'P' ? 4 : 3);
            const size_t end = in_.find(kind == '\'' ? '\'' : '>', from);
            if (end != in_.npos) {
                const std::u32string_view name = in_.substr(from, end - from);
                groups_.push_back({flags_, false});
                if (!Number(names_, name)) names_.emplace_back(name, captures_ + 1);
                Capture();
                Copy(end + 1 - i_);
                return;
            }
        }
        if (kind == '|') {
            groups_.push_back({flags_, false});
            groups_.back().branchReset = true;
            groups_.back().firstCapture = groups_.back().mostCaptures = captures_;
            Copy(3);
            return;
        }
        if (kind == '(' && !At(i_ + 3, '?')) {
            // a condition ((?(1)..), (?(<name>)..)): no group of its own
            groups_.push_back({flags_, false});
            const size_t close = in_.find(')', i_ + 3);
            Copy(close == in_.npos ? in_.size() - i_ : close + 1 - i_);
            return;
        }
        Flags inner = flags_;
        std::u32string written;
        bool on = true, unicode = false;
        size_t j = i_ + 2;
        for (; j < in_.size(); ++j) {
            const char32_t f = in_[j];
            if (f == '-') {
                on = false;
            } else if (f == 'i') {
                inner.caseBlind = on;
            } else if (f == 'x') {
                // a second x in a row is xx
                if (on && At(j - 1, 'x')) {
                    inner.setBlanks = true;
                    continue;
                }
                inner.extended = on;
                inner.setBlanks = inner.setBlanks && on;
            } else if (f == 'm') {
                inner.multiline = on;
            } else if (f == 'n') {
                inner.noCapture = on;
                continue;
            } else if (f == 'u') {
                // Perl refuses it twice in a group's flags, or after "-"
                if (unicode || !on) Refuse();
                unicode = true;
            } else if (f != 's') {
                break;
            }
            if (f != 'u') written.push_back(f);
        }
        const bool hasFlags = written.find_first_not_of(U'-') != written.npos;
        if (At(j, ')')) {
            flags_ = inner;
            if (hasFlags) out_ += U"(?" + written + U")";
            i_ = j + 1;
            // Flags are nothing to repeat, as Perl reads them: a quantifier
            // after them is refused, a count is text.
            const size_t k = Ignored(i_);
            if (At(k, '?') || At(k, '*') || At(k, '+')) Refuse();
            fresh_ = true;
            return;
        }
        groups_.push_back({flags_, false});
        if (At(j, ':')) {
            flags_ = inner;
            out_ += U"(?" + (hasFlags ? written : std::u32string()) + U":";
            i_ = j + 1;
            return;
        }
        Copy(2);
    }

    // The end of a group. Boost switches the letter case back at the end of
    // a group that changed it, a step it skips after an iteration that
    // matched nothing or on leaving a repeat ("(?-i:c?){2}B" would then
    // match "b" and not "B", "(?:(?i:a.*)|b)+X" not "aX"): a repeated group
    // that changed the case anywhere inside is followed by an empty group
    // that switches it and back.
    void CloseGroup() {
        atom_ = std::u32string::npos;
        Copy(1);
        if (groups_.empty()) return;  // Boost reports it
        const Flags inner = flags_;
        const Group group = groups_.back();
        flags_ = group.outer;
        if (group.lookAround) --lookArounds_;
        if (group.branchReset) captures_ = std::max(captures_, group.mostCaptures);
        groups_.pop_back();
        const bool caseChanged = group.caseChanged || inner.caseBlind != flags_.caseBlind;
        if (caseChanged && !groups_.empty()) groups_.back().caseChanged = true;
        if (Quantifier() && caseChanged) out_ += flags_.caseBlind ? U"(?-i:)" : U"(?i:)";
    }

    // A capturing group opens.
    void Capture() {
        ++captures_;
        inLookAround_.resize(std::max(inLookAround_.size(), captures_));
        if (lookArounds_) inLookAround_[captures_ - 1] = true;
    }

    // A "|": in a branch reset the next alternative numbers its groups from
    // the same one again.
    void Alternative() {
        fresh_ = true;
        if (groups_.empty() || !groups_.back().branchReset) return;
        Group& g = groups_.back();
        g.mostCaptures = std::max(g.mostCaptures, captures_);
        captures_ = g.firstCapture;
    }

    std::u32string unquoted_;
    std::u32string_view in_;
    ClassTest foldsAcross_;
    const GroupNames* laterNames_;
    GroupNames names_;                // the named groups opened so far
    size_t captures_ = 0;             // the capturing groups opened so far
    std::vector<bool> inLookAround_;  // by capturing group
    bool referencesAhead_ = false;
    bool classFoldsAcross_ = false;  // the set being read holds a class matched case-sensitively
    size_t i_ = 0;
    std::u32string out_;
    Flags flags_;
    std::vector<Group> groups_;
    size_t lookArounds_ = 0;  // the look-arounds open at i_
    size_t groupCount_ = 0;   // the capturing groups of the whole pattern
    bool fresh_ = true;       // nothing before i_ in its alternative (a count there is text)
    size_t atom_ = std::u32string::npos;  // where the last one-character item begins in out_
};

}  // namespace

Reading ForBoost(std::u32string_view pattern, bool caseBlind, ClassTest foldsAcross) {
    Reader first(pattern, caseBlind, foldsAcross);
    Reading r{first.Run(), {}};
    if (!first.ReferencesAhead()) {
        r.inLookAround = std::move(first).InLookAround();
        return r;
    }
    Reader second(pattern, caseBlind, foldsAcross, &first.Names());
    r.pattern = second.Run();
    r.inLookAround = std::move(second).InLookAround();
    return r;
}

}  // namespace regex_syntax
