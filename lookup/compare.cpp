// COMPARE orders two values as Excel sorts them (numbers, then texts in the
// user's collation, then logicals), case-blind unless asked, and answers -1,
// 0 or 1. COMPARE.LISTS tells, for each item of one column, whether another
// column holds it, or lists the items found or missing, with their count.
#include <cmath>
#include <string>
#include <string_view>

#include <boost/unordered/unordered_flat_set.hpp>

#include "toolkit/case_fold.h"
#include "addin/collation.h"
#include "addin/orvandel.h"
#include "filter/criteria.h"
#include "lookup/options.h"

namespace {

using xll::ArgKind;
using xll::ArgSpec;

// ------------------------------------------------------------------ records

constexpr unsigned kCaseFlags = xll::kBlankZero | xll::kBlankMissing | xll::kBlankEmptyText;  // 176

constexpr ArgSpec kCompareArgs[] = {
    {L"Value1", "Q", ArgKind::Value, 0, L"", L"the value to compare with str2"},
    {L"Value2", "Q", ArgKind::Value, 0, L"", L"the value string to compare with str1"},
    {L"Case_Sensitive", "Q", ArgKind::Boolean, kCaseFlags, L"false",
     L"Optional - default False. If TRUE then the comparison will be done case sensitive"},
};
// LookFor and LookIn are taken as references, so ReadList can fetch a range's values from Excel in
// one call.
constexpr ArgSpec kCompareListsArgs[] = {
    {L"LookFor", "U", ArgKind::Reference, 0, L"", L"A column of data (range or array) to be looked for in LookIn"},
    {L"LookIn", "U", ArgKind::Reference, 0, L"",
     L"A column of data (range or array) to be looked at for each element in LookFor"},
    {L"Output", "Q", ArgKind::Value, 0, L"",
     L"Optional. Default 1. Controls content of output array: 1 for true/false, 2 for \"\" or \"**\", 3for  Count "
     L"and list of misses, 4 for count and list of hits, 5 for list of misses, 6 for list of hits"},
    {L"Case_Sensitive", "Q", ArgKind::Boolean, kCaseFlags, L"false",
     L"Optional. Default False. If True the comparison will be done in a case-sensitive way."},
};

constexpr xll::FunctionSpec kCompare{
    L"COMPARE", "COMPARE_12", nullptr, nullptr, 1, L"7", 1060, xll::kThreadSafe,
    L"Compare 2 values using Excel's SORT sequence (locale sensitive collation sequence). Optionally case sensitive. "
    L"Returns -Value if Value1 < Value2, 0 if equal, +value if Value1 > Value2. Numbers < lower-case text < upper "
    L"case Text < Logical values",
    kCompareArgs};
constexpr xll::FunctionSpec kCompareLists{
    L"COMPARE.LISTS", "COMPARE_LISTS_12", nullptr, nullptr, 1, L"5", 1085, xll::kThreadSafe,
    L"Array formula that compares a LookFor list of items with a LookIn list of items, and returns an array of "
    L"matches and/or missmatches. The Output parameter controls the contents of the result array.",
    kCompareListsArgs};

// The parameters are built once as a function-local static and shared by both functions, so
// COMPARE and COMPARE.LISTS read Case_Sensitive alike.
bool ReadCaseSensitive(const CXlOper& value) {
    static const xll::CScalarConvertParams<bool> kParams{L"Case_Sensitive", kCaseFlags, false};
    return XlReadScalarBool(value, kParams);
}

// ------------------------------------------------------------------ COMPARE

int CompareValues(const CXlOper& v1, const CXlOper& v2, bool caseSensitive) {
    // A blank Value2 puts any non-blank Value1 first (-1), so blanks sort last.
    if (v2.IsNil() && !v1.IsNil()) return -1;
    // Two texts go to the collator, whose third argument is true when case is to be ignored.
    if (v1.IsStr() && v2.IsStr()) return CollateWithoutHyphens(v1.StrView(), v2.StrView(), !caseSensitive);
    const bool num1 = v1.IsNum() || v1.IsInt(), num2 = v2.IsNum() || v2.IsInt();
    // Kinds rank number < text < logical: text against a number gives 1, and a logical against
    // text or a number gives 1, so COMPARE(TRUE, "a") is 1.
    if ((v1.IsStr() && num2) || (v1.IsBool() && (v2.IsStr() || num2))) return 1;
    // The mirrored cases give -1, so COMPARE(5, "a") is -1.
    if ((v2.IsStr() && num1) || (v2.IsBool() && (v1.IsStr() || num1))) return -1;
    // What remains are same-kind numbers or logicals, or a blank Value1; the sign of Compare is
    // reduced to -1, 0 or 1.
    const int c = v1.Compare(v2);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ------------------------------------------------------------------ COMPARE.LISTS

enum CompareListsOutput : int { TrueFalse = 1, BlankOrStars, CountAndMisses, CountAndHits, MissList, HitList };

// The values of LookIn, by kind; texts folded unless case-sensitive.
class ValueSets {
public:
    ValueSets(bool caseSensitive) : caseSensitive_(caseSensitive) {}

    // Cells of other kinds, such as blanks, are not stored, so Holds never finds them.
    void Add(const XLOPER12& cell) {
        const xll::CXlCell v = ViewOf(cell);
        if (v.IsNum() || v.IsInt()) numbers_.insert(NumberKey(v.Num()));
        else if (v.IsStr()) texts_.insert(TextKey(v.StrView()));
        else if (v.IsBool()) (v.Bool() ? hasTrue_ : hasFalse_) = true;
        else if (v.IsErr()) errors_.insert(v.Err());
    }
    // Whether the sets hold a value like `cell` (an empty cell never).
    bool Holds(const XLOPER12& cell) {
        const xll::CXlCell v = ViewOf(cell);
        if (v.IsNum() || v.IsInt()) return numbers_.contains(NumberKey(v.Num()));
        if (v.IsStr()) return texts_.contains(TextKey(v.StrView()));
        if (v.IsBool()) return v.Bool() ? hasTrue_ : hasFalse_;
        if (v.IsErr()) return errors_.contains(v.Err());
        return false;
    }

private:
    // -0.0 and 0.0 compare equal but need not hash alike, so both are stored as 0.0.
    static double NumberKey(double v) { return v == 0 ? 0.0 : v; }  // -0 is 0
    // Reuses one buffer for every key, so the returned reference is valid only until the next
    // call; this is why Holds is not const. insert copies the key into the set.
    const XString& TextKey(xll::XStringView text) {
        if (caseSensitive_) scratch_.assign(text);
        else FoldCaseInto(text, scratch_);
        return scratch_;
    }

    bool caseSensitive_;
    XString scratch_;
    boost::unordered_flat_set<double> numbers_;
    boost::unordered_flat_set<XString> texts_;
    boost::unordered_flat_set<int> errors_;
    bool hasTrue_ = false, hasFalse_ = false;
};

// The cells of a one-column list: an array's own, or the values of a
// reference's first area (a tall one cut to the rows holding data) read through Excel
// at once. False for a list more than one column wide, a one-cell list that is
// empty, or a reference Excel cannot read.
struct ListValues {
    // Keeps the values read from a reference alive while view reads them.
    CXlOper holder;
    ValueArrayView view;
};

bool ReadList(const CXlOper& list, ListValues& out) {
    int rows = 0, cols = 0;
    GetArgumentSize(list, rows, cols, true);
    // Requires exactly one column, so a 5x2 list is refused.
    if (cols != 1 || rows < 1) return false;
    if (list.IsRef()) {
        if (ReadReferenceValues(list.Resize(rows, 1), out.holder) != xlretSuccess) return false;
        MakeValueArrayView(out.view, out.holder);
    } else {
        MakeValueArrayView(out.view, list);
    }
    // Only a one-cell blank list is refused; blanks inside a longer list are kept and handled as
    // items.
    return !(out.view.rows == 1 && (out.view.Cell(0, 0).xltype & xltypeMask) == xltypeNil);
}

}  // namespace

CXlOper* COMPARE_12_Impl(CXlOper& result, const CXlOper& Value1, const CXlOper& Value2, const CXlOper& Case_Sensitive) {
    // Case_Sensitive is read before result is preset to #VALUE!.
    const bool caseSensitive = ReadCaseSensitive(Case_Sensitive);
    result.SetErr(xlerrValue);
    // An operand that is missing, an array or an error leaves #VALUE! in result.
    for (const CXlOper* v : {&Value1, &Value2})
        if (!v->IsInitialized() || v->IsMissing() || v->IsMulti() || v->IsErr()) return nullptr;
    result.SetNum(CompareValues(Value1, Value2, caseSensitive));
    return nullptr;
}

CXlOper* COMPARE_LISTS_12_Impl(CXlOper& result, const CXlOper& LookFor, const CXlOper& LookIn, const CXlOper& Output,
                               const CXlOper& Case_Sensitive) {
    const bool caseSensitive = ReadCaseSensitive(Case_Sensitive);
    result.SetErr(xlerrValue);
    if (LookFor.IsMissing() || LookIn.IsMissing() || !LookFor.IsInitialized() || !LookIn.IsInitialized())
        return nullptr;
    // A non-numeric Output (text included) and any value outside 1..6 both fall back to 1, so 9
    // gives true/false output.
    int output = Output.IsNum() || Output.IsInt() ? Output.ToInt() : TrueFalse;
    if (output < TrueFalse || output > HitList) output = TrueFalse;

    int callerRows = 0, callerCols = 0;
    if (!xll::XlGetCallerSize(callerRows, callerCols)) return xll::XlResultError(xlerrNA);
    ListValues lookFor, lookIn;
    if (!ReadList(LookFor, lookFor) || !ReadList(LookIn, lookIn)) return nullptr;
    const ValueArrayView& items = lookFor.view;

    // The output height is the larger of the calling range and LookFor, so every cell of the
    // caller is filled.
    int64_t rows = std::max(callerRows, items.rows);
    const bool counted = output == CountAndMisses || output == CountAndHits;
    // Counted outputs get one extra row for the count in row 0, unless there is only one row or
    // the height is already at the sheet limit. With 4 items and a one-cell caller, rows goes from
    // 4 to 5: the count sits in row 0 and up to 4 items fill rows 1 to 4.
    if (counted && rows >= 2 && rows <= xll::kMaxRows - 1) ++rows;
    // Unwritten cells keep this fill: FALSE for output 1, "**" for output 2 (so misses keep "**"
    // and hits become ""), and empty text for the list outputs.
    const CXlOper fill = output == TrueFalse     ? CXlOper::Logical(false)
                         : output == BlankOrStars ? CXlOper(L"**")
                                                  : CXlOper(L"");
    if (!result.AllocArray(rows, 1, &fill)) throw xll::CXlOutOfRangeException(L"Array index out of range");
    const int R = static_cast<int>(rows);

    ValueSets found(caseSensitive);
    // LookIn is loaded into hash sets once, so each LookFor item costs a single lookup.
    for (int i = 0; i < lookIn.view.rows; ++i) found.Add(lookIn.view.Cell(i, 0));
    int hits = 0, misses = 0;
    for (int i = 0; i < items.rows; ++i) {
        const XLOPER12& item = items.Cell(i, 0);
        const int type = item.xltype & xltypeMask;
        // A blank LookFor item counts as neither hit nor miss; outputs 1 and 2 show it as empty
        // text.
        if (type == xltypeNil) {
            if ((output == TrueFalse || output == BlankOrStars) && i < R) result.Cell(i, 0).SetText(L"");
            continue;
        }
        if (found.Holds(item)) {
            ++hits;
            // CountAndHits lists hits from row 1 and HitList from row 0; hits beyond the last row
            // are dropped but still counted.
            if (output == TrueFalse && i < R) result.Cell(i, 0).SetBool(true);
            else if (output == BlankOrStars && i < R) result.Cell(i, 0).SetText(L"");
            else if (output == CountAndHits && R > 1 && hits < R) result.Cell(hits, 0).AssignCell(item);
            else if (output == HitList && hits - 1 < R) result.Cell(hits - 1, 0).AssignCell(item);
        } else {
            ++misses;
            // Misses are placed like hits: from row 1 under a count, or from row 0 in a plain
            // list.
            if (output == CountAndMisses && R > 1 && misses < R) result.Cell(misses, 0).AssignCell(item);
            else if (output == MissList && misses - 1 < R) result.Cell(misses - 1, 0).AssignCell(item);
        }
    }
    // The count is written last and covers every hit or miss, including those that had no row
    // left.
    if (output == CountAndMisses) result.Cell(0, 0).SetNum(misses);
    if (output == CountAndHits) result.Cell(0, 0).SetNum(hits);
    CollapseSingleCell(result);
    return nullptr;
}

// The 3 and 4 in the XLL_ENTRY12 lines below are the argument counts of kCompareArgs and
// kCompareListsArgs.
XLL_REGISTER(kCompare)
XLL_REGISTER(kCompareLists)

XLL_ENTRY12(COMPARE_12, kCompare, COMPARE_12_Impl, 3)
XLL_ENTRY12(COMPARE_LISTS_12, kCompareLists, COMPARE_LISTS_12_Impl, 4)
