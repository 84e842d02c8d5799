#include "addin/wildcards.h"

#include <algorithm>

#include "toolkit/case_fold.h"
#include "addin/regex.h"
#include "toolkit/per_thread.h"
#include "toolkit/text.h"

namespace {

constexpr std::string_view kRegexSpecials = "\\^.$|()[]*+?/{}";

bool IsRegexSpecial(unsigned c) { return c < 128 && kRegexSpecials.find(static_cast<char>(c)) != std::string_view::npos; }

template <class String, class View>
String Escape(View text) {
    String out;
    out.reserve(text.size() + 8);
    for (auto c : text) {
        if (IsRegexSpecial(static_cast<unsigned>(c))) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Pattern code points "*" and "?" stand for themselves only as wildcards;
// these values, beyond Unicode, mark them in a compiled pattern.
constexpr char32_t kAnyRun = 0x110000;
constexpr char32_t kAnyOne = 0x110001;

// The code points of a text, folded unless case-sensitive, in a buffer per
// thread: each text is read once.
template <class View>
const std::u32string& CodePointsOf(View text, bool caseSensitive) {
    static constinit xll::PerThread<std::u32string> tBuffer;
    std::u32string& buffer = *tBuffer;
    ToCodePoints(text, buffer);
    if (!caseSensitive)
        for (char32_t& c : buffer) c = FoldCodePoint(c);
    return buffer;
}

// Whether the whole text matches: characters and "?" advance together; at a
// "*" the position is remembered, and on a mismatch the last "*" takes one
// more character and matching resumes after it. Earlier stars never need to
// take back what they took, so the work is at most text length x pattern length.
bool MatchCodePoints(std::u32string_view t, std::u32string_view p) {
    size_t i = 0, j = 0;
    size_t star = std::u32string_view::npos, mark = 0;
    while (i < t.size()) {
        if (j < p.size() && (p[j] == kAnyOne || p[j] == t[i])) {
            ++i;
            ++j;
        } else if (j < p.size() && p[j] == kAnyRun) {
            star = j++;
            mark = i;
        } else if (star != std::u32string_view::npos) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < p.size() && p[j] == kAnyRun) ++j;
    return j == p.size();
}

}  // namespace

std::wstring EscapeRegexChars(std::wstring_view text) { return Escape<std::wstring>(text); }

std::string EscapeRegexCharsNarrow(std::string_view text) { return Escape<std::string>(text); }

WildcardPattern::WildcardPattern(std::wstring_view pattern, bool caseSensitive)
    : caseSensitive_(caseSensitive), literal_(pattern.find_first_of(L"*?") == std::wstring_view::npos) {
    for (char32_t c : CodePointsOf(pattern, caseSensitive)) {
        if (c == U'*') {
            if (!pattern_.empty() && pattern_.back() == kAnyRun) continue;  // "**" is "*"
            c = kAnyRun;
        } else if (c == U'?') {
            c = kAnyOne;
        }
        pattern_.push_back(c);
    }
}

WildcardPattern::~WildcardPattern() = default;
WildcardPattern::WildcardPattern(WildcardPattern&&) noexcept = default;
WildcardPattern& WildcardPattern::operator=(WildcardPattern&&) noexcept = default;

template <class View>
bool WildcardPattern::MatchText(View text) const {
    // A text has at least as many units as code points.
    if (literal_ && text.size() < pattern_.size()) return false;
    const std::u32string& t = CodePointsOf(text, caseSensitive_);
    return literal_ ? t == pattern_ : MatchCodePoints(t, pattern_);
}

bool WildcardPattern::Matches(std::wstring_view text) const { return MatchText(text); }

bool WildcardPattern::MatchesUtf16(xll::XStringView text) const { return MatchText(text); }

bool MatchWildcard(std::wstring_view text, std::wstring_view pattern, bool caseSensitive) {
    return WildcardPattern(pattern, caseSensitive).Matches(text);
}

bool MatchWildcardNarrow(std::string_view text, std::string_view pattern, bool caseSensitive) {
    return MatchWildcard(xll::WideFromNarrow(text), xll::WideFromNarrow(pattern), caseSensitive);
}

xll::CXlOper IntersectReferences(const xll::CXlOper& a, const xll::CXlOper& b) {
    if (!a.IsRef() || !b.IsRef() || a.GetSheetName() != b.GetSheetName()) return xll::CXlOper::Error(xlerrNA);
    const XLREF12 ra = a.FirstArea(), rb = b.FirstArea();
    const int top = std::max(ra.rwFirst, rb.rwFirst), bottom = std::min(ra.rwLast, rb.rwLast);
    const int left = std::max(ra.colFirst, rb.colFirst), right = std::min(ra.colLast, rb.colLast);
    if (top > bottom || left > right) return xll::CXlOper::Error(xlerrNA);
    return a.Resize(bottom - top + 1, right - left + 1).Offset(top - ra.rwFirst, left - ra.colFirst);
}
