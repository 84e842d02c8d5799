// Rgx.ISLIKE, Rgx.FIND, Rgx.LEN, Rgx.MID and Rgx.SUBSTITUTE: regular
// expressions applied to a text or to each element of an array, with one
// pattern for all elements, or a pattern per element, per row or per column.
// The answer has the shape of the text argument.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "addin/orvandel.h"
#include "addin/regex.h"
#include "addin/regex_traits.h"
#include "lookup/regex_values.h"

namespace {

// ------------------------------------------------------------------ records

using xll::ArgKind;
using xll::ArgSpec;

constexpr const wchar_t* kSearchedHelp =
    L"Constant, range or array containing the string(s) to be searched for the Regex Pattern(s).";
constexpr const wchar_t* kSearchRegexHelp = L"the Regular Expression(s) to use for the search";
constexpr const wchar_t* kCaseSearchHelp = L"Optional. True to do Case-sensitive searching. Default FALSE";
constexpr const wchar_t* kNthFindHelp = L"Optional - Default 1: returns the Nth match of the substring. ";

constexpr ArgSpec Value(const wchar_t* name, const wchar_t* help) { return {name, "Q", ArgKind::Value, 0, L"", help}; }
constexpr ArgSpec Nth(unsigned flags, const wchar_t* defaultText, const wchar_t* help) {
    return {L"Nth", "Q", ArgKind::Int, flags, defaultText, help};
}
constexpr ArgSpec CaseSensitive(const wchar_t* help) {
    return {L"Case_Sensitive", "Q", ArgKind::Boolean, 32, L"false", help};
}

constexpr ArgSpec kIsLikeArgs[] = {
    Value(L"Text", L"Constant, range or array containing the strings to be matched againts the Regex Pattern."),
    Value(L"RegExp", L"the Regular Expression(s) to use for pattern matching"),
    CaseSensitive(L"Optional. True to do Case-sensitive pattern matching. Default FALSE"),
    {L"Partial_Match", "Q", ArgKind::Boolean, 160, L"false",
     L"Optional, default False. If False the Regexp is checked against the entire Text-string: if True a match to "
     L"a part of theText is allowed"}};
constexpr ArgSpec kFindArgs[] = {
    Value(L"RegExp", kSearchRegexHelp),
    Value(L"Within_Text", L"Constant, range or array containing the text string(s) to be searched for the Regex "
                          L"Pattern(s)."),
    Nth(240, L"1", kNthFindHelp), CaseSensitive(kCaseSearchHelp)};
constexpr ArgSpec kLenArgs[] = {Value(L"RegExp", kSearchRegexHelp), Value(L"Within_Text", kSearchedHelp),
                                Nth(240, L"1", kNthFindHelp), CaseSensitive(kCaseSearchHelp)};
constexpr ArgSpec kSubstituteArgs[] = {
    Value(L"Text", kSearchedHelp), Value(L"RegExp", kSearchRegexHelp),
    Value(L"New_Text", L"Optional: The text(s) used to replace the substring(s) that match the RegExp Pattern. If "
                       L"omitted the matching substrings are removed."),
    Nth(224, L"0",
        L"Optional - Default 0: if >0 replaces only the Nth match of the substring. If 0 all matches found are "
        L"replaced."),
    CaseSensitive(kCaseSearchHelp)};
constexpr ArgSpec kMidArgs[] = {
    Value(L"Text", kSearchedHelp), Value(L"RegExp", kSearchRegexHelp),
    Nth(224, L"1",
        L"Optional - Default 1: if >0 returns only the Nth match of the substring. If 0 all matches found are "
        L"returned."),
    CaseSensitive(kCaseSearchHelp)};

#define ORV_RGX_SEARCHES L"Searches a string (or a rectangular array/range) for substrings that match a Regular " \
                         L"Expression pattern (or a rectangular array/ range of patterns), "

constexpr xll::FunctionSpec Spec(const wchar_t* name, const char* export12, uint16_t topic, const wchar_t* help,
                                 std::span<const ArgSpec> args) {
    return {name, export12, nullptr, nullptr, 1, L"7", topic, xll::kThreadSafe, help, args};
}

constexpr xll::FunctionSpec kIsLike = Spec(
    L"Rgx.ISLIKE", "Rgx_ISLIKE_12", 1047,
    L"Checks that a Regular Expression pattern (or array/range of patterns) matches ALL or optionally PART of a "
    L"single text string (or rectangular array/ range). Returns a single TRUE/FALSE or an array of TRUE/FALSE.",
    kIsLikeArgs);
constexpr xll::FunctionSpec kFind = Spec(
    L"Rgx.FIND", "Rgx_FIND_12", 1048,
    L"Searches a text-string (or a rectangular array/range) for a substring that matches a Regular Expression "
    L"pattern (or array/range of patterns). Returns the position(s) (1-based)  of the first character of the Nth "
    L"substring matching the RegExp.",
    kFindArgs);
constexpr xll::FunctionSpec kLen = Spec(
    L"Rgx.LEN", "Rgx_LEN_12", 1049,
    L"Searches within a text string (or a rectangular array/range) for a substring that matches a Regular "
    L"Expression pattern (or a rectangular array/ range of patterns). Returns the length (or array of lengths) of "
    L"the Nth substring matching the RegExp.",
    kLenArgs);
constexpr xll::FunctionSpec kSubstitute =
    Spec(L"Rgx.SUBSTITUTE", "Rgx_SUBSTITUTE_12", 1050,
         ORV_RGX_SEARCHES L"and replaces the matched substrings with New_Text", kSubstituteArgs);
constexpr xll::FunctionSpec kMid =
    Spec(L"Rgx.MID", "Rgx_MID_12", 1104, ORV_RGX_SEARCHES L"and returns the Nth matching substring.", kMidArgs);

#undef ORV_RGX_SEARCHES

// ------------------------------------------------------------------ options

int64_t ReadNth(const CXlOper& nth, unsigned flags, int32_t defaultValue) {
    const xll::CScalarConvertParams<int32_t> params{L"Nth", flags, defaultValue};
    return std::llabs(int64_t{xll::XlReadScalarLong(nth, params)});  // INT_MIN too
}

bool ReadCaseSensitive(const CXlOper& caseSensitive) {
    static const xll::CScalarConvertParams<bool> kCase{L"Case_Sensitive", xll::kBlankMissing, false};
    return xll::XlReadScalarBool(caseSensitive, kCase);
}

// ------------------------------------------------------------------ pattern modes

// Which element of a pattern (or replacement) argument serves element (i, j)
// of the text: one for all, one per element, per row or per column.
enum class Mode { None, Single, Element, Row, Column };

Mode ModeFor(ValueShape arg, ValueShape text) {
    if (arg.rows == 1 && arg.cols == 1) return Mode::Single;
    if (arg.rows == text.rows) {
        if (arg.cols == text.cols) return Mode::Element;
        if (arg.cols == 1) return Mode::Row;
    }
    if (arg.rows == 1 && arg.cols == text.cols) return Mode::Column;
    return Mode::None;
}

// The element of `arg` that serves text element (i, j); a one-element array
// is its element.
xll::CXlCell ServingElement(const CXlOper& arg, Mode mode, int i, int j) {
    switch (mode) {
        case Mode::Element: return arg.Cell(i, j);
        case Mode::Row: return arg.Cell(i, 0);
        case Mode::Column: return arg.Cell(0, j);
        default: return arg.Cell(0, 0);
    }
}

// The compiled patterns of one call: each pattern element is compiled the
// first time an element needs it and kept for the others it serves.
class Patterns {
public:
    Patterns(const CXlOper& arg, Mode mode, ValueShape text, bool caseSensitive)
        : arg_(arg), mode_(mode), caseSensitive_(caseSensitive) {
        slots_.resize(mode == Mode::Row ? text.rows : mode == Mode::Column ? text.cols : 1);
        tried_.assign(slots_.size(), false);
    }

    // The pattern of text element (i, j); null for an error value or a
    // pattern that does not compile.
    const Regex* For(int i, int j) {
        const size_t slot = mode_ == Mode::Row ? i : mode_ == Mode::Column ? j : 0;
        if (mode_ == Mode::Element) tried_[0] = false;  // every element has its own
        if (!tried_[slot]) {
            tried_[slot] = true;
            const xll::CXlCell p = ServingElement(arg_, mode_, i, j);
            slots_[slot] = p.IsErr() ? Regex()
                                     : CompileRegex(WideFromCodePoints(ValueCodePoints(p.Raw(), text_, NumberText::Fixed)),
                                                    caseSensitive_);
        }
        return slots_[slot] ? &slots_[slot] : nullptr;
    }

private:
    const CXlOper& arg_;
    Mode mode_;
    bool caseSensitive_;
    std::vector<Regex> slots_;
    std::vector<bool> tried_;
    std::u32string text_;
};

// ------------------------------------------------------------------ the match walk

// A match found by the walk: where the rest it was found in begins, and the
// match's place in the whole text, in code points.
struct WalkMatch {
    size_t rest = 0, begin = 0, end = 0;
};

// Where the walk goes on after a match: past its end, or one character past
// an empty match, as a global search does, so that the walk always ends.
size_t NextOffset(const WalkMatch& m) { return m.end > m.begin ? m.end : m.begin + 1; }

// One step: the first match in the rest of the text from `offset`, searched
// as a text of its own (so ^ and \b see the rest's start).
RegexOutcome SearchRest(const Regex& re, std::u32string_view text, size_t offset, RegexBudget& budget,
                        std::vector<RegexSpan>& groups, WalkMatch& m) {
    const RegexOutcome found = re.Search(text.substr(offset), budget, &groups);
    if (found == RegexOutcome::Match)
        m = {offset, offset + static_cast<size_t>(groups[0].begin), offset + static_cast<size_t>(groups[0].end)};
    return found;
}

// Finds the Nth match; the walk ends without one when it reaches the text's end.
RegexOutcome WalkToNth(const Regex& re, std::u32string_view text, int64_t nth, RegexBudget& budget, WalkMatch& m) {
    std::vector<RegexSpan> groups;
    size_t offset = 0;
    for (int64_t k = 1;; ++k) {
        const RegexOutcome found = SearchRest(re, text, offset, budget, groups, m);
        if (found != RegexOutcome::Match || k == nth) return found;
        offset = NextOffset(m);
        if (offset >= text.size()) return RegexOutcome::NoMatch;
    }
}

// Every match of the walk in order (Rgx.MID with Nth 0).
RegexOutcome CollectMatches(const Regex& re, std::u32string_view text, RegexBudget& budget,
                            std::vector<std::u32string_view>& matches) {
    std::vector<RegexSpan> groups;
    WalkMatch m;
    for (size_t offset = 0; offset < text.size(); offset = NextOffset(m)) {
        const RegexOutcome found = SearchRest(re, text, offset, budget, groups, m);
        if (found == RegexOutcome::TooCostly) return found;
        if (found == RegexOutcome::NoMatch) break;
        matches.push_back(text.substr(m.begin, m.end - m.begin));
    }
    return RegexOutcome::Match;
}

// ------------------------------------------------------------------ replacements

std::u32string_view Span(const char32_t* first, const char32_t* last) {
    return {first, static_cast<size_t>(last - first)};
}

// Where a replacement is written: the answer text of one cell, or, with no
// text, only its length counted (an answer's size, measured before it is
// built). Either ends, with TooLong, before the text outgrows a cell: such
// an answer is #VALUE! whatever would follow, so a text whose every
// character is replaced by a long one is never built whole.
class CellText {
public:
    struct TooLong {};
    explicit CellText(std::u32string* out) : out_(out) {}
    void Append(std::u32string_view run) { Append(run, Utf16Length(run)); }
    // `units`: the run's length in UTF-16 units.
    void Append(std::u32string_view run, size_t units) {
        if (units > kMaxUnits - units_) throw TooLong{};
        units_ += units;
        if (out_) out_->append(run);
    }
    // The text so far; null when only counting.
    std::u32string* Text() const { return out_; }
    size_t Units() const { return units_; }

private:
    static constexpr size_t kMaxUnits = static_cast<size_t>(xll::kMaxTextLength);
    std::u32string* out_;
    size_t units_ = 0;  // UTF-16 units of the text so far
};

// A replacement text in Perl's form, read once into runs of literal
// characters and the parts a match fills in: $& (or $0) the match, $n and
// ${n} a sub-expression, $+{name} a named one, $` the text before the match
// (from the start of the text), $' the text after it, $+ the highest
// sub-expression that took part, $^N (or ${^N}) the one that closed last, $$ a dollar
// sign; \n \t \xHH \x{H...} \cX and the like; \1 to \9 sub-expressions; and
// the case changes \L \U (up to \E or the end) and \l \u (the next
// character), which nest as in Perl: "\u\L$&" is the match in lower case
// with a capital first letter.
class Replacement {
public:
    explicit Replacement(std::u32string_view format) { Read(format); }

    // The most UTF-16 units the replacement of one match takes in a text of
    // `textUnits` units: its own characters, and the whole text for each
    // part a match fills in.
    int64_t MostUnits(int64_t textUnits) const { return ownUnits_ + fills_ * textUnits; }

    // Appends the replacement of the match `m` of a search in `text` by `re`.
    // Counting only, the case changes are left out: the simple case mappings
    // keep each character's length in UTF-16 units.
    void Append(const boost::match_results<const char32_t*>& m, const Regex::Compiled& re, std::u32string_view text,
                CellText& out) const {
        struct Open {
            char32_t change;
            size_t from;
        };
        std::vector<Open> open;
        std::u32string* const s = out.Text();
        auto close = [&] {
            const Open o = open.back();
            open.pop_back();
            if (o.from >= s->size()) return;
            std::u32string& t = *s;
            switch (o.change) {
                case 'L': for (size_t k = o.from; k < t.size(); ++k) t[k] = LowerCodePoint(t[k]); break;
                case 'U': for (size_t k = o.from; k < t.size(); ++k) t[k] = UpperCodePoint(t[k]); break;
                case 'l': t[o.from] = LowerCodePoint(t[o.from]); break;
                case 'u': t[o.from] = UpperCodePoint(t[o.from]); break;
            }
        };
        auto spanOpen = [&](char32_t change) {
            return std::any_of(open.begin(), open.end(), [&](const Open& o) { return o.change == change; });
        };
        for (const Piece& p : pieces_) {
            switch (p.kind) {
                case Kind::Run: out.Append(std::u32string_view(runs_).substr(p.from, p.to - p.from), p.units); break;
                case Kind::Group: PutSub(m[static_cast<int>(p.from)], out); break;
                case Kind::Named:
                    PutSub(m.named_subexpression(names_.data() + p.from, names_.data() + p.to), out);
                    break;
                case Kind::Before: out.Append(Span(text.data(), m[0].first)); break;
                case Kind::After: out.Append(Span(m[0].second, text.data() + text.size())); break;
                case Kind::LastGroup: {
                    int k = static_cast<int>(m.size()) - 1;
                    while (k > 0 && !m[k].matched) --k;
                    if (k > 0) PutSub(m[k], out);
                    break;
                }
                case Kind::LastClosed: {
                    const int k = LastClosed(m, re);
                    if (k > 0) PutSub(m[k], out);
                    break;
                }
                case Kind::CaseChange:
                    if (!s) break;
                    if (p.change == 'E') {
                        // \E ends the one-character changes opened last and one \L or \U.
                        while (!open.empty()) {
                            const char32_t change = open.back().change;
                            close();
                            if (change == 'L' || change == 'U') break;
                        }
                    } else {
                        // A new \L or \U ends the spans opened since the open one, and it.
                        if (p.change == 'L' || p.change == 'U')
                            while (spanOpen('L') || spanOpen('U')) close();
                        open.push_back({p.change, s->size()});
                    }
                    break;
            }
        }
        while (!open.empty()) close();
    }

private:
    enum class Kind { Run, Group, Named, Before, After, LastGroup, LastClosed, CaseChange };
    struct Piece {
        Kind kind;
        size_t from = 0, to = 0;  // Run: its span of runs_; Named: its span of names_; Group: its number
        size_t units = 0;         // Run: its length in UTF-16 units
        char32_t change = 0;      // CaseChange: L, U, l, u or E
    };

    static void PutSub(const boost::sub_match<const char32_t*>& sub, CellText& out) {
        if (sub.matched) out.Append(Span(sub.first, sub.second));
    }

    // The group that closed last ($^N), 0 for none: of the groups that took
    // part, the one ending furthest on, and of those the one whose ")" comes
    // last in the pattern (an enclosing group closes after the groups inside
    // it). Boost's own record of it also takes a group whose attempt failed
    // and was undone, which it makes before any character its start map
    // cannot turn away (any beyond U+00FF). A group that ends after the match
    // outside a look-ahead kept its text from an attempt the match went back
    // past (inside an atomic group), which its own $n shows: it closed last
    // only when no other group took part.
    static int LastClosed(const boost::match_results<const char32_t*>& m, const Regex::Compiled& re) {
        int last = 0, kept = 0;
        const UnicodeRegex& e = re.expression;
        const auto later = [&](int k, int than) {
            return than == 0 || m[k].second > m[than].second ||
                   (m[k].second == m[than].second && e.subexpression(k - 1).second > e.subexpression(than - 1).second);
        };
        for (int k = 1; k < static_cast<int>(m.size()); ++k) {
            if (!m[k].matched) continue;
            const size_t index = static_cast<size_t>(k - 1);
            if (m[k].second > m[0].second && !(index < re.inLookAround.size() && re.inLookAround[index])) {
                if (later(k, kept)) kept = k;
            } else if (later(k, last)) {
                last = k;
            }
        }
        return last ? last : kept;
    }

    // The number at `i` in `radix`, at most `limit` digits, with i moved
    // past it; -1 when there is no digit. Large numbers saturate.
    int64_t Number(size_t& i, int radix, size_t limit = std::u32string::npos) const {
        int64_t v = -1;
        for (size_t n = 0; i < format_.size() && n < limit; ++i, ++n) {
            const int d = UnicodeRegexTraits().value(format_[i], radix);
            if (d < 0) break;
            v = std::min<int64_t>((v < 0 ? 0 : v) * radix + d, int64_t{1} << 40);
        }
        return v;
    }

    // Characters of the replacement as they are, joined to the run before.
    void Run(std::u32string_view characters) {
        if (pieces_.empty() || pieces_.back().kind != Kind::Run) pieces_.push_back({Kind::Run, runs_.size(), runs_.size()});
        runs_.append(characters);
        pieces_.back().to = runs_.size();
    }
    void Literal(size_t from, size_t to) { Run(format_.substr(from, to - from)); }
    void Character(int64_t c) {
        // Beyond the last code point: the replacement character.
        const char32_t one = c <= 0x10FFFF ? static_cast<char32_t>(c) : char32_t{0xFFFD};
        Run(std::u32string_view(&one, 1));
    }
    void Fill(Kind kind, size_t from = 0, size_t to = 0) { pieces_.push_back({kind, from, to}); }

    // Whether `name` is at i (followed by "}" when `brace`); i moved past it.
    bool Name(size_t& i, std::u32string_view name, bool brace) const {
        if (format_.compare(i, name.size(), name) != 0) return false;
        const size_t after = i + name.size();
        if (brace && (after >= format_.size() || format_[after] != '}')) return false;
        i = after + (brace ? 1 : 0);
        return true;
    }

    // After "$" at i - 1.
    void ReadDollar(size_t& i) {
        const size_t dollar = i - 1;
        if (i == format_.size()) return Literal(dollar, i);
        switch (format_[i]) {
            case '&': ++i; Fill(Kind::Group, 0); return;
            case '`': ++i; Fill(Kind::Before); return;
            case '\'': ++i; Fill(Kind::After); return;
            case '$': ++i; Literal(dollar, dollar + 1); return;
            case '+': {
                ++i;
                if (i < format_.size() && format_[i] == '{') {
                    const size_t close = format_.find('}', i);
                    if (close != format_.npos) {
                        Fill(Kind::Named, names_.size(), names_.size() + (close - i - 1));
                        names_.append(format_.substr(i + 1, close - i - 1));
                        i = close + 1;
                        return;
                    }
                }
                Fill(Kind::LastGroup);
                return;
            }
            default: break;
        }
        const bool brace = format_[i] == '{';
        size_t j = i + (brace ? 1 : 0);
        const int64_t n = Number(j, 10);
        if (n >= 0 && (!brace || (j < format_.size() && format_[j] == '}'))) {
            Fill(Kind::Group, static_cast<size_t>(std::min<int64_t>(n, INT32_MAX)));
            i = j + (brace ? 1 : 0);
            return;
        }
        // The English names of Perl's match variables; ${^N} is $^N.
        j = i + (brace ? 1 : 0);
        const bool caret = brace && j < format_.size() && format_[j] == '^';
        if (caret) ++j;
        if (Name(j, U"MATCH", brace)) Fill(Kind::Group, 0);
        else if (Name(j, U"PREMATCH", brace)) Fill(Kind::Before);
        else if (Name(j, U"POSTMATCH", brace)) Fill(Kind::After);
        else if (Name(j, U"LAST_PAREN_MATCH", brace)) Fill(Kind::LastGroup);
        else if (Name(j, U"LAST_SUBMATCH_RESULT", brace) || Name(j, caret ? U"N" : U"^N", brace))
            Fill(Kind::LastClosed);
        else return Literal(dollar, dollar + 1);  // a plain dollar sign
        i = j;
    }

    // After "\" at i - 1.
    void ReadEscape(size_t& i) {
        if (i == format_.size()) return Literal(i - 1, i);
        const char32_t c = format_[i++];
        switch (c) {
            case 'a': return Character('\a');
            case 'e': return Character(27);
            case 'f': return Character('\f');
            case 'n': return Character('\n');
            case 'r': return Character('\r');
            case 't': return Character('\t');
            case 'v': return Character('\v');
            case 'x': {
                if (i < format_.size() && format_[i] == '{') {
                    size_t j = i + 1;
                    const int64_t v = Number(j, 16);
                    if (v < 0) {  // "x{" as it is
                        ++i;
                        return Literal(i - 2, i);
                    }
                    if (j >= format_.size() || format_[j] != '}') return Literal(i - 1, i);  // "x"
                    i = j + 1;
                    return Character(v);
                }
                const int64_t v = Number(i, 16, 2);
                return v < 0 ? Literal(i - 1, i) : Character(v);
            }
            case 'c':
                if (i == format_.size()) return Literal(i - 1, i);
                return Character(format_[i++] % 32);
            case 'L': case 'U': case 'l': case 'u': case 'E': {
                // A change ended at once does nothing; "\L\u" and "\U\l" read
                // as "\u\L" and "\l\U".
                if (c != 'E' && format_.compare(i, 2, U"\\E") == 0) {
                    i += 2;
                    return;
                }
                if (i + 1 < format_.size() && format_[i] == '\\' &&
                    ((c == 'L' && format_[i + 1] == 'u') || (c == 'U' && format_[i + 1] == 'l'))) {
                    pieces_.push_back({Kind::CaseChange, 0, 0, 0, format_[i + 1]});
                    i += 2;
                }
                pieces_.push_back({Kind::CaseChange, 0, 0, 0, c});
                return;
            }
            default: break;
        }
        if (c >= '1' && c <= '9') return Fill(Kind::Group, static_cast<size_t>(c - '0'));
        if (c == '0') {  // octal, the 0 and up to three digits more
            --i;
            return Character(Number(i, 8, 4));
        }
        Literal(i - 1, i);  // any other character as it is
    }

    void Read(std::u32string_view format) {
        format_ = format;
        for (size_t i = 0; i < format_.size();) {
            const char32_t c = format_[i++];
            if (c == '$') ReadDollar(i);
            else if (c == '\\') ReadEscape(i);
            else Literal(i - 1, i);
        }
        format_ = {};
        for (Piece& p : pieces_) {
            if (p.kind == Kind::Run) {
                p.units = Utf16Length(std::u32string_view(runs_).substr(p.from, p.to - p.from));
                ownUnits_ += static_cast<int64_t>(p.units);
            } else if (p.kind != Kind::CaseChange) {
                ++fills_;
            }
        }
    }

    std::u32string_view format_;  // while it is read
    std::u32string runs_;         // the characters of every run, one after another
    std::u32string names_;        // the names of $+{name}, one after another
    std::vector<Piece> pieces_;
    int64_t ownUnits_ = 0;  // UTF-16 units of the runs
    int64_t fills_ = 0;     // parts a match fills in
};

// `text` with every match, or only the first, replaced, appended to `out`;
// `whole` is the whole text `text` ends, the text $` reads from. A bounded
// search comes first, so that a pattern too costly to match is answered as
// such; Boost's own limits bound the replacing. Throws CellText::TooLong.
RegexOutcome ReplaceMatches(const Regex& re, std::u32string_view whole, size_t from, const Replacement& replacement,
                            bool firstOnly, RegexBudget& budget, CellText& out) {
    const std::u32string_view text = whole.substr(from);
    const RegexOutcome found = re.Search(text, budget);
    if (found != RegexOutcome::Match) {
        if (found == RegexOutcome::NoMatch) out.Append(text);
        return found;
    }
    try {
        using Matches = boost::regex_iterator<const char32_t*, char32_t, UnicodeRegexTraits>;
        const char32_t* last = text.data();
        for (Matches m(text.data(), text.data() + text.size(), re.Native().expression), end; m != end; ++m) {
            out.Append(Span(last, (*m)[0].first));
            replacement.Append(*m, re.Native(), whole, out);
            last = (*m)[0].second;
            if (firstOnly) break;
        }
        out.Append(Span(last, text.data() + text.size()));
        return RegexOutcome::Match;
    } catch (const CellText::TooLong&) {
        throw;
    } catch (...) {
        return RegexOutcome::TooCostly;
    }
}

// Rgx.SUBSTITUTE of one text into `out`: every match replaced (Nth 0), or
// only the Nth. NoMatch when there is no Nth match (the element is kept as
// it is). Throws CellText::TooLong.
RegexOutcome Substitute(const Regex& re, std::u32string_view text, const Replacement& replacement, int64_t nth,
                        RegexBudget& budget, CellText& out) {
    if (nth == 0) {
        const RegexOutcome r = ReplaceMatches(re, text, 0, replacement, false, budget, out);
        return r == RegexOutcome::TooCostly ? r : RegexOutcome::Match;  // a text also where nothing matched
    }
    WalkMatch m;
    const RegexOutcome found = WalkToNth(re, text, nth, budget, m);
    if (found != RegexOutcome::Match) return found;
    out.Append(text.substr(0, m.rest));
    const RegexOutcome r = ReplaceMatches(re, text, m.rest, replacement, true, budget, out);
    return r == RegexOutcome::TooCostly ? r : RegexOutcome::Match;
}

// Rgx.SUBSTITUTE's replacements: one for all elements, or by the pattern
// modes. Each is read when an element first needs it, and only the last
// one read is kept (rows are answered in turn), so that a column of long
// replacements is never held read at once.
class Replacements {
public:
    Replacements(const CXlOper& arg, Mode mode, ValueShape text) : arg_(arg), mode_(mode), cols_(text.cols) {}

    // The replacement of text element (i, j); null for an error value.
    const Replacement* For(int i, int j) {
        const int64_t key = mode_ == Mode::Element ? int64_t{i} * cols_ + j
                            : mode_ == Mode::Row   ? i
                            : mode_ == Mode::Column ? j
                                                   : 0;
        if (key != key_) {
            key_ = key;
            const xll::CXlCell r = ServingElement(arg_, mode_, i, j);
            if (r.IsErr()) current_.reset();
            else current_.emplace(ValueCodePoints(r.Raw(), buffer_, NumberText::Fixed));
        }
        return current_ ? &*current_ : nullptr;
    }

private:
    const CXlOper& arg_;
    Mode mode_;
    int cols_;
    int64_t key_ = -1;
    std::optional<Replacement> current_;
    std::u32string buffer_;
};

// ------------------------------------------------------------------ the frame

enum class Function { IsLike, Find, Len, Mid, Substitute };

struct Call {
    Function fn;
    const CXlOper& text;
    const CXlOper& regExp;
    const CXlOper* newText;  // Rgx.SUBSTITUTE only
    int64_t nth;
    bool caseSensitive;
    bool partial;  // Rgx.ISLIKE only
};

// Rgx.MID with Nth 0: every match of a single text, one per row.
void AllMatches(CXlOper& result, const Call& c, ValueShape shape, Patterns& patterns, RegexBudget& budget) {
    if (shape.rows != 1 || shape.cols != 1) return;
    const xll::CXlCell element = c.text.Cell(0, 0);
    if (element.IsNil() || element.IsErr()) {
        const CXlOper view = CXlOper::FromArg12(&element.Raw());
        result = view;  // a copy of our own
        return;
    }
    std::u32string buffer;
    const std::u32string_view text = ValueCodePoints(element.Raw(), buffer, NumberText::PlainWhole);
    std::vector<std::u32string_view> matches;
    if (!text.empty() && CollectMatches(*patterns.For(0, 0), text, budget, matches) != RegexOutcome::Match) return;
    if (matches.empty()) {
        result = CXlOper(L"");
        return;
    }
    CXlOper column;
    if (!SizeResultArray(column, static_cast<int>(matches.size()), 1)) return;
    for (size_t k = 0; k < matches.size(); ++k) SetCellCodePoints(column.Cell(static_cast<int>(k), 0), matches[k]);
    result = std::move(column);
}

// What element (i, j) of the text is answered from: the element, and unless
// it is empty or an error value, its text, its pattern and (Rgx.SUBSTITUTE)
// its replacement.
struct ElementInput {
    xll::CXlCell element{nullptr, nullptr};
    std::u32string_view text;
    const Regex* re = nullptr;
    const Replacement* replacement = nullptr;
    bool Plain() const { return element.IsNil() || element.IsErr(); }
};

class Inputs {
public:
    Inputs(const Call& c, Patterns& patterns, Replacements* replacements)
        : c_(c), patterns_(patterns), replacements_(replacements) {}

    // False for an element whose pattern or replacement ends the call (#VALUE!).
    bool Read(int i, int j, ElementInput& in) {
        in.element = c_.text.Cell(i, j);
        if (in.Plain()) return true;
        in.text = ValueCodePoints(in.element.Raw(), text_, NumberText::PlainWhole);
        in.re = patterns_.For(i, j);
        if (!in.re) return false;
        if (replacements_) in.replacement = replacements_->For(i, j);
        return !replacements_ || in.replacement;
    }

private:
    const Call& c_;
    Patterns& patterns_;
    Replacements* replacements_;
    std::u32string text_;
};

// Computes the answer of one element (neither empty nor an error) into
// `cell`, written once; false ends the call with #VALUE!. `out` is a buffer
// kept from element to element.
bool Element(const Call& c, xll::CXlCell cell, const ElementInput& in, RegexBudget& budget, std::u32string& out) {
    const Regex& re = *in.re;
    const std::u32string_view text = in.text;
    WalkMatch m;
    switch (c.fn) {
        case Function::IsLike: {
            const RegexOutcome r = c.partial ? re.Search(text, budget) : re.FullMatch(text, budget);
            cell.SetBool(r == RegexOutcome::Match);
            return r != RegexOutcome::TooCostly;
        }
        case Function::Find:
        case Function::Len: {
            const RegexOutcome r = WalkToNth(re, text, c.nth, budget, m);
            if (r != RegexOutcome::Match) cell.SetNum(0);
            else
                cell.SetNum(static_cast<double>(c.fn == Function::Find ? Utf16Length(text.substr(0, m.begin)) + 1
                                                                       : Utf16Length(text.substr(m.begin, m.end - m.begin))));
            return r != RegexOutcome::TooCostly;
        }
        case Function::Mid: {
            const RegexOutcome r = text.empty() ? RegexOutcome::NoMatch : WalkToNth(re, text, c.nth, budget, m);
            SetCellCodePoints(cell, r == RegexOutcome::Match ? text.substr(m.begin, m.end - m.begin) : U"");
            return r != RegexOutcome::TooCostly;
        }
        case Function::Substitute: {
            out.clear();
            CellText written(&out);
            RegexOutcome r;
            try {
                r = Substitute(re, text, *in.replacement, c.nth, budget, written);
            } catch (const CellText::TooLong&) {
                cell.SetErr(xlerrValue);  // longer than a cell holds
                return true;
            }
            if (r == RegexOutcome::TooCostly) return false;
            if (r == RegexOutcome::NoMatch) cell.AssignCell(in.element);  // no Nth match: kept as it is
            else SetCellCodePoints(cell, out);
            return true;
        }
    }
    return true;
}

// Whether the answer of Rgx.SUBSTITUTE may pass the answer budget, by what
// bounds each cell: its text, and for each match it can hold (one at each
// character and one at its end; with an Nth only that one) the most its
// replacement takes, at most a cell's text.
bool MayPassAnswerBudget(const Call& c, ValueShape shape, Replacements& replacements) {
    constexpr int64_t kCellBytes = sizeof(XLOPER12), kUnitBytes = sizeof(XCHAR);
    int64_t bytes = int64_t{shape.rows} * shape.cols * kCellBytes;
    std::u32string buffer;
    for (int i = 0; i < shape.rows; ++i) {
        for (int j = 0; j < shape.cols; ++j) {
            const xll::CXlCell element = c.text.Cell(i, j);
            if (element.IsErr()) continue;
            const Replacement* replacement = element.IsNil() ? nullptr : replacements.For(i, j);
            if (!replacement) {  // an empty text, or an error value that ends the call
                bytes += kUnitBytes;
                continue;
            }
            const int64_t units =
                element.IsStr() ? static_cast<int64_t>(element.StrView().size())
                                : static_cast<int64_t>(Utf16Length(ValueCodePoints(element.Raw(), buffer, NumberText::PlainWhole)));
            const int64_t matches = c.nth == 0 ? units + 1 : 1;
            const int64_t most = std::min<int64_t>(replacement->MostUnits(units), xll::kMaxTextLength);
            bytes += (std::min<int64_t>(units + matches * most, xll::kMaxTextLength) + 1) * kUnitBytes;
        }
    }
    return bytes > xll::AnswerBudgetBytes();
}

// Counts the answer of Rgx.SUBSTITUTE against the answer budget by matching
// alone, keeping none of it: #NUM! past the budget, before any of it is
// built. False for #VALUE!, where building it would end so.
bool CountAnswer(const Call& c, ValueShape shape, Inputs& inputs, RegexBudget budget) {
    AnswerBudget answer(shape.rows, shape.cols);
    ElementInput in;
    for (int i = 0; i < shape.rows; ++i) {
        for (int j = 0; j < shape.cols; ++j) {
            if (!inputs.Read(i, j, in)) return false;
            if (in.Plain()) {
                if (in.element.IsNil()) answer.AddText(0);
                continue;
            }
            CellText counted(nullptr);
            try {
                const RegexOutcome r = Substitute(*in.re, in.text, *in.replacement, c.nth, budget, counted);
                if (r == RegexOutcome::TooCostly) return false;
                if (r == RegexOutcome::NoMatch) answer.AddTextUnits(AnswerBudget::TextUnits(in.element.Raw()));
                else answer.AddText(static_cast<int64_t>(counted.Units()));
            } catch (const CellText::TooLong&) {
                // #VALUE!, no text
            }
        }
    }
    return true;
}

void Answer(CXlOper& result, const Call& c) {
    result.SetErr(xlerrValue);
    if (c.text.IsMissing() || c.regExp.IsMissing()) return;
    const ValueShape shape = ShapeOf(c.text);
    RegexBudget budget;

    // The replacements of Rgx.SUBSTITUTE: omitted or an empty cell, the
    // empty text for all elements (matches are removed).
    std::optional<Replacements> replacements;
    if (c.fn == Function::Substitute) {
        const Mode mode = ModeFor(ShapeOf(*c.newText), shape);
        if (mode == Mode::None) return;
        replacements.emplace(*c.newText, mode, shape);
        if (mode == Mode::Single && !replacements->For(0, 0)) return;
    }

    const Mode mode = ModeFor(ShapeOf(c.regExp), shape);
    if (mode == Mode::None) return;
    Patterns patterns(c.regExp, mode, shape, c.caseSensitive);
    if (mode == Mode::Single && !patterns.For(0, 0)) return;

    if (c.fn == Function::Mid && c.nth == 0) {
        AllMatches(result, c, shape, patterns, budget);
        return;
    }

    Inputs inputs(c, patterns, replacements ? &*replacements : nullptr);
    // An answer of Rgx.SUBSTITUTE that may pass the budget is measured first
    // (with the matching allowance it would have had), and #NUM! past it.
    if (replacements && MayPassAnswerBudget(c, shape, *replacements) && !CountAnswer(c, shape, inputs, budget))
        return;

    // Each cell is written once, by the element's answer, and counted
    // against the answer budget as it is written.
    CXlOper answer;
    if (!SizeResultArray(answer, shape.rows, shape.cols)) return;

    ElementInput in;
    std::u32string out;
    for (int i = 0; i < shape.rows; ++i) {
        for (int j = 0; j < shape.cols; ++j) {
            if (!inputs.Read(i, j, in)) return;
            xll::CXlCell cell = answer.Cell(i, j);
            if (in.Plain()) {  // answered at once
                switch (c.fn) {
                    case Function::Find:
                    case Function::Len: cell.SetNum(0); break;
                    case Function::IsLike: cell.SetBool(false); break;
                    case Function::Mid:
                    case Function::Substitute:
                        if (in.element.IsNil()) SetCellCodePoints(cell, U"");
                        else cell.AssignCell(in.element);
                        break;
                }
                continue;
            }
            if (!Element(c, cell, in, budget, out)) return;
        }
    }
    result = std::move(answer);
}

// Every function's answer; a 1 x 1 answer is its single value.
void Run(CXlOper& result, const Call& c) {
    Answer(result, c);
    CollapseSingleCell(result);
}

}  // namespace

// ------------------------------------------------------------------ implementations

CXlOper* Rgx_ISLIKE_12_Impl(CXlOper& result, const CXlOper& Text, const CXlOper& RegExp,
                            const CXlOper& Case_Sensitive, const CXlOper& Partial_Match) {
    static const xll::CScalarConvertParams<bool> kPartial{L"Partial_Match",
                                                          xll::kBlankMissing | xll::kBlankEmptyText, false};
    const bool caseSensitive = ReadCaseSensitive(Case_Sensitive);
    const bool partial = xll::XlReadScalarBool(Partial_Match, kPartial);
    Run(result, {Function::IsLike, Text, RegExp, nullptr, 1, caseSensitive, partial});
    return nullptr;
}

CXlOper* Rgx_FIND_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Within_Text, const CXlOper& Nth,
                          const CXlOper& Case_Sensitive) {
    const int64_t nth = ReadNth(Nth, 240, 1);
    Run(result, {Function::Find, Within_Text, RegExp, nullptr, nth, ReadCaseSensitive(Case_Sensitive), false});
    return nullptr;
}

CXlOper* Rgx_LEN_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Within_Text, const CXlOper& Nth,
                         const CXlOper& Case_Sensitive) {
    const int64_t nth = ReadNth(Nth, 240, 1);
    Run(result, {Function::Len, Within_Text, RegExp, nullptr, nth, ReadCaseSensitive(Case_Sensitive), false});
    return nullptr;
}

CXlOper* Rgx_MID_12_Impl(CXlOper& result, const CXlOper& Text, const CXlOper& RegExp, const CXlOper& Nth,
                         const CXlOper& Case_Sensitive) {
    const int64_t nth = ReadNth(Nth, 224, 1);
    Run(result, {Function::Mid, Text, RegExp, nullptr, nth, ReadCaseSensitive(Case_Sensitive), false});
    return nullptr;
}

CXlOper* Rgx_SUBSTITUTE_12_Impl(CXlOper& result, const CXlOper& Text, const CXlOper& RegExp,
                                const CXlOper& New_Text, const CXlOper& Nth, const CXlOper& Case_Sensitive) {
    const int64_t nth = ReadNth(Nth, 224, 0);
    Run(result, {Function::Substitute, Text, RegExp, &New_Text, nth, ReadCaseSensitive(Case_Sensitive), false});
    return nullptr;
}

XLL_REGISTER(kIsLike)
XLL_REGISTER(kFind)
XLL_REGISTER(kLen)
XLL_REGISTER(kSubstitute)
XLL_REGISTER(kMid)

XLL_ENTRY12(Rgx_ISLIKE_12, kIsLike, Rgx_ISLIKE_12_Impl, 4)
XLL_ENTRY12(Rgx_FIND_12, kFind, Rgx_FIND_12_Impl, 4)
XLL_ENTRY12(Rgx_LEN_12, kLen, Rgx_LEN_12_Impl, 4)
XLL_ENTRY12(Rgx_SUBSTITUTE_12, kSubstitute, Rgx_SUBSTITUTE_12_Impl, 5)
XLL_ENTRY12(Rgx_MID_12, kMid, Rgx_MID_12_Impl, 4)
