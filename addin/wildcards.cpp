#include "addin/wildcards.h"

#include <algorithm>

#include <boost/regex.hpp>
#if !defined(_WIN32)
#include <boost/regex/pending/unicode_iterator.hpp>
#endif

#include "toolkit/text.h"

namespace {

constexpr std::string_view kRegexSpecials = "\\^.$|()[]*+?/{}";

bool IsRegexSpecial(unsigned c) { return c < 128 && kRegexSpecials.find(static_cast<char>(c)) != std::string_view::npos; }

// The regular expression of a wildcard pattern: each "?" becomes ".", each
// "*" ".*", every other special character is escaped; anchored at both ends.
template <class String, class View>
String WildcardToRegex(View pattern) {
    String re;
    re.reserve(pattern.size() * 2 + 2);
    re.push_back('^');
    for (auto c : pattern) {
        if (c == '?') {
            re.push_back('.');
        } else if (c == '*') {
            re.push_back('.');
            re.push_back('*');
        } else {
            if (IsRegexSpecial(static_cast<unsigned>(c))) re.push_back('\\');
            re.push_back(c);
        }
    }
    re.push_back('$');
    return re;
}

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

boost::regex_constants::syntax_option_type RegexFlags(bool caseSensitive) {
    return caseSensitive ? boost::regex::perl : boost::regex::perl | boost::regex::icase;
}

}  // namespace

std::wstring EscapeRegexChars(std::wstring_view text) { return Escape<std::wstring>(text); }

std::string EscapeRegexCharsNarrow(std::string_view text) { return Escape<std::string>(text); }

// A pattern without wildcards is a plain comparison under the regular
// expression library's own case folding, which gives the same answers as
// the anchored expression without running it.
struct WildcardPattern::Compiled {
    bool caseSensitive = false;
    bool literal = false;
    bool valid = false;
    std::wstring text;  // the literal pattern, folded when case is ignored
    boost::wregex regex;

    wchar_t Fold(wchar_t c) const { return caseSensitive ? c : Traits().translate_nocase(c); }
    // The library's traits are built once: building them takes a lock.
    static const boost::wregex::traits_type& Traits() {
        static const boost::wregex::traits_type traits;
        return traits;
    }
};

WildcardPattern::WildcardPattern(std::wstring_view pattern, bool caseSensitive) : compiled_(std::make_unique<Compiled>()) {
    Compiled& c = *compiled_;
    c.caseSensitive = caseSensitive;
    try {
        if (pattern.find_first_of(L"*?") == std::wstring_view::npos) {
            c.literal = true;
            c.text.reserve(pattern.size());
            for (wchar_t ch : pattern) c.text.push_back(c.Fold(ch));
        } else {
            c.regex.assign(WildcardToRegex<std::wstring>(pattern), RegexFlags(caseSensitive));
        }
        c.valid = true;
    } catch (...) {
        c.valid = false;
    }
}

WildcardPattern::~WildcardPattern() = default;
WildcardPattern::WildcardPattern(WildcardPattern&&) noexcept = default;
WildcardPattern& WildcardPattern::operator=(WildcardPattern&&) noexcept = default;

bool WildcardPattern::Valid() const { return compiled_ && compiled_->valid; }

template <class Iterator>
bool WildcardPattern::MatchRange(Iterator first, Iterator last) const {
    if (!Valid()) return false;
    const Compiled& c = *compiled_;
    try {
        if (c.literal) {
            size_t i = 0;
            for (; first != last; ++first, ++i)
                if (i == c.text.size() || c.Fold(static_cast<wchar_t>(*first)) != c.text[i]) return false;
            return i == c.text.size();
        }
        // One match record per thread, so a match allocates nothing.
        thread_local boost::match_results<Iterator> found;
        return boost::regex_match(first, last, found, c.regex);
    } catch (...) {
        return false;
    }
}

bool WildcardPattern::Matches(std::wstring_view text) const { return MatchRange(text.data(), text.data() + text.size()); }

bool WildcardPattern::MatchesUtf16(xll::XStringView text) const {
#if defined(_WIN32)
    return Matches(text);
#else
    // Read as code points where they lie: no copy of the text.
    using Utf32 = boost::u16_to_u32_iterator<const XCHAR*, wchar_t>;
    const XCHAR* begin = text.data();
    const XCHAR* end = begin + text.size();
    try {
        return MatchRange(Utf32(begin, begin, end), Utf32(end, begin, end));
    } catch (...) {
        return false;  // a misplaced surrogate
    }
#endif
}

bool MatchWildcard(std::wstring_view text, std::wstring_view pattern, bool caseSensitive) {
    return WildcardPattern(pattern, caseSensitive).Matches(text);
}

bool MatchWildcardNarrow(std::string_view text, std::string_view pattern, bool caseSensitive) {
    try {
        boost::regex re(WildcardToRegex<std::string>(pattern), RegexFlags(caseSensitive));
        return boost::regex_match(text.begin(), text.end(), re);
    } catch (...) {
        return false;
    }
}

xll::CXlOper IntersectReferences(const xll::CXlOper& a, const xll::CXlOper& b) {
    if (!a.IsRef() || !b.IsRef() || a.GetSheetName() != b.GetSheetName()) return xll::CXlOper::Error(xlerrNA);
    const XLREF12 ra = a.FirstArea(), rb = b.FirstArea();
    const int top = std::max(ra.rwFirst, rb.rwFirst), bottom = std::min(ra.rwLast, rb.rwLast);
    const int left = std::max(ra.colFirst, rb.colFirst), right = std::min(ra.colLast, rb.colLast);
    if (top > bottom || left > right) return xll::CXlOper::Error(xlerrNA);
    return a.Resize(bottom - top + 1, right - left + 1).Offset(top - ra.rwFirst, left - ra.colFirst);
}
