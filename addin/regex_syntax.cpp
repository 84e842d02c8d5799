#include "addin/regex_syntax.h"

#include <algorithm>
#include <vector>

#include "toolkit/case_fold.h"

namespace regex_syntax {

namespace {

struct Flags {
    bool caseBlind = false;
    bool extended = false;   // (?x): blanks ignored, # starts a comment
    bool multiline = true;   // ^ and $ at line ends, Boost's default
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
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
// The escapes that name a class inside a set.
bool IsSetClassEscape(char32_t n) {
    switch (n | 0x20) {
        case 'd': case 's': case 'w': case 'h': case 'v': case 'l': case 'u': case 'p':
            return n < 0x80;
        default:
            return false;
    }
}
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
// Escapes that stand for one item a quantifier repeats as a whole beyond
// those: back-references, octal codes, \X and \R.
bool IsRepeatableEscape(char32_t n) {
    return IsCharacterEscape(n) || IsDigit(n) || n == 'g' || n == 'k' || n == 'o' || n == 'X' || n == 'R';
}

class Reader {
public:
    Reader(std::u32string_view in, bool caseBlind, ClassTest foldsAcross) : in_(in), foldsAcross_(foldsAcross) {
        flags_.caseBlind = caseBlind;
    }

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
            else if (c == '^' && flags_.multiline) {
                // Perl's ^ under /m matches after a line break only where a
                // line follows it.
                atom_ = std::u32string::npos;
                out_ += U"^(?:(?!\\z)|\\A)";
                ++i_;
            } else {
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
    // One that Boost would test on the folded form of a character where that
    // gives another answer is matched case-sensitively: outside a set in a
    // group of its own that also holds its quantifier (so it repeats as one
    // class), inside a set by the set (foldsAcross_ tells the set).
    void Class(bool inSet, bool negated, char32_t kind, std::u32string_view name) {
        const size_t group = out_.size();
        std::u32string marked;
        if (flags_.caseBlind) marked.push_back(kCaseBlindMark);
        marked.push_back(kind);
        marked += name;
        const bool caseSensitive = flags_.caseBlind && foldsAcross_(marked);
        if (caseSensitive && inSet) classFoldsAcross_ = true;
        if (caseSensitive && !inSet) out_ += U"(?-i:";
        const size_t start = out_.size();
        out_ += inSet ? (negated ? U"[:^" : U"[:") : (negated ? U"\\P{" : U"\\p{");
        out_ += marked;
        out_ += inSet ? U":]" : U"}";
        if (caseSensitive && !inSet) {
            atom_ = start;
            if (!(At(i_, '{') && LazyBoundedRepeat())) Copy(QuantifierLength(i_));
            out_.push_back(')');
            atom_ = group;
        }
    }

    // The length of a quantifier at `k` (?, *, +, {n}, {n,}, {n,m}, each
    // perhaps lazy or possessive); 0 when there is none.
    size_t QuantifierLength(size_t k) const {
        size_t j = k;
        if (At(j, '?') || At(j, '*') || At(j, '+')) {
            ++j;
        } else {
            j = CountLength(k);
            if (j == k) return 0;
        }
        if (At(j, '?') || At(j, '+')) ++j;
        return j - k;
    }

    // The end of a count {n}, {n,} or {n,m} at `k`; `k` when there is none.
    size_t CountLength(size_t k) const {
        if (!At(k, '{')) return k;
        size_t j = k + 1;
        while (j < in_.size() && IsDigit(in_[j])) ++j;
        if (j == k + 1) return k;
        if (At(j, ',')) {
            ++j;
            while (j < in_.size() && IsDigit(in_[j])) ++j;
        }
        return At(j, '}') ? j + 1 : k;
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
        // Escapes that stand for one character, class or back-reference can
        // be repeated; anchors and \Q..\E are left alone.
        atom_ = IsRepeatableEscape(n) ? out_.size() : std::u32string::npos;
        if (ClassEscape(false)) return;
        if (n == 'Q') {
            CopyThrough(U"\\E");
        } else if (n == 'N' && (!At(i_ + 2, '{') || CountLength(i_ + 2) != i_ + 2)) {
            out_ += U"[^\\n]";
            i_ += 2;
        } else {
            Copy(EscapeLength(i_));
        }
    }

    // The length of the escape at `k`, all of it: \x41, \x{263A}, \o{101},
    // \012, \12, \g1, \g{-1}, \k<name>, \N{name}, \cX; two for the others.
    size_t EscapeLength(size_t k) const {
        const char32_t n = k + 1 < in_.size() ? in_[k + 1] : 0;
        size_t j = k + 2;
        auto through = [&](char32_t close) {
            const size_t end = in_.find(close, j + 1);
            return end == in_.npos ? in_.size() - k : end + 1 - k;
        };
        switch (n) {
            case 'c': return std::min<size_t>(3, in_.size() - k);
            case 'x':
                if (At(j, '{')) return through('}');
                while (j < k + 4 && j < in_.size() && IsHexDigit(in_[j])) ++j;
                return j - k;
            case 'o': case 'N':
                return At(j, '{') ? through('}') : 2;
            case '0':
                while (j < k + 4 && j < in_.size() && in_[j] >= '0' && in_[j] <= '7') ++j;
                return j - k;
            case 'g': case 'k':
                if (At(j, '{')) return through('}');
                if (At(j, '<')) return through('>');
                if (At(j, '\'')) return through('\'');
                if (n == 'g' && At(j, '-')) ++j;
                while (j < in_.size() && IsDigit(in_[j])) ++j;
                return j - k;
            default:
                if (n >= '1' && n <= '9')
                    while (j < in_.size() && IsDigit(in_[j])) ++j;
                return std::min(j - k, in_.size() - k);
        }
    }

    // One character of a set at `k` read as a range end: a literal or a
    // simple escape; its length, 0 when it is something else. A "]" is a
    // character only `first` in the set.
    size_t SetCharacter(size_t k, char32_t& value, bool first = false) const {
        if (k >= in_.size() || (in_[k] == ']' && !first)) return 0;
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
    bool Range(bool firstInSet) {
        char32_t first = 0, last = 0;
        const size_t a = SetCharacter(i_, first, firstInSet);
        if (!a || !At(i_ + a, '-')) return false;
        const size_t b = SetCharacter(i_ + a + 1, last);
        if (!b || first > last) return false;
        if (flags_.caseBlind || in_[i_] == ']') {
            i_ += a + 1 + b;
            if (flags_.caseBlind) {
                AppendCaseBlindRange(first, last);
            } else {
                AppendHex(out_, first);
                out_.push_back('-');
                AppendHex(out_, last);
            }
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

    // A set. Its classes and its other items are kept apart as they are
    // read; when a class must be matched case-sensitively (Class), the set
    // becomes its case-blind other items and its classes matched
    // case-sensitively, side by side.
    void Set() {
        const size_t start = out_.size();
        atom_ = start;
        Copy(1);
        const bool negated = At(i_, '^');
        if (negated) Copy(1);
        std::u32string others, classes;
        classFoldsAcross_ = false;
        for (bool first = true; i_ < in_.size(); first = false) {
            if (in_[i_] == ']' && !first) {
                Copy(1);
                if (classFoldsAcross_) SplitSet(start, negated, others, classes);
                return;
            }
            const size_t item = out_.size();
            const bool isClass = SetItem(first);
            (isClass ? classes : others) += std::u32string_view(out_).substr(item);
        }
    }

    // One item of a set, written to out_; whether it is a class.
    bool SetItem(bool first) {
        const char32_t c = in_[i_];
        if (c == '[' && i_ + 1 < in_.size() && (in_[i_ + 1] == ':' || in_[i_ + 1] == '=' || in_[i_ + 1] == '.')) {
            const char32_t kind = in_[i_ + 1];
            const char32_t end[] = {kind, ']'};
            const size_t close = in_.find(std::u32string_view(end, 2), i_ + 2);
            if (close == in_.npos) {
                Copy(in_.size() - i_);  // unclosed: Boost reports it
                return false;
            }
            if (kind != ':') {
                Copy(close + 2 - i_);
                return false;
            }
            std::u32string_view name = in_.substr(i_ + 2, close - i_ - 2);
            const bool negated = !name.empty() && name[0] == '^';
            if (negated) name.remove_prefix(1);
            Class(true, negated, kPosixMark, name);
            i_ = close + 2;
            return true;
        }
        if (c == '\\' && ClassEscape(true)) return true;
        if (c == '\\' && i_ + 1 < in_.size() && IsSetClassEscape(in_[i_ + 1])) {
            Copy(2);
            return true;
        }
        if (Range(first)) return false;
        // A "-", "]" or "^" that is no range end is itself, wherever it
        // stands ([\w-a] and [a-\d] hold a "-").
        if (c == '-' || c == ']' || c == '^') {
            out_.push_back('\\');
            Copy(1);
            return false;
        }
        char32_t value = 0;
        const size_t n = c == '\\' ? SetCharacter(i_, value) : 1;
        Copy(n ? n : EscapeLength(i_));
        return false;
    }

    // The set from `start` on as its case-blind items (`others`) or its
    // classes, matched case-sensitively; both in one group, so that a
    // quantifier repeats the whole.
    void SplitSet(size_t start, bool negated, const std::u32string& others, const std::u32string& classes) {
        out_.resize(start);
        const std::u32string sensitive = (negated ? U"(?-i:[^" : U"(?-i:[") + classes + U"])";
        if (others.empty()) out_ += sensitive;
        else if (negated) out_ += U"(?:(?![" + others + U"])" + sensitive + U")";
        else out_ += U"(?:[" + others + U"]|" + sensitive + U")";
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
                else if (f == 'm') inner.multiline = on;
                else if (f != 's') break;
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
    ClassTest foldsAcross_;
    bool classFoldsAcross_ = false;  // the set being read holds a class matched case-sensitively
    size_t i_ = 0;
    std::u32string out_;
    Flags flags_;
    std::vector<Flags> groups_;
    size_t atom_ = std::u32string::npos;  // where the last one-character item begins in out_
};

}  // namespace

std::u32string ForBoost(std::u32string_view pattern, bool caseBlind, ClassTest foldsAcross) {
    return Reader(pattern, caseBlind, foldsAcross).Run();
}

}  // namespace regex_syntax
