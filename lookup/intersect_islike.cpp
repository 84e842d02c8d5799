// INTERSECT hands back the overlap of two ranges as a reference (or #N/A);
// ISLIKE2 tests texts against a wildcard pattern (* and ?), one value or an
// array of them.
#include "addin/orvandel.h"
#include "addin/wildcards.h"

namespace {

using xll::ArgKind;
using xll::ArgSpec;

// Both arguments are declared as references, so IntersectReferences receives their areas rather
// than their values.
constexpr ArgSpec kIntersectArgs[] = {
    {L"Range1", "U", ArgKind::Reference, 0, L"", L"The first Range"},
    {L"Range2", "U", ArgKind::Reference, 0, L"", L"The second Range"},
};
constexpr ArgSpec kIsLike2Args[] = {
    {L"theString", "Q", ArgKind::Value, 0, L"",
     L"The Text-string (or array/range of texts-strings) to be matched against the wild-card pattern"},
    {L"thePattern", "Q", ArgKind::Value, 0, L"", L"The wild-card pattern to be use for the match"},
    {L"CaseSensitive", "Q", ArgKind::Boolean, xll::kBlankMissing, L"false",
     L"Optional. Default False. If True the wildcard comparison will be done in a case-insensitive way."},
};

constexpr xll::FunctionSpec kIntersect{L"INTERSECT", "INTERSECT_12", nullptr, nullptr, 0, L"5", 0, xll::kThreadSafe,
                                       L"INTERSECT returns the intersect of 2 Ranges. If there is no intersect returns #N/A",
                                       kIntersectArgs};
constexpr xll::FunctionSpec kIsLike2{
    L"ISLIKE2", "ISLIKE2_12", nullptr, nullptr, 1, L"7", 1072, xll::kThreadSafe,
    L"Compares a Text-string (or an array/range of Text-strings) with a wildcard pattern containing one or more * (any "
    L"character(s) or none) and ? (any single character). Returns True /False or an array of True/False.",
    kIsLike2Args};

// Whether the text of a value (a number with six decimals, a logical TRUE or
// FALSE, an empty cell the empty text) matches.
template <class Value>
bool Matches(const WildcardPattern& pattern, const Value& v) {
    // Text values are matched on their UTF-16 characters as they stand; only other kinds are first
    // turned into text with ToText.
    return v.IsStr() ? pattern.MatchesUtf16(v.StrView()) : pattern.Matches(v.ToText());
}

}  // namespace

CXlOper* INTERSECT_12_Impl(CXlOper& result, const CXlOper& Range1, const CXlOper& Range2) {
    // IntersectReferences supplies the whole answer: the overlap, or #N/A when the two ranges
    // share no cell.
    result = IntersectReferences(Range1, Range2);
    return nullptr;
}

CXlOper* ISLIKE2_12_Impl(CXlOper& result, const CXlOper& theString, const CXlOper& thePattern,
                         const CXlOper& CaseSensitive) {
    // Built once and shared by every call; a blank or omitted CaseSensitive reads as false.
    static const xll::CScalarConvertParams<bool> kCaseParams{L"CaseSensitive", xll::kBlankMissing, false};
    const bool caseSensitive = XlReadScalarBool(CaseSensitive, kCaseParams);
    // The result starts as #VALUE!, so each early return below leaves that error in place.
    result.SetErr(xlerrValue);
    // For example, a numeric pattern such as 5, or an omitted text, answers #VALUE!.
    if (theString.IsMissing() || !theString.IsInitialized() || !thePattern.IsStr()) return nullptr;
    // The pattern is prepared once and reused for every cell of an array.
    const WildcardPattern pattern(thePattern.Text(), caseSensitive);
    if (theString.IsMulti()) {
        const int rows = theString.Rows(), cols = theString.Cols();
        // The answer takes the input's shape: a 3 x 2 range gives 3 x 2 logicals.
        SizeResultArray(result, rows, cols);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                const xll::CXlCell v = theString.Cell(i, j);
                // An error cell keeps its own error in its place, while the other cells still get
                // TRUE or FALSE.
                if (v.IsErr()) result.Cell(i, j).SetErr(v.Err());
                else result.Cell(i, j).SetBool(Matches(pattern, v));
            }
    } else if (theString.IsErr()) {
        // A single error value comes back unchanged instead of a logical.
        result.SetErr(theString.Err());
    } else {
        result.SetBool(Matches(pattern, theString));
    }
    return nullptr;
}

XLL_REGISTER(kIntersect)
XLL_REGISTER(kIsLike2)

XLL_ENTRY12(INTERSECT_12, kIntersect, INTERSECT_12_Impl, 2)
XLL_ENTRY12(ISLIKE2_12, kIsLike2, ISLIKE2_12_Impl, 3)
