/*
 * Parses one worksheet call written as NAME(arg, ...) into a ParsedCall, then turns each parsed
 * argument into an Oper the way Excel would hand it to a function. The Parser walks the text with
 * a single cursor, p_, and picks how to read each argument from its first characters: a literal,
 * an array constant, a sheet-qualified reference or a bare reference. Every failure throws through
 * Fail, which reports the cursor position, so steps that move p_ back before failing make the
 * message point at the start of the bad token. ScanDecimal reads numbers both for the parser and
 * for UTF-16 cell text. ToOper resolves a reference's sheet against the calling cell, which it
 * finds through xlfCaller.
 */
#include "standin/formula.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "standin/excel.h"
#include "standin/functions.h"
#include "toolkit/text.h"

namespace standin {

namespace {

// Shared by Part and AreaRef for any text that does not read as a cell, column or row reference,
// including plain words and function names.
constexpr const char* kNotReference =
    "expected a reference such as A1, A1:B5, A:A or 1:3 (names, nested calls and operators are not understood)";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Characters of an unquoted name: ASCII letters, digits, '_', '.', and any
// byte of a non-ASCII UTF-8 character.
bool IsNameChar(char c) {
    // Bytes at or above 0x80 are accepted one at a time, so a UTF-8 sheet name passes without
    // being decoded.
    return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// One side of an area: a column, a row, or both ("$A$1", "B", "7").
struct RefPart {
    // -1 marks a side as absent: "B" leaves row at -1 and "7" leaves col at -1. Part never returns
    // both at -1.
    int col = -1, row = -1;
};

// ScanDecimalNumber, for UTF-8 formulas and UTF-16 cells alike.
template <class Char>
size_t ScanDecimal(std::basic_string_view<Char> s, double& out) {
    // Bounds-checked, so reading past the end counts as a non-digit and the loops below need no
    // size tests.
    auto digit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    size_t i = 0;
    // The sign is recorded here but kept out of the text handed to from_chars; it is applied only
    // at the end.
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) ++i;
    const size_t intStart = i;
    while (digit(i)) ++i;
    const size_t intEnd = i;
    size_t fracStart = i, fracEnd = i;
    if (i < s.size() && s[i] == '.') {
        fracStart = ++i;
        while (digit(i)) ++i;
        fracEnd = i;
    }
    // A lone sign or '.' with no digit on either side of the point reads nothing, so "+", "." and
    // "+-5" all answer 0.
    if (intEnd == intStart && fracEnd == fracStart) return 0;
    long exponent = 0;  // held below a million: its size alone decides beyond that
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t k = i + 1;
        const bool negativeExponent = k < s.size() && s[k] == '-';
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        // An 'e' with no digits after it (such as "e" or "e+") leaves i before the mark, so the
        // caller sees the mark unread.
        if (digit(k)) {
            // Clamping at every step keeps exponent * 10 from overflowing a long, however many
            // exponent digits follow.
            for (; digit(k); ++k) exponent = std::min(exponent * 10 + (s[k] - '0'), 1000000L);
            if (negativeExponent) exponent = -exponent;
            i = k;
        }
    }
    // from_chars reads no sign and no leading '.': give it "0" first.
    std::string ascii = "0";
    // The copied span runs from the first digit or '.' through any exponent, so "-.5e2" becomes
    // "0.5e2". Only ASCII digits, '.', 'e' and a sign can occur in it, so the narrowing cast loses
    // nothing for UTF-16 input.
    for (size_t k = intStart; k < i; ++k) ascii.push_back(static_cast<char>(s[k]));
    double v = 0;
    if (std::from_chars(ascii.data(), ascii.data() + ascii.size(), v).ec == std::errc::result_out_of_range) {
        // Too small or too large, as the power of ten of the first digit
        // that is not 0 says (out of range, the digits hold one).
        auto firstNonZero = [&](size_t from, size_t to) {
            while (from < to && s[from] == '0') ++from;
            return from;
        };
        // For "12e400", the first nonzero digit sits 1 place above the units, so power = 400 + 1
        // and the result is HUGE_VAL. For "0.0003e-400", the integer digits are all zero and the
        // fraction's first nonzero digit is at offset 3, so power = -400 - 4 and the result is 0.
        long power = exponent;
        if (const size_t k = firstNonZero(intStart, intEnd); k < intEnd)
            power += static_cast<long>(intEnd - k) - 1;
        else
            power -= static_cast<long>(firstNonZero(fracStart, fracEnd) - fracStart) + 1;
        v = power < 0 ? 0 : HUGE_VAL;
    }
    // The sign goes only onto a nonzero v, so "-0" and negative numbers too small to hold both
    // come out as +0.
    out = negative && v != 0 ? -v : v;
    // The count includes the sign, the digits, the point and any exponent that was read.
    return i;
}

// Holds a borrowed view, so the formula text must outlive the parser. p_ is the one cursor that
// every method reads and advances.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    ParsedCall Call() {
        ParsedCall call;
        SkipSpaces();
        // A leading '=' is optional: "SUM(A1)" and "=SUM(A1)" parse alike.
        if (Peek() == '=') ++p_;
        SkipSpaces();
        size_t start = p_;
        // The name starts with a letter or '_' and continues with letters, digits, '_' and '.', as
        // in "MODE.SNGL". No space may come between the name and '('.
        if (!(IsLetter(Peek()) || Peek() == '_')) Fail("expected a function name");
        while (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '_' || Peek() == '.') ++p_;
        call.name = std::string(s_.substr(start, p_ - start));
        if (Peek() != '(') Fail("expected '(' after the function name");
        ++p_;
        SkipSpaces();
        // "NAME()" gives an empty argument list, while "NAME(,)" gives two Missing arguments.
        if (Peek() == ')') {
            ++p_;
        } else {
            for (;;) {
                call.args.push_back(Argument());
                SkipSpaces();
                if (Peek() == ',') {
                    ++p_;
                    continue;
                }
                if (Peek() == ')') {
                    ++p_;
                    break;
                }
                // Running out of text reads as a missing ')'; any other character is reported as
                // the wrong separator.
                Fail(AtEnd() ? "missing ')'" : "expected ',' or ')'");
            }
        }
        SkipSpaces();
        // Trailing spaces and tabs are allowed; anything else, such as "+1", fails here.
        if (!AtEnd()) Fail("unexpected text after ')' (only one call, without operators, is understood)");
        return call;
    }

private:
    // The reported position is 1-based: p_ + 1.
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("formula: " + what + " at position " + std::to_string(p_ + 1) + " of '" +
                                 std::string(s_) + "'");
    }
    bool AtEnd() const { return p_ >= s_.size(); }
    // Returns '\0' past the end, which no test matches, so callers can look ahead without bounds
    // checks.
    char Peek(size_t ahead = 0) const { return p_ + ahead < s_.size() ? s_[p_ + ahead] : '\0'; }
    void SkipSpaces() {
        while (Peek() == ' ' || Peek() == '\t') ++p_;
    }

    ParsedArg Argument() {
        SkipSpaces();
        ParsedArg arg;
        char c = Peek();
        if (AtEnd()) Fail("missing ')'");
        // An omitted argument consumes nothing and stays Kind::Missing; the ',' or ')' that
        // follows is handled by Call.
        if (c == ',' || c == ')') return arg;  // omitted
        if (c == '{') return Array();
        // A quote or '[' can only open a sheet-qualified reference, so a '!' is then required
        // before the area.
        if (c == '\'' || c == '[') {
            arg.kind = ParsedArg::Kind::Reference;
            arg.sheet = c == '\'' ? QuotedSheet() : BookSheet();
            ExpectBang();
            arg.area = AreaRef();
            return arg;
        }
        // A name followed by '!' is a sheet.
        size_t run = p_;
        while (run < s_.size() && IsNameChar(s_[run])) ++run;
        // The leading-digit test keeps text such as "1!" from naming a sheet; such a sheet name
        // must be quoted. run > p_ requires at least one name character.
        if (run > p_ && run < s_.size() && s_[run] == '!' && !IsDigit(c)) {
            arg.kind = ParsedArg::Kind::Reference;
            arg.sheet = std::string(s_.substr(p_, run - p_));
            p_ = run + 1;
            arg.area = AreaRef();
            return arg;
        }
        // Tested before literals, so "1:3" reads as rows 1 to 3 instead of the number 1 followed
        // by a stray ':'.
        if (IsDigit(c) && LooksLikeRowRange()) {
            arg.kind = ParsedArg::Kind::Reference;
            arg.area = AreaRef();
            return arg;
        }
        // TRUE and FALSE are matched against the whole name run, so "TRUEX" goes on to reference
        // parsing and fails there as not a reference.
        if (c == '"' || c == '#' || c == '-' || c == '+' || c == '.' || IsDigit(c) ||
            AsciiEqualNoCase(s_.substr(p_, run - p_), "TRUE") || AsciiEqualNoCase(s_.substr(p_, run - p_), "FALSE")) {
            arg.kind = ParsedArg::Kind::Literal;
            arg.literal = Literal();
            return arg;
        }
        // Whatever else starts with a letter or '$' is a bare reference, such as "A1", "$B$2" or
        // "B:C".
        if (IsLetter(c) || c == '$') {
            arg.kind = ParsedArg::Kind::Reference;
            arg.area = AreaRef();
            return arg;
        }
        Fail("expected an argument");
    }

    // A number, text, logical or error.
    Value Literal() {
        char c = Peek();
        if (c == '"') return Value::Text(Utf16(QuotedText('"')));
        if (c == '#') return Error();
        if (c == '-' || c == '+' || c == '.' || IsDigit(c)) return Value::Number(Number());
        for (const char* word : {"TRUE", "FALSE"}) {
            std::string_view w(word);
            // The check on the next character stops "TRUEX" from matching TRUE when Literal is
            // reached from an array constant.
            if (AsciiEqualNoCase(s_.substr(p_, w.size()), w) && !IsNameChar(Peek(w.size()))) {
                p_ += w.size();
                return Value::Bool(w == "TRUE");
            }
        }
        Fail("expected a number, text, TRUE, FALSE or an error value");
    }

    double Number() {
        const size_t start = p_;
        double v = 0;
        // The scanner accepts a leading sign and a bare '.', so "-5" and "+.5" are read as
        // literals.
        const size_t n = ScanDecimalNumber(s_.substr(p_), v);
        if (n == 0) Fail("expected a number");
        p_ += n;
        // The scanner leaves an exponent mark without digits unread, so "2E" or "2e+" is refused
        // here instead of parsing as 2 followed by stray text.
        if (Peek() == 'E' || Peek() == 'e') Fail("expected the exponent's digits");
        if (!std::isfinite(v)) {
            // The cursor goes back so the message points at the start of a number such as "1e400",
            // which scans as infinite.
            p_ = start;
            Fail("number out of range");
        }
        return v;
    }

    Value Error() {
        std::string expected;
        for (const int code : kErrorCodes) {
            const std::string t = Utf8(ErrorText(code));
            // The comparison is case-blind and checks only a prefix of t.size() characters, so the
            // order of kErrorCodes decides which text matches first.
            if (AsciiEqualNoCase(s_.substr(p_, t.size()), t)) {
                p_ += t.size();
                return Value::Error(code);
            }
            // Builds the list for the message: " or " before the last code, ", " between the
            // others.
            expected += (expected.empty() ? "" : code == kErrorCodes[std::size(kErrorCodes) - 1] ? " or " : ", ") + t;
        }
        Fail("unknown error value (expected " + expected + ")");
    }

    // Text between `quote` characters; a doubled quote stands for one.
    std::string QuotedText(char quote) {
        // open keeps the position of the opening quote, so an unterminated text is reported from
        // its start.
        size_t open = p_++;
        std::string out;
        for (;;) {
            if (AtEnd()) {
                p_ = open;
                Fail(quote == '"' ? "unterminated text" : "unterminated sheet name");
            }
            char c = s_[p_++];
            if (c != quote) {
                out.push_back(c);
            } else if (Peek() == quote) {
                out.push_back(quote);
                ++p_;
            } else {
                return out;
            }
        }
    }

    std::string QuotedSheet() {
        std::string name = QuotedText('\'');
        // "''!A1" is refused; a quoted sheet name must hold at least one character.
        if (name.empty()) Fail("empty sheet name");
        return name;
    }

    // "[Book]Sheet" with the sheet unquoted.
    std::string BookSheet() {
        size_t close = s_.find(']', p_);
        if (close == std::string_view::npos) Fail("missing ']' after the workbook name");
        // The book part keeps its brackets and ends at the first ']', so the result reads
        // "[Book]Sheet".
        std::string book(s_.substr(p_, close + 1 - p_));
        p_ = close + 1;
        size_t start = p_;
        while (IsNameChar(Peek())) ++p_;
        if (p_ == start) Fail("expected a sheet name after the workbook name");
        return book + std::string(s_.substr(start, p_ - start));
    }

    void ExpectBang() {
        if (Peek() != '!') Fail("expected '!' after the sheet name");
        ++p_;
    }

    // Pure lookahead that moves no cursor: digits followed directly by ':' mean a row range such
    // as "1:3", while "12" or "1.5" do not.
    bool LooksLikeRowRange() const {
        size_t q = p_;
        while (q < s_.size() && IsDigit(s_[q])) ++q;
        return q < s_.size() && s_[q] == ':';
    }

    RefPart Part() {
        RefPart part;
        size_t start = p_;
        // '$' is read and dropped; Area keeps no record of absolute parts.
        if (Peek() == '$') ++p_;
        if (IsLetter(Peek())) {
            int col = 0, letters = 0;
            while (IsLetter(Peek())) {
                // Bijective base 26: "A" is 1, "Z" 26, "AA" 27, and "XFD" is 24*676 + 6*26 + 4 =
                // 16384, which becomes column 16383, kLastCol.
                col = col * 26 + (std::toupper(static_cast<unsigned char>(s_[p_++])) - 'A' + 1);
                // Stops at the fourth letter, so a long word cannot overflow col; four letters
                // mean a name rather than a column.
                if (++letters > 3) break;
            }
            if (letters > 3) {
                p_ = start;
                Fail(kNotReference);
            }
            if (col - 1 > kLastCol) {
                p_ = start;
                Fail("column out of range (A to XFD)");
            }
            part.col = col - 1;
            if (Peek() == '$') ++p_;
        } else if (start != p_ && !IsDigit(Peek())) {
            Fail("expected a column or row after '$'");
        }
        if (IsDigit(Peek())) {
            long row = 0;
            size_t digits = p_;
            while (IsDigit(Peek())) {
                row = row * 10 + (s_[p_++] - '0');
                // Stops once past the limit, so a long run of digits cannot overflow; that run is
                // then reported as out of range.
                if (row > kLastRow + 1) break;
            }
            if (row < 1 || row > kLastRow + 1) {
                // The cursor goes back to the digits so the message points at the row number
                // rather than at any column before it.
                p_ = digits;
                Fail("row out of range (1 to 1048576)");
            }
            part.row = static_cast<int>(row) - 1;
        }
        if (part.col < 0 && part.row < 0) {
            p_ = start;
            Fail(kNotReference);
        }
        return part;
    }

    // "A1", "A1:B5", "A:C" or "1:3", put in order as Excel does.
    Area AreaRef() {
        size_t start = p_;
        RefPart a = Part(), b = a;
        // A range needs ':' right after the first part; no space may stand on either side of it.
        bool range = Peek() == ':';
        if (range) {
            ++p_;
            b = Part();
        }
        // Mixed sides fail: "A1:B" pairs a cell with a column. "A:A" and "3:3" need the ':', and a
        // bare "A" or "3" is refused.
        bool cells = a.col >= 0 && a.row >= 0 && b.col >= 0 && b.row >= 0;
        bool columns = a.row < 0 && b.row < 0;
        bool rows = a.col < 0 && b.col < 0;
        if (!(cells || (range && (columns || rows)))) {
            p_ = start;
            Fail(kNotReference);
        }
        // Catches text that runs on after a complete reference, such as "A1B" or "A1_x".
        if (IsNameChar(Peek())) Fail("unexpected character in a reference");
        Area area{};
        // Whole columns span rows 0 to kLastRow and whole rows span columns 0 to kLastCol. min and
        // max order reversed corners, so "B5:A1" becomes rows 0-4 and columns 0-1.
        area.firstRow = rows || cells ? std::min(a.row, b.row) : 0;
        area.lastRow = rows || cells ? std::max(a.row, b.row) : kLastRow;
        area.firstCol = columns || cells ? std::min(a.col, b.col) : 0;
        area.lastCol = columns || cells ? std::max(a.col, b.col) : kLastCol;
        return area;
    }

    // "{1,2;3,4}": ',' between columns, ';' between rows.
    ParsedArg Array() {
        ++p_;
        ParsedArg arg;
        arg.kind = ParsedArg::Kind::Array;
        int cols = 0;
        for (;;) {
            SkipSpaces();
            char c = Peek();
            if (AtEnd()) Fail("missing '}'");
            // Empty slots are refused, so "{}", "{1,,2}" and "{1;}" fail.
            if (c == ',' || c == ';' || c == '}') Fail("expected a value in the array constant");
            arg.values.push_back(Literal());
            ++cols;
            SkipSpaces();
            c = Peek();
            if (c == ',') {
                ++p_;
            } else if (c == ';' || c == '}') {
                // The first row fixes the width and later rows must match it, so "{1,2;3}" fails.
                // The values end up row-major.
                if (arg.rows == 0) arg.cols = cols;
                else if (cols != arg.cols) Fail("the rows of the array constant differ in length");
                ++arg.rows;
                cols = 0;
                ++p_;
                if (c == '}') return arg;
            } else {
                Fail(AtEnd() ? "missing '}'" : "expected ',', ';' or '}' in the array constant");
            }
        }
    }

    std::string_view s_;
    size_t p_ = 0;
};

// Renders an area for error messages: one cell as "A1", anything larger as "A1:B5".
std::string AreaText(const Area& a) {
    auto col = [](int c) {
        std::string s;
        // Inverse of Part's base 26, on 0-based columns: column 27 gives c = 28, so 'B' comes
        // first and then 'A', making "AB".
        for (++c; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
        return s;
    };
    std::string first = col(a.firstCol) + std::to_string(a.firstRow + 1);
    if (a.firstRow == a.lastRow && a.firstCol == a.lastCol) return first;
    return first + ":" + col(a.lastCol) + std::to_string(a.lastRow + 1);
}

// The sheet of the calling cell, or null when none is set.
const Sheet* CallerSheet(Excel& excel) {
    XLOPER12 caller{};
    // Null when xlfCaller fails, for instance when no calling cell is set.
    if (excel.Call(xlfCaller, 0, nullptr, &caller) != xlretSuccess) return nullptr;
    const Sheet* sheet = nullptr;
    // Only a full xltypeRef carries a sheet id; any other caller type leaves the sheet null.
    if ((caller.xltype & xltypeMask) == xltypeRef) sheet = excel.FindSheet(caller.val.mref.idSheet);
    LPXLOPER12 give[] = {&caller};
    // The caller value is given back with xlFree once its sheet id has been used to look up the
    // sheet.
    excel.Call(xlFree, 1, give, nullptr);
    return sheet;
}

}  // namespace

// Both overloads share one template, so UTF-8 formulas and UTF-16 cells read numbers by the same
// rules.
size_t ScanDecimalNumber(std::string_view text, double& out) { return ScanDecimal(text, out); }
size_t ScanDecimalNumber(std::u16string_view text, double& out) { return ScanDecimal(text, out); }

// A temporary Parser per formula; any syntax error leaves as std::runtime_error.
ParsedCall ParseCall(std::string_view formula) { return Parser(formula).Call(); }

Oper ToOper(const ParsedArg& arg, Excel& excel, const std::string& defaultSheet) {
    switch (arg.kind) {
        case ParsedArg::Kind::Missing: return Oper::Missing();
        case ParsedArg::Kind::Literal: return Oper::FromValue(arg.literal);
        case ParsedArg::Kind::Array: return Oper::Array(arg.rows, arg.cols, arg.values);
        case ParsedArg::Kind::Reference: break;
    }
    // Looked up even when the argument names its sheet, because the short form below is chosen by
    // comparing against it.
    const Sheet* caller = CallerSheet(excel);
    const Sheet* sheet = nullptr;
    // A named sheet must exist; there is no fallback to the caller or to defaultSheet.
    if (!arg.sheet.empty()) {
        sheet = excel.FindSheet(xll::WideFromUtf8(arg.sheet));
        if (!sheet) throw std::runtime_error("unknown sheet '" + arg.sheet + "'");
    } else {
        sheet = caller;
        // defaultSheet is used only when there is no calling cell; the caller's sheet wins
        // whenever one is set.
        if (!sheet && !defaultSheet.empty()) {
            sheet = excel.FindSheet(xll::WideFromUtf8(defaultSheet));
            if (!sheet) throw std::runtime_error("unknown sheet '" + defaultSheet + "'");
        }
        if (!sheet)
            throw std::runtime_error("the reference " + AreaText(arg.area) +
                                     " names no sheet, and there is neither a calling cell nor a sheet loaded");
    }
    // Excel hands a reference to the calling cell's own sheet in its short
    // form, which names no sheet.
    if (sheet == caller) return Oper::SRef(arg.area);
    // Any other sheet gets the full form: its sheet id plus the one area.
    return Oper::Ref(sheet->Id(), {arg.area});
}

}  // namespace standin
