#include "addin/regex.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "addin/regex_syntax.h"
#include "addin/regex_traits.h"
#include "toolkit/char_classes.h"
#include "toolkit/per_thread.h"
#include "toolkit/text.h"

// ------------------------------------------------------------------ character classes

namespace {

using Mask = UnicodeRegexTraits::char_class_type;
constexpr Mask Bit(int n) { return Mask{1} << n; }
constexpr Mask kLetter = Bit(unicode::Lu) | Bit(unicode::Ll) | Bit(unicode::Lt) | Bit(unicode::Lm) | Bit(unicode::Lo);
constexpr Mask kCasedLetter = Bit(unicode::Lu) | Bit(unicode::Ll) | Bit(unicode::Lt);
constexpr Mask kMark = Bit(unicode::Mn) | Bit(unicode::Me) | Bit(unicode::Mc);
constexpr Mask kNumber = Bit(unicode::Nd) | Bit(unicode::Nl) | Bit(unicode::No);
constexpr Mask kSeparator = Bit(unicode::Zs) | Bit(unicode::Zl) | Bit(unicode::Zp);
constexpr Mask kOther = Bit(unicode::Cn) | Bit(unicode::Cc) | Bit(unicode::Cf) | Bit(unicode::Co) | Bit(unicode::Cs);
constexpr Mask kPunctuation = Bit(unicode::Pd) | Bit(unicode::Ps) | Bit(unicode::Pe) | Bit(unicode::Pc) |
                              Bit(unicode::Po) | Bit(unicode::Pi) | Bit(unicode::Pf);
constexpr Mask kSymbol = Bit(unicode::Sm) | Bit(unicode::Sc) | Bit(unicode::Sk) | Bit(unicode::So);
constexpr Mask kAllCategories = Bit(unicode::kCategoryCount) - 1;
// The binary properties of the table, shifted past the categories.
constexpr int kPropertyShift = 32;
constexpr Mask kAlphabetic = Mask{unicode::kAlphabetic} << kPropertyShift;
constexpr Mask kLowercase = Mask{unicode::kLowercase} << kPropertyShift;
constexpr Mask kUppercase = Mask{unicode::kUppercase} << kPropertyShift;
constexpr Mask kHexDigit = Mask{unicode::kHexDigit} << kPropertyShift;
constexpr Mask kCased = kLowercase | kUppercase | Bit(unicode::Lt);
// Classes tested by a rule of their own.
constexpr Mask kSpace = Bit(40);         // White_Space
constexpr Mask kHorizontal = Bit(41);    // tab and the space separators
constexpr Mask kVertical = Bit(42);      // line and paragraph ends
constexpr Mask kJoinControl = Bit(43);   // zero-width (non-)joiner
constexpr Mask kAsciiSymbol = Bit(44);   // $ + < = > ^ ` | ~, punctuation in [[:punct:]]
constexpr Mask kGraph = Bit(45);         // neither white space, control, surrogate nor unassigned
constexpr Mask kAny = Bit(46);
constexpr Mask kAscii = Bit(47);
// Boost widens a case-blind class holding its "lower" or "upper" class to
// letters; the names it asks about for that answer these bits, which no
// class of a pattern holds, so no class is widened.
constexpr Mask kBoostLower = Bit(60), kBoostUpper = Bit(61), kBoostAlpha = Bit(62);
// The class also matches the other case forms of its characters.
constexpr Mask kCaseForms = Bit(63);

// Word characters as Unicode defines them (and Perl reads \w): alphabetic
// characters, marks, decimal digits, connector punctuation and the joiners.
constexpr Mask kWord = kAlphabetic | kMark | Bit(unicode::Nd) | Bit(unicode::Pc) | kJoinControl;

struct NamedMask {
    const char* name;
    Mask mask;
};

// The POSIX classes of [[:name:]], as Perl reads them under Unicode rules.
constexpr NamedMask kPosixNames[] = {
    {"alnum", kAlphabetic | Bit(unicode::Nd)}, {"alpha", kAlphabetic}, {"ascii", kAscii},
    {"blank", kHorizontal}, {"cntrl", Bit(unicode::Cc)}, {"digit", Bit(unicode::Nd)},
    {"graph", kGraph}, {"lower", kLowercase}, {"print", kGraph | Bit(unicode::Zs)},
    {"punct", kPunctuation | kAsciiSymbol}, {"space", kSpace}, {"upper", kUppercase},
    {"word", kWord}, {"xdigit", kHexDigit},
};

// Unicode property names for \p{...}, compared without case, blanks, "-" or
// "_": the general categories and Perl's names of the POSIX-like classes.
constexpr NamedMask kPropertyNames[] = {
    {"any", kAny}, {"ascii", kAscii}, {"assigned", kAllCategories & ~Bit(unicode::Cn)},
    {"l", kLetter}, {"letter", kLetter}, {"l&", kCasedLetter}, {"lc", kCasedLetter}, {"casedletter", kCasedLetter},
    {"lu", Bit(unicode::Lu)}, {"uppercaseletter", Bit(unicode::Lu)},
    {"ll", Bit(unicode::Ll)}, {"lowercaseletter", Bit(unicode::Ll)}, {"lt", Bit(unicode::Lt)},
    {"titlecaseletter", Bit(unicode::Lt)}, {"lm", Bit(unicode::Lm)}, {"modifierletter", Bit(unicode::Lm)},
    {"lo", Bit(unicode::Lo)}, {"otherletter", Bit(unicode::Lo)},
    {"m", kMark}, {"mark", kMark}, {"mn", Bit(unicode::Mn)}, {"nonspacingmark", Bit(unicode::Mn)},
    {"mc", Bit(unicode::Mc)}, {"spacingmark", Bit(unicode::Mc)}, {"me", Bit(unicode::Me)},
    {"enclosingmark", Bit(unicode::Me)},
    {"n", kNumber}, {"number", kNumber}, {"nd", Bit(unicode::Nd)}, {"decimalnumber", Bit(unicode::Nd)},
    {"nl", Bit(unicode::Nl)}, {"letternumber", Bit(unicode::Nl)}, {"no", Bit(unicode::No)},
    {"othernumber", Bit(unicode::No)},
    {"p", kPunctuation}, {"punctuation", kPunctuation}, {"punct", kPunctuation}, {"pc", Bit(unicode::Pc)},
    {"connectorpunctuation", Bit(unicode::Pc)}, {"pd", Bit(unicode::Pd)}, {"dashpunctuation", Bit(unicode::Pd)},
    {"ps", Bit(unicode::Ps)}, {"openpunctuation", Bit(unicode::Ps)}, {"pe", Bit(unicode::Pe)},
    {"closepunctuation", Bit(unicode::Pe)}, {"pi", Bit(unicode::Pi)}, {"initialpunctuation", Bit(unicode::Pi)},
    {"pf", Bit(unicode::Pf)}, {"finalpunctuation", Bit(unicode::Pf)}, {"po", Bit(unicode::Po)},
    {"otherpunctuation", Bit(unicode::Po)},
    {"s", kSymbol}, {"symbol", kSymbol}, {"sm", Bit(unicode::Sm)}, {"mathsymbol", Bit(unicode::Sm)},
    {"sc", Bit(unicode::Sc)}, {"currencysymbol", Bit(unicode::Sc)}, {"sk", Bit(unicode::Sk)},
    {"modifiersymbol", Bit(unicode::Sk)}, {"so", Bit(unicode::So)}, {"othersymbol", Bit(unicode::So)},
    {"z", kSeparator}, {"separator", kSeparator}, {"zs", Bit(unicode::Zs)}, {"spaceseparator", Bit(unicode::Zs)},
    {"zl", Bit(unicode::Zl)}, {"lineseparator", Bit(unicode::Zl)}, {"zp", Bit(unicode::Zp)},
    {"paragraphseparator", Bit(unicode::Zp)},
    {"c", kOther}, {"other", kOther}, {"cc", Bit(unicode::Cc)}, {"control", Bit(unicode::Cc)},
    {"cntrl", Bit(unicode::Cc)}, {"cf", Bit(unicode::Cf)}, {"format", Bit(unicode::Cf)}, {"co", Bit(unicode::Co)},
    {"privateuse", Bit(unicode::Co)}, {"cs", Bit(unicode::Cs)}, {"surrogate", Bit(unicode::Cs)},
    {"cn", Bit(unicode::Cn)}, {"unassigned", Bit(unicode::Cn)},
    {"alpha", kAlphabetic}, {"alphabetic", kAlphabetic}, {"alnum", kAlphabetic | Bit(unicode::Nd)},
    {"blank", kHorizontal}, {"horizspace", kHorizontal}, {"vertspace", kVertical}, {"digit", Bit(unicode::Nd)},
    {"graph", kGraph}, {"lower", kLowercase}, {"lowercase", kLowercase}, {"print", kGraph | Bit(unicode::Zs)},
    {"space", kSpace}, {"whitespace", kSpace}, {"upper", kUppercase}, {"uppercase", kUppercase},
    {"word", kWord}, {"xdigit", kHexDigit}, {"hexdigit", kHexDigit}, {"xposixpunct", kPunctuation | kAsciiSymbol},
};

// The class escapes (\d \s \w \h \v \l \u, and their upper-case forms,
// which Boost negates itself).
Mask EscapeClass(char32_t letter) {
    switch (letter | 0x20) {
        case 'd': return Bit(unicode::Nd);
        case 's': return kSpace;
        case 'w': return kWord;
        case 'h': return kHorizontal;
        case 'v': return kVertical;
        case 'l': return kLowercase;
        case 'u': return kUppercase;
        default: return 0;  // any other letter: an escaped literal
    }
}

bool InClass(char32_t c, Mask mask) {
    const unicode::CharInfo info = unicode::Info(c);
    if (mask & (Bit(info.category) | Mask{info.properties} << kPropertyShift)) return true;
    if (!(mask & (kSpace | kHorizontal | kVertical | kJoinControl | kAsciiSymbol | kGraph | kAny | kAscii)))
        return false;
    const bool space = unicode::IsWhiteSpace(c);
    return ((mask & kSpace) && space) || ((mask & kVertical) && unicode::IsVerticalSpace(c)) ||
           ((mask & kHorizontal) && space && !unicode::IsVerticalSpace(c)) ||
           ((mask & kJoinControl) && (c == 0x200C || c == 0x200D)) ||
           ((mask & kAsciiSymbol) && c < 0x80 && (kSymbol & Bit(info.category))) ||
           ((mask & kGraph) && !space && info.category != unicode::Cc && info.category != unicode::Cs &&
            info.category != unicode::Cn) ||
           ((mask & kAny) && c <= 0x10FFFF) || ((mask & kAscii) && c < 0x80);
}

// What a class is where letter case is ignored: the lower- and upper-case
// classes ([[:lower:]], \p{Upper}, \l ...) are any cased character, as Perl
// reads them; the letter-case categories (\p{Lu}, \p{Ll}, \p{Lt}) take the
// other case forms of their characters; every other class is itself.
Mask CaseBlind(Mask mask) {
    if (mask == kLowercase || mask == kUppercase) return kCased;
    if (mask == Bit(unicode::Lu) || mask == Bit(unicode::Ll) || mask == Bit(unicode::Lt)) return mask | kCaseForms;
    return mask;
}

// A name compared loosely: without case, blanks, "-" or "_".
bool LooseName(const char32_t* p1, const char32_t* p2, std::string& name) {
    for (const char32_t* p = p1; p != p2; ++p) {
        if (*p == ' ' || *p == '-' || *p == '_') continue;
        if (*p >= 0x7F) return false;
        name.push_back(static_cast<char>(FoldCodePoint(*p)));
    }
    return true;
}

}  // namespace

boost::regex_constants::syntax_type UnicodeRegexTraits::syntax_type(char_type c) const {
    return c > 0 && c < 0x7F ? boost::BOOST_REGEX_DETAIL_NS::get_default_syntax_type(static_cast<char>(c))
                             : boost::regex_constants::syntax_char;
}

boost::regex_constants::escape_syntax_type UnicodeRegexTraits::escape_syntax_type(char_type c) const {
    return c > 0 && c < 0x7F ? boost::BOOST_REGEX_DETAIL_NS::get_default_escape_syntax_type(static_cast<char>(c))
                             : boost::regex_constants::syntax_char;
}


UnicodeRegexTraits::string_type UnicodeRegexTraits::transform_primary(const char_type* p1, const char_type* p2) const {
    string_type out(p1, p2);
    for (char32_t& c : out) c = FoldCodePoint(c);
    return out;
}

namespace {

// A class's mask by its name, marked by its kind (addin/regex_syntax.h);
// unmarked ones are the one-letter class escapes Boost reads itself, and the
// names Boost asks about for its own use.
Mask ClassMask(const char32_t* p1, const char32_t* p2) {
    const char32_t kind = p1 != p2 ? *p1 : 0;
    const bool marked = kind == regex_syntax::kPropertyMark || kind == regex_syntax::kPosixMark ||
                        kind == regex_syntax::kEscapeMark;
    if (marked) ++p1;
    if (!marked || kind == regex_syntax::kEscapeMark) {
        if (p2 - p1 == 1) return EscapeClass(*p1);
        const std::u32string_view name(p1, p2 - p1);
        if (name == U"lower") return kBoostLower;
        if (name == U"upper") return kBoostUpper;
        if (name == U"alpha") return kBoostAlpha;
        return 0;
    }
    if (kind == regex_syntax::kPosixMark) {
        const std::u32string_view name(p1, p2 - p1);
        for (const NamedMask& n : kPosixNames)
            if (name.size() == std::char_traits<char>::length(n.name) && std::equal(name.begin(), name.end(), n.name))
                return n.mask;
        return 0;
    }
    std::string name;
    if (!LooseName(p1, p2, name)) return 0;
    for (const NamedMask& n : kPropertyNames)
        if (name == n.name) return n.mask;
    return 0;
}

}  // namespace

// A name with the case-blind mark first is the class where letter case is
// ignored.
UnicodeRegexTraits::char_class_type UnicodeRegexTraits::lookup_classname(const char_type* p1,
                                                                         const char_type* p2) const {
    const bool caseBlind = p1 != p2 && *p1 == regex_syntax::kCaseBlindMark;
    if (caseBlind) ++p1;
    const Mask mask = ClassMask(p1, p2);
    return caseBlind ? CaseBlind(mask) : mask;
}

UnicodeRegexTraits::string_type UnicodeRegexTraits::lookup_collatename(const char_type* p1, const char_type* p2) const {
    if (std::all_of(p1, p2, [](char_type c) { return c < 0x7F; })) {
        const std::string name = boost::BOOST_REGEX_DETAIL_NS::lookup_default_collate_name(std::string(p1, p2));
        if (!name.empty()) return string_type(name.begin(), name.end());
    }
    if (p2 - p1 == 1) return string_type(p1, p2);
    return {};
}

// A class that takes the other case forms matches a character when it or
// one of its case forms is in the class; Boost passes folded characters
// where case is ignored, but the test holds for any form.
bool UnicodeRegexTraits::isctype(char_type c, char_class_type mask) const {
    if (InClass(c, mask)) return true;
    if (!(mask & kCaseForms)) return false;
    const char32_t folded = FoldCodePoint(c);
    if (folded != c && InClass(folded, mask)) return true;
    char32_t others[3];
    const size_t n = CodePointsFoldingTo(folded, others);
    for (size_t k = 0; k < n; ++k)
        if (others[k] != c && InClass(others[k], mask)) return true;
    return false;
}

namespace {

// Each code point that folds to another one, with its folded form.
const std::vector<std::pair<char32_t, char32_t>>& FoldPairs() {
    static const std::vector<std::pair<char32_t, char32_t>> pairs = [] {
        std::u32string folded;
        AppendFoldsOfRange(0, 0x10FFFF, folded);
        std::sort(folded.begin(), folded.end());
        folded.erase(std::unique(folded.begin(), folded.end()), folded.end());
        std::vector<std::pair<char32_t, char32_t>> out;
        for (const char32_t f : folded) {
            char32_t others[3];
            const size_t n = CodePointsFoldingTo(f, others);
            for (size_t k = 0; k < n; ++k) out.emplace_back(others[k], f);
        }
        return out;
    }();
    return pairs;
}

// Whether a class, where case is ignored, holds a character and not its
// folded form or the other way round ([[:ascii:]] holds s and not the long
// s): Boost tests the folded form, so such a class must be matched on the
// character itself. Each thread remembers the classes it has asked about.
bool FoldsAcrossClass(std::u32string_view markedName) {
    const UnicodeRegexTraits traits;
    const Mask mask = traits.lookup_classname(markedName.data(), markedName.data() + markedName.size());
    if (!mask) return false;
    static constinit xll::PerThread<std::vector<std::pair<Mask, bool>>> tKnown;
    std::vector<std::pair<Mask, bool>>& known = *tKnown;
    for (const auto& [m, across] : known)
        if (m == mask) return across;
    const auto& pairs = FoldPairs();
    const bool across = std::any_of(pairs.begin(), pairs.end(), [&](const std::pair<char32_t, char32_t>& p) {
        return traits.isctype(p.first, mask) != traits.isctype(p.second, mask);
    });
    known.emplace_back(mask, across);
    return across;
}

}  // namespace

int UnicodeRegexTraits::value(char_type c, int radix) const {
    int v = -1;
    if (c >= '0' && c <= '9') v = static_cast<int>(c - '0');
    else if (c >= 'a' && c <= 'z') v = static_cast<int>(c - 'a') + 10;
    else if (c >= 'A' && c <= 'Z') v = static_cast<int>(c - 'A') + 10;
    return v < radix ? v : -1;
}

// ------------------------------------------------------------------ bounded matching

namespace {

struct BudgetSpent {};

// A pointer into the text that counts each character the matcher reads
// against the call's budget, and stops the match when none is left.
class CountingIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const char32_t*;
    using reference = const char32_t&;

    CountingIterator() = default;
    CountingIterator(const char32_t* p, int64_t* left) : p_(p), left_(left) {}

    reference operator*() const {
        if (--*left_ < 0) throw BudgetSpent{};
        return *p_;
    }
    reference operator[](difference_type n) const { return *(*this + n); }
    CountingIterator& operator++() { ++p_; return *this; }
    CountingIterator operator++(int) { CountingIterator t = *this; ++p_; return t; }
    CountingIterator& operator--() { --p_; return *this; }
    CountingIterator operator--(int) { CountingIterator t = *this; --p_; return t; }
    CountingIterator& operator+=(difference_type n) { p_ += n; return *this; }
    CountingIterator& operator-=(difference_type n) { p_ -= n; return *this; }
    friend CountingIterator operator+(CountingIterator i, difference_type n) { return i += n; }
    friend CountingIterator operator+(difference_type n, CountingIterator i) { return i += n; }
    friend CountingIterator operator-(CountingIterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const CountingIterator& a, const CountingIterator& b) { return a.p_ - b.p_; }
    friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.p_ == b.p_; }
    friend bool operator!=(const CountingIterator& a, const CountingIterator& b) { return a.p_ != b.p_; }
    friend bool operator<(const CountingIterator& a, const CountingIterator& b) { return a.p_ < b.p_; }
    friend bool operator>(const CountingIterator& a, const CountingIterator& b) { return a.p_ > b.p_; }
    friend bool operator<=(const CountingIterator& a, const CountingIterator& b) { return a.p_ <= b.p_; }
    friend bool operator>=(const CountingIterator& a, const CountingIterator& b) { return a.p_ >= b.p_; }
    const char32_t* Base() const { return p_; }

private:
    const char32_t* p_ = nullptr;
    int64_t* left_ = nullptr;
};

// One set of results per thread, kept: the matcher fills it anew for each
// match and needs no allocation for each text.
constinit xll::PerThread<boost::match_results<CountingIterator>> tFound;

template <class Run>
RegexOutcome Bounded(RegexBudget& budget, int64_t& left, size_t length, int64_t perCharacter, Run run) {
    if (budget.Spent()) return RegexOutcome::TooCostly;
    left += perCharacter * static_cast<int64_t>(length + 1);
    try {
        return run() ? RegexOutcome::Match : RegexOutcome::NoMatch;
    } catch (...) {
        // The budget ran out, or Boost's own complexity or memory limit was
        // reached: the answer is unknown, never a "no match".
        return RegexOutcome::TooCostly;
    }
}

template <class Unit>
std::u32string_view Decode(const Unit* p, size_t n, std::u32string& buffer) {
    buffer.clear();
    buffer.reserve(n);
    for (size_t i = 0; i < n;) buffer.push_back(xll::NextCodePoint(p, n, i));
    return buffer;
}

// Each thread decodes the texts it matches into one buffer.
std::u32string& ThreadBuffer() {
    static constinit xll::PerThread<std::u32string> tBuffer;
    return *tBuffer;
}

}  // namespace

std::u32string_view ToCodePoints(std::wstring_view text, std::u32string& buffer) {
    return Decode(text.data(), text.size(), buffer);
}

namespace {

// Characters with a meaning of their own in a Perl-syntax pattern.
bool IsSyntaxCharacter(char32_t c) {
    switch (c) {
        case '\\': case '^': case '$': case '.': case '|': case '?': case '*': case '+':
        case '(': case ')': case '[': case ']': case '{': case '}':
            return true;
        default:
            return false;
    }
}
bool IsQuantifier(char32_t c) { return c == '?' || c == '*' || c == '+' || c == '{'; }

// Whether `code` from `i` on has an alternative at the top level (outside
// every group and character class), which would let a match skip the
// prefix; true also for anything this reading does not follow (\Q...\E,
// an unclosed class), to be safe.
bool MayBranchAtTopLevel(std::u32string_view code, size_t i) {
    int depth = 0;
    for (; i < code.size(); ++i) {
        const char32_t c = code[i];
        if (c == '\\') {
            if (i + 1 < code.size() && (code[i + 1] == 'Q' || code[i + 1] == 'E')) return true;
            ++i;
        } else if (c == '[') {
            size_t j = i + 1;
            if (j < code.size() && code[j] == '^') ++j;
            if (j < code.size() && code[j] == ']') ++j;
            for (; j < code.size() && code[j] != ']'; ++j) {
                if (code[j] == '\\') ++j;
                else if (code[j] == '[') return true;  // a named class inside: not followed here
            }
            if (j >= code.size()) return true;
            i = j;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth < 0) return true;
        } else if (c == '|' && depth == 0) {
            return true;
        }
    }
    return false;
}

// The literal start of a pattern (after an optional "^"): the characters up
// to the first one with a syntax meaning or a quantifier.
void FindLiteralPrefix(std::u32string_view code, Regex::Compiled& out) {
    size_t i = !code.empty() && code[0] == '^' ? 1 : 0;
    std::u32string prefix;
    for (; i < code.size() && !IsSyntaxCharacter(code[i]); ++i) {
        // A quantifier may follow the character, also after a comment or a
        // flag group: "b" is not part of the start of "ab*" or "ab(?#c)*".
        if (i + 1 < code.size() && (IsQuantifier(code[i + 1]) || code.substr(i + 1, 2) == U"(?")) break;
        prefix.push_back(out.icase ? FoldCodePoint(code[i]) : code[i]);
    }
    // "abc" and "^abc$" match one text; $ at the very end adds nothing to a
    // whole-text match.
    const bool toEnd = i == code.size() || (i + 1 == code.size() && code[i] == '$');
    if (prefix.empty() || (!toEnd && MayBranchAtTopLevel(code, i))) return;
    out.literal = toEnd;
    out.prefix = std::move(prefix);
}

// The literal end of a pattern: the characters after its last one with a
// syntax meaning, unless that is a backslash (they would belong to an escape
// such as \x41 or \cA). Only for patterns without alternatives and without
// "(?" or "(*" groups, whose modifiers or verbs could change how the end reads.
void FindLiteralSuffix(std::u32string_view code, Regex::Compiled& out) {
    if (out.literal || code.find(U"(?") != code.npos || code.find(U"(*") != code.npos ||
        MayBranchAtTopLevel(code, 0))
        return;
    size_t last = code.size();
    while (last > 0 && !IsSyntaxCharacter(code[last - 1])) --last;
    if (last == 0 || code[last - 1] == '\\') return;
    for (size_t i = last; i < code.size(); ++i) out.suffix.push_back(out.icase ? FoldCodePoint(code[i]) : code[i]);
}

enum class PrefixTest { Fails, WholeMatch, NeedsMatcher };

// Tests a text against the pattern's literal start and end, decoding only
// as far as they reach (UTF-16 or UTF-32 units).
template <class Unit>
PrefixTest TestPrefix(const Regex::Compiled& re, const Unit* p, size_t n) {
    auto same = [&](char32_t c, char32_t want) { return (re.icase ? FoldCodePoint(c) : c) == want; };
    size_t i = 0;
    for (const char32_t want : re.prefix)
        if (i >= n || !same(xll::NextCodePoint(p, n, i), want)) return PrefixTest::Fails;
    if (re.literal) return i == n ? PrefixTest::WholeMatch : PrefixTest::Fails;
    size_t j = n;
    for (auto want = re.suffix.rbegin(); want != re.suffix.rend(); ++want)
        if (j == 0 || !same(xll::PreviousCodePoint(p, j), *want)) return PrefixTest::Fails;
    return PrefixTest::NeedsMatcher;
}

}  // namespace

Regex CompileRegex(std::wstring_view pattern, bool caseSensitive) {
    Regex r;
    try {
        std::u32string code;
        ToCodePoints(pattern, code);
        // Where each group stands in the pattern is kept for Rgx.SUBSTITUTE's
        // $^N, which tells apart groups closed at the same place by it.
        namespace rc = boost::regex_constants;
        const rc::syntax_option_type flags =
            rc::perl | rc::save_subexpression_location | (caseSensitive ? rc::normal : rc::icase);
        auto compiled = std::make_shared<Regex::Compiled>();
        regex_syntax::Reading boost = regex_syntax::ForBoost(code, !caseSensitive, FoldsAcrossClass);
        compiled->expression.assign(boost.pattern.data(), boost.pattern.data() + boost.pattern.size(), flags);
        compiled->inLookAround = std::move(boost.inLookAround);
        compiled->icase = !caseSensitive;
        FindLiteralPrefix(code, *compiled);
        FindLiteralSuffix(code, *compiled);
        r.compiled_ = std::move(compiled);
    } catch (...) {
        // an invalid pattern, or too large to compile: no expression
    }
    return r;
}

const std::u32string* Regex::LiteralText() const {
    return Valid() && compiled_->literal ? &compiled_->prefix : nullptr;
}

size_t Regex::GroupCount() const { return Valid() ? compiled_->expression.mark_count() : 0; }

// The literal start and end are tested on the text's own units, so a text
// they turn away (or a literal pattern's text) is never decoded.
template <class Unit>
RegexOutcome Regex::FullMatchUnits(const Unit* p, size_t n, RegexBudget& budget) const {
    if (!Valid()) return RegexOutcome::NoMatch;
    if (budget.Spent()) return RegexOutcome::TooCostly;
    switch (TestPrefix(*compiled_, p, n)) {
        case PrefixTest::Fails: return RegexOutcome::NoMatch;
        case PrefixTest::WholeMatch: return RegexOutcome::Match;
        case PrefixTest::NeedsMatcher: break;
    }
    std::u32string_view text;
    if constexpr (std::is_same_v<Unit, char32_t>) text = {p, n};
    else text = Decode(p, n, ThreadBuffer());
    const RegexOutcome outcome = Bounded(budget, budget.left_, text.size(), budget.perCharacter_, [&] {
        const CountingIterator first(text.data(), &budget.left_), last(text.data() + text.size(), &budget.left_);
        // A search held at the start that must reach the end is regex_match,
        // but for a \K in the pattern, which moves the start of the match
        // and so makes regex_match fail.
        boost::match_results<CountingIterator>& found = *tFound;
        return boost::regex_search(first, last, found, compiled_->expression,
                                   boost::regex_constants::match_continuous | boost::regex_constants::match_all);
    });
    if (outcome == RegexOutcome::TooCostly) budget.spent_ = true;
    return outcome;
}

RegexOutcome Regex::FullMatch(std::u32string_view text, RegexBudget& budget) const {
    return FullMatchUnits(text.data(), text.size(), budget);
}

RegexOutcome Regex::Search(std::u32string_view text, RegexBudget& budget, std::vector<RegexSpan>* groups) const {
    if (!Valid()) return RegexOutcome::NoMatch;
    const RegexOutcome outcome = Bounded(budget, budget.left_, text.size(), budget.perCharacter_, [&] {
        const CountingIterator first(text.data(), &budget.left_), last(text.data() + text.size(), &budget.left_);
        // Always with results: without them Boost searches with match_any,
        // which lets it give up on a start where a greedy repeat would have
        // found the match.
        boost::match_results<CountingIterator>& found = *tFound;
        if (!boost::regex_search(first, last, found, compiled_->expression)) return false;
        if (!groups) return true;
        groups->assign(found.size(), RegexSpan{});
        for (size_t i = 0; i < found.size(); ++i)
            if (found[i].matched)
                (*groups)[i] = {found[i].first.Base() - text.data(), found[i].second.Base() - text.data()};
        return true;
    });
    if (outcome == RegexOutcome::TooCostly) budget.spent_ = true;
    return outcome;
}

RegexOutcome Regex::FullMatch(std::wstring_view text, RegexBudget& budget) const {
    return FullMatchUnits(text.data(), text.size(), budget);
}

RegexOutcome Regex::Search(std::wstring_view text, RegexBudget& budget, std::vector<RegexSpan>* groups) const {
    return Search(ToCodePoints(text, ThreadBuffer()), budget, groups);
}

#if !defined(_WIN32)
std::u32string_view ToCodePoints(xll::XStringView text, std::u32string& buffer) {
    return Decode(text.data(), text.size(), buffer);
}

RegexOutcome Regex::FullMatch(xll::XStringView text, RegexBudget& budget) const {
    return FullMatchUnits(text.data(), text.size(), budget);
}

RegexOutcome Regex::Search(xll::XStringView text, RegexBudget& budget, std::vector<RegexSpan>* groups) const {
    return Search(ToCodePoints(text, ThreadBuffer()), budget, groups);
}
#endif
