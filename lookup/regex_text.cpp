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
#include "lookup/regex_interim.h"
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
            slots_[slot].reset();
            if (!p.IsErr()) slots_[slot] = CompileRegex(ValueText(p.Raw(), text_, NumberText::Fixed), caseSensitive_);
        }
        return slots_[slot] ? &*slots_[slot] : nullptr;
    }

private:
    const CXlOper& arg_;
    Mode mode_;
    bool caseSensitive_;
    std::vector<std::optional<Regex>> slots_;
    std::vector<bool> tried_;
    std::wstring text_;
};

// ------------------------------------------------------------------ the match walk

// Where the walk goes on after match `m`: past its end, or one character
// past an empty match.
size_t NextOffset(std::wstring_view text, const RegexMatchResults& m) {
    const wchar_t* const end = text.data() + text.size();
    const wchar_t* next = m[0].second != m[0].first || m[0].first == end ? m[0].second
                                                                          : m[0].first + CharacterWidth(m[0].first, end);
    return static_cast<size_t>(next - text.data());
}

// Finds the Nth match, each search looking at the rest of the text after the
// previous match as a text of its own (so ^ and \b see the rest's start).
// After an empty match the walk moves on one character, as a global search
// does, so that it ends. On Match, `offset` is where the rest of the Nth
// match begins and `m` holds the match within that rest.
RegexOutcome WalkToNth(const Regex& re, std::wstring_view text, int64_t nth, size_t& offset, RegexMatchResults& m) {
    const wchar_t* const end = text.data() + text.size();
    offset = 0;
    for (int64_t k = 1;; ++k) {
        const RegexOutcome found = SearchRegex(re, text.data() + offset, end, m);
        if (found != RegexOutcome::Match) return found;
        if (k == nth) return found;
        offset = NextOffset(text, m);
        if (offset >= text.size()) return RegexOutcome::NoMatch;
    }
}

// Every match of the walk in order (Rgx.MID with Nth 0).
RegexOutcome CollectMatches(const Regex& re, std::wstring_view text, std::vector<std::wstring>& matches) {
    const wchar_t* const end = text.data() + text.size();
    RegexMatchResults m;
    for (size_t offset = 0; offset < text.size();) {
        const RegexOutcome found = SearchRegex(re, text.data() + offset, end, m);
        if (found == RegexOutcome::TooCostly) return found;
        if (found == RegexOutcome::NoMatch) break;
        matches.emplace_back(m[0].first, m[0].second);
        offset = NextOffset(text, m);
    }
    return RegexOutcome::Match;
}

// `text` with every match, or only the first, replaced by the Perl-format
// `format` ($& the match, $n a sub-expression, $$ a dollar sign).
bool ReplaceMatches(const Regex& re, const wchar_t* first, const wchar_t* last, std::wstring_view format,
                    bool firstOnly, std::wstring& out) {
    try {
        boost::regex_replace(std::back_inserter(out), first, last, re, std::wstring(format),
                             firstOnly ? boost::format_first_only : boost::format_default);
        return true;
    } catch (...) {
        return false;
    }
}

void SetCellText(xll::CXlCell cell, std::wstring_view text) {
#if WCHAR_MAX > 0xFFFF
    cell.SetText(text);
#else
    cell.SetText(xll::XStringView(reinterpret_cast<const XCHAR*>(text.data()), text.size()));
#endif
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
void AllMatches(CXlOper& result, const Call& c, ValueShape shape, Patterns& patterns) {
    if (shape.rows != 1 || shape.cols != 1) return;
    const xll::CXlCell element = c.text.Cell(0, 0);
    if (element.IsNil() || element.IsErr()) {
        const CXlOper view = CXlOper::FromArg12(&element.Raw());
        result = view;  // a copy of our own
        return;
    }
    std::wstring buffer;
    const std::wstring_view text = ValueText(element.Raw(), buffer, NumberText::PlainWhole);
    std::vector<std::wstring> matches;
    if (!text.empty() && CollectMatches(*patterns.For(0, 0), text, matches) != RegexOutcome::Match) return;
    if (matches.empty()) {
        result = CXlOper(L"");
        return;
    }
    CXlOper column;
    if (!SizeResultArray(column, static_cast<int>(matches.size()), 1)) return;
    for (size_t k = 0; k < matches.size(); ++k) SetCellText(column.Cell(static_cast<int>(k), 0), matches[k]);
    result = std::move(column);
}

// Computes element (i, j) into `cell`; false ends the call with #VALUE!.
bool Element(const Call& c, xll::CXlCell cell, const Regex& re, std::wstring_view text,
             const std::wstring* replacement) {
    RegexMatchResults m;
    size_t offset = 0;
    switch (c.fn) {
        case Function::IsLike: {
            const RegexOutcome r = c.partial ? SearchRegex(re, text) : MatchRegex(re, text);
            if (r == RegexOutcome::TooCostly) return false;
            cell.SetBool(r == RegexOutcome::Match);
            return true;
        }
        case Function::Find:
        case Function::Len: {
            const RegexOutcome r = WalkToNth(re, text, c.nth, offset, m);
            if (r == RegexOutcome::TooCostly) return false;
            if (r == RegexOutcome::Match)
                cell.SetNum(c.fn == Function::Find ? static_cast<double>(Utf16Length(text.data(), m[0].first) + 1)
                                                   : static_cast<double>(Utf16Length(m[0].first, m[0].second)));
            return true;
        }
        case Function::Mid: {
            SetCellText(cell, L"");
            if (text.empty()) return true;
            const RegexOutcome r = WalkToNth(re, text, c.nth, offset, m);
            if (r == RegexOutcome::TooCostly) return false;
            if (r == RegexOutcome::Match) SetCellText(cell, std::wstring_view(m[0].first, m[0].second - m[0].first));
            return true;
        }
        case Function::Substitute: {
            std::wstring out;
            if (c.nth == 0) {
                if (!ReplaceMatches(re, text.data(), text.data() + text.size(), *replacement, false, out)) return false;
                SetCellText(cell, out);
                return true;
            }
            const RegexOutcome r = WalkToNth(re, text, c.nth, offset, m);
            if (r == RegexOutcome::TooCostly) return false;
            if (r == RegexOutcome::NoMatch) return true;  // keeps the element as it was
            out.assign(text.substr(0, offset));
            if (!ReplaceMatches(re, text.data() + offset, text.data() + text.size(), *replacement, true, out))
                return false;
            SetCellText(cell, out);
            return true;
        }
    }
    return true;
}

void Run(CXlOper& result, const Call& c) {
    result.SetErr(xlerrValue);
    if (c.text.IsMissing() || c.regExp.IsMissing()) return;
    const ValueShape shape = ShapeOf(c.text);

    // The replacement of Rgx.SUBSTITUTE: none (matches are removed), one for
    // all elements, or by the pattern modes.
    Mode replacementMode = Mode::None;
    std::wstring replacement;
    if (c.fn == Function::Substitute) {
        const CXlOper& n = *c.newText;
        if (!(n.IsMissing() || n.IsNil())) {
            replacementMode = ModeFor(ShapeOf(n), shape);
            if (replacementMode == Mode::None) return;
            if (replacementMode == Mode::Single) {
                const xll::CXlCell only = n.Cell(0, 0);
                if (only.IsErr()) return;
                std::wstring buffer;
                replacement.assign(ValueText(only.Raw(), buffer, NumberText::Fixed));
                replacementMode = Mode::None;  // one text for all
            }
        }
    }

    const Mode mode = ModeFor(ShapeOf(c.regExp), shape);
    if (mode == Mode::None) return;
    Patterns patterns(c.regExp, mode, shape, c.caseSensitive);
    if (mode == Mode::Single && !patterns.For(0, 0)) return;

    if (c.fn == Function::Mid && c.nth == 0) {
        AllMatches(result, c, shape, patterns);
        return;
    }

    CXlOper answer;
    if (c.fn == Function::Mid) SizeResultArrayWithFill(answer, shape.rows, shape.cols, CXlOper(L""));
    else if (!SizeResultArray(answer, shape.rows, shape.cols)) return;

    std::wstring textBuffer, replacementBuffer, replacementText;
    for (int i = 0; i < shape.rows; ++i) {
        for (int j = 0; j < shape.cols; ++j) {
            const xll::CXlCell element = c.text.Cell(i, j);
            xll::CXlCell cell = answer.Cell(i, j);
            switch (c.fn) {
                case Function::Find:
                case Function::Len: cell.SetNum(0); break;
                case Function::Mid:
                case Function::Substitute:
                    if (!element.IsNil()) cell.AssignCell(element);
                    break;
                case Function::IsLike: break;
            }
            if (element.IsNil() || element.IsErr()) {
                if (c.fn == Function::IsLike) cell.SetBool(false);
                else if (element.IsNil() && c.fn != Function::Find && c.fn != Function::Len) SetCellText(cell, L"");
                continue;
            }
            const std::wstring_view text = ValueText(element.Raw(), textBuffer, NumberText::PlainWhole);
            const Regex* re = patterns.For(i, j);
            if (!re) return;
            const std::wstring* format = &replacement;
            if (replacementMode != Mode::None) {
                const xll::CXlCell r = ServingElement(*c.newText, replacementMode, i, j);
                if (r.IsErr()) return;
                replacementText.assign(ValueText(r.Raw(), replacementBuffer, NumberText::Fixed));
                format = &replacementText;
            }
            if (!Element(c, cell, *re, text, format)) return;
        }
    }
    result = std::move(answer);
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
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* Rgx_FIND_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Within_Text, const CXlOper& Nth,
                          const CXlOper& Case_Sensitive) {
    const int64_t nth = ReadNth(Nth, 240, 1);
    Run(result, {Function::Find, Within_Text, RegExp, nullptr, nth, ReadCaseSensitive(Case_Sensitive), false});
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* Rgx_LEN_12_Impl(CXlOper& result, const CXlOper& RegExp, const CXlOper& Within_Text, const CXlOper& Nth,
                         const CXlOper& Case_Sensitive) {
    const int64_t nth = ReadNth(Nth, 240, 1);
    Run(result, {Function::Len, Within_Text, RegExp, nullptr, nth, ReadCaseSensitive(Case_Sensitive), false});
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* Rgx_MID_12_Impl(CXlOper& result, const CXlOper& Text, const CXlOper& RegExp, const CXlOper& Nth,
                         const CXlOper& Case_Sensitive) {
    const int64_t nth = ReadNth(Nth, 224, 1);
    Run(result, {Function::Mid, Text, RegExp, nullptr, nth, ReadCaseSensitive(Case_Sensitive), false});
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* Rgx_SUBSTITUTE_12_Impl(CXlOper& result, const CXlOper& Text, const CXlOper& RegExp,
                                const CXlOper& New_Text, const CXlOper& Nth, const CXlOper& Case_Sensitive) {
    const int64_t nth = ReadNth(Nth, 224, 0);
    Run(result, {Function::Substitute, Text, RegExp, &New_Text, nth, ReadCaseSensitive(Case_Sensitive), false});
    CollapseSingleCell(result);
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
