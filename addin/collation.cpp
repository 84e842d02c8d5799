#include "addin/collation.h"

#include "toolkit/per_thread.h"
#include "toolkit/text.h"

#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <string>
#endif

namespace {

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

#if defined(_WIN32)

using CompareStringExFn = int(WINAPI*)(LPCWSTR, DWORD, LPCWCH, int, LPCWCH, int, LPNLSVERSIONINFO, LPVOID, LPARAM);

// CompareStringEx where the system has it (Vista on), else CompareStringW.
int SystemCompare(const wchar_t* a, int na, const wchar_t* b, int nb, bool ignoreCase) {
    static const auto compareEx = reinterpret_cast<CompareStringExFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CompareStringEx")));
    const DWORD flags = SORT_STRINGSORT | (ignoreCase ? NORM_IGNORECASE : 0);
    int r = compareEx ? compareEx(LOCALE_NAME_USER_DEFAULT, flags, a, na, b, nb, nullptr, nullptr, 0)
                      : CompareStringW(LOCALE_USER_DEFAULT, flags, a, na, b, nb);
    if (r == 0) {  // the system refused: code-unit order
        int c = std::wstring_view(a, na).compare(std::wstring_view(b, nb));
        return Sign(c);
    }
    return r - CSTR_EQUAL;
}

#else

// Windows' string sort (SORT_STRINGSORT) orders ASCII otherwise than ICU's
// root collation: the control characters first (NUL aside, which both skip),
// then the apostrophe, the hyphen, the space and the white-space controls (tab
// to carriage return), the other punctuation in code order but for + < = >, which come last, and then
// digits and letters. Letters and digits already agree (a lower-case letter
// before its capital at the case level), so only these characters are moved,
// into one primary chain placed where root starts its white space. Texts of
// printable ASCII, case variants and controls included, then order as the
// .xll's CompareStringEx orders them.
constexpr std::u16string_view kWindowsSymbolOrder =
    u"\x01\x02\x03\x04\x05\x06\x07\x08\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x7F"
    u"'- \t\n\x0B\x0C\r"
    u"!\"#$%&()*,./:;?@[\\]^_`{|}~"
    u"+<=>";

// The tailoring rules: "&[before 1]<NEL> < '<c>' < '<c>' ...", each character
// quoted so that white space and syntax characters are taken literally; the
// apostrophe is written as two, unquoted.
std::u16string WindowsSymbolRules() {
    std::u16string rules = u"&[before 1]'\x85'";
    for (char16_t c : kWindowsSymbolOrder) {
        rules += u" < ";
        if (c == u'\'') {
            rules += u"''";
        } else {
            rules += u'\'';
            rules += c;
            rules += u'\'';
        }
    }
    return rules;
}

// Two collators of the default locale, set up once: tertiary strength with
// lower case first, and secondary strength (case ignored); punctuation is
// never ignorable, and ordered as above. ICU's comparison functions only read
// a collator, so the threads share them.
struct Collators {
    UCollator* withCase = nullptr;
    UCollator* noCase = nullptr;

    // The locale's collator with its own tailoring followed by the symbol
    // order; the locale's collator as it is if ICU refuses the two together.
    static UCollator* OpenTailored() {
        // The C and POSIX locales name no language: ICU would collate them by
        // code point, which no Windows user locale does; they take the root
        // collation instead.
        std::string locale = uloc_getDefault();
        if (locale.rfind("en_US_POSIX", 0) == 0 || locale == "c" || locale == "C") locale.clear();
        UErrorCode status = U_ZERO_ERROR;
        UCollator* base = ucol_open(locale.c_str(), &status);
        if (U_FAILURE(status)) {
            if (base) ucol_close(base);
            return nullptr;
        }
        int32_t length = 0;
        const UChar* own = ucol_getRules(base, &length);
        std::u16string rules(reinterpret_cast<const char16_t*>(own), static_cast<size_t>(length));
        rules += WindowsSymbolRules();
        UParseError where;
        UCollator* tailored = ucol_openRules(reinterpret_cast<const UChar*>(rules.data()),
                                             static_cast<int32_t>(rules.size()), UCOL_DEFAULT, UCOL_DEFAULT_STRENGTH,
                                             &where, &status);
        if (U_FAILURE(status)) {
            if (tailored) ucol_close(tailored);
            return base;
        }
        ucol_close(base);
        return tailored;
    }

    // `c` set to the strength; null (and `c` closed) if ICU refuses.
    static UCollator* Configure(UCollator* c, UColAttributeValue strength) {
        if (!c) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        ucol_setAttribute(c, UCOL_STRENGTH, strength, &status);
        ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        if (strength == UCOL_TERTIARY) ucol_setAttribute(c, UCOL_CASE_FIRST, UCOL_LOWER_FIRST, &status);
        if (U_FAILURE(status)) {
            ucol_close(c);
            return nullptr;
        }
        return c;
    }

    // The rules are read once; the second collator is a copy that shares
    // their tables.
    Collators() {
        UCollator* tailored = OpenTailored();
        UErrorCode status = U_ZERO_ERROR;
        UCollator* copy = tailored ? ucol_clone(tailored, &status) : nullptr;
        if (U_FAILURE(status)) {
            if (copy) ucol_close(copy);
            copy = nullptr;
        }
        withCase = Configure(copy, UCOL_TERTIARY);
        noCase = Configure(tailored, UCOL_SECONDARY);
    }
    ~Collators() {
        if (withCase) ucol_close(withCase);
        if (noCase) ucol_close(noCase);
    }
};

const Collators& TheCollators() {
    static const Collators collators;
    return collators;
}

#endif

}  // namespace

int CollateCompareUtf16(std::basic_string_view<XCHAR> a, std::basic_string_view<XCHAR> b, bool ignoreCase) {
#if defined(_WIN32)
    return SystemCompare(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), ignoreCase);
#else
    const UCollator* c = ignoreCase ? TheCollators().noCase : TheCollators().withCase;
    if (!c) return Sign(a.compare(b));  // no collation data: code-unit order
    static_assert(sizeof(UChar) == sizeof(XCHAR));
    UCollationResult r = ucol_strcoll(c, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                                      reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
#endif
}

int CollateCompare(std::wstring_view a, std::wstring_view b, bool ignoreCase) {
#if defined(_WIN32)
    return CollateCompareUtf16(a, b, ignoreCase);
#else
    // Converted into buffers that keep their room between calls on a thread.
    static constinit xll::PerThread<std::u16string> tA, tB;
    std::u16string &ua = *tA, &ub = *tB;
    ua.resize(xll::XCharLength(a));
    ub.resize(xll::XCharLength(b));
    xll::WriteXChars(a, reinterpret_cast<XCHAR*>(ua.data()));
    xll::WriteXChars(b, reinterpret_cast<XCHAR*>(ub.data()));
    return CollateCompareUtf16(std::basic_string_view<XCHAR>(reinterpret_cast<const XCHAR*>(ua.data()), ua.size()),
                               std::basic_string_view<XCHAR>(reinterpret_cast<const XCHAR*>(ub.data()), ub.size()),
                               ignoreCase);
#endif
}

std::basic_string_view<XCHAR> WithoutHyphens(std::basic_string_view<XCHAR> text, std::basic_string<XCHAR>& buffer) {
    auto dropped = [](XCHAR c) { return c == XCHAR('-') || c == XCHAR('\''); };
    if (text.size() <= 1 || std::none_of(text.begin(), text.end(), dropped)) return text;
    buffer.clear();
    for (XCHAR c : text)
        if (!dropped(c)) buffer.push_back(c);
    return buffer;
}

int CollateStripped(std::basic_string_view<XCHAR> a, size_t lengthA, std::basic_string_view<XCHAR> b, size_t lengthB,
                    bool ignoreCase) {
    if (int c = CollateCompareUtf16(a, b, ignoreCase)) return Sign(c);
    return (lengthA > lengthB) - (lengthA < lengthB);
}

int CollateWithoutHyphens(std::basic_string_view<XCHAR> a, std::basic_string_view<XCHAR> b, bool ignoreCase) {
    static constinit xll::PerThread<std::basic_string<XCHAR>> tA, tB;
    return CollateStripped(WithoutHyphens(a, *tA), a.size(), WithoutHyphens(b, *tB), b.size(), ignoreCase);
}
