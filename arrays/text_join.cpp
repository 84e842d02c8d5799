// SPLIT.TEXT: texts cut into tokens at any of a set of delimiter characters
// and laid out as an array; CONCAT.RANGE: the values of a range joined into
// one text with a divider, optional number formats through Excel's TEXT, a
// rule for empty items, and start and end texts.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "addin/orvandel.h"
#include "toolkit/host.h"
#include "toolkit/text.h"

namespace {

using xll::XStringView;

// ------------------------------------------------------------------ records

constexpr xll::ArgSpec kSplitArgs[] = {
    {L"Text", "Q", xll::ArgKind::Value, 0, L"", L"A text string, or a vertical or horizontal range/array of text strings"},
    {L"Delimiters", "Q", xll::ArgKind::Value, 0, L"", L"The characters at which the text is split"},
    {L"Count", "Q", xll::ArgKind::Int, 224, L"0",
     L"Optional. The number of tokens to return, 0 (Default) means return all Tokens. +n means return only the nth "
     L"token, -n means return the first n tokens"},
    {L"Compress", "Q", xll::ArgKind::Boolean, 32, L"true", L"Optional. If TRUE empty tokens will be ignored. Default is TRUE"},
};
constexpr xll::FunctionSpec kSplitText{
    L"SPLIT.TEXT", "SPLIT_TEXT_12", nullptr, nullptr, 1, L"7", 1055, xll::kThreadSafe,
    L"Splits a text string or a vertical/horizontal array/range of text strings  into horizontal/vertical arrays of "
    L"tokens, using a string of delimiters. Each character in the delimiters string is used as an alternative "
    L"delimiter.",
    kSplitArgs};

constexpr xll::ArgSpec kConcatArgs[] = {
    {L"ConcatThis", "Q", xll::ArgKind::Value, 0, L"", L"The range or array of values to concatenate"},
    {L"Divider", "Q", xll::ArgKind::Value, 0, L"",
     L"Optional: the characters to use as the divider between concatenated items. Default is no divider."},
    {L"NumberFormat", "Q", xll::ArgKind::Value, 0, L"",
     L"Optional: the number format to apply to numeric entries. Default is no formatting."},
    {L"BlankSkipReplace", "Q", xll::ArgKind::Value, 0, L"",
     L"Optional - default False. If True empty & zero-length cells will be skipped. If a string it will replace "
     L"empty/zero-length cells."},
    {L"LineStart", "Q", xll::ArgKind::Value, 0, L"", L"Optional - Text-string to insert before the first cell value"},
    {L"LineEnd", "Q", xll::ArgKind::Value, 0, L"", L"Optional - Text-string to insert after the last cell-value"},
};
constexpr xll::FunctionSpec kConcatRange{L"CONCAT.RANGE", "CONCAT_RANGE_12", nullptr, nullptr, 1, L"7", 1059,
                                         xll::kThreadSafe,
                                         L"Concatenate cell values to a string using optional string delimiters.",
                                         kConcatArgs};

bool Given(const CXlOper& a) { return a.IsInitialized() && !a.IsMissing(); }

// ------------------------------------------------------------------ SPLIT.TEXT

// A set of separator characters. Texts are split in their UTF-16 units as
// Excel holds them, a surrogate pair counting as the one character it
// stands for (and an unpaired surrogate as itself).
class Separators {
public:
    explicit Separators(std::wstring_view chars) {
        for (size_t i = 0; i < chars.size();) {
            const char32_t c = xll::NextCodePoint(chars.data(), chars.size(), i);
            if (c <= 0xFFFF) bmp_[c] = true;
            else astral_.push_back(c);
        }
    }
    // The units of the character at text[i]: 0 when it is no separator, else
    // 1 or 2 (a surrogate pair); `step` gets the character's units either way.
    size_t At(XStringView text, size_t i, size_t& step) const {
        size_t next = i;
        const char32_t c = xll::NextCodePoint(text.data(), text.size(), next);
        step = next - i;
        const bool separator = c <= 0xFFFF ? bmp_[c] : std::find(astral_.begin(), astral_.end(), c) != astral_.end();
        return separator ? step : 0;
    }

private:
    std::bitset<0x10000> bmp_;
    std::vector<char32_t> astral_;
};

// Calls token(l, text) for every token of `text` in order, l its position in
// the split. Every separator ends a token; in compress mode a run of
// separators counts as one (a separator at either end still leaves an empty
// token there). Stops early when token answers false.
template <class Token>
void ForEachToken(XStringView text, const Separators& separators, bool compress, Token token) {
    size_t start = 0, i = 0, step = 0;
    int64_t l = 0;
    while (i < text.size()) {
        size_t length = separators.At(text, i, step);
        if (!length) {
            i += step;
            continue;
        }
        if (!token(l++, text.substr(start, i - start))) return;
        i += length;
        while (compress && i < text.size() && (length = separators.At(text, i, step))) i += length;
        start = i;
    }
    token(l, text.substr(start));
}

// The text of a cell as Excel holds it: a text in place, any other value
// through its text, kept in `scratch`.
XStringView UnitsOf(const xll::CXlCell& cell, std::u16string& scratch) {
    if (cell.IsStr()) return cell.StrView();
    scratch = xll::XCharsFromWide(cell.ToText());
    return XStringView(reinterpret_cast<const XCHAR*>(scratch.data()), scratch.size());
}

// ------------------------------------------------------------------ CONCAT.RANGE

// Joins items with the divider behind each; stops growing (but goes on
// answering) once the text can no longer fit in a cell whatever follows.
class Joiner {
public:
    explicit Joiner(std::wstring divider) : divider_(std::move(divider)) {}
    void Add(const std::wstring& item, bool withDivider) {
        if (TooLong()) return;
        text_ += item;
        if (withDivider) text_ += divider_;
    }
    // A text longer than this can never shrink back to a cell's limit: only
    // one final divider is removed (wide characters never outnumber UTF-16 units).
    bool TooLong() const { return text_.size() > static_cast<size_t>(xll::kMaxTextLength) + divider_.size(); }
    const std::wstring& Divider() const { return divider_; }
    std::wstring& Text() { return text_; }

private:
    std::wstring divider_;
    std::wstring text_;
};

}  // namespace

CXlOper* SPLIT_TEXT_12_Impl(CXlOper& result, const CXlOper& Text, const CXlOper& Delimiters, const CXlOper& Count,
                            const CXlOper& Compress) {
    static const xll::CScalarConvertParams<int32_t> countParams{L"Count", 224, 0};
    static const xll::CScalarConvertParams<bool> compressParams{L"Compress", 32, true};
    const int64_t n = xll::XlReadScalarLong(Count, countParams);
    const bool compress = xll::XlReadScalarBool(Compress, compressParams);
    result.SetErr(xlerrValue);

    std::wstring delimiters = L" ";
    if (Delimiters.IsMulti()) {
        delimiters.clear();
        for (int r = 0; r < Delimiters.Rows(); ++r)
            for (int c = 0; c < Delimiters.Cols(); ++c) delimiters += Delimiters.Cell(r, c).ToText();
    } else if (Given(Delimiters)) {
        delimiters = Delimiters.ToText();
    }

    if (!Given(Text)) return nullptr;
    bool across = false;  // texts side by side, tokens down
    int64_t count = 1;
    if (Text.IsMulti()) {
        const int rows = Text.Rows(), cols = Text.Cols();
        if (rows > 1 && cols > 1) return nullptr;
        across = rows == 1;
        count = static_cast<int64_t>(rows) * cols;
    }
    std::u16string scratch;
    const auto textOf = [&](int64_t j) {
        if (!Text.IsMulti()) return UnitsOf(Text.Cell(0, 0), scratch);
        return UnitsOf(across ? Text.Cell(0, static_cast<int>(j)) : Text.Cell(static_cast<int>(j), 0), scratch);
    };
    const Separators separators(delimiters);

    // The tokens shown, counted before the answer is built: each text's
    // tokens (an answer of all of them is as wide as the most any text has),
    // every cell holding a token or the empty text.
    int64_t most = 0, units = 0;
    const auto shown = [n](int64_t l) { return n == 0 || (n < 0 ? l < -n : l == n - 1); };
    for (int64_t j = 0; j < count; ++j) {
        int64_t tokens = 0;
        ForEachToken(textOf(j), separators, compress, [&](int64_t l, XStringView token) {
            if (compress && token.empty()) return true;
            ++tokens;
            if (shown(l)) units += static_cast<int64_t>(token.size());
            return n == 0 || (n < 0 ? l + 1 < -n : l < n - 1);  // no later token is shown
        });
        most = std::max(most, tokens);
    }
    const int64_t width = n == 0 ? most : n > 0 ? 1 : -n;
    if (width == 0) return nullptr;
    const int64_t rows = across ? width : count, cols = across ? count : width;
    AnswerBudget budget(rows, cols);
    budget.AddText(0, rows * cols);
    budget.AddTextUnits(units);
    // Beyond Excel's grid the toolkit refuses the size, and the call ends
    // there, as at the first cell written, also when every token is empty.
    const CXlOper empty(L"");
    SizeResultArrayForGapsOrFail(result, rows, cols);

    // Each cell is written once: the tokens of a text, then the empty text in
    // the rest of its line.
    const auto fillLine = [&](int j, int64_t from, int64_t to) {
        const int first = static_cast<int>(from), n = static_cast<int>(to - from);
        if (across) FillGap(result, first, j, n, 1, empty);
        else FillGap(result, j, first, 1, n, empty);
    };
    for (int j = 0; j < static_cast<int>(count); ++j) {
        int64_t next = 0;
        auto put = [&](int64_t pos, XStringView token) {
            if (token.empty()) fillLine(j, pos, pos + 1);
            else (across ? result.Cell(static_cast<int>(pos), j) : result.Cell(j, static_cast<int>(pos))).SetText(token);
        };
        ForEachToken(textOf(j), separators, compress, [&](int64_t l, XStringView token) {
            if (compress && token.empty()) return true;  // passed over, but it keeps its position
            if (shown(l)) put(next++, token);  // with a Count above 0 the only one: the line's first cell
            return n == 0 || (n < 0 ? l + 1 < -n : l < n - 1);  // no later token is shown
        });
        fillLine(j, next, width);
    }
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* CONCAT_RANGE_12_Impl(CXlOper& result, const CXlOper& ConcatThis, const CXlOper& Divider,
                              const CXlOper& NumberFormat, const CXlOper& BlankSkipReplace, const CXlOper& LineStart,
                              const CXlOper& LineEnd) {
    result.SetErr(xlerrValue);
    if (!Given(ConcatThis)) return nullptr;
    if (Given(Divider) && !Divider.IsStr()) return nullptr;
    if (Given(NumberFormat) && !NumberFormat.IsStr()) return nullptr;
    const bool formatting = Given(NumberFormat);
    bool skipEmpty = false;
    std::wstring replacement;
    if (BlankSkipReplace.IsBool()) skipEmpty = BlankSkipReplace.Bool();
    else if (BlankSkipReplace.IsStr()) replacement = BlankSkipReplace.Text();

    Joiner joined(Given(Divider) ? Divider.Text() : std::wstring());
    if (Given(LineStart)) joined.Add(LineStart.ToText(), true);

    // A number through Excel's TEXT with the format; false when TEXT fails.
    auto formatted = [&](const xll::CXlCell& number, std::wstring& out) {
        if (joined.TooLong()) return true;  // the answer is #VALUE! unless an error cell follows
        const CXlOper value = CXlOper::FromArg12(&number.Raw());
        CXlOper text;
        if (!xll::XlCallSucceeded(xll::XlCallExcel(text, xlfText, {&value, &NumberFormat}), text)) return false;
        out = text.ToText();
        return true;
    };
    auto add = [&](const xll::CXlCell& cell, bool withDivider) -> int {  // an error code to answer, or -1
        if (cell.IsErr()) return cell.Err();
        std::wstring text;
        if (formatting && (cell.IsNum() || cell.IsInt())) {
            if (!formatted(cell, text)) return xlerrValue;
            joined.Add(text, withDivider);
            return -1;
        }
        text = cell.ToText();
        if (!text.empty()) joined.Add(text, withDivider);
        else if (!skipEmpty) joined.Add(replacement, withDivider);
        return -1;
    };

    if (ConcatThis.IsMulti()) {
        const int rows = ConcatThis.Rows(), cols = ConcatThis.Cols();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if (const int err = add(ConcatThis.Cell(r, c), true); err >= 0) {
                    result.SetErr(err);
                    return nullptr;
                }
    } else if (const int err = add(ConcatThis.Cell(0, 0), false); err >= 0) {
        result.SetErr(err);
        return nullptr;
    }

    std::wstring& text = joined.Text();
    const std::wstring& divider = joined.Divider();
    if (!divider.empty() && text.size() > divider.size() && text.ends_with(divider)) text.resize(text.size() - divider.size());
    if (Given(LineEnd)) text += divider + LineEnd.ToText();
    // Excel's cells hold at most 32767 characters: a longer join is #VALUE!.
    if (joined.TooLong()) return nullptr;
    SetAnswerText(result, text);
    CollapseSingleCell(result);
    return nullptr;
}

XLL_REGISTER(kSplitText)
XLL_REGISTER(kConcatRange)
XLL_ENTRY12(SPLIT_TEXT_12, kSplitText, SPLIT_TEXT_12_Impl, 4)
XLL_ENTRY12(CONCAT_RANGE_12, kConcatRange, CONCAT_RANGE_12_Impl, 6)
