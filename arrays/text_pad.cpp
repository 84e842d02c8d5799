// PAD.TEXT and REVERSE.TEXT: a text, or every text of an array, brought to
// an exact length with a repeated pad string, or reversed whole or in part.
// Lengths and positions count UTF-16 code units, as Excel's do.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "toolkit/case_fold.h"
#include "addin/orvandel.h"

namespace {

// ------------------------------------------------------------------ records

constexpr xll::ArgSpec kPadTextArgs[] = {
    {L"Pad", "Q", xll::ArgKind::Value, 0, L"",
     L"Optional: default is space. The characters to use for padding the text-string, they will be repeated as "
     L"required."},
    {L"Text", "Q", xll::ArgKind::Value, 0, L"",
     L"The text-string(s) to be padded. Can be a range or an array of text-strings"},
    {L"Length", "J", xll::ArgKind::Int, 0, L"", L"The  length you want for the output Text after padding."},
    {L"PadEnd", "Q", xll::ArgKind::Boolean, 160, L"false",
     L"Optional: default False. If False pad the front of the text-string, if True then pad the end of the "
     L"text-string.."},
};
constexpr xll::ArgSpec kReverseTextArgs[] = {
    {L"Text", "Q", xll::ArgKind::Value, 0, L"",
     L"An expression range or array containing one or more Text-strings to be reversed"},
    {L"Num_Chars", "Q", xll::ArgKind::Int, 224, L"0",
     L"Optional. Default 0 (all characters). If positive return Num-Chars characters from the end, if negative from "
     L"the start"},
};

constexpr xll::FunctionSpec kPadText{
    L"PAD.TEXT", "PAD_TEXT_12", nullptr, nullptr, 1, L"7", 1058, xll::kThreadSafe,
    L"Expands (or contracts) a text-string (or range/array of text-strings) with one or more repeated Pad characters. "
    L"Pad characters can be added to the start or end (PadEnd=True) of the text-string.",
    kPadTextArgs};
constexpr xll::FunctionSpec kReverseText{
    L"REVERSE.TEXT", "REVERSE_TEXT_12", nullptr, nullptr, 1, L"7", 1260, xll::kThreadSafe,
    L"Returns reversed Text from a single Text or array/Range of Texts : \"abcdE\" becomes \"Edcba\". Values that are "
    L"not text are returned unchanged.",
    kReverseTextArgs};

// ------------------------------------------------------------------ padding

// `text` brought to `length` code units, as two parts joined in order: cut
// at the front (keeping its end) or padded in front with the end of `pad`,
// unless `atEnd`, where it is cut or padded at the end with the start of
// `pad`. `pad` is at least `length` long. Characters are taken whole: where
// a cut would split a surrogate pair the pair is left out, and the text
// falls one unit short of `length`.
struct Padded {
    xll::XStringView first, second;
    size_t size() const { return first.size() + second.size(); }
};
Padded PadParts(xll::XStringView text, const XString& pad, size_t length, bool atEnd) {
    const size_t n = text.size();
    if (n >= length)
        return {atEnd ? text.substr(0, xll::WholeCharactersPrefix(text, length))
                      : text.substr(xll::WholeCharactersSuffix(text, length)),
                {}};
    const xll::XStringView padding(pad);
    const size_t fill = length - n;
    if (atEnd) return {text, padding.substr(0, xll::WholeCharactersPrefix(padding, fill))};
    return {padding.substr(xll::WholeCharactersSuffix(padding, fill)), text};
}

XString PadOrCut(xll::XStringView text, const XString& pad, size_t length, bool atEnd) {
    const Padded parts = PadParts(text, pad, length, atEnd);
    XString out;
    out.reserve(parts.size());
    out.append(parts.first);
    out.append(parts.second);
    return out;
}

// The part of `text` that REVERSE.TEXT reverses (its last or first |numChars|
// code units, in whole characters), reversed character by character: a
// surrogate pair keeps its order.
XString ReversePart(xll::XStringView text, int32_t numChars) {
    const int64_t n = static_cast<int64_t>(text.size());
    const int64_t k = numChars, magnitude = std::llabs(k);  // 64 bits: |INT_MIN| fits
    xll::XStringView part = text;
    if (magnitude < n && k > 0) part = text.substr(xll::WholeCharactersSuffix(text, static_cast<size_t>(k)));
    else if (magnitude < n && k < 0) part = text.substr(0, xll::WholeCharactersPrefix(text, static_cast<size_t>(magnitude)));
    XString out;
    out.reserve(part.size());
    for (size_t i = part.size(); i > 0;) xll::AppendCodePoint(out, xll::PreviousCodePoint(part.data(), i));
    return out;
}

}  // namespace

CXlOper* PAD_TEXT_12_Impl(CXlOper& result, const CXlOper& Pad, const CXlOper& Text, int32_t Length,
                          const CXlOper& PadEnd) {
    static const xll::CScalarConvertParams<bool> kPadEndParams{
        L"PadEnd", xll::kBlankMissing | xll::kBlankEmptyText, false};
    const bool padEnd = xll::XlReadScalarBool(PadEnd, kPadEndParams);
    result.SetErr(xlerrValue);
    // A text longer than Excel's limit could not be held in a cell.
    if (!Text.IsInitialized() || Text.IsMissing() || Length <= 0 || Length > xll::kMaxTextLength) return nullptr;
    const size_t length = static_cast<size_t>(Length);

    XString pad(1, XCHAR(' '));
    if (Pad.IsInitialized() && !Pad.IsMissing()) {
        if (!Pad.IsStr()) return nullptr;
        if (!Pad.StrView().empty()) pad.assign(Pad.StrView());
    }
    while (pad.size() < length) pad += pad;  // the pad repeated a whole power-of-two times

    if (!Text.IsMulti()) {
        if (Text.IsStr()) result.SetText(PadOrCut(Text.StrView(), pad, length, padEnd));
        return nullptr;
    }
    const int rows = Text.Rows(), cols = Text.Cols();
    if (rows * static_cast<int64_t>(cols) == 0) return nullptr;
    // Every cell must be a text, or the whole result is #VALUE!; the texts
    // the answer will hold are counted before any of it is built.
    int64_t units = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const xll::CXlCell cell = Text.Cell(r, c);
            if (!cell.IsStr()) return nullptr;
            units += static_cast<int64_t>(PadParts(cell.StrView(), pad, length, padEnd).size()) + 1;
        }
    AnswerBudget(rows, cols).AddTextUnits(units);
    if (!SizeResultArray(result, rows, cols)) return nullptr;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) result.Cell(r, c).SetText(PadOrCut(Text.Cell(r, c).StrView(), pad, length, padEnd));
    CollapseSingleCell(result);
    return nullptr;
}

CXlOper* REVERSE_TEXT_12_Impl(CXlOper& result, const CXlOper& Text, const CXlOper& Num_Chars) {
    static const xll::CScalarConvertParams<int32_t> kNumCharsParams{
        L"Num_Chars", xll::kBlankMissing | xll::kBlankAnyText | xll::kBlankEmptyText, 0};
    const int32_t k = xll::XlReadScalarLong(Num_Chars, kNumCharsParams);
    result.SetErr(xlerrValue);
    if (!Text.IsInitialized() || Text.IsMissing()) return nullptr;
    if (!Text.IsMulti()) {
        if (Text.IsStr()) result.SetText(ReversePart(Text.StrView(), k));
        else result = Text;
        return nullptr;
    }
    const int rows = Text.Rows(), cols = Text.Cols();
    if (!SizeResultArray(result, rows, cols)) return nullptr;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const xll::CXlCell cell = Text.Cell(r, c);
            if (cell.IsStr()) result.Cell(r, c).SetText(ReversePart(cell.StrView(), k));
            else result.Cell(r, c).AssignCell(cell);
        }
    CollapseSingleCell(result);
    return nullptr;
}

XLL_REGISTER(kPadText)
XLL_REGISTER(kReverseText)

XLL_ENTRY_SIG(LPXLOPER12, RunEntry12, PAD_TEXT_12, kPadText, PAD_TEXT_12_Impl,
              (LPXLOPER12 pad, LPXLOPER12 text, int32_t length, LPXLOPER12 padEnd), (pad, text, length, padEnd))
XLL_ENTRY12(REVERSE_TEXT_12, kReverseText, REVERSE_TEXT_12_Impl, 2)
