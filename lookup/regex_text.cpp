// Rgx.ISLIKE, Rgx.FIND, Rgx.LEN, Rgx.MID and Rgx.SUBSTITUTE: regular
// expressions applied to a text or to each element of an array, with one
// pattern for all elements, or a pattern per element, per row or per column.
// The answer has the shape of the text argument.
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

// Appends the replaced text, and ends the replacing as soon as the text no
// longer fits in a cell: such an answer is #VALUE! whatever would follow, so
// a text whose every character is replaced by a long one is never built whole.
class CellTextAppender {
public:
    struct TooLong {};
    using iterator_category = std::output_iterator_tag;
    using value_type = void;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = void;

    CellTextAppender(std::u32string& out, size_t& units) : out_(&out), units_(&units) {}
    CellTextAppender& operator=(char32_t c) {
        out_->push_back(c);
        *units_ += c > 0xFFFF ? 2 : 1;
        if (*units_ > static_cast<size_t>(xll::kMaxTextLength)) throw TooLong{};
        return *this;
    }
    CellTextAppender& operator*() { return *this; }
    CellTextAppender& operator++() { return *this; }
    CellTextAppender operator++(int) { return *this; }

private:
    std::u32string* out_;
    size_t* units_;  // UTF-16 units of the text so far
};

// `text` with every match, or only the first, replaced by the Perl-format
// `format` ($& the match, $n a sub-expression, $$ a dollar sign), appended to
// `out`. A bounded search comes first, so that a pattern too costly to match
// is answered as such; Boost's own limits bound the replacing. A text that
// outgrows a cell is left longer than a cell holds, and only partly built.
RegexOutcome ReplaceMatches(const Regex& re, std::u32string_view text, std::u32string_view format, bool firstOnly,
                            RegexBudget& budget, std::u32string& out) {
    const RegexOutcome found = re.Search(text, budget);
    if (found != RegexOutcome::Match) {
        if (found == RegexOutcome::NoMatch) out.append(text);
        return found;
    }
    size_t units = Utf16Length(out);
    try {
        boost::regex_replace(CellTextAppender(out, units), text.begin(), text.end(), re.Native().expression,
                             std::u32string(format), firstOnly ? boost::format_first_only : boost::format_default);
        return RegexOutcome::Match;
    } catch (const CellTextAppender::TooLong&) {
        return RegexOutcome::Match;
    } catch (...) {
        return RegexOutcome::TooCostly;
    }
}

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

// Computes the answer of one element (neither empty nor an error), its text
// `text`, into `cell`, written once; false ends the call with #VALUE!.
bool Element(const Call& c, xll::CXlCell cell, const xll::CXlCell& element, const Regex& re,
             std::u32string_view text, std::u32string_view replacement, RegexBudget& budget) {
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
            std::u32string out;
            RegexOutcome r;
            if (c.nth == 0) {
                r = ReplaceMatches(re, text, replacement, false, budget, out);
            } else {
                r = WalkToNth(re, text, c.nth, budget, m);
                if (r != RegexOutcome::Match) {
                    cell.AssignCell(element);  // kept as it is
                    return r != RegexOutcome::TooCostly;
                }
                out.assign(text.substr(0, m.rest));
                r = ReplaceMatches(re, text.substr(m.rest), replacement, true, budget, out);
            }
            if (r == RegexOutcome::TooCostly) return false;
            SetCellCodePoints(cell, out);
            return true;
        }
    }
    return true;
}

void Answer(CXlOper& result, const Call& c) {
    result.SetErr(xlerrValue);
    if (c.text.IsMissing() || c.regExp.IsMissing()) return;
    const ValueShape shape = ShapeOf(c.text);
    RegexBudget budget;

    // The replacement of Rgx.SUBSTITUTE: none (matches are removed), one for
    // all elements, or by the pattern modes.
    Mode replacementMode = Mode::None;
    std::u32string replacement;
    if (c.fn == Function::Substitute) {
        const CXlOper& n = *c.newText;
        if (!(n.IsMissing() || n.IsNil())) {
            replacementMode = ModeFor(ShapeOf(n), shape);
            if (replacementMode == Mode::None) return;
            if (replacementMode == Mode::Single) {
                const xll::CXlCell only = n.Cell(0, 0);
                if (only.IsErr()) return;
                std::u32string buffer;
                replacement.assign(ValueCodePoints(only.Raw(), buffer, NumberText::Fixed));
                replacementMode = Mode::None;  // one text for all
            }
        }
    }

    const Mode mode = ModeFor(ShapeOf(c.regExp), shape);
    if (mode == Mode::None) return;
    Patterns patterns(c.regExp, mode, shape, c.caseSensitive);
    if (mode == Mode::Single && !patterns.For(0, 0)) return;

    if (c.fn == Function::Mid && c.nth == 0) {
        AllMatches(result, c, shape, patterns, budget);
        return;
    }

    // Each cell is written once, by the element's answer. Rgx.MID's answer
    // is budgeted as one of empty texts, the answer of an element without a match.
    CXlOper answer;
    if (c.fn == Function::Mid) SizeResultArrayForGaps(answer, shape.rows, shape.cols, CXlOper(L""));
    else if (!SizeResultArray(answer, shape.rows, shape.cols)) return;

    std::u32string textBuffer, replacementBuffer;
    for (int i = 0; i < shape.rows; ++i) {
        for (int j = 0; j < shape.cols; ++j) {
            const xll::CXlCell element = c.text.Cell(i, j);
            xll::CXlCell cell = answer.Cell(i, j);
            if (element.IsNil() || element.IsErr()) {  // answered at once
                switch (c.fn) {
                    case Function::Find:
                    case Function::Len: cell.SetNum(0); break;
                    case Function::IsLike: cell.SetBool(false); break;
                    case Function::Mid:
                    case Function::Substitute:
                        if (element.IsNil()) SetCellCodePoints(cell, U"");
                        else cell.AssignCell(element);
                        break;
                }
                continue;
            }
            const std::u32string_view text = ValueCodePoints(element.Raw(), textBuffer, NumberText::PlainWhole);
            const Regex* re = patterns.For(i, j);
            if (!re) return;
            std::u32string_view format = replacement;
            if (replacementMode != Mode::None) {
                const xll::CXlCell r = ServingElement(*c.newText, replacementMode, i, j);
                if (r.IsErr()) return;
                format = ValueCodePoints(r.Raw(), replacementBuffer, NumberText::Fixed);
            }
            if (!Element(c, cell, element, *re, text, format, budget)) return;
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
