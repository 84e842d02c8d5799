// VALUE and TEXT: reading numbers from texts and Excel's number-format engine.
//
// Numbers are rounded the way Excel shows them: from the value's 15
// significant decimal digits, half away from zero (2.675 shows as 2.68 with
// "0.00" although the double is slightly below 2.675).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "standin/functions.h"

namespace standin {
namespace {

constexpr int kMaxSerial = 2958465;  // 9999-12-31

char16_t AsciiLower(char16_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c; }
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }

bool StartsWithCaseBlind(std::u16string_view s, std::string_view lower) {
    if (s.size() < lower.size()) return false;
    for (size_t i = 0; i < lower.size(); ++i)
        if (AsciiLower(s[i]) != static_cast<char16_t>(lower[i])) return false;
    return true;
}

std::u16string_view TrimSpaces(std::u16string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

void AppendAscii(std::u16string& out, std::string_view ascii) { out.append(ascii.begin(), ascii.end()); }

// ---- Reading numbers -------------------------------------------------------

// [(] [sign] [$] digits[,ddd...][.digits][E[sign]digits] [%] [)], sign and $
// in either order; parentheses make the number negative and exclude a sign.
bool ParsePlainNumber(std::u16string_view s, double& out) {
    bool negative = false;
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
        negative = true;
        s = TrimSpaces(s.substr(1, s.size() - 2));
    }
    size_t i = 0;
    auto at = [&](size_t k) -> char16_t { return k < s.size() ? s[k] : 0; };
    bool sawSign = negative, sawCurrency = false;
    for (int k = 0; k < 2; ++k) {
        if (!sawSign && (at(i) == '+' || at(i) == '-')) {
            sawSign = true;
            negative = at(i) == '-';
            ++i;
        } else if (!sawCurrency && at(i) == '$') {
            sawCurrency = true;
            ++i;
        }
    }

    std::string ascii;  // the number without group separators, for from_chars
    int intDigits = 0, groupLen = 0;
    bool grouped = false;
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i])) {
            ascii += static_cast<char>(s[i]);
            ++intDigits;
            ++groupLen;
        } else if (s[i] == ',') {
            if (intDigits == 0 || (grouped ? groupLen != 3 : groupLen > 3)) return false;
            grouped = true;
            groupLen = 0;
        } else {
            break;
        }
    }
    if (grouped && groupLen != 3) return false;
    int fracDigits = 0;
    if (at(i) == '.') {
        ascii += '.';
        for (++i; IsDigit(at(i)); ++i, ++fracDigits) ascii += static_cast<char>(s[i]);
    }
    if (intDigits + fracDigits == 0) return false;
    if (at(i) == 'e' || at(i) == 'E') {
        ascii += 'e';
        ++i;
        if (at(i) == '+' || at(i) == '-') ascii += static_cast<char>(s[i++]);
        if (!IsDigit(at(i))) return false;
        for (; IsDigit(at(i)); ++i) ascii += static_cast<char>(s[i]);
    }
    const bool percent = at(i) == '%';
    if (percent) ++i;
    if (i != s.size()) return false;

    double v = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(v)) return false;
    if (percent) v /= 100;
    out = negative && v != 0 ? -v : v;
    return true;
}

// A mixed number, "[sign]whole numerator/denominator" ("1 1/2", "-2 3/4"),
// as Excel reads a fraction typed with its whole part.
bool ParseMixedFraction(std::u16string_view s, double& out) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    auto digits = [&s](double& v) {
        size_t n = 0;
        for (v = 0; n < s.size() && IsDigit(s[n]); ++n) v = v * 10 + (s[n] - '0');
        s.remove_prefix(n);
        return n > 0;
    };
    double whole = 0, numerator = 0, denominator = 0;
    if (!digits(whole) || s.empty() || s.front() != ' ') return false;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (!digits(numerator) || s.empty() || s.front() != '/') return false;
    s.remove_prefix(1);
    if (!digits(denominator) || !s.empty() || denominator == 0) return false;
    const double v = whole + numerator / denominator;
    if (!std::isfinite(v)) return false;
    out = negative && v != 0 ? -v : v;
    return true;
}

// ---- Decimal digits as Excel shows them ------------------------------------

// A positive number's 15 significant digits: d[0].d[1]...d[14] x 10^exp10.
struct Decimal {
    char d[15];
    int exp10;
};

Decimal ToDecimal(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", v);  // "d.dddddddddddddde+XX"
    Decimal x;
    x.d[0] = buf[0];
    std::memcpy(x.d + 1, buf + 2, 14);
    x.exp10 = std::atoi(buf + 17);
    return x;
}

// Rounds x (zero when `zero`) half away from zero to `frac` decimals. intPart
// gets the integer digits without leading zeros ("" for zero), fracPart
// exactly `frac` digits.
void RoundFixed(const Decimal& x, bool zero, int frac, std::string& intPart, std::string& fracPart) {
    std::string digits;  // the rounded value times 10^frac
    const int keep = zero ? -1 : x.exp10 + frac + 1;
    if (keep >= 15) {
        digits.assign(x.d, 15);
        digits.append(keep - 15, '0');
    } else if (keep >= 0) {
        digits.assign(x.d, keep);
        if (x.d[keep] >= '5') {
            int k = keep - 1;
            while (k >= 0 && digits[k] == '9') digits[k--] = '0';
            if (k >= 0) ++digits[k];
            else digits.insert(digits.begin(), '1');
        }
    }
    if (static_cast<int>(digits.size()) < frac) digits.insert(0, frac - digits.size(), '0');
    fracPart = digits.substr(digits.size() - frac);
    intPart = digits.substr(0, digits.size() - frac);
    intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size()));
}

void StripTrailingZeros(std::string& s) {
    while (!s.empty() && s.back() == '0') s.pop_back();
}

// ---- Number-format sections ------------------------------------------------

enum class Code : uint8_t {
    Literal, Digit, Point, Comma, Percent, Exponent, General, At,
    Year, Month, Day, Hour, Minute, Second, AmPm, ElapsedH, ElapsedM, ElapsedS, SubSecond,
};

struct Token {
    Code code;
    char16_t ch;          // Digit: '0' '#' '?'; Exponent: '+' or '-'; elapsed: 'h' 'm' 's'
    int len;              // run length of date and time codes
    std::u16string text;  // Literal text; Exponent's E; AmPm as written

    explicit Token(Code c, char16_t ch_ = 0, int len_ = 0, std::u16string text_ = {})
        : code(c), ch(ch_), len(len_), text(std::move(text_)) {}
};

// A section's condition, as "[>100]" or "[<=9999999]": the section is for
// the numbers that satisfy it.
struct Condition {
    enum class Op : uint8_t { None, Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual } op = Op::None;
    double bound = 0;

    bool Holds(double v) const {
        switch (op) {
        case Op::Less: return v < bound;
        case Op::LessEqual: return v <= bound;
        case Op::Greater: return v > bound;
        case Op::GreaterEqual: return v >= bound;
        case Op::Equal: return v == bound;
        case Op::NotEqual: return v != bound;
        case Op::None: break;
        }
        return true;
    }
    // Only negative numbers (and zero) satisfy it: the section then shows
    // their magnitude, as a negative section does.
    bool TakesNegatives() const { return (op == Op::Less || op == Op::LessEqual) && bound <= 0; }
};

// The text between a section's brackets read as a condition; false when it
// is none (a colour, a currency or an elapsed-time code).
bool ReadCondition(std::u16string_view inner, Condition& c) {
    static constexpr struct {
        std::string_view text;
        Condition::Op op;
    } kOps[] = {{"<=", Condition::Op::LessEqual}, {">=", Condition::Op::GreaterEqual}, {"<>", Condition::Op::NotEqual},
                {"<", Condition::Op::Less},       {">", Condition::Op::Greater},       {"=", Condition::Op::Equal}};
    for (const auto& o : kOps) {
        if (!StartsWithCaseBlind(inner, o.text)) continue;
        double bound = 0;
        if (!ParsePlainNumber(TrimSpaces(inner.substr(o.text.size())), bound)) return false;
        c.op = o.op;
        c.bound = bound;
        return true;
    }
    return false;
}

struct Section {
    std::vector<Token> tokens;
    bool isDate = false;
    Condition condition;
};

bool IsDateCode(Code c) { return c >= Code::Year && c <= Code::SubSecond; }

// Splits a format into its ';'-separated sections, minding quotes, escapes
// and brackets.
std::vector<std::u16string_view> SplitSections(std::u16string_view f) {
    std::vector<std::u16string_view> out;
    size_t start = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        const char16_t c = f[i];
        if (c == '"') {
            i = std::min(f.find('"', i + 1), f.size());
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            i = std::min(f.find(']', i), f.size());
        } else if (c == ';') {
            out.push_back(f.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(f.substr(std::min(start, f.size())));
    return out;
}

Section ParseSection(std::u16string_view s) {
    Section sec;
    std::vector<Token>& out = sec.tokens;
    auto literal = [&](std::u16string_view t) {
        if (!out.empty() && out.back().code == Code::Literal) out.back().text += t;
        else out.push_back(Token{Code::Literal, 0, 0, std::u16string(t)});
    };
    auto run = [&](size_t& i, char16_t letter) {
        const size_t start = i;
        while (i < s.size() && AsciiLower(s[i]) == letter) ++i;
        return static_cast<int>(i - start);
    };
    size_t i = 0;
    while (i < s.size()) {
        const char16_t c = s[i];
        const char16_t lc = AsciiLower(c);
        const std::u16string_view rest = s.substr(i);
        if (c == '"') {
            const size_t close = std::min(s.find('"', i + 1), s.size());
            literal(s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '\\') {
            if (i + 1 < s.size()) literal(s.substr(i + 1, 1));
            i += 2;
        } else if (c == '_') {  // a space as wide as the next character
            literal(u" ");
            i += 2;
        } else if (c == '*') {  // repeat-to-fill: no width to fill in a text
            i += 2;
        } else if (c == '[') {
            const size_t close = std::min(s.find(']', i), s.size());
            const std::u16string_view inner = s.substr(i + 1, close - i - 1);
            i = close + 1;
            const char16_t first = inner.empty() ? 0 : AsciiLower(inner[0]);
            if (first == 'h' || first == 'm' || first == 's') {  // [h] [mm] [ss]: elapsed time
                bool allSame = true;
                for (char16_t ic : inner) allSame = allSame && AsciiLower(ic) == first;
                const Code code = first == 'h' ? Code::ElapsedH : first == 'm' ? Code::ElapsedM : Code::ElapsedS;
                if (allSame) out.push_back(Token{code, first, static_cast<int>(inner.size())});
            } else if (first == '$') {  // [$symbol-locale]: the symbol shows
                const size_t dash = inner.find('-');
                literal(inner.substr(1, dash == std::u16string_view::npos ? dash : dash - 1));
            } else {
                ReadCondition(inner, sec.condition);
            }
            // colours, conditions and other bracket codes show nothing
        } else if (StartsWithCaseBlind(rest, "general")) {
            out.push_back(Token{Code::General});
            i += 7;
        } else if (c == '0' || c == '#' || c == '?') {
            out.push_back(Token{Code::Digit, c});
            ++i;
        } else if (c == '.' || c == ',' || c == '%' || c == '@') {
            out.push_back(Token{c == '.' ? Code::Point : c == ',' ? Code::Comma : c == '%' ? Code::Percent : Code::At, c});
            ++i;
        } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            out.push_back(Token{Code::Exponent, s[i + 1], 0, std::u16string(1, c)});
            i += 2;
        } else if (StartsWithCaseBlind(rest, "am/pm") || StartsWithCaseBlind(rest, "a/p")) {
            const size_t n = StartsWithCaseBlind(rest, "am/pm") ? 5 : 3;
            out.push_back(Token{Code::AmPm, 0, static_cast<int>(n), std::u16string(rest.substr(0, n))});
            i += n;
        } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
            const Code code = lc == 'y' ? Code::Year : lc == 'm' ? Code::Month : lc == 'd' ? Code::Day
                            : lc == 'h' ? Code::Hour : Code::Second;
            const int n = run(i, lc);
            out.push_back(Token{code, lc, n});
        } else {
            literal(rest.substr(0, 1));
            ++i;
        }
    }

    // m and mm are minutes right after an hour code or right before a
    // seconds code (other characters may stand between).
    auto neighbourCode = [&](size_t k, int step) -> const Token* {
        for (long j = static_cast<long>(k) + step; j >= 0 && j < static_cast<long>(out.size()); j += step)
            if (IsDateCode(out[j].code)) return &out[j];
        return nullptr;
    };
    for (size_t k = 0; k < out.size(); ++k) {
        if (out[k].code != Code::Month || out[k].len > 2) continue;
        const Token* before = neighbourCode(k, -1);
        const Token* after = neighbourCode(k, +1);
        if ((before && (before->code == Code::Hour || before->code == Code::ElapsedH)) ||
            (after && (after->code == Code::Second || after->code == Code::ElapsedS)))
            out[k].code = Code::Minute;
    }
    for (const Token& t : out) sec.isDate = sec.isDate || IsDateCode(t.code);

    // In a date format, ".00" right after seconds shows fractions of a second.
    if (sec.isDate) {
        for (size_t k = 1; k + 1 < out.size(); ++k) {
            const Code prev = out[k - 1].code;
            if (out[k].code != Code::Point || (prev != Code::Second && prev != Code::ElapsedS)) continue;
            size_t e = k + 1;
            while (e < out.size() && out[e].code == Code::Digit && out[e].ch == '0') ++e;
            if (e == k + 1) continue;
            out[k] = Token{Code::SubSecond, 0, static_cast<int>(std::min<size_t>(e - k - 1, 3))};
            out.erase(out.begin() + static_cast<long>(k) + 1, out.begin() + static_cast<long>(e));
        }
    }
    return sec;
}

bool ShowsNumber(const Section& s) {
    for (const Token& t : s.tokens)
        if (t.code == Code::Digit || t.code == Code::General || t.code == Code::At) return true;
    return false;
}

// ---- Numbers ---------------------------------------------------------------

// ---- Fractions -------------------------------------------------------------
//
// A "/" right after digit placeholders makes a fraction: placeholders before
// it are the numerator, placeholders after it the denominator, or a number
// after it a fixed denominator ("?/4"). Placeholders before the numerator,
// apart from it by a literal, take the whole part ("# ?/?"); without them the
// fraction may exceed 1 ("?/?" of 1.5 is "3/2"). A denominator of n
// placeholders is the closest fraction with at most n digits. The numerator
// is aligned right and the denominator left in their placeholders ('?' pads
// with a space, '0' with a zero); a whole number leaves the fraction blank.

struct FractionLayout {
    int slash = -1;                 // the literal token that starts with "/"
    int numFirst = -1, numLast = -1;  // numerator placeholders (token indexes)
    int denFirst = -1, denLast = -1;  // denominator placeholders, or -1 with a fixed one
    int fixedDenominator = 0;
    size_t fixedLength = 0;         // digits of the fixed denominator in the slash literal
    bool wholePart = false;
};

bool FindFraction(const std::vector<Token>& t, FractionLayout& f) {
    const int n = static_cast<int>(t.size());
    for (int k = 1; k < n; ++k) {
        if (t[k].code != Code::Literal || t[k].text.empty() || t[k].text[0] != u'/' || t[k - 1].code != Code::Digit)
            continue;
        f.slash = k;
        f.numLast = k - 1;
        f.numFirst = k - 1;
        while (f.numFirst > 0 && t[f.numFirst - 1].code == Code::Digit) --f.numFirst;
        for (int j = 0; j < f.numFirst; ++j) f.wholePart = f.wholePart || t[j].code == Code::Digit;
        const std::u16string& lit = t[k].text;
        size_t d = 1;
        while (d < lit.size() && lit[d] >= u'0' && lit[d] <= u'9' && d < 8) {
            f.fixedDenominator = f.fixedDenominator * 10 + (lit[d] - u'0');
            ++d;
        }
        f.fixedLength = d - 1;
        if (f.fixedLength > 0 && f.fixedDenominator > 0) return true;
        f.fixedDenominator = 0;
        f.fixedLength = 0;
        if (lit.size() == 1 && k + 1 < n && t[k + 1].code == Code::Digit) {
            f.denFirst = f.denLast = k + 1;
            while (f.denLast + 1 < n && t[f.denLast + 1].code == Code::Digit) ++f.denLast;
            return true;
        }
        f = FractionLayout{};
    }
    return false;
}

// The closest p/q to x with q <= maxDenominator (the smallest such q on a tie).
void ClosestFraction(double x, int maxDenominator, double& p, int& q) {
    double best = 2;
    for (int d = 1; d <= maxDenominator; ++d) {
        const double num = std::round(x * d);
        const double err = std::fabs(x - num / d);
        if (err < best - 1e-12) best = err, p = num, q = d;
    }
}

// Digits placed in placeholders: right-aligned (extra digits before the
// first placeholder) or left-aligned (extra digits after the last one).
void PlaceDigits(std::u16string& out, const std::vector<Token>& t, int first, int last, const std::string& digits,
                 bool rightAligned, bool blank) {
    const int slots = last - first + 1;
    const int len = static_cast<int>(digits.size());
    for (int k = 0; k < slots; ++k) {
        const int i = rightAligned ? len - slots + k : k;  // the digit this slot shows
        const char16_t ch = t[first + k].ch;
        if (!blank && rightAligned && k == 0)
            for (int q = 0; q < len - slots; ++q) out += static_cast<char16_t>(digits[q]);
        if (!blank && i >= 0 && i < len) out += static_cast<char16_t>(digits[i]);
        else if (ch == '?' || (blank && ch == '0')) out += u' ';
        else if (ch == '0') out += u'0';
        if (!blank && !rightAligned && k == slots - 1)
            for (int q = slots; q < len; ++q) out += static_cast<char16_t>(digits[q]);
    }
}

std::u16string RenderFraction(const std::vector<Token>& t, const FractionLayout& f, double a) {
    double whole = f.wholePart ? std::floor(a) : 0;
    const double rest = a - whole;
    double p = 0;
    int q = 1;
    if (f.fixedDenominator > 0) {
        q = f.fixedDenominator;
        p = std::round(rest * q);
    } else {
        int maxDenominator = 1;
        for (int k = f.denFirst; k <= f.denLast && maxDenominator < 100000; ++k) maxDenominator *= 10;
        ClosestFraction(rest, maxDenominator - 1, p, q);
    }
    if (f.wholePart && p >= q) whole += 1, p = 0;  // the fraction rounded up to one
    const bool blankFraction = f.wholePart && p == 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", whole);
    const std::string wholeDigits = whole == 0 ? (blankFraction ? "0" : "") : buf;
    std::snprintf(buf, sizeof buf, "%.0f", p);
    const std::string numerator = buf, denominator = std::to_string(q);

    std::u16string out;
    int wholeLast = -1;
    for (int k = 0; k < f.numFirst; ++k)
        if (t[k].code == Code::Digit) wholeLast = k;
    const int n = static_cast<int>(t.size());
    for (int k = 0; k < n; ++k) {
        const Token& tok = t[k];
        if (k >= f.numFirst && k <= f.numLast) {
            if (k == f.numFirst) PlaceDigits(out, t, f.numFirst, f.numLast, numerator, true, blankFraction);
        } else if (k >= f.denFirst && k <= f.denLast && f.denFirst >= 0) {
            if (k == f.denFirst) PlaceDigits(out, t, f.denFirst, f.denLast, denominator, false, blankFraction);
        } else if (k == f.slash) {
            const size_t fixedEnd = 1 + f.fixedLength;
            if (blankFraction) out.append(fixedEnd, u' ');
            else out += tok.text.substr(0, fixedEnd);
            out += tok.text.substr(fixedEnd);
        } else if (tok.code == Code::Digit) {
            int first = k;
            while (first > 0 && t[first - 1].code == Code::Digit) --first;
            if (k == first) {
                int last = k;
                while (last + 1 < n && t[last + 1].code == Code::Digit && last + 1 < f.numFirst) ++last;
                // The whole number goes into the last run of whole-part placeholders.
                PlaceDigits(out, t, first, last, last == wholeLast ? wholeDigits : std::string(), true, false);
            }
        } else if (tok.code == Code::Percent) {
            out += u'%';
        } else if (tok.code == Code::General || tok.code == Code::At) {
            out += FormatGeneral(a);
        } else if (tok.code == Code::Point || tok.code == Code::Comma) {
            out += tok.ch;
        } else {
            out += tok.text;
        }
    }
    return out;
}

std::u16string RenderNumber(const Section& sec, double a) {
    FractionLayout fraction;
    if (FindFraction(sec.tokens, fraction)) return RenderFraction(sec.tokens, fraction, a);
    const std::vector<Token>& t = sec.tokens;
    const int n = static_cast<int>(t.size());
    int point = n, exp = n;
    for (int k = 0; k < n; ++k) {
        if (t[k].code == Code::Exponent && exp == n) exp = k;
        if (t[k].code == Code::Point && point == n && exp == n) point = k;
    }
    const int intEnd = std::min(point, exp);  // integer placeholders lie before this

    // Placeholders per zone, percent signs, and what each comma does:
    // between integer placeholders it groups thousands, after the last one it
    // divides by 1000, before any placeholder it is a literal comma.
    int intCount = 0, fracCount = 0, expZeros = 0, percents = 0, scaleCommas = 0;
    int firstIntDigit = -1;
    bool grouping = false;
    std::string fracKinds;  // the fraction placeholders, left to right
    std::vector<char> commaRole(n, 'l');
    for (int k = 0; k < n; ++k) {
        if (t[k].code == Code::Digit) {
            if (k < intEnd) {
                if (intCount++ == 0) firstIntDigit = k;
            } else if (k < exp) fracKinds += static_cast<char>(t[k].ch);
            else if (t[k].ch == '0') ++expZeros;
        } else if (t[k].code == Code::Percent) {
            ++percents;
        }
    }
    fracCount = static_cast<int>(fracKinds.size());
    for (int k = 0; k < exp; ++k) {
        if (t[k].code != Code::Comma) continue;
        bool digitBefore = false, intDigitAfter = false;
        for (int j = 0; j < k; ++j) digitBefore = digitBefore || t[j].code == Code::Digit;
        for (int j = k + 1; j < intEnd; ++j) intDigitAfter = intDigitAfter || t[j].code == Code::Digit;
        if (digitBefore && intDigitAfter) {
            commaRole[k] = 'g';
            grouping = true;
        } else if (digitBefore) {
            commaRole[k] = 's';
            ++scaleCommas;
        }
    }

    const bool zero = !(a > 0);
    Decimal x = zero ? Decimal{} : ToDecimal(a);
    x.exp10 += 2 * percents - 3 * scaleCommas;

    std::string intDigits, fracDigits;
    int exponent = 0;
    if (exp < n && !zero) {
        // Scientific: the mantissa fills the integer placeholders; "##0" style
        // placeholders keep the exponent a multiple of their count.
        const bool engineering = intCount > 1 && t[firstIntDigit].ch == '#';
        const int step = engineering ? intCount : 1;
        exponent = engineering ? static_cast<int>(std::floor(x.exp10 / static_cast<double>(step))) * step
                               : x.exp10 - (intCount - 1);
        for (int attempt = 0; attempt < 2; ++attempt) {
            Decimal m = x;
            m.exp10 -= exponent;
            RoundFixed(m, false, fracCount, intDigits, fracDigits);
            if (static_cast<int>(intDigits.size()) <= intCount) break;
            exponent += step;  // rounding carried into a new digit
        }
    } else {
        RoundFixed(x, zero, fracCount, intDigits, fracDigits);
    }

    // Trailing fraction zeros vanish under '#' and turn to spaces under '?'.
    int shownFrac = fracCount;
    while (shownFrac > 0 && fracKinds[shownFrac - 1] != '0' && fracDigits[shownFrac - 1] == '0') --shownFrac;

    std::u16string out;
    const int intLen = static_cast<int>(intDigits.size());
    auto emitDigit = [&](char digit, int position) {  // position counts from the units digit
        out += static_cast<char16_t>(digit);
        if (grouping && position > 0 && position % 3 == 0) out += u',';
    };
    int intSeen = 0, fracSeen = 0;
    bool exponentShown = false;
    for (int k = 0; k < n; ++k) {
        const Token& tok = t[k];
        switch (tok.code) {
        case Code::Digit:
            if (k < intEnd) {
                const int position = intCount - 1 - intSeen;
                if (intSeen++ == 0)  // digits beyond the placeholders go before the first one
                    for (int q = 0; q < intLen - intCount; ++q) emitDigit(intDigits[q], intLen - 1 - q);
                if (position < intLen) emitDigit(intDigits[intLen - 1 - position], position);
                else if (tok.ch == '0') emitDigit('0', position);
                else if (tok.ch == '?') out += u' ';
            } else if (k < exp) {
                const int j = fracSeen++;
                if (j < shownFrac) out += static_cast<char16_t>(fracDigits[j]);
                else if (tok.ch == '?') out += u' ';
            } else if (!exponentShown) {
                exponentShown = true;
                std::string e = std::to_string(std::abs(exponent));
                if (static_cast<int>(e.size()) < expZeros) e.insert(0, expZeros - e.size(), '0');
                AppendAscii(out, e);
            }
            break;
        case Code::Point:
            if (k == point) {
                if (intCount == 0) AppendAscii(out, intDigits);
                out += u'.';
            } else {
                out += u'.';
            }
            break;
        case Code::Comma:
            if (commaRole[k] == 'l') out += u',';
            break;
        case Code::Percent:
            out += u'%';
            break;
        case Code::Exponent:
            out += tok.text;
            if (k != exp) out += tok.ch;
            else if (exponent < 0) out += u'-';
            else if (tok.ch == '+') out += u'+';
            break;
        case Code::General:
        case Code::At:
            out += FormatGeneral(a);
            break;
        default:
            out += tok.text;
            break;
        }
    }
    return out;
}

// ---- Dates and times -------------------------------------------------------

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

void AppendNumber(std::u16string& out, int64_t v, int minDigits) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < minDigits) s.insert(0, minDigits - s.size(), '0');
    AppendAscii(out, s);
}

void AppendName(std::u16string& out, const char* name, int len) {
    AppendAscii(out, std::string_view(name).substr(0, len < 0 ? std::string_view::npos : len));
}

// False when v is not a date Excel can show (negative or past 9999-12-31).
bool RenderDate(const Section& sec, double v, std::u16string& out) {
    if (!(v >= 0) || v >= kMaxSerial + 1.0) return false;
    int subDigits = 0;
    bool twelveHour = false;
    for (const Token& t : sec.tokens) {
        if (t.code == Code::SubSecond) subDigits = std::max(subDigits, t.len);
        if (t.code == Code::AmPm) twelveHour = true;
    }
    int64_t unitsPerSecond = 1;
    for (int k = 0; k < subDigits; ++k) unitsPerSecond *= 10;
    // Time shows rounded to the finest unit shown; coarser parts truncate.
    const int64_t total = std::llround(v * 86400.0 * static_cast<double>(unitsPerSecond));
    const int64_t totalSeconds = total / unitsPerSecond;
    const int serial = static_cast<int>(totalSeconds / 86400);
    if (serial > kMaxSerial) return false;
    const int64_t secondOfDay = totalSeconds % 86400;
    const int hour = static_cast<int>(secondOfDay / 3600);
    const int minute = static_cast<int>(secondOfDay / 60 % 60);
    const int second = static_cast<int>(secondOfDay % 60);
    int year, month, day;
    SerialToDate(serial, year, month, day);
    const int weekday = SerialWeekday(serial);

    for (const Token& t : sec.tokens) {
        switch (t.code) {
        case Code::Year:
            if (t.len <= 2) AppendNumber(out, year % 100, 2);
            else AppendNumber(out, year, 4);
            break;
        case Code::Month:
            if (t.len <= 2) AppendNumber(out, month, t.len);
            else AppendName(out, kMonthNames[month - 1], t.len == 3 ? 3 : t.len == 5 ? 1 : -1);
            break;
        case Code::Day:
            if (t.len <= 2) AppendNumber(out, day, t.len);
            else AppendName(out, kDayNames[weekday], t.len == 3 ? 3 : -1);
            break;
        case Code::Hour:
            AppendNumber(out, twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour, std::min(t.len, 2));
            break;
        case Code::Minute:
            AppendNumber(out, minute, std::min(t.len, 2));
            break;
        case Code::Second:
            AppendNumber(out, second, std::min(t.len, 2));
            break;
        case Code::AmPm: {
            const bool lower = t.text[0] >= 'a';
            const char16_t letter = hour < 12 ? (lower ? u'a' : u'A') : (lower ? u'p' : u'P');
            out += letter;
            if (t.len == 5) out += lower ? u'm' : u'M';
            break;
        }
        case Code::ElapsedH:
            AppendNumber(out, totalSeconds / 3600, t.len);
            break;
        case Code::ElapsedM:
            AppendNumber(out, totalSeconds / 60, t.len);
            break;
        case Code::ElapsedS:
            AppendNumber(out, totalSeconds, t.len);
            break;
        case Code::SubSecond: {
            std::u16string digits;
            AppendNumber(digits, total % unitsPerSecond, subDigits);
            out += u'.';
            out += digits.substr(0, t.len);
            break;
        }
        case Code::Digit:
        case Code::Point:
        case Code::Comma:
        case Code::Percent:
            out += t.ch;
            break;
        case Code::Exponent:
            out += t.text;
            out += t.ch;
            break;
        case Code::General:
        case Code::At:
            out += FormatGeneral(v);
            break;
        case Code::Literal:
            out += t.text;
            break;
        }
    }
    return true;
}

// ---- Texts -----------------------------------------------------------------

std::u16string RenderText(const Section& sec, std::u16string_view text) {
    std::u16string out;
    for (const Token& t : sec.tokens) {
        if (t.code == Code::At) out += text;
        else if (t.code == Code::Literal) out += t.text;
    }
    return out;
}

bool HasAt(const Section& sec) {
    for (const Token& t : sec.tokens)
        if (t.code == Code::At) return true;
    return false;
}

}  // namespace

bool ParseNumberText(std::u16string_view text, double& out) { return ParseNumberText(text, out, FunctionContext{}); }

bool ParseNumberText(std::u16string_view text, double& out, const FunctionContext& ctx) {
    text = TrimSpaces(text);
    if (text.empty()) return false;
    if (ParsePlainNumber(text, out) || ParseMixedFraction(text, out)) return true;
    DateTimeText dt;
    if (!ReadDateTimeText(text, ctx.currentYear, dt)) return false;
    out = (dt.hasDate ? dt.serial : 0) + (dt.hasTime ? dt.time : 0);
    return true;
}

std::u16string FormatGeneral(double v) {
    if (!std::isfinite(v)) return u"#NUM!";
    std::u16string out;
    if (v == 0) return u"0";
    if (v < 0) {
        out += u'-';
        v = -v;
    }
    const Decimal x = ToDecimal(v);
    std::string intPart, fracPart;

    // Plain decimals while the integer part fits in 11 characters and the
    // number is not below 0.0001; the rest of the 11 go to the fraction.
    if (x.exp10 >= -4) {
        const int intChars = std::max(1, x.exp10 + 1);
        if (intChars <= 11) {
            RoundFixed(x, false, std::max(0, 10 - intChars), intPart, fracPart);
            if (intPart.size() <= 11) {
                StripTrailingZeros(fracPart);
                AppendAscii(out, intPart.empty() ? "0" : intPart);
                if (!fracPart.empty()) {
                    out += u'.';
                    AppendAscii(out, fracPart);
                }
                return out;
            }
        }
    }

    // Scientific: mantissa digits as the 11 characters allow (1.23457E+11).
    int exponent = x.exp10;
    Decimal mantissa = x;
    mantissa.exp10 = 0;
    RoundFixed(mantissa, false, std::abs(exponent) >= 100 ? 4 : 5, intPart, fracPart);
    if (intPart.size() > 1) {  // 9.999999 rounded up to 10
        ++exponent;
        intPart = "1";
        fracPart.clear();
    }
    StripTrailingZeros(fracPart);
    AppendAscii(out, intPart);
    if (!fracPart.empty()) {
        out += u'.';
        AppendAscii(out, fracPart);
    }
    out += exponent < 0 ? u"E-" : u"E+";
    AppendNumber(out, std::abs(exponent), 2);
    return out;
}

Value FormatByNumberFormat(const CellView& value, std::u16string_view format, const FunctionContext& ctx) {
    if (value.kind == Kind::Err) return Value::Error(value.err);
    if (value.kind == Kind::Bool) return Value::Text(value.b ? u"TRUE" : u"FALSE");

    std::vector<Section> sections;
    for (std::u16string_view s : SplitSections(format)) sections.push_back(ParseSection(s));
    const size_t count = sections.size();

    double num = 0;
    if (value.kind == Kind::Num) {
        num = value.num;
    } else if (value.kind == Kind::Text && !ParseNumberText(value.text, num, ctx)) {
        // A text shows through the fourth section, or through a lone section
        // holding '@'; any other format leaves it as it is.
        if (count >= 4) return Value::Text(RenderText(sections[3], value.text));
        if (count == 1 && HasAt(sections[0])) return Value::Text(RenderText(sections[0], value.text));
        return Value::Text(std::u16string(value.text));
    }

    // positive;negative;zero - the negative section shows the magnitude.
    const Section* sec = &sections[0];
    double shown = num;
    bool minus = false;
    if (sections[0].condition.op != Condition::Op::None) {
        // [condition]a;[condition]b;c: the first section whose condition
        // holds, a section without one taking every number left. The minus
        // sign shows unless the section's condition takes negatives only.
        sec = nullptr;
        for (size_t i = 0; i < count && i < 3 && !sec; ++i)
            if (i == 2 || sections[i].condition.Holds(num)) sec = &sections[i];
        if (!sec) return Value::Error(xlerrValue);  // a number no section is for
        shown = std::fabs(num);
        minus = num < 0 && !sec->condition.TakesNegatives();
    } else if (num < 0 && count >= 2) {
        sec = &sections[1];
        shown = -num;
    } else if (num == 0 && count >= 3) {
        sec = &sections[2];
    } else if (num < 0) {
        shown = -num;
        minus = true;
    }

    if (sec->isDate) {
        std::u16string out;
        if (minus || !RenderDate(*sec, shown, out)) return Value::Error(xlerrValue);
        return Value::Text(std::move(out));
    }
    std::u16string out = RenderNumber(*sec, shown);
    if (minus && ShowsNumber(*sec)) out.insert(out.begin(), u'-');
    return Value::Text(std::move(out));
}

namespace fn {

Value ValueOf(const Arg* args, int count, const FunctionContext& ctx) {
    CellView v;
    if (count < 1 || !ScalarArg(args[0], v)) return Value::Error(xlerrValue);
    double out = 0;
    switch (v.kind) {
    case Kind::Empty:
        return Value::Number(0);
    case Kind::Num:
        return Value::Number(v.num);
    case Kind::Err:
        return Value::Error(v.err);
    case Kind::Text:
        if (ParseNumberText(v.text, out, ctx)) return Value::Number(out);
        return Value::Error(xlerrValue);
    case Kind::Bool:
        break;
    }
    return Value::Error(xlerrValue);
}

Value Text(const Arg* args, int count, const FunctionContext& ctx) {
    CellView v, f;
    if (count < 2 || !ScalarArg(args[0], v) || !ScalarArg(args[1], f)) return Value::Error(xlerrValue);
    if (v.kind == Kind::Err) return Value::Error(v.err);
    std::u16string format;
    switch (f.kind) {
    case Kind::Err:
        return Value::Error(f.err);
    case Kind::Text:
        format = f.text;
        break;
    case Kind::Num:
        format = FormatGeneral(f.num);
        break;
    case Kind::Bool:
        format = f.b ? u"TRUE" : u"FALSE";
        break;
    case Kind::Empty:
        break;
    }
    return FormatByNumberFormat(v, format, ctx);
}

}  // namespace fn
}  // namespace standin
