// GROUPS: runs of characters of one kind taken from a text. Each character
// is tested alone against a character class (digits, letters, ... or a
// regular expression); a group is a maximal run of characters that pass.
// The answer is the Nth group from the start or the end, or all of them
// joined, within a window of the text, optionally cut to its leftmost or
// rightmost characters. Positions count UTF-16 code units; characters are
// tested whole (a surrogate pair is one character).
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>

#include "toolkit/case_fold.h"
#include "addin/orvandel.h"
#include "addin/regex.h"

namespace {

// ------------------------------------------------------------------ record

constexpr const wchar_t* kLongHelpGroup =
    L"Optional, default 1.The position number of the group. 0= all groups, +ve group number from start, -ve from "
    L"end.";
constexpr xll::ArgSpec kGroupsArgs[] = {
    {L"Text", "C%", xll::ArgKind::String, 0, L"", L"The text to extract groups of characters from."},
    {L"GroupNumber", "Q", xll::ArgKind::Int, 224, L"1", kLongHelpGroup},
    {L"MaxChars", "Q", xll::ArgKind::Int, 224, L"0",
     L"Optional, default 0. The maximum number of characters to extract. +ve Leftmost characters, -ve Rightmost "
     L"characters"},
    {L"GroupType", "Q", xll::ArgKind::Value, 0, L"0",
     L"Optional, default 0. The type of the characters in the group: A regex pattern or 0 digits(0-9) only, 1 Alphas "
     L"(A-Za-z) only, 2 Everything except digits 0-9, 3 Digits 0-9 and decimal separator, 4 Everything except 0-9 "
     L"and decimal separator"},
    {L"StartPos", "Q", xll::ArgKind::Int, 224, L"1",
     L"Optional. Default 1. The position of the first character to look at. The first character is numbered as 1."},
    {L"EndPos", "Q", xll::ArgKind::Int, 224, L"0",
     L"Optional. Default 0. The position of the last character to look at. 0 means the last character in String. "
     L"Characters are numbered starting at 1"},
};
constexpr xll::FunctionSpec kGroups{
    L"GROUPS", "GROUPS_12", nullptr, nullptr, 1, L"7", 1103, xll::kThreadSafe,
    L"Extract groups of characters from text. A group has one or more adjacent characters which are defined by "
    L"GroupType. Groups are separated by characters excluded from the GroupType definition. Choose group number, "
    L"type, max chars, left/right, start.",
    kGroupsArgs};

// ------------------------------------------------------------------ the character class

// The pattern a GroupType names: a text is the pattern itself; a number 0
// to 4 (truncated) one of the five classes; anything else digits.
std::wstring GroupPattern(const CXlOper& groupType) {
    if (groupType.IsStr()) return groupType.Text();
    const std::wstring separator = DecimalSeparator.IsStr() ? DecimalSeparator.Text() : L".";
    if (groupType.IsNum() || groupType.IsInt()) {
        const double n = groupType.Num();
        if (n > -1 && n < 5) {
            switch (static_cast<int>(n)) {
                case 1: return L"[A-Za-z]";
                case 2: return L"[^0-9]";
                case 3: return L"[0-9" + separator + L"]";
                case 4: return L"[^0-9" + separator + L"]";
                default: break;
            }
        }
    }
    return L"[0-9]";
}

// Whether a character (a whole code point: a surrogate pair is one
// character, a lone surrogate one too) belongs to the class: each character
// is matched once and its answer kept, so a long text costs one match per
// distinct character.
class CharacterClass {
public:
    explicit CharacterClass(const Regex& regex) : regex_(regex) {}
    // False with `tooCostly` set when the expression ran out of work.
    bool Contains(char32_t c, bool& tooCostly) {
        if (c < 0x10000) {
            if (!known_->test(c)) {
                const std::optional<bool> in = Match(c, tooCostly);
                if (!in) return false;
                known_->set(c);
                inside_->set(c, *in);
            }
            return inside_->test(c);
        }
        const auto it = beyond_.find(c);
        if (it != beyond_.end()) return it->second;
        const std::optional<bool> in = Match(c, tooCostly);
        if (!in) return false;
        return beyond_.emplace(c, *in).first->second;
    }

private:
    std::optional<bool> Match(char32_t c, bool& tooCostly) {
        const RegexOutcome o = regex_.FullMatch(std::u32string_view(&c, 1), budget_);
        if (o == RegexOutcome::TooCostly) {
            tooCostly = true;
            return std::nullopt;
        }
        return o == RegexOutcome::Match;
    }

    const Regex& regex_;
    RegexBudget budget_;
    std::unique_ptr<std::bitset<65536>> known_ = std::make_unique<std::bitset<65536>>();
    std::unique_ptr<std::bitset<65536>> inside_ = std::make_unique<std::bitset<65536>>();
    std::unordered_map<char32_t, bool> beyond_;  // characters beyond the basic plane
};

}  // namespace

CXlOper* GROUPS_12_Impl(CXlOper& result, const xll::CXlTextArg& Text, const CXlOper& GroupNumber,
                        const CXlOper& MaxChars, const CXlOper& GroupType, const CXlOper& StartPos,
                        const CXlOper& EndPos) {
    constexpr unsigned kBlanks = xll::kBlankMissing | xll::kBlankAnyText | xll::kBlankEmptyText;
    static const xll::CScalarConvertParams<int32_t> kGroupNumber{L"GroupNumber", kBlanks, 1};
    static const xll::CScalarConvertParams<int32_t> kMaxChars{L"MaxChars", kBlanks, 0};
    static const xll::CScalarConvertParams<int32_t> kStartPos{L"StartPos", kBlanks, 1};
    static const xll::CScalarConvertParams<int32_t> kEndPos{L"EndPos", kBlanks, 0};
    const int64_t g = xll::XlReadScalarLong(GroupNumber, kGroupNumber);
    const int64_t m = xll::XlReadScalarLong(MaxChars, kMaxChars);
    const int64_t startPos = xll::XlReadScalarLong(StartPos, kStartPos);
    const int64_t endPos = xll::XlReadScalarLong(EndPos, kEndPos);
    result.SetErr(xlerrValue);
    const xll::XStringView text = Text.IsPresent() ? Text.View() : xll::XStringView();
    if (GroupType.IsErr()) return nullptr;
    if (text.empty()) {
        result.SetText(xll::XStringView());
        return nullptr;
    }

    const int64_t n = static_cast<int64_t>(text.size());
    int64_t first = startPos >= 2 ? startPos - 1 : 0;
    if (first >= n) first = n - 1;
    int64_t last = endPos >= 1 && endPos <= n ? endPos - 1 : n - 1;
    if (first > last) return nullptr;
    // A position inside a surrogate pair names its whole character.
    if (xll::CutsSurrogatePair(text.data(), text.size(), static_cast<size_t>(first))) --first;
    if (xll::CutsSurrogatePair(text.data(), text.size(), static_cast<size_t>(last + 1))) ++last;

    const Regex regex = CompileRegex(GroupPattern(GroupType), true);
    if (!regex) return nullptr;
    CharacterClass inClass(regex);

    // Walk the window forward, or backward for a negative group number,
    // collecting the wanted group (or every group for 0).
    const bool backward = g < 0;
    const int64_t wanted = backward ? -g : g;  // 64 bits: |INT_MIN| fits
    XString collected, group;
    int64_t groups = 0;
    bool open = false, tooCostly = false;
    // Whole characters: a backward walk appends a pair's units in reverse,
    // so that reversing the result restores them.
    size_t at = static_cast<size_t>(backward ? last + 1 : first);
    const size_t end = static_cast<size_t>(backward ? first : last + 1);
    while (at != end) {
        const size_t from = at;
        const char32_t c =
            backward ? xll::PreviousCodePoint(text.data(), at) : xll::NextCodePoint(text.data(), text.size(), at);
        if (inClass.Contains(c, tooCostly)) {
            if (!open) {
                open = true;
                group.clear();
                ++groups;
            }
            if (wanted == 0 || groups == wanted) {
                if (backward) group.append(text.rbegin() + (text.size() - from), text.rbegin() + (text.size() - at));
                else group.append(text.begin() + from, text.begin() + at);
            }
        } else {
            if (tooCostly) return nullptr;
            if (open) collected += group;
            open = false;
            group.clear();
            if (wanted != 0 && groups == wanted) break;
        }
    }
    if (open) collected += group;
    if (backward) collected.assign(collected.rbegin(), collected.rend());

    // At most |MaxChars| code units, in whole characters.
    const uint64_t cut = static_cast<uint64_t>(std::llabs(m));
    if (cut > 0 && collected.size() > cut) {
        const xll::XStringView all(collected);
        collected = XString(m > 0 ? all.substr(0, xll::WholeCharactersPrefix(all, cut))
                                  : all.substr(xll::WholeCharactersSuffix(all, cut)));
    }
    result.SetText(collected);
    return nullptr;
}

XLL_REGISTER(kGroups)

XLL_ENTRY_SIG(LPXLOPER12, RunEntry12, GROUPS_12, kGroups, GROUPS_12_Impl,
              (const XCHAR* text, LPXLOPER12 groupNumber, LPXLOPER12 maxChars, LPXLOPER12 groupType,
               LPXLOPER12 startPos, LPXLOPER12 endPos),
              (text, groupNumber, maxChars, groupType, startPos, endPos))
