#include "addin/regex.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "addin/regex_traits.h"
#include "toolkit/text.h"

// ------------------------------------------------------------------ character classes

namespace {

struct CategoryRange {
    char32_t first, last;
    int category;
};

constexpr CategoryRange kCategoryRanges[] = {
#include "addin/char_class_table.inc"
};

enum Category : int {
    Cn, Lu, Ll, Lt, Lm, Lo, Mn, Me, Mc, Nd, Nl, No, Zs, Zl, Zp, Cc, Cf, Co, Cs,
    Pd, Ps, Pe, Pc, Po, Sm, Sc, Sk, So, Pi, Pf, kCategoryCount
};

using Mask = UnicodeRegexTraits::char_class_type;
constexpr Mask Bit(int category) { return Mask{1} << category; }
constexpr Mask kLetter = Bit(Lu) | Bit(Ll) | Bit(Lt) | Bit(Lm) | Bit(Lo);
constexpr Mask kMark = Bit(Mn) | Bit(Me) | Bit(Mc);
constexpr Mask kNumber = Bit(Nd) | Bit(Nl) | Bit(No);
constexpr Mask kSeparator = Bit(Zs) | Bit(Zl) | Bit(Zp);
constexpr Mask kOther = Bit(Cn) | Bit(Cc) | Bit(Cf) | Bit(Co) | Bit(Cs);
constexpr Mask kPunctuation = Bit(Pd) | Bit(Ps) | Bit(Pe) | Bit(Pc) | Bit(Po) | Bit(Pi) | Bit(Pf);
constexpr Mask kSymbol = Bit(Sm) | Bit(Sc) | Bit(Sk) | Bit(So);
constexpr Mask kAllCategories = Bit(kCategoryCount) - 1;
// Properties beyond the general category.
constexpr Mask kBlank = Bit(kCategoryCount + 0);
constexpr Mask kSpace = Bit(kCategoryCount + 1);
constexpr Mask kHexDigit = Bit(kCategoryCount + 2);
constexpr Mask kUnderscore = Bit(kCategoryCount + 3);
constexpr Mask kBeyondLatin1 = Bit(kCategoryCount + 4);
constexpr Mask kAny = Bit(kCategoryCount + 5);
constexpr Mask kAscii = Bit(kCategoryCount + 6);
constexpr Mask kHorizontal = Bit(kCategoryCount + 7);
constexpr Mask kVertical = Bit(kCategoryCount + 8);

bool IsVerticalSpace(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool IsSpace(char32_t c, int category) {
    return c == 0x09 || IsVerticalSpace(c) || category == Zs || category == Zl || category == Zp;
}

// Class names as Boost's own default list orders them.
constexpr Mask kDefaultClassMasks[] = {
    kLetter | Bit(Nd),                             // alnum
    kLetter,                                       // alpha
    kBlank,                                        // blank
    Bit(Cc) | Bit(Cf) | Bit(Zl) | Bit(Zp),         // cntrl
    Bit(Nd),                                       // d
    Bit(Nd),                                       // digit
    kAllCategories & ~(kOther | kSeparator),       // graph
    kHorizontal,                                   // h
    Bit(Ll),                                       // l
    Bit(Ll),                                       // lower
    kAllCategories & ~kOther,                      // print
    kPunctuation,                                  // punct
    kSpace,                                        // s
    kSpace,                                        // space
    Bit(Lu),                                       // u
    kBeyondLatin1,                                 // unicode
    Bit(Lu),                                       // upper
    kVertical,                                     // v
    kLetter | Bit(Nd) | Bit(Mn) | kUnderscore,     // w
    kLetter | Bit(Nd) | Bit(Mn) | kUnderscore,     // word
    kHexDigit,                                     // xdigit
};

// Unicode property names for \p{...}, compared without case, blanks, "-" or "_".
struct NamedMask {
    const char* name;
    Mask mask;
};
constexpr NamedMask kPropertyNames[] = {
    {"any", kAny}, {"ascii", kAscii}, {"assigned", kAllCategories & ~Bit(Cn)},
    {"l", kLetter}, {"letter", kLetter}, {"lu", Bit(Lu)}, {"uppercaseletter", Bit(Lu)},
    {"ll", Bit(Ll)}, {"lowercaseletter", Bit(Ll)}, {"lt", Bit(Lt)}, {"titlecaseletter", Bit(Lt)},
    {"lm", Bit(Lm)}, {"modifierletter", Bit(Lm)}, {"lo", Bit(Lo)}, {"otherletter", Bit(Lo)},
    {"m", kMark}, {"mark", kMark}, {"mn", Bit(Mn)}, {"nonspacingmark", Bit(Mn)}, {"mc", Bit(Mc)},
    {"spacingmark", Bit(Mc)}, {"me", Bit(Me)}, {"enclosingmark", Bit(Me)},
    {"n", kNumber}, {"number", kNumber}, {"nd", Bit(Nd)}, {"decimalnumber", Bit(Nd)}, {"nl", Bit(Nl)},
    {"letternumber", Bit(Nl)}, {"no", Bit(No)}, {"othernumber", Bit(No)},
    {"p", kPunctuation}, {"punctuation", kPunctuation}, {"pc", Bit(Pc)}, {"connectorpunctuation", Bit(Pc)},
    {"pd", Bit(Pd)}, {"dashpunctuation", Bit(Pd)}, {"ps", Bit(Ps)}, {"openpunctuation", Bit(Ps)},
    {"pe", Bit(Pe)}, {"closepunctuation", Bit(Pe)}, {"pi", Bit(Pi)}, {"initialpunctuation", Bit(Pi)},
    {"pf", Bit(Pf)}, {"finalpunctuation", Bit(Pf)}, {"po", Bit(Po)}, {"otherpunctuation", Bit(Po)},
    {"s", kSymbol}, {"symbol", kSymbol}, {"sm", Bit(Sm)}, {"mathsymbol", Bit(Sm)}, {"sc", Bit(Sc)},
    {"currencysymbol", Bit(Sc)}, {"sk", Bit(Sk)}, {"modifiersymbol", Bit(Sk)}, {"so", Bit(So)},
    {"othersymbol", Bit(So)},
    {"z", kSeparator}, {"separator", kSeparator}, {"zs", Bit(Zs)}, {"spaceseparator", Bit(Zs)},
    {"zl", Bit(Zl)}, {"lineseparator", Bit(Zl)}, {"zp", Bit(Zp)}, {"paragraphseparator", Bit(Zp)},
    {"c", kOther}, {"other", kOther}, {"cc", Bit(Cc)}, {"control", Bit(Cc)}, {"cf", Bit(Cf)},
    {"format", Bit(Cf)}, {"co", Bit(Co)}, {"privateuse", Bit(Co)}, {"cs", Bit(Cs)}, {"surrogate", Bit(Cs)},
    {"cn", Bit(Cn)}, {"unassigned", Bit(Cn)},
};

}  // namespace

int UnicodeRegexTraits::Category(char32_t c) {
    const auto* end = std::end(kCategoryRanges);
    const auto* it = std::upper_bound(std::begin(kCategoryRanges), end, c,
                                      [](char32_t v, const CategoryRange& r) { return v < r.first; });
    if (it == std::begin(kCategoryRanges)) return Cn;
    --it;
    return c <= it->last ? it->category : Cn;
}

bool IsWhiteSpace(char32_t c) {
    if (c < 0x80) return c == ' ' || c == 0x09 || (c >= 0x0A && c <= 0x0D);
    return IsSpace(c, UnicodeRegexTraits::Category(c));
}

boost::regex_constants::syntax_type UnicodeRegexTraits::syntax_type(char_type c) const {
    return c > 0 && c < 0x7F ? boost::BOOST_REGEX_DETAIL_NS::get_default_syntax_type(static_cast<char>(c))
                             : boost::regex_constants::syntax_char;
}

boost::regex_constants::escape_syntax_type UnicodeRegexTraits::escape_syntax_type(char_type c) const {
    return c > 0 && c < 0x7F ? boost::BOOST_REGEX_DETAIL_NS::get_default_escape_syntax_type(static_cast<char>(c))
                             : boost::regex_constants::syntax_char;
}

UnicodeRegexTraits::char_type UnicodeRegexTraits::toupper(char_type c) const {
    return c - U'a' < 26u ? c - 32 : c;
}

UnicodeRegexTraits::string_type UnicodeRegexTraits::transform_primary(const char_type* p1, const char_type* p2) const {
    string_type out(p1, p2);
    for (char32_t& c : out) c = FoldCodePoint(c);
    return out;
}

UnicodeRegexTraits::char_class_type UnicodeRegexTraits::lookup_classname(const char_type* p1,
                                                                         const char_type* p2) const {
    const int id = boost::BOOST_REGEX_DETAIL_NS::get_default_class_id(p1, p2);
    if (id >= 0) return kDefaultClassMasks[id];
    std::string name;
    for (const char_type* p = p1; p != p2; ++p) {
        if (*p == ' ' || *p == '-' || *p == '_') continue;
        if (*p >= 0x7F) return 0;
        name.push_back(static_cast<char>(FoldCodePoint(*p)));
    }
    for (const NamedMask& n : kPropertyNames)
        if (name == n.name) return n.mask;
    return 0;
}

UnicodeRegexTraits::string_type UnicodeRegexTraits::lookup_collatename(const char_type* p1, const char_type* p2) const {
    if (std::all_of(p1, p2, [](char_type c) { return c < 0x7F; })) {
        const std::string name = boost::BOOST_REGEX_DETAIL_NS::lookup_default_collate_name(std::string(p1, p2));
        if (!name.empty()) return string_type(name.begin(), name.end());
    }
    if (p2 - p1 == 1) return string_type(p1, p2);
    return {};
}

bool UnicodeRegexTraits::isctype(char_type c, char_class_type mask) const {
    const int category = Category(c);
    if (mask & Bit(category)) return true;
    if ((mask & kBlank) && (c == 0x09 || category == Zs)) return true;
    if ((mask & kSpace) && IsSpace(c, category)) return true;
    if ((mask & kHexDigit) && value(c, 16) >= 0) return true;
    if ((mask & kUnderscore) && c == '_') return true;
    if ((mask & kBeyondLatin1) && c >= 0x100) return true;
    if ((mask & kAny) && c <= 0x10FFFF) return true;
    if ((mask & kAscii) && c < 0x80) return true;
    if ((mask & kVertical) && IsVerticalSpace(c)) return true;
    if ((mask & kHorizontal) && !IsVerticalSpace(c) && IsSpace(c, category)) return true;
    return false;
}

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
    thread_local std::u32string buffer;
    return buffer;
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
        if (i + 1 < code.size() && IsQuantifier(code[i + 1])) break;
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
        const boost::regex_constants::syntax_option_type flags =
            caseSensitive ? boost::regex_constants::perl : boost::regex_constants::perl | boost::regex_constants::icase;
        auto compiled = std::make_shared<Regex::Compiled>();
        compiled->expression.assign(code.data(), code.data() + code.size(), flags);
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
        // One set of results per thread, kept: the matcher fills it anew and
        // needs no allocation for each text.
        thread_local boost::match_results<CountingIterator> found;
        return boost::regex_match(first, last, found, compiled_->expression, boost::regex_constants::match_any);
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
        if (!groups) return boost::regex_search(first, last, compiled_->expression, boost::regex_constants::match_any);
        boost::match_results<CountingIterator> found;
        if (!boost::regex_search(first, last, found, compiled_->expression)) return false;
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
