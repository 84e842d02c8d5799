// SPLIT.TEXT: texts cut into tokens at any of a set of delimiter characters
// and laid out as an array; CONCAT.RANGE: the values of a range joined into
// one text with a divider, optional number formats through Excel's TEXT, a
// rule for empty items, and start and end texts.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include "addin/orvandel.h"
#include "toolkit/host.h"

namespace {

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

using Tokens = std::vector<std::wstring>;

// Every separator ends a token; in compress mode a run of separators counts
// as one (a separator at either end still leaves an empty token there).
void SplitTokens(Tokens& out, const std::wstring& text, const std::wstring& delimiters, bool compress) {
    out.clear();
    boost::algorithm::split(out, text, boost::algorithm::is_any_of(delimiters),
                            compress ? boost::algorithm::token_compress_on : boost::algorithm::token_compress_off);
}

int TokenCount(const Tokens& tokens, bool compress) {
    if (!compress) return static_cast<int>(tokens.size());
    return static_cast<int>(std::count_if(tokens.begin(), tokens.end(), [](const std::wstring& t) { return !t.empty(); }));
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
    std::vector<std::wstring> texts;
    bool across = false;  // texts side by side, tokens down
    if (Text.IsMulti()) {
        const int rows = Text.Rows(), cols = Text.Cols();
        if (rows > 1 && cols > 1) return nullptr;
        across = rows == 1;
        texts.reserve(static_cast<size_t>(rows) * cols);
        for (int i = 0; i < rows * cols; ++i) texts.push_back((across ? Text.Cell(0, i) : Text.Cell(i, 0)).ToText());
    } else {
        texts.push_back(Text.ToText());
    }

    std::vector<Tokens> split(texts.size());
    int most = 0;
    for (size_t j = 0; j < texts.size(); ++j) {
        SplitTokens(split[j], texts[j], delimiters, compress);
        most = std::max(most, TokenCount(split[j], compress));
    }
    const int64_t width = n == 0 ? most : n > 0 ? 1 : -n;
    if (width == 0) return nullptr;
    const int64_t count = static_cast<int64_t>(texts.size());
    const int64_t rows = across ? width : count, cols = across ? count : width;
    // Beyond Excel's grid the toolkit refuses the size and the first write fails.
    SizeResultArrayWithFill(result, static_cast<int>(std::min<int64_t>(rows, xll::kMaxRows + 1)),
                            static_cast<int>(std::min<int64_t>(cols, xll::kMaxCols + 1)), CXlOper(L""));

    for (int j = 0; j < static_cast<int>(count); ++j) {
        const Tokens& tokens = split[j];
        int64_t next = 0;
        auto put = [&](int64_t pos, const std::wstring& token) {
            (across ? result.Cell(static_cast<int>(pos), j) : result.Cell(j, static_cast<int>(pos))).SetText(token);
        };
        for (size_t l = 0; l < tokens.size(); ++l) {
            if (compress && tokens[l].empty()) continue;  // passed over, but it keeps its position
            const int64_t pos = static_cast<int64_t>(l);
            if (n == 0) put(next++, tokens[l]);
            else if (n < 0 && pos < -n) put(next++, tokens[l]);
            else if (n > 0 && pos == n - 1) put(0, tokens[l]);
        }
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
    // Excel's cells hold at most 32767 characters: a longer join is no answer.
    if (joined.TooLong() || xll::XCharLength(text) > static_cast<size_t>(xll::kMaxTextLength)) return nullptr;
    result.SetText(text);
    CollapseSingleCell(result);
    return nullptr;
}

XLL_REGISTER(kSplitText)
XLL_REGISTER(kConcatRange)
XLL_ENTRY12(SPLIT_TEXT_12, kSplitText, SPLIT_TEXT_12_Impl, 4)
XLL_ENTRY12(CONCAT_RANGE_12, kConcatRange, CONCAT_RANGE_12_Impl, 6)
