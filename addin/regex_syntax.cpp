#include "addin/regex_syntax.h"

#include <algorithm>
#include <vector>

#include "toolkit/case_fold.h"

namespace regex_syntax {

namespace {

struct Flags {
    bool caseBlind = false;
    bool extended = false;  // (?x): blanks ignored, # starts a comment
};

bool IsHexDigit(char32_t c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
char32_t HexValue(char32_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Appends "\x{..}", a code point Boost reads as itself in a set.
void AppendHex(std::u32string& out, char32_t c) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += U"\\x{";
    bool started = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
        const unsigned d = (c >> shift) & 0xF;
        if (d || started || shift == 0) {
            out.push_back(static_cast<char32_t>(kDigits[d]));
            started = true;
        }
    }
    out.push_back('}');
}

bool IsSyntax(char32_t c) {
    return c == '^' || c == '$' || c == '|' || c == '?' || c == '*' || c == '+' || c == '{' || c == '}' ||
           c == '(' || c == ')' || c == '[' || c == ']' || c == '\\';
}
bool IsBlank(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
bool IsCharacterEscape(char32_t n) {
    switch (n) {
        case 'd': case 'D': case 's': case 'S': case 'w': case 'W': case 'h': case 'H': case 'v': case 'V':
        case 'l': case 'L': case 'u': case 'U': case 'p': case 'P': case 'x': case 't': case 'n': case 'r':
        case 'f': case 'e': case 'a': case 'c': case 'N':
            return true;
        default:
            return n < 0x80 && !(n >= '0' && n <= '9') && !((n | 0x20) >= 'a' && (n | 0x20) <= 'z');
    }
}

class Reader {
public:
    Reader(std::u32string_view in, bool caseBlind) : in_(in) { flags_.caseBlind = caseBlind; }

    std::u32string Run() {
        out_.reserve(in_.size() + 8);
        while (i_ < in_.size()) {
            const char32_t c = in_[i_];
            if (c == '\\') Escape();
            else if (c == '[') Set();
            else if (c == '(') OpenGroup();
            else if (c == ')') {
                atom_ = std::u32string::npos;
                if (!groups_.empty()) {
                    flags_ = groups_.back();
                    groups_.pop_back();
                }
                Copy(1);
            } else if (c == '#' && flags_.extended) CopyThrough(U"\n");
            else if (c == '{' && LazyBoundedRepeat()) continue;
            else {
                if (c == '.' || !IsSyntax(c)) {
                    if (!(flags_.extended && IsBlank(c))) atom_ = out_.size();
                } else {
                    atom_ = std::u32string::npos;
                }
                Copy(1);
            }
        }
        return std::move(out_);
    }

private:
    bool At(size_t k, char32_t c) const { return k < in_.size() && in_[k] == c; }
    void Copy(size_t n) {
        n = std::min(n, in_.size() - i_);
        out_.append(in_.substr(i_, n));
        i_ += n;
    }
    // Copies up to and including `end`, or to the end of the pattern.
    void CopyThrough(std::u32string_view end) {
        const size_t j = in_.find(end, i_ + 1);
        Copy(j == in_.npos ? in_.size() - i_ : j + end.size() - i_);
    }
    void Marks(char32_t kind) {
        if (flags_.caseBlind) out_.push_back(kCaseBlindMark);
        out_.push_back(kind);
    }

    // A property name after \p or \P: {name}, {^name} (negated) or one
    // character. False when there is none (Boost then reports the error).
    bool PropertyName(std::u32string_view& name, bool& negated) {
        if (At(i_, '{')) {
            const size_t close = in_.find('}', i_);
            if (close == in_.npos) return false;
            name = in_.substr(i_ + 1, close - i_ - 1);
            i_ = close + 1;
        } else {
            if (i_ >= in_.size()) return false;
            name = in_.substr(i_++, 1);
        }
        if (!name.empty() && name[0] == '^') {
            name.remove_prefix(1);
            negated = !negated;
        }
        return true;
    }

    // A class as Boost reads it: \p{name} outside a set, [:name:] inside.
    void Class(bool inSet, bool negated, char32_t kind, std::u32string_view name) {
        out_ += inSet ? (negated ? U"[:^" : U"[:") : (negated ? U"\\P{" : U"\\p{");
        Marks(kind);
        out_ += name;
        out_ += inSet ? U":]" : U"}";
    }

    // An escape at i_ outside or inside a set; false when it is not one this
    // reader changes (the caller copies it).
    bool ClassEscape(bool inSet) {
        if (i_ + 1 >= in_.size()) return false;
        const char32_t n = in_[i_ + 1];
        if (n == 'p' || n == 'P') {
            const size_t start = i_;
            i_ += 2;
            std::u32string_view name;
            bool negated = n == 'P';
            if (!PropertyName(name, negated)) {
                i_ = start;
                return false;
            }
            Class(inSet, negated, kPropertyMark, name);
            return true;
        }
        // Boost's \l and \u (lower- and upper-case letters) follow the case
        // rule; \v in a set is the vertical space class, as outside.
        const bool caseClass = (n | 0x20) == 'l' || (n | 0x20) == 'u';
        if ((caseClass && flags_.caseBlind) || (n == 'v' && inSet)) {
            i_ += 2;
            const char32_t letter = n | 0x20;
            Class(inSet, n != letter, kEscapeMark, std::u32string_view(&letter, 1));
            return true;
        }
        return false;
    }

    // A lazy bounded repeat ({n,m}?) of one character, class or set: Boost
    // restarts a failed search after such a repeat at the start of a text at
    // the wrong place, and misses earlier matches ("ω{1,3}?A" in "ωωωωA"),
    // so the item goes into a group of its own, which it repeats correctly.
    bool LazyBoundedRepeat() {
        size_t j = i_ + 1;
        while (j < in_.size() && in_[j] >= '0' && in_[j] <= '9') ++j;
        if (j == i_ + 1 || !At(j, ',')) return false;
        const size_t max = ++j;
        while (j < in_.size() && in_[j] >= '0' && in_[j] <= '9') ++j;
        if (j == max || !At(j, '}') || !At(j + 1, '?') || atom_ == std::u32string::npos) return false;
        out_.insert(atom_, U"(?:");
        out_.push_back(')');
        atom_ = std::u32string::npos;
        Copy(j + 2 - i_);
        return true;
    }

    void Escape() {
        const char32_t n = i_ + 1 < in_.size() ? in_[i_ + 1] : 0;
        // Escapes that stand for one character or class can be repeated;
        // anchors, back-references and \Q..\E are left alone.
        atom_ = IsCharacterEscape(n) ? out_.size() : std::u32string::npos;
        if (ClassEscape(false)) return;
        if (n == 'Q') {
            CopyThrough(U"\\E");
        } else if (n == 'N' && !At(i_ + 2, '{')) {
            out_ += U"[^\\n]";
            i_ += 2;
        } else {
            Copy(n == 'c' ? 3 : 2);  // \cX names the character after it
        }
    }

    // One character of a set at `k` read as a range end: a literal or a
    // simple escape; its length, 0 when it is something else.
    size_t SetCharacter(size_t k, char32_t& value) const {
        if (k >= in_.size() || in_[k] == ']') return 0;
        if (in_[k] != '\\') {
            if (in_[k] == '[') return 0;
            value = in_[k];
            return 1;
        }
        if (k + 1 >= in_.size()) return 0;
        const char32_t n = in_[k + 1];
        switch (n) {
            case 't': value = '\t'; return 2;
            case 'n': value = '\n'; return 2;
            case 'r': value = '\r'; return 2;
            case 'f': value = '\f'; return 2;
            case 'e': value = 0x1B; return 2;
            case 'a': value = 0x07; return 2;
            case 'x': {
                size_t j = k + 2;
                value = 0;
                if (At(j, '{')) {
                    for (++j; j < in_.size() && IsHexDigit(in_[j]) && value <= 0x10FFFF; ++j) value = value * 16 + HexValue(in_[j]);
                    return At(j, '}') && j > k + 3 && value <= 0x10FFFF ? j + 1 - k : 0;
                }
                for (; j < k + 4 && j < in_.size() && IsHexDigit(in_[j]); ++j) value = value * 16 + HexValue(in_[j]);
                return j > k + 2 ? j - k : 0;
            }
            default:
                if (n < 0x80 && !(n >= '0' && n <= '9') && !((n | 0x20) >= 'a' && (n | 0x20) <= 'z')) {
                    value = n;  // an escaped punctuation character stands for itself
                    return 2;
                }
                return 0;
        }
    }

    // A range a-b in a set. Where letter case is ignored Boost compares the
    // folded form of a character with the range, so the range becomes the
    // folded forms of what it holds (the code points in it that fold to
    // another one stay out, since no folded form is one of them). A "-"
    // after a range is itself, as Perl reads it, not the start of another.
    bool Range() {
        char32_t first = 0, last = 0;
        const size_t a = SetCharacter(i_, first);
        if (!a || !At(i_ + a, '-')) return false;
        const size_t b = SetCharacter(i_ + a + 1, last);
        if (!b || first > last) return false;
        if (flags_.caseBlind) {
            i_ += a + 1 + b;
            AppendCaseBlindRange(first, last);
        } else {
            Copy(a + 1 + b);
        }
        if (At(i_, '-') && !At(i_ + 1, ']')) {
            out_ += U"\\-";
            ++i_;
        }
        return true;
    }

    void AppendCaseBlindRange(char32_t first, char32_t last) {
        std::u32string points;
        AppendFoldsOfRange(first, last, points);
        std::sort(points.begin(), points.end());
        std::vector<std::pair<char32_t, char32_t>> spans{{first, last}};
        for (const char32_t p : points)
            if (p < first || p > last) spans.emplace_back(p, p);
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<char32_t, char32_t>> merged;
        for (const auto& s : spans) {
            if (!merged.empty() && s.first <= merged.back().second + 1) merged.back().second = std::max(merged.back().second, s.second);
            else merged.push_back(s);
        }
        for (auto [lo, hi] : merged) {
            while (lo <= hi && FoldCodePoint(lo) != lo) ++lo;
            while (hi > lo && FoldCodePoint(hi) != hi) --hi;
            if (lo > hi) continue;
            AppendHex(out_, lo);
            if (hi > lo) {
                out_.push_back('-');
                AppendHex(out_, hi);
            }
        }
    }

    void Set() {
        atom_ = out_.size();
        Copy(1);
        if (At(i_, '^')) Copy(1);
        if (At(i_, ']')) Copy(1);  // a ] first is itself
        while (i_ < in_.size()) {
            const char32_t c = in_[i_];
            if (c == ']') {
                Copy(1);
                return;
            }
            if (c == '[' && i_ + 1 < in_.size() && (in_[i_ + 1] == ':' || in_[i_ + 1] == '=' || in_[i_ + 1] == '.')) {
                const char32_t kind = in_[i_ + 1];
                const char32_t end[] = {kind, ']'};
                const size_t close = in_.find(std::u32string_view(end, 2), i_ + 2);
                if (close == in_.npos) {
                    Copy(in_.size() - i_);
                    return;
                }
                if (kind == ':') {
                    std::u32string_view name = in_.substr(i_ + 2, close - i_ - 2);
                    const bool negated = !name.empty() && name[0] == '^';
                    if (negated) name.remove_prefix(1);
                    Class(true, negated, kPosixMark, name);
                    i_ = close + 2;
                } else {
                    Copy(close + 2 - i_);
                }
                continue;
            }
            if (c == '\\' && ClassEscape(true)) continue;
            if (Range()) continue;
            char32_t value = 0;
            const size_t n = c == '\\' ? SetCharacter(i_, value) : 1;
            Copy(n ? n : At(i_ + 1, 'c') ? 3 : 2);
        }
    }

    // A group: (?#comment), (?flags) for the rest of the enclosing group,
    // (?flags:...) for its own, or any other group (the flags go on inside).
    void OpenGroup() {
        atom_ = std::u32string::npos;
        if (At(i_ + 1, '?') && At(i_ + 2, '#')) {
            CopyThrough(U")");
            return;
        }
        if (At(i_ + 1, '?')) {
            Flags inner = flags_;
            bool on = true;
            size_t j = i_ + 2;
            for (; j < in_.size(); ++j) {
                const char32_t f = in_[j];
                if (f == '-') on = false;
                else if (f == 'i') inner.caseBlind = on;
                else if (f == 'x') inner.extended = on;
                else if (f != 'm' && f != 's') break;
            }
            if (j > i_ + 2 && At(j, ')')) {
                flags_ = inner;
                Copy(j + 1 - i_);
                return;
            }
            if (j > i_ + 2 && At(j, ':')) {
                groups_.push_back(flags_);
                flags_ = inner;
                Copy(j + 1 - i_);
                return;
            }
        }
        groups_.push_back(flags_);
        Copy(1);
    }

    std::u32string_view in_;
    size_t i_ = 0;
    std::u32string out_;
    Flags flags_;
    std::vector<Flags> groups_;
    size_t atom_ = std::u32string::npos;  // where the last one-character item begins in out_
};

}  // namespace

std::u32string ForBoost(std::u32string_view pattern, bool caseBlind) { return Reader(pattern, caseBlind).Run(); }

}  // namespace regex_syntax
