// DATEVALUE and the date-serial helpers of the 1900 date system.
//
// Texts read as dates (US conventions, English month names of three letters
// or in full, any case):
//   2024-03-15, 2024/3/15        year first when the first number has 3+ digits
//   3/15/2024, 3-15-24           month/day/year
//   15-Mar-2024, 15 March 2024   day, month name, year
//   March 15, 2024, Mar 15 2024  month name, day, year
//   15-Mar, Mar-15, March 15, 3/15   no year: the context's current year
//   Mar 2024, 3/2024, 2024-03    a second number that cannot be a day is a year (day 1)
// Two-digit years 00-29 are 2000-2029, 30-99 are 1930-1999. A time may follow
// the date after a space ("2024-03-15 10:30", "Mar 15 2024 6 PM"); a text may
// also be a time alone ("12:30", "12:30:15.5", "6:00 PM", "6 PM").
#include <cstdint>
#include <ctime>

#include "standin/functions.h"

namespace standin {

int CurrentLocalYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local.tm_year + 1900;
}

namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && (IsLeapYear(y) || y == 1900)) return 29;  // Excel keeps 1900-02-29
    return kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
constexpr long DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Serial 1 is 1900-01-01; from 1900-03-01 on, serials run one ahead of the
// real calendar because of the phantom 1900-02-29 (serial 60).
constexpr long kDayBeforeSerial1 = DaysFromCivil(1899, 12, 31);
constexpr long kDayBeforeSerial61 = DaysFromCivil(1899, 12, 30);

// ---- Reading texts ---------------------------------------------------------

struct Token {
    enum Kind : uint8_t { Num, Word, Sep, Space } kind = Space;
    int value = 0;   // Num: the number; Word: month 1..12, kAm or kPm
    int digits = 0;  // Num: digit count
    char16_t sep = 0;
    std::u16string_view text;  // Num: its digits
};
constexpr int kAm = 101;
constexpr int kPm = 102;
constexpr int kMaxTokens = 24;

bool IsAsciiLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char16_t AsciiLower(char16_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c; }

// True when `word` spells the lower-case `name` in any case.
bool SameWord(std::u16string_view word, std::string_view name) {
    if (word.size() != name.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (AsciiLower(word[i]) != name[i]) return false;
    return true;
}

// A month (1..12), kAm, kPm, or 0 for any other word.
int ClassifyWord(std::u16string_view w) {
    static const std::string_view kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                               "july",    "august",   "september", "october", "november", "december"};
    for (int m = 0; m < 12; ++m)
        if (SameWord(w, kMonths[m]) || SameWord(w, kMonths[m].substr(0, 3))) return m + 1;
    if (SameWord(w, "am") || SameWord(w, "a")) return kAm;
    if (SameWord(w, "pm") || SameWord(w, "p")) return kPm;
    return 0;
}

int Tokenize(std::u16string_view s, Token* out) {
    int n = 0;
    size_t i = 0;
    while (i < s.size()) {
        if (n == kMaxTokens) return -1;
        Token& t = out[n];
        const char16_t c = s[i];
        const size_t start = i;
        if (c >= '0' && c <= '9') {
            t = Token{Token::Num, 0, 0, 0, {}};
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                if (t.digits < 9) t.value = t.value * 10 + (s[i] - '0');
                ++t.digits;
                ++i;
            }
            t.text = s.substr(start, i - start);
        } else if (IsAsciiLetter(c)) {
            while (i < s.size() && IsAsciiLetter(s[i])) ++i;
            t = Token{Token::Word, 0, 0, 0, {}};
            t.value = ClassifyWord(s.substr(start, i - start));
            if (t.value == 0) return -1;
        } else if (c == ' ' || c == '\t') {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
            t = Token{Token::Space, 0, 0, 0, {}};
        } else if (c == '/' || c == '-' || c == ',' || c == ':' || c == '.') {
            t = Token{Token::Sep, 0, 0, 0, {}};
            t.sep = c;
            ++i;
        } else {
            return -1;
        }
        ++n;
    }
    return n;
}

bool IsSep(const Token& t, char16_t c) { return t.kind == Token::Sep && t.sep == c; }

// H:MM[:SS[.fff]] [AM|PM], or H AM|PM, over the whole token range.
bool ParseTime(const Token* tk, int n, double& out) {
    int i = 0;
    if (n == 0 || tk[0].kind != Token::Num || tk[0].digits > 4) return false;
    const int h = tk[i++].value;
    int m = 0;
    double s = 0;
    bool colon = false;
    if (i < n && IsSep(tk[i], ':')) {
        colon = true;
        if (++i >= n || tk[i].kind != Token::Num || tk[i].value > 59 || tk[i].digits > 2) return false;
        m = tk[i++].value;
        if (i < n && IsSep(tk[i], ':')) {
            if (++i >= n || tk[i].kind != Token::Num || tk[i].value > 59 || tk[i].digits > 2) return false;
            s = tk[i++].value;
            if (i < n && IsSep(tk[i], '.')) {
                if (++i >= n || tk[i].kind != Token::Num) return false;
                double scale = 0.1;
                for (char16_t d : tk[i].text) {
                    s += (d - '0') * scale;
                    scale /= 10;
                }
                ++i;
            }
        }
    }
    if (i < n && tk[i].kind == Token::Space) ++i;
    int half = 0;
    if (i < n && tk[i].kind == Token::Word && (tk[i].value == kAm || tk[i].value == kPm)) half = tk[i++].value;
    if (i < n && tk[i].kind == Token::Space) ++i;
    if (i != n || (!colon && half == 0)) return false;
    int hours = h;
    if (half != 0) {
        if (h > 12) return false;
        hours = h % 12 + (half == kPm ? 12 : 0);
    }
    out = (hours * 3600.0 + m * 60.0 + s) / 86400.0;
    return true;
}

int ExpandYear(const Token& t) {
    if (t.digits <= 2) return t.value < 30 ? 2000 + t.value : 1900 + t.value;
    return t.value;
}

// A number that cannot be a day of the month reads as a year.
bool CouldBeDay(const Token& t) { return t.digits <= 2 && t.value >= 1 && t.value <= 31; }

// One piece of a date (a number or a month name) and the separator before it:
// '/', '-', ',' or ' ' (spaces only).
struct Piece {
    const Token* tok;
    char16_t sepBefore;
};

bool ParseDate(const Token* tk, int n, int currentYear, int& serial) {
    Piece p[3];
    int count = 0;
    char16_t sep = 0;
    bool pendingSpace = false;
    for (int i = 0; i < n; ++i) {
        const Token& t = tk[i];
        if (t.kind == Token::Space) {
            pendingSpace = true;
        } else if (t.kind == Token::Sep) {
            if (count == 0 || sep != 0 || !(t.sep == '/' || t.sep == '-' || t.sep == ',')) return false;
            sep = t.sep;
        } else {
            if (t.kind == Token::Word && t.value > 12) return false;  // AM/PM inside a date
            if (count == 3) return false;
            if (count > 0 && sep == 0 && !pendingSpace) return false;
            p[count++] = Piece{&t, sep != 0 ? sep : u' '};
            sep = 0;
            pendingSpace = false;
        }
    }
    if (count < 2 || sep != 0) return false;

    auto isMonth = [&](int k) { return p[k].tok->kind == Token::Word; };
    auto sepIn = [&](int k, std::u16string_view allowed) { return allowed.find(p[k].sepBefore) != std::u16string_view::npos; };
    int y = currentYear, m = 0, d = 1;
    if (count == 3) {
        if (!isMonth(0) && !isMonth(1) && !isMonth(2)) {
            if (p[1].sepBefore != p[2].sepBefore || !sepIn(1, u"/-")) return false;
            if (p[0].tok->digits >= 3) {  // year first
                y = p[0].tok->value, m = p[1].tok->value, d = p[2].tok->value;
            } else {
                m = p[0].tok->value, d = p[1].tok->value, y = ExpandYear(*p[2].tok);
            }
        } else if (isMonth(1) && !isMonth(0) && !isMonth(2)) {  // 15-Mar-2024
            if (!sepIn(1, u"-/ ") || !sepIn(2, u"-/ ,")) return false;
            d = p[0].tok->value, m = p[1].tok->value, y = ExpandYear(*p[2].tok);
        } else if (isMonth(0) && !isMonth(1) && !isMonth(2)) {  // March 15, 2024
            if (!sepIn(1, u"-/ ") || !sepIn(2, u"-/ ,")) return false;
            m = p[0].tok->value, d = p[1].tok->value, y = ExpandYear(*p[2].tok);
        } else {
            return false;
        }
    } else {
        if (!isMonth(0) && !isMonth(1)) {
            if (!sepIn(1, u"/-")) return false;
            if (p[0].tok->digits >= 3) {  // 2024-03
                y = p[0].tok->value, m = p[1].tok->value;
            } else if (CouldBeDay(*p[1].tok)) {  // 3/15
                m = p[0].tok->value, d = p[1].tok->value;
            } else {  // 3/2024
                m = p[0].tok->value, y = ExpandYear(*p[1].tok);
            }
        } else if (isMonth(1) && !isMonth(0)) {  // 15-Mar
            if (!sepIn(1, u"-/ ") || !CouldBeDay(*p[0].tok)) return false;
            d = p[0].tok->value, m = p[1].tok->value;
        } else if (isMonth(0) && !isMonth(1)) {  // Mar-15, March 2024
            if (!sepIn(1, u"-/ ")) return false;
            m = p[0].tok->value;
            if (CouldBeDay(*p[1].tok)) d = p[1].tok->value;
            else y = ExpandYear(*p[1].tok);
        } else {
            return false;
        }
    }
    serial = DateToSerial(y, m, d);
    return serial >= 0;
}

}  // namespace

int DateToSerial(int year, int month, int day) {
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return -1;
    if (year == 1900 && month == 2 && day == 29) return 60;
    if (year == 1900 && month <= 2) return static_cast<int>(DaysFromCivil(year, month, day) - kDayBeforeSerial1);
    return static_cast<int>(DaysFromCivil(year, month, day) - kDayBeforeSerial61);
}

void SerialToDate(int serial, int& year, int& month, int& day) {
    if (serial == 0) {
        year = 1900, month = 1, day = 0;
    } else if (serial == 60) {
        year = 1900, month = 2, day = 29;
    } else if (serial < 60) {
        CivilFromDays(kDayBeforeSerial1 + serial, year, month, day);
    } else {
        CivilFromDays(kDayBeforeSerial61 + serial, year, month, day);
    }
}

int SerialWeekday(int serial) { return (serial + 6) % 7; }

bool ReadDateTimeText(std::u16string_view text, int currentYear, DateTimeText& out) {
    Token tk[kMaxTokens];
    int n = Tokenize(text, tk);
    if (n <= 0) return false;
    int first = 0;
    while (first < n && tk[first].kind == Token::Space) ++first;
    while (n > first && tk[n - 1].kind == Token::Space) --n;
    if (first == n) return false;

    // The time, if any, starts at the first number followed by ':', or at
    // the number before a closing AM/PM.
    int timeStart = n;
    for (int i = first; i + 1 < n; ++i) {
        if (tk[i].kind == Token::Num && IsSep(tk[i + 1], ':')) {
            timeStart = i;
            break;
        }
    }
    if (timeStart == n && tk[n - 1].kind == Token::Word && tk[n - 1].value > 12) {
        int i = n - 2;
        if (i >= first && tk[i].kind == Token::Space) --i;
        if (i < first || tk[i].kind != Token::Num) return false;
        timeStart = i;
    }

    out = DateTimeText{};
    if (timeStart < n) {
        if (!ParseTime(tk + timeStart, n - timeStart, out.time)) return false;
        out.hasTime = true;
    }
    int dateEnd = timeStart;
    if (dateEnd > first) {
        if (timeStart < n) {
            if (tk[dateEnd - 1].kind != Token::Space) return false;  // a date and a time need a space between
            --dateEnd;
        }
        if (!ParseDate(tk + first, dateEnd - first, currentYear, out.serial)) return false;
        out.hasDate = true;
    }
    return true;
}

namespace fn {

Value DateValue(const Arg* args, int count, const FunctionContext& ctx) {
    CellView v;
    if (count < 1 || !ScalarArg(args[0], v)) return Value::Error(xlerrValue);
    if (v.kind == Kind::Err) return Value::Error(v.err);
    if (v.kind != Kind::Text) return Value::Error(xlerrValue);  // numbers, logicals, empty cells
    DateTimeText dt;
    if (!ReadDateTimeText(v.text, ctx.currentYear, dt) || !dt.hasDate) return Value::Error(xlerrValue);
    return Value::Number(dt.serial);
}

}  // namespace fn
}  // namespace standin
