// Rgx.COUNTIF and Rgx.SUMIF: the elements of a range or array whose text
// matches one regular expression as a whole, counted, or the numbers at the
// same places of a second range or array summed.
#include "addin/orvandel.h"
#include "addin/regex.h"
#include "lookup/regex_values.h"

namespace {

// ------------------------------------------------------------------ records

using xll::ArgKind;
using xll::ArgSpec;

// Each record names the parameter as the sheet shows it, its kind, its default text and its help.
// Search_This, RegExp and Sum_This are all read as values, so each may be a constant, an array or
// a range.
constexpr ArgSpec kSearchThis{L"Search_This", "Q", ArgKind::Value, 0, L"",
                              L"A rectangular range or array of values to be searched for matches to the RegEx "
                              L"pattern."};
constexpr ArgSpec kRegExp{L"RegExp", "Q", ArgKind::Value, 0, L"",
                          L"The regular expression pattern to check for a match against each value in the range or "
                          L"array."};
constexpr ArgSpec kSumThis{L"Sum_This", "Q", ArgKind::Value, 0, L"",
                           L"A rectangular range or array of values to be summed"};
// This is the only Boolean argument of the two functions. ReadCaseSensitive reads it with the
// default false, so an omitted argument gives case-insensitive matching.
constexpr ArgSpec kCaseSensitive{L"Case_Sensitive", "Q", ArgKind::Boolean, 32, L"false",
                                 L"Optional: TRUE for case-sensitive pattern-matching. Default is FALSE "
                                 L"(case-insensitive)"};

// The order of each array is the parameter order of the matching _Impl function. Its length is the
// count that XLL_ENTRY12 is given below: 3 for COUNTIF and 4 for SUMIF.
constexpr ArgSpec kCountIfArgs[] = {kSearchThis, kRegExp, kCaseSensitive};
constexpr ArgSpec kSumIfArgs[] = {kSearchThis, kRegExp, kSumThis, kCaseSensitive};

// Both records are flagged thread-safe. Accordingly, every buffer, compiled pattern and match
// budget below is local to one call.
constexpr xll::FunctionSpec kCountIf{
    L"Rgx.COUNTIF", "Rgx_COUNTIF_12", nullptr, nullptr, 1, L"4", 1045, xll::kThreadSafe,
    L"Counts the number of values within the range or array that match the Regular Expression pattern",
    kCountIfArgs};
constexpr xll::FunctionSpec kSumIf{
    L"Rgx.SUMIF", "Rgx_SUMIF_12", nullptr, nullptr, 1, L"3", 1046, xll::kThreadSafe,
    L"Sums numeric values within theSum_This range or array where the corresponding value in Search_This matches "
    L"the Regular Expression pattern. Sum_This should have the same number of rows and columns as Search_This. "
    L"Non-numeric values are ignored.",
    kSumIfArgs};

// ------------------------------------------------------------------ counting and summing

bool ReadCaseSensitive(const CXlOper& caseSensitive) {
    // The conversion parameters are built once and only read afterwards. An omitted or blank
    // Case_Sensitive gives false.
    static const xll::CScalarConvertParams<bool> kCase{L"Case_Sensitive", xll::kBlankMissing, false};
    return xll::XlReadScalarBool(caseSensitive, kCase);
}

// The pattern of the call: RegExp must be one value (a one-element array is
// its element); its text is compiled once.
Regex CompilePattern(const CXlOper& regExp, bool caseSensitive) {
    // A RegExp of several values gives a default Regex. Both callers test it with !re and return,
    // so the answer is the #VALUE! they set first.
    if (ShapeOf(regExp) != ValueShape{}) return Regex();
    // ValueCodePoints may write the element's text into this buffer, for example a number written
    // in NumberText::Fixed form. The buffer must therefore outlive the view until the pattern is
    // compiled.
    std::u32string buffer;
    return CompileRegex(WideFromCodePoints(ValueCodePoints(regExp.Cell(0, 0).Raw(), buffer, NumberText::Fixed)),
                        caseSensitive);
}

// Calls `onMatch(index)` for each element of `search` (row by row) whose text
// matches `re` as a whole; false when a match is too costly.
template <class OnMatch>
bool ForEachMatch(const CXlOper& search, const Regex& re, OnMatch onMatch) {
    // For a multi, cells is its array stored row by row, so index k is row k / cols, column k %
    // cols. For a single value, cells points at that value.
    const ValueShape shape = ShapeOf(search);
    const size_t n = static_cast<size_t>(shape.rows) * shape.cols;
    const XLOPER12* cells = search.IsMulti() ? search.Raw().val.array.lparray : &search.Raw();
    std::u32string buffer;
    // One RegexBudget is passed to every FullMatch of the walk, not a fresh one per element.
    RegexBudget budget;
    for (size_t k = 0; k < n; ++k) {
        const RegexOutcome r = re.FullMatch(ValueCodePoints(cells[k], buffer, NumberText::Fixed), budget);
        // The walk stops at the first element too costly to match. Calls to onMatch already made
        // are not undone, but neither caller then writes its total.
        if (r == RegexOutcome::TooCostly) return false;
        if (r == RegexOutcome::Match) onMatch(k);
    }
    return true;
}

}  // namespace

CXlOper* Rgx_COUNTIF_12_Impl(CXlOper& result, const CXlOper& Search_This, const CXlOper& RegExp,
                             const CXlOper& Case_Sensitive) {
    const bool caseSensitive = ReadCaseSensitive(Case_Sensitive);
    // #VALUE! is set before any check, so every early return below answers with it. Only a
    // finished walk replaces it with a number.
    result.SetErr(xlerrValue);
    if (Search_This.IsMissing() || RegExp.IsMissing()) return nullptr;
    const Regex re = CompilePattern(RegExp, caseSensitive);
    if (!re) return nullptr;
    double count = 0;
    // The index is not needed for counting. With no match the count stays 0 and the answer is 0,
    // not an error.
    if (ForEachMatch(Search_This, re, [&](size_t) { ++count; })) result.SetNum(count);
    return nullptr;
}

CXlOper* Rgx_SUMIF_12_Impl(CXlOper& result, const CXlOper& Search_This, const CXlOper& RegExp,
                           const CXlOper& Sum_This, const CXlOper& Case_Sensitive) {
    const bool caseSensitive = ReadCaseSensitive(Case_Sensitive);
    result.SetErr(xlerrValue);
    if (Search_This.IsMissing() || RegExp.IsMissing() || Sum_This.IsMissing()) return nullptr;
    // Sum_This must have exactly the shape of Search_This, so the same k names the same place in
    // both. For example, in 2 × 3 arrays, k = 4 is row 1, column 1 of each.
    if (ShapeOf(Search_This) != ShapeOf(Sum_This)) return nullptr;
    const Regex re = CompilePattern(RegExp, caseSensitive);
    if (!re) return nullptr;
    const XLOPER12* addends = Sum_This.IsMulti() ? Sum_This.Raw().val.array.lparray : &Sum_This.Raw();
    double sum = 0;
    const bool done = ForEachMatch(Search_This, re, [&](size_t k) {
        // Only numbers are added: text, Booleans, errors and empty cells at a matched place are
        // skipped. xltypeMask removes the memory-ownership bits from xltype before the comparison.
        if ((addends[k].xltype & xltypeMask) == xltypeNum) sum += addends[k].val.num;
    });
    if (done) result.SetNum(sum);
    return nullptr;
}

// The export name of each record must equal the first argument of its XLL_ENTRY12. The last
// argument of XLL_ENTRY12 equals the number of parameters after result.
XLL_REGISTER(kCountIf)
XLL_REGISTER(kSumIf)

XLL_ENTRY12(Rgx_COUNTIF_12, kCountIf, Rgx_COUNTIF_12_Impl, 3)
XLL_ENTRY12(Rgx_SUMIF_12, kSumIf, Rgx_SUMIF_12_Impl, 4)
