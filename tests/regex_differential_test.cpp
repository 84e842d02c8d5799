// The regular expressions against Perl: patterns generated from a grammar
// (class escapes and their negations, POSIX classes, \p{..} in and out of
// sets, ranges, lazy, possessive and bounded repeats, alternation, groups,
// named and atomic groups, back-references, by name also to a group ahead,
// anchors, comments, inline case flags) over letters beyond
// ASCII and beyond the basic plane, case-blind and case-sensitive, matched
// against texts through the entry points (Rgx.ISLIKE whole and partial,
// Rgx.FIND, Rgx.LEN and Rgx.SUBSTITUTE with a case-changing replacement) and
// by perl (tests/data/regex_oracle.pl). The differences Perl and Boost are
// known to have are listed in tests/data/regex_known_differences.txt, which
// the test reads; any other difference fails.
//
// Seeded and of a fixed size, so that a run answers the same however busy
// the machine: ORVANDEL_REGEX_SEED (default 20) and ORVANDEL_REGEX_PATTERNS
// (generated patterns, each on four texts; 8000 by default, 2000 under the
// sanitizers, which run them several times slower) change them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "entry_calls.h"
#include "lookup/regex_lookup.h"
#include "support.h"
#include "toolkit/text.h"

using namespace entry_calls;
using namespace testing_support;

namespace {

const std::string kSourceDir = ORVANDEL_SOURCE_DIR;

// ------------------------------------------------------------------ the grammar

// The characters of literals, ranges and texts: ASCII, Latin-1 letters and
// signs, Greek, CJK, Devanagari and Thai with their marks, a connector, a
// letter number, a joiner, case pairs with odd foldings (Kelvin sign, long s,
// micro sign, sharp s) and characters beyond the basic plane.
const std::u32string kAlphabet =
    U"abcABCxyzXYZ017_-$+ .,\n"
    U"\u00E9\u00C9\u00F1\u00D1\u00C0\u00DE\u00D7\u00F7\u00B5\u00DF\u00E0\u00FE"
    U"\u03C9\u03A9\u03BC\u03A3\u03C2\u03C3\u4E2D\u0939\u093F\u094D\u0E01\u0E31\u0663"
    U"\u203F\u216B\u200D\u212A\u017F\u24B6\u00A2\u20AC"
    U"\U0001F600\U0001D400\U00010428\U00010400";

const char32_t* const kEscapes[] = {U"\\w", U"\\W", U"\\d", U"\\D", U"\\s", U"\\S", U"\\h", U"\\H", U"\\v", U"\\V"};
const char32_t* const kProperties[] = {U"L",  U"Lu", U"Ll", U"Lt", U"M",  U"Mn", U"Mc", U"N",    U"Nd",
                                       U"Nl", U"P",  U"Pc", U"S",  U"Sm", U"Sc", U"Z",  U"Alpha", U"Word"};
const char32_t* const kPosix[] = {U"alpha", U"alnum", U"digit", U"punct", U"space", U"upper", U"lower",
                                  U"word",  U"graph", U"print", U"cntrl", U"blank", U"xdigit"};

class Grammar {
public:
    explicit Grammar(uint32_t seed) : rng_(seed) {}

    std::u32string Pattern() {
        groups_ = closed_ = 0;
        literals_.clear();
        return Alternation(0);
    }

    // A text from the alphabet and the pattern's own literals, in either case.
    std::u32string Text() {
        std::u32string t;
        for (int n = Below(7); n > 0; --n) {
            char32_t c = !literals_.empty() && Below(2) ? literals_[Below(literals_.size())] : Letter();
            t.push_back(c);
        }
        return t;
    }

    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

private:
    char32_t Letter() { return kAlphabet[Below(kAlphabet.size())]; }

    // A back-reference names only groups of its own alternative: Boost keeps
    // a group's text from an alternative that failed (see the README).
    std::u32string Alternation(int depth) {
        const size_t closed = closed_;
        std::u32string s = Sequence(depth);
        if (Below(5) == 0) {
            closed_ = closed;
            s += U"|" + Sequence(depth);
        }
        return s;
    }

    std::u32string Sequence(int depth) {
        std::u32string s;
        for (int n = 1 + Below(depth ? 2 : 3); n > 0; --n) s += Item(depth);
        return s;
    }

    std::u32string Item(int depth) {
        bool repeatable = true;
        std::u32string atom = Atom(depth, repeatable);
        if (!repeatable || Below(2)) return atom;  // no quantifier
        static const char32_t* const kQuantifiers[] = {U"?", U"*", U"+", U"{2}", U"{1,3}", U"{0,2}", U"{2,}"};
        std::u32string q = kQuantifiers[Below(std::size(kQuantifiers))];
        switch (Below(4)) {
            case 0: q += U"?"; break;  // lazy
            case 1: q += U"+"; break;  // possessive
            default: break;
        }
        return atom + q;
    }

    std::u32string Literal(bool inSet) {
        const char32_t c = Letter();
        literals_.push_back(c);
        const std::u32string_view special = inSet ? U"\\]^-[" : U"\\^$.|?*+()[]{}";
        std::u32string s;
        if (special.find(c) != special.npos) s.push_back('\\');
        s.push_back(c);
        if (c == '\n') s = U"\\n";
        return s;
    }

    std::u32string Property() {
        std::u32string s = Below(4) == 0 ? U"\\P{" : U"\\p{";
        return s + kProperties[Below(std::size(kProperties))] + U"}";
    }

    std::u32string Set() {
        std::u32string s = Below(4) == 0 ? U"[^" : U"[";
        for (int n = 1 + Below(3); n > 0; --n) {
            switch (Below(6)) {
                case 0: s += kEscapes[Below(std::size(kEscapes))]; break;
                case 1: s += Property(); break;
                case 2:
                    s += Below(4) == 0 ? U"[:^" : U"[:";
                    s += kPosix[Below(std::size(kPosix))];
                    s += U":]";
                    break;
                case 3: {
                    char32_t a = Letter(), b = Letter();
                    if (a > b) std::swap(a, b);
                    for (char32_t c : {a, b}) {
                        literals_.push_back(c);
                        if (std::u32string_view(U"\\]^-[").find(c) != std::u32string_view::npos) s.push_back('\\');
                        if (c == '\n') s += U"\\n";
                        else s.push_back(c);
                        if (c == a) s.push_back('-');
                    }
                    break;
                }
                default: s += Literal(true); break;
            }
        }
        return s + U"]";
    }

    // One item; `repeatable` false for anchors and comments, which Boost
    // refuses to repeat (Perl repeats them).
    std::u32string Atom(int depth, bool& repeatable) {
        switch (Below(depth < 1 ? 14 : 10)) {
            case 0: case 1: case 2: return Literal(false);
            case 3: return U".";
            case 4: return kEscapes[Below(std::size(kEscapes))];
            case 5: return Property();
            case 6: return Set();
            case 7: {
                if (depth > 0) return Literal(false);  // anchors at the top level only, never repeated
                static const char32_t* const kAnchors[] = {U"^", U"$", U"\\b", U"\\B", U"\\A", U"\\z"};
                repeatable = false;
                return kAnchors[Below(std::size(kAnchors))];
            }
            case 8:  // a back-reference to a group already closed, or by name to one ahead
                if (closed_ > 0 && Below(3)) return U"\\g{" + std::u32string(1, U'1' + Below(closed_)) + U"}";
                // One ahead at the top level only and never repeated: perl
                // 5.36 lets a lazy repeat of a reference to a group not set
                // yet match any text ("abcd" =~ /\A(\2*?)(.)\z/).
                if (depth > 0 || Below(2)) return Literal(false);
                repeatable = false;
                return U"\\k<n" + Number(groups_ + 1 + Below(2)) + U">";
            case 9:
                if (Below(3)) return Literal(false);
                repeatable = false;
                return U"(?#c)";
            case 10: case 11: {
                open_.push_back(++groups_);
                const std::u32string open = Below(3) ? U"(" : U"(?<n" + Number(groups_) + U">";
                std::u32string group = open + Alternation(depth + 1) + U")";
                open_.pop_back();
                closed_ = open_.empty() ? groups_ : open_.front() - 1;
                return group;
            }
            case 12: return (Below(3) ? U"(?:" : U"(?>") + Alternation(depth + 1) + U")";
            default: return (Below(2) ? U"(?i:" : U"(?-i:") + Alternation(depth + 1) + U")";
        }
    }

    static std::u32string Number(size_t n) {
        const std::string digits = std::to_string(n);
        return std::u32string(digits.begin(), digits.end());
    }

    std::mt19937 rng_;
    size_t groups_ = 0, closed_ = 0;  // groups opened; the groups numbered up to closed_ are all closed
    std::vector<size_t> open_;
    std::u32string literals_;
};

// ------------------------------------------------------------------ the cases

struct Case {
    std::u32string pattern, text;
    bool caseSensitive;
};

// The examples of each fault mended, always run before the generated cases.
const Case kFixedCases[] = {
    {U"\\W+", U"--", true}, {U"\\W", U"w", false}, {U"[\\W]", U"a-b c", false}, {U"\\S", U"$", false},
    {U"\\L", U"a", false}, {U"\\p{S}", U"$", false}, {U"\\p{L}", U"\u00E9", false}, {U"\\p{M}", U"\u093F", true},
    {U"\\w+", U"\u0939\u093F\u0928\u094D\u0926\u0940", false}, {U"\\w+", U"\u0E01\u0E31\u0E1A", true},
    {U"\\b\\w+\\b", U"\u203F\u216B", true}, {U"[[:alpha:]]+", U"\u216B\u0939\u093F", true},
    {U"[[:punct:]]+", U"$+<=>^`|~", true}, {U"[[:punct:]]", U"\u00A2", true},
    {U"\\w+", U"\u00F1and\u00FA", false}, {U"\\w+", U"\u00B5", false},
    {U"\\p{Lu}", U"\u4E2D", false}, {U"[\u00C0-\u00DE]", U"\u00F7", false}, {U"[\u00C0-\u00DE]", U"\u00D7", false},
    {U"[\\p{Lu}]", U"{", true}, {U"[\\p{Lu}]", U"\u00C4", true}, {U"\u03C9{1,3}?A", U"\u03C9\u03C9\u03C9\u03C9A", true},
    {U"ab(?#c)*", U"a", true}, {U"a?.\\z", U"ab", true}, {U"a?\\X\\z", U"ab", true},
    {U"\\x41{1,3}?", U"A", true}, {U"(a)\\g1{0,2}?", U"aa", true}, {U"(?<n>a)\\k<n>{0,2}?", U"aa", false},
    {U"[a-\\d]", U"c", true}, {U"[\\w-a]", U"-", true}, {U"[]-_-z]", U"^", false}, {U"[]-_-z]", U"Z", false},
    {U"\\p{M}", U"\u03B9", false}, {U"[[:ascii:]]", U"\u017F", false}, {U"\\p{L}", U"\u0345", false},
    {U"[[:upper:]]", U"\u00AAa", false}, {U"[^\u00E9\\p{M}]", U"\u00C9", false},
    {U"a\\Kb", U"ab", true}, {U"\\N{2}", U"ab", true}, {U"\\N{2,}", U"abc", true},
    {U"[z-a]", U"-", true}, {U"[\\cA-\\cZ]", U"\t-", true}, {U"[\\b-a]", U" ", true}, {U"[\\o{101}-C]", U"B", true},
    {U"\u03C9{ 1,3 }?A", U"\u03C9\u03C9\u03C9\u03C9A", true}, {U"(?-i:c?){2}B", U"B", false},
    {U"\\o{101}\\101\\0101", U"AA\b1", true}, {U"\\Z", U"ab\n\n", true}, {U"{3}a{3,1}|(?xx)[a b]", U"{3} b", true},
    {U"(?>)(?=)(?)(?u)\\x{ 41 }\\N{ 2 }", U"AAb", true},
    {U"(?:\\p{M}*){1}b", U"B", false}, {U"(?:a\\p{L}*?){1}b", U"aB", false}, {U"(?-i:b){2}{3}", U"bbbbbb", false},
    {U"(?-i:b)+*", U"b", true}, {U"a\\p{M}?*", U"a", false}, {U"(?:\\k<ab>?x){2}(?<ab>a)", U"xxa", true},
    {U"(?>(?#x))a(?=(?#x))(?x)(?> )", U"a", true}, {U"a\\o{8}?\\w{ 1 }", U"ab", true}, {U"\\w{a}", U"a", true},
    {U".{1,0}{0}?", U"", true}, {U"a{2,1}?", U"a", true}, {U"(?uu)a", U"a", true}, {U"(?-u)a", U"a", true},
    {U"[a-b--z]", U"\\", true}, {U"[\\w--m]", U"\\", true}, {U"[a-b--!]", U"a", true},
    {U"(?<ab>a)\\k{ ab }(a)\\g{ -1 }", U"aaaa", true}, {U"\\N{US}[\\N{SOH}-\\N{US}]", U"\x1F\x05", true},
    {U"\\N{comma}", U",", true},
};

std::string Utf8(const std::u32string& s) { return xll::Utf8FromWide(std::wstring(s.begin(), s.end())); }

std::string Hex(std::u32string_view s) {
    std::string out;
    char buf[16];
    for (size_t i = 0; i < s.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%X", i ? "." : "", static_cast<unsigned>(s[i]));
        out += buf;
    }
    return out;
}

std::u32string FromHex(const std::string& h) {
    std::u32string s;
    std::istringstream in(h);
    for (std::string part; std::getline(in, part, '.');)
        if (!part.empty()) s.push_back(static_cast<char32_t>(std::stoul(part, nullptr, 16)));
    return s;
}

// A place in code points as a 1-based place in UTF-16 code units.
size_t Utf16Units(const std::u32string& text, size_t codePoints) {
    size_t n = 0;
    for (size_t i = 0; i < codePoints && i < text.size(); ++i) n += text[i] > 0xFFFF ? 2 : 1;
    return n;
}

// What one engine answers for a case, as comparable texts.
struct Answer {
    std::string compiled, whole, partial, found, upper, lower, upperFirst, lowerFirst;
    bool operator==(const Answer&) const = default;
};

const char32_t* const kFormats[] = {U"\\U$&", U"\\L$&", U"\\u$&", U"\\l$&"};

Answer AddinAnswer(const Case& c) {
    const Oper pattern = Str(Utf8(c.pattern)), text = Str(Utf8(c.text)), cs = Bool(c.caseSensitive);
    Answer a;
    a.whole = Call(Rgx_ISLIKE_12, {text, pattern, cs});
    a.compiled = a.whole == "#VALUE!" ? "no" : "yes";
    if (a.compiled == "no") return a;
    a.partial = Call(Rgx_ISLIKE_12, {text, pattern, cs, Bool(true)});
    const std::string at = Call(Rgx_FIND_12, {pattern, text, Num(1), cs});
    a.found = at == "0" ? "none" : at + "+" + Call(Rgx_LEN_12, {pattern, text, Num(1), cs});
    std::string* replaced[] = {&a.upper, &a.lower, &a.upperFirst, &a.lowerFirst};
    for (size_t f = 0; f < 4; ++f) *replaced[f] = Call(Rgx_SUBSTITUTE_12, {text, pattern, Str(Utf8(kFormats[f])), Num(1), cs});
    return a;
}

Answer PerlAnswer(const Case& c, const std::string& line) {
    Answer a;
    if (line == "E") {
        a.compiled = "no";
        a.whole = "#VALUE!";
        return a;
    }
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, '\t');) f.push_back(part);
    f.resize(7);
    a.compiled = "yes";
    a.whole = f[0] == "1" ? "TRUE" : "FALSE";
    const long start = std::stol(f[1].empty() ? "-1" : f[1]), end = std::stol(f[2].empty() ? "-1" : f[2]);
    a.partial = start >= 0 ? "TRUE" : "FALSE";
    a.found = start < 0 ? "none"
                        : std::to_string(Utf16Units(c.text, start) + 1) + "+" +
                              std::to_string(Utf16Units(c.text, end) - Utf16Units(c.text, start));
    a.upper = Utf8(FromHex(f[3]));
    a.lower = Utf8(FromHex(f[4]));
    a.upperFirst = Utf8(FromHex(f[5]));
    a.lowerFirst = Utf8(FromHex(f[6]));
    return a;
}

// ------------------------------------------------------------------ known differences

// What the known differences about groups read of a pattern: where its
// groups, atomic items, alternatives and optional items stand, and its
// back-references (a reading of Perl's syntax just deep enough for that).
class Outline {
public:
    explicit Outline(std::u32string_view p) : p_(p) {
        while (i_ < p_.size()) {
            Alternation();
            ++i_;  // an unmatched ")"
        }
        for (Reference& r : references_)
            if (r.number == 0 && names_.contains(r.name)) r.number = names_[r.name];
    }

    // A group that can match the empty text, repeated more than once, where
    // an empty iteration shows: at least twice (Boost can fail where Perl
    // takes an empty iteration to reach the least count), or with a
    // back-reference to a capture group inside it (its text after an empty
    // iteration).
    bool RepeatsEmptyGroup() const {
        if (std::any_of(repeatedEmpty_.begin(), repeatedEmpty_.end(), [](const Span& s) { return s.least >= 2; }))
            return true;
        return std::any_of(references_.begin(), references_.end(), [&](const Reference& r) {
            return std::any_of(captures_.begin(), captures_.end(), [&](const Group& g) {
                return g.number == r.number && std::any_of(repeatedEmpty_.begin(), repeatedEmpty_.end(),
                                                           [&](const Span& s) { return s.Holds(g.span); });
            });
        });
    }

    // A back-reference inside the group it names.
    bool ReferencesOwnGroup() const {
        return std::any_of(references_.begin(), references_.end(), [&](const Reference& r) {
            return std::any_of(captures_.begin(), captures_.end(),
                               [&](const Group& g) { return g.number == r.number && g.span.Holds(r.at); });
        });
    }

    // A back-reference to a group inside an atomic group, a look-around or
    // a possessive repeat, from outside it, where the match can go on
    // without that item after it matched (it lies in an alternative, or in
    // an optional or repeated item, that the reference is not in).
    bool ReferencesPastAtomic() const {
        for (const Reference& r : references_)
            for (const Group& g : captures_)
                for (const Span& a : atomic_)
                    if (g.number == r.number && a.Holds(g.span) && !a.Holds(r.at) &&
                        (std::any_of(skippable_.begin(), skippable_.end(),
                                     [&](const Span& s) {
                                         return s.Holds(a) && (s.from != a.from || s.to != a.to) && !s.Holds(r.at);
                                     }) ||
                         std::any_of(alternatives_.begin(), alternatives_.end(),
                                     [&](const Span& s) { return s.Holds(a) && !s.Holds(r.at); })))
                        return true;
        return false;
    }

private:
    struct Span {
        size_t from, to;
        int least = 0;  // of a repeated item
        bool Holds(size_t at) const { return from <= at && at < to; }
        bool Holds(const Span& s) const { return from <= s.from && s.to <= to; }
    };
    struct Group {
        Span span;
        int number;
    };
    struct Reference {
        size_t at;
        int number;  // 0 until a name is resolved
        std::u32string name;
    };

    bool At(char32_t c, size_t ahead = 0) const { return i_ + ahead < p_.size() && p_[i_ + ahead] == c; }
    bool AtDigit() const { return i_ < p_.size() && p_[i_] >= '0' && p_[i_] <= '9'; }
    int Digits() {
        int n = 0;
        for (; AtDigit(); ++i_) n = std::min(n * 10 + static_cast<int>(p_[i_] - '0'), 1 << 20);
        return n;
    }
    // Moves past `close`; the text before it.
    std::u32string Through(char32_t close) {
        const size_t from = i_;
        while (i_ < p_.size() && p_[i_] != close) ++i_;
        return std::u32string(p_.substr(from, i_++ - from));
    }

    // Whether the alternation can match the empty text; in a branch reset
    // ((?|..)) each alternative numbers its groups from the same one.
    bool Alternation(bool branchReset = false) {
        std::vector<Span> branches;
        bool empty = false;
        const int first = count_;
        int most = count_;
        for (;;) {
            const size_t from = i_;
            bool all = true;
            while (i_ < p_.size() && !At('|') && !At(')')) all = Item() && all;
            branches.push_back({from, i_});
            empty = empty || all;
            most = std::max(most, count_);
            if (!At('|')) break;
            ++i_;
            if (branchReset) count_ = first;
        }
        if (branchReset) count_ = most;
        if (branches.size() > 1) alternatives_.insert(alternatives_.end(), branches.begin(), branches.end());
        return empty;
    }

    // One item and its quantifier; whether it can match the empty text.
    bool Item() {
        const size_t from = i_;
        bool empty = false, group = false, atomic = false, branchReset = false;
        if (At('(')) {
            ++i_;
            int number = 0;
            if (At('?')) {
                ++i_;
                const bool behind = At('<') && (At('=', 1) || At('!', 1));
                if (At('#')) {
                    Through(')');
                    return true;
                } else if (At('<') && !behind) {  // (?<name>, (?'name' and (?P<name>
                    number = ++count_;
                    names_.emplace(Through('>').substr(1), number);
                } else if (At('\'') || (At('P') && At('<', 1))) {
                    number = ++count_;
                    i_ += At('P') ? 2 : 1;
                    names_.emplace(Through(p_[i_ - 1] == '<' ? '>' : '\''), number);
                } else if (At('>') || At('|')) {  // atomic, or numbering each alternative alike
                    atomic = At('>');
                    branchReset = At('|');
                    ++i_;
                } else if (At('=') || At('!') || behind) {  // a look-around, atomic as Perl's
                    empty = atomic = true;
                    i_ += behind ? 2 : 1;
                } else {  // flags, for the rest of the group or before ":"
                    while (i_ < p_.size() && !At(':') && !At(')')) ++i_;
                    const bool alone = At(')');
                    ++i_;
                    if (alone) return true;
                }
            } else {
                number = ++count_;
            }
            const bool inner = Alternation(branchReset);
            ++i_;  // ")"
            if (number) captures_.push_back({{from, i_}, number});
            empty = empty || inner;
            group = true;
        } else if (At('[')) {
            SkipSet();
        } else if (At('\\')) {
            empty = Escape();
        } else {
            empty = At('^') || At('$');
            ++i_;
        }
        int min = 1, max = 1;
        bool possessive = false;
        if (Quantifier(min, max, possessive)) {
            if (group && empty && max > 1) repeatedEmpty_.push_back({from, i_, min});
            atomic = atomic || possessive;
            if (min == 0 || max > 1) skippable_.push_back({from, i_});
        }
        if (atomic) atomic_.push_back({from, i_});
        return empty || min == 0;
    }

    // After "\": whether the escape can match the empty text (an anchor or
    // a back-reference).
    bool Escape() {
        const size_t at = i_++;
        if (i_ >= p_.size()) return false;
        const char32_t c = p_[i_++];
        auto reference = [&](int number, std::u32string name) {
            references_.push_back({at, number, std::move(name)});
            return true;
        };
        if (c >= '1' && c <= '9') return --i_, reference(Digits(), U"");
        if (c == 'g') {
            const bool brace = At('{');
            if (brace) ++i_;
            const bool relative = At('-');
            if (relative) ++i_;
            if (!AtDigit()) return reference(0, Through('}'));
            const int n = Digits();
            if (brace) ++i_;
            return reference(relative ? count_ + 1 - n : n, U"");
        }
        if (c == 'k' && i_ < p_.size()) {
            const char32_t open = p_[i_++];
            return reference(0, Through(open == '<' ? '>' : open == '{' ? '}' : '\''));
        }
        if (c == 'Q') {
            while (i_ < p_.size() && !(At('\\') && At('E', 1))) ++i_;
            i_ += 2;
            return false;
        }
        if (c == 'c') ++i_;
        if (At('{') && std::u32string_view(U"xopPNbB").find(c) != std::u32string_view::npos) Through('}');
        return std::u32string_view(U"bBAzZGK").find(c) != std::u32string_view::npos;
    }

    void SkipSet() {
        ++i_;
        if (At('^')) ++i_;
        if (At(']')) ++i_;
        while (i_ < p_.size() && !At(']')) {
            if (At('\\')) i_ += 2;
            else if (At('[') && (At(':', 1) || At('=', 1) || At('.', 1))) i_ += 2, Through(']');
            else ++i_;
        }
        ++i_;
    }

    // A quantifier at i_, with its lazy or possessive mark.
    bool Quantifier(int& min, int& max, bool& possessive) {
        constexpr int kMany = 1 << 20;
        if (At('?') || At('*') || At('+')) {
            min = At('+') ? 1 : 0;
            max = At('?') ? 1 : kMany;
            ++i_;
        } else if (At('{')) {
            const size_t from = i_++;
            auto blanks = [&] { while (At(' ') || At('\t')) ++i_; };
            blanks();
            bool digits = AtDigit();
            min = Digits();
            blanks();
            max = min;
            if (At(',')) {
                ++i_;
                blanks();
                digits = digits || AtDigit();
                max = AtDigit() ? Digits() : kMany;
                blanks();
            }
            if (!At('}') || !digits) {  // a literal "{"
                i_ = from;
                min = max = 1;
                return false;
            }
            ++i_;
        } else {
            return false;
        }
        possessive = At('+');
        if (At('+') || At('?')) ++i_;
        return true;
    }

    std::u32string_view p_;
    size_t i_ = 0;
    int count_ = 0;  // capture groups opened
    std::vector<Span> repeatedEmpty_;  // groups that can match empty, repeated more than once, with their least count
    std::vector<Group> captures_;
    std::vector<Span> atomic_;
    std::vector<Span> skippable_;     // items that may match no or several times
    std::vector<Span> alternatives_;  // the alternatives of alternations of two or more
    std::vector<Reference> references_;
    std::map<std::u32string, int> names_;
};

// Characters as a list file writes them: as they are, or \n, \r, \f and
// \x{HHHH}; "X-Y" all from X to Y.
class Characters {
public:
    Characters() = default;
    explicit Characters(std::u32string_view s) {
        std::vector<std::pair<char32_t, bool>> read;  // a character, and whether written as an escape
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '\\' || i + 1 == s.size()) {
                read.push_back({s[i], false});
                continue;
            }
            const char32_t e = s[++i];
            char32_t c = e == 'n' ? U'\n' : e == 'r' ? U'\r' : e == 'f' ? U'\f' : e;
            if (e == 'x' && i + 1 < s.size() && s[i + 1] == '{') {
                const size_t close = s.find('}', i);
                c = static_cast<char32_t>(std::stoul(Utf8(std::u32string(s.substr(i + 2, close - i - 2))), nullptr, 16));
                i = close;
            }
            read.push_back({c, true});
        }
        for (size_t k = 0; k < read.size(); ++k) {
            const bool range = k + 2 < read.size() && read[k + 1] == std::pair{U'-', false};
            ranges_.push_back({read[k].first, read[range ? k + 2 : k].first});
            if (range) k += 2;
        }
    }
    bool Holds(char32_t c) const {
        return std::any_of(ranges_.begin(), ranges_.end(), [&](const auto& r) { return r.first <= c && c <= r.second; });
    }
    bool AnyIn(std::u32string_view s) const { return std::any_of(s.begin(), s.end(), [&](char32_t c) { return Holds(c); }); }

private:
    std::vector<std::pair<char32_t, char32_t>> ranges_;
};

// Whether the pattern names a property (\p{..}, \P{..}, \pX) that the
// add-in refuses on its own.
bool HoldsUnknownProperty(const std::wstring& pattern) {
    static const std::wregex kProperty(LR"(\\[pP](?:\{[^}]*\}|[A-Za-z]))");
    for (std::wsregex_iterator m(pattern.begin(), pattern.end(), kProperty), end; m != end; ++m)
        if (Call(Rgx_ISLIKE_12, {Str(""), Str(xll::Utf8FromWide(m->str()))}) == "#VALUE!") return true;
    return false;
}

// One line of tests/data/regex_known_differences.txt (its head tells the
// kinds): what a case must show for the difference to explain it.
struct KnownDifference {
    std::string kind, field, what;
    bool caseBlind = false;  // only where letter case is ignored, by the call or a flag
    std::u32string fragment;
    std::wregex shape;
    Characters characters;
    int seen = 0;

    bool Excuses(const Case& c, const std::string& differing) const {
        // Letter case is ignored by the call, or by a flag inside the pattern.
        static const std::wregex kCaseBlindFlag(LR"(\(\?\^?[a-hj-z]*i)");
        const std::wstring wide(c.pattern.begin(), c.pattern.end());
        if (caseBlind && c.caseSensitive && !std::regex_search(wide, kCaseBlindFlag)) return false;
        if (!field.empty() && field != differing) return false;
        if (kind == "pattern") return c.pattern.find(fragment) != std::u32string::npos;
        if (kind == "pattern-shape") return std::regex_search(wide, shape);
        if (kind == "pattern-characters") return characters.AnyIn(c.pattern);
        if (kind == "text") return characters.AnyIn(c.text);
        if (kind == "shape-and-text") return std::regex_search(wide, shape) && characters.AnyIn(c.text);
        if (kind == "repeated-empty-group") return Outline(c.pattern).RepeatsEmptyGroup();
        if (kind == "own-group-reference") return Outline(c.pattern).ReferencesOwnGroup();
        if (kind == "reference-past-atomic") return Outline(c.pattern).ReferencesPastAtomic();
        if (kind == "unknown-property") return HoldsUnknownProperty(wide);
        ADD_FAILURE() << "unknown kind " << kind;
        return false;
    }
};

std::vector<KnownDifference> ReadKnownDifferences() {
    std::vector<KnownDifference> list;
    std::ifstream in(kSourceDir + "/tests/data/regex_known_differences.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        KnownDifference d;
        std::string value;
        std::getline(fields, d.kind, '\t');
        std::getline(fields, value, '\t');
        std::getline(fields, d.what);
        if (d.kind.starts_with("case-blind-")) {
            d.caseBlind = true;
            d.kind.erase(0, 11);
        }
        if (const size_t slash = d.kind.find('/'); slash != std::string::npos) {
            d.field = d.kind.substr(slash + 1);
            d.kind.resize(slash);
        }
        const std::wstring wide = xll::WideFromUtf8(value);
        const std::u32string v(wide.begin(), wide.end());
        const size_t blank = d.kind == "shape-and-text" ? v.find(' ') : v.size();
        if (d.kind.find("shape") != std::string::npos) d.shape.assign(wide.substr(0, blank));
        if (d.kind == "pattern") d.fragment = v;
        if (d.kind.ends_with("text") || d.kind.ends_with("characters"))
            d.characters = Characters(std::u32string_view(v).substr(blank == v.size() ? 0 : blank + 1));
        list.push_back(std::move(d));
    }
    return list;
}

// The first field in which two answers differ, or "".
std::string DifferingField(const Answer& a, const Answer& p) {
    if (a.compiled != p.compiled) return "compiled";
    if (a.compiled == "no") return "";
    if (a.whole != p.whole) return "whole";
    if (a.partial != p.partial) return "partial";
    if (a.found != p.found) return "found";
    if (a.upper != p.upper || a.lower != p.lower || a.upperFirst != p.upperFirst || a.lowerFirst != p.lowerFirst)
        return "replacement";
    return "";
}

std::string Show(const Answer& a) {
    return "compiled " + a.compiled + ", whole " + a.whole + ", partial " + a.partial + ", first match " + a.found +
           ", \\U " + a.upper + ", \\L " + a.lower + ", \\u " + a.upperFirst + ", \\l " + a.lowerFirst;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kDefaultPatterns = 2000;
#else
constexpr size_t kDefaultPatterns = 8000;
#endif

class RegexDifferentialTest : public AddinTest {};

// The pattern outline the known differences about groups read.
TEST(RegexKnownDifferences, OutlineFindsTheGroupReadings) {
    const struct {
        const char32_t* pattern;
        bool repeatsEmpty, ownReference, pastAtomic;
    } cases[] = {
        {U"(z?){2}\\1", true, false, false},
        {U"((?#c)|z){2}?\\g{1}", true, false, false},
        {U"(?:a|(b?)){1,3}\\1", true, false, false},
        {U"(?:a|b?){1,3}", false, false, false},   // no empty iteration shows
        {U"(?:a|b?){2,3}", true, false, false},    // one may be needed to reach two
        {U"(?:\\p{Mn}?)+b", false, false, false},
        {U"(?:a\\p{L}*?)+b", false, false, false},
        {U"(z?)\\1", false, false, false},        // not repeated
        {U"(?:z?){0,1}", false, false, false},     // at most once
        {U"(ab?){2}", false, false, false},        // never empty
        {U"(?:\\p{L}?[ab]){2}", false, false, false},
        {U"(?=a)?(?:(?=(b))){2}\\1", true, false, true},  // a look-around is empty, and atomic
        {U"(a|b\\1)+", false, true, false},
        {U"(?<n>a\\k<n>)", false, true, false},
        {U"(a)(b\\g{-1})", false, true, false},
        {U"(a)\\1(b)", false, false, false},
        {U"[(]a\\1)", false, false, false},     // a set's parenthesis opens nothing
        {U"(){1,3}+\\b|\\1", true, false, true},
        {U"(?:(?>(a))x|a)\\1", false, false, true},
        {U"(?:(?>(a))x)*\\1", false, false, true},
        {U"(a)++\\1", false, false, false},     // nothing goes on without it
        {U"(?>(a))x|(a)\\2", false, false, false},
        {U"(?>(B){1,3}\\B)|\\g{1}\u4E2D(..)", false, false, true},  // the atomic group is an alternative
        {U"(?:(?=(a))x)?a\\1", false, false, true},
        {U"(?|((?<n>\u4E2D){2})|\U0001F600(?<n1>\\1A))", false, true, false},  // (?| numbers each alternative from 1
    };
    for (const auto& c : cases) {
        const Outline o(c.pattern);
        EXPECT_EQ(o.RepeatsEmptyGroup(), c.repeatsEmpty) << Utf8(c.pattern);
        EXPECT_EQ(o.ReferencesOwnGroup(), c.ownReference) << Utf8(c.pattern);
        EXPECT_EQ(o.ReferencesPastAtomic(), c.pastAtomic) << Utf8(c.pattern);
    }
}

// The unknown-property entry: a property the add-in refuses on its own.
TEST_F(RegexDifferentialTest, UnknownPropertiesAreTold) {
    EXPECT_TRUE(HoldsUnknownProperty(L"a\\p{Greek}b"));
    EXPECT_TRUE(HoldsUnknownProperty(L"[\\P{Han}]"));
    EXPECT_FALSE(HoldsUnknownProperty(L"\\p{L}\\PL\\p{Word}"));
}

TEST_F(RegexDifferentialTest, AnswersAsPerlDoes) {
    const char* seedText = std::getenv("ORVANDEL_REGEX_SEED");
    const char* patternsText = std::getenv("ORVANDEL_REGEX_PATTERNS");
    const uint32_t seed = seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 20;
    const size_t patterns = patternsText ? std::strtoul(patternsText, nullptr, 10) : kDefaultPatterns;
    std::vector<KnownDifference> known = ReadKnownDifferences();
    ASSERT_FALSE(known.empty()) << "tests/data/regex_known_differences.txt";

    // The add-in's answers, for the fixed cases and then for generated ones.
    std::vector<Case> cases(std::begin(kFixedCases), std::end(kFixedCases));
    std::vector<Answer> addin;
    Grammar grammar(seed);
    const size_t fixed = cases.size();
    for (size_t i = 0; i < fixed + 4 * patterns; ++i) {
        if (i >= cases.size()) {
            const std::u32string pattern = grammar.Pattern();
            const bool caseSensitive = grammar.Below(2);
            for (int t = 0; t < 4; ++t) cases.push_back({pattern, grammar.Text(), caseSensitive});
        }
        addin.push_back(AddinAnswer(cases[i]));
    }

    // Perl's answers, all in one run, through files of this process's own
    // (other runs may share the folder).
    const std::string stem = testing::TempDir() + "regex_" + std::to_string(getpid());
    const std::string in = stem + "_cases.txt", out = stem + "_perl.txt";
    {
        std::ofstream f(in);
        for (const Case& c : cases) f << (c.caseSensitive ? 1 : 0) << '\t' << Hex(c.pattern) << '\t' << Hex(c.text) << '\n';
    }
    const std::string command = "perl " + kSourceDir + "/tests/data/regex_oracle.pl < " + in + " > " + out;
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (is perl installed?)";
    std::ifstream answers(out);

    int differences = 0, excused = 0, perlFailed = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string line;
        ASSERT_TRUE(std::getline(answers, line)) << "perl answered " << i << " of " << cases.size() << " cases";
        const Case& c = cases[i];
        if (line == "P") {
            ++perlFailed;
            continue;
        }
        const Answer perl = PerlAnswer(c, line);
        const std::string field = DifferingField(addin[i], perl);
        if (field.empty()) continue;
        KnownDifference* why = nullptr;
        for (KnownDifference& k : known)
            if (k.Excuses(c, field)) {
                why = &k;
                break;
            }
        if (why) {
            ++why->seen;
            ++excused;
            continue;
        }
        if (++differences <= 30)
            ADD_FAILURE() << "pattern " << Utf8(c.pattern) << " [" << Hex(c.pattern) << "] on "
                          << Utf8(c.text) << " [" << Hex(c.text) << "], "
                          << (c.caseSensitive ? "case-sensitive" : "case-blind") << ", differs in " << field
                          << "\n  add-in: " << Show(addin[i]) << "\n  perl:   " << Show(perl);
    }
    answers.close();
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::printf("regex differential test: seed %u, %zu cases, %d differences, %d known, %d perl could not answer\n",
                seed, cases.size(), differences, excused, perlFailed);
    for (const KnownDifference& k : known)
        if (k.seen) std::printf("  %d x %s\n", k.seen, k.what.c_str());
    EXPECT_EQ(differences, 0);
}

}  // namespace
