// Option arguments that take one of a few integer codes: the allowed codes of
// each (checked by the implementation right after reading the option, and
// named in its error message), the labelled items the Function Arguments
// dialog offers for them, and two small text builders.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/function_spec.h"

// The codes an option accepts and their text ("1,2,3": decimal, joined by ","
// without blanks). Built at load, read-only afterwards.
class CAllowedValueList {
public:
    CAllowedValueList() = default;
    CAllowedValueList(std::initializer_list<int> values) { Assign(static_cast<int>(values.size()), values.begin()); }

    // Replaces the codes and rebuilds the text.
    void Assign(int count, const int* values);

    bool Contains(int value) const;
    // Throws CXlConversionException "Expected one of {Text} for {label}" when
    // `value` is not allowed; `label` is the argument's (or element's) label.
    void Check(int value, std::wstring_view label) const;

    std::vector<int> Values;
    std::wstring Text;
};

extern const CAllowedValueList AggregatesTotalTypesList;
extern const CAllowedValueList HTotalsTotalTypesList;
extern const CAllowedValueList TotalsTotalTypesList;
extern const CAllowedValueList ListDistinctsFillTypeList;
extern const CAllowedValueList ListDistinctsAvgFillTypeList;
extern const CAllowedValueList ListDistinctsCountFillTypeList;
extern const CAllowedValueList ListDistinctsSumFillTypeList;
extern const CAllowedValueList MatchesMatchTypeList;
extern const CAllowedValueList MissMatchesMatchTypeList;
extern const CAllowedValueList MemLookupVerticalHorizontalList;
extern const CAllowedValueList MemMatchVerticalHorizontalList;
extern const CAllowedValueList MovAvgMethodList;

// ------------------------------------------------------------------ labelled items
// Each set of items is written once: the functions' descriptors take the
// PickList objects, and the dialog extension's lists are built from the same
// items at load.

inline constexpr xll::PickItem kFillTypeItems[] = {
    {0, L"Fill with #N/A"}, {1, L"Fill with \"\""}, {2, L"Fill with zeros"}};
inline constexpr xll::PickItem kMatchesMatchTypeItems[] = {
    {4, L"All left rows with matched right rows"},
    {5, L"Left matching rows with right matching rows"},
    {6, L"All right rows with left matched rowst"},
    {7, L"Right matching rows with left matching rows"}};
inline constexpr xll::PickItem kMissMatchesMatchTypeItems[] = {
    {1, L"All rows from Left that have no match in Right"},
    {2, L"All rows from Right that have no match in Left"},
    {3, L"Al rows from Left that have no Match in Right and all rows from Right that have no match in Left"}};
inline constexpr xll::PickItem kLookupSortTypeItems[] = {
    {-1, L"Lookup_Array is sorted descending"}, {0, L"Lookup_Array is not sorted"}, {1, L"Lookup_Array is sorted ascending"}};
inline constexpr xll::PickItem kVerticalHorizontalItems[] = {
    {0, L"Guess Orientation"}, {1, L"Vertical Lookup"}, {2, L"Horizonatl Lookup"}};
inline constexpr xll::PickItem kMovAvgMethodItems[] = {
    {1, L"Simple Moving Avg (SMA)"}, {2, L"Central Simple MA (CSMA)"}, {3, L"Cumulative MA (CUMA)"},
    {4, L"Weighted MA (WMA)"},       {5, L"Exponential MA (EMA)"},     {6, L"Double Exponentail MA (Browns) (DEMA)"}};
inline constexpr xll::PickItem kTotalTypeItems[] = {
    {1, L"AVERAGE"}, {2, L"COUNT"},  {3, L"COUNTA"}, {4, L"MAX"},  {5, L"MIN"},     {6, L"PRODUCT"},   {7, L"STDEV"},
    {8, L"STDEVP"},  {9, L"SUM"},    {10, L"VAR"},   {11, L"VARP"}, {12, L"MEDIAN"}, {13, L"MODE.SNGL"}};

// Descriptor pick lists ({a, b, items} and the optional trailing "{1}").
inline constexpr xll::PickList kFillTypePickList{1, 1, false, kFillTypeItems};
inline constexpr xll::PickList kMatchesMatchTypePickList{1, 1, false, kMatchesMatchTypeItems};
inline constexpr xll::PickList kMissMatchesMatchTypePickList{1, 1, false, kMissMatchesMatchTypeItems};
inline constexpr xll::PickList kMemLookupSortTypePickList{0, 1, false, kLookupSortTypeItems};
inline constexpr xll::PickList kVerticalHorizontalPickList{1, 1, false, kVerticalHorizontalItems};
inline constexpr xll::PickList kMovAvgMethodPickList{1, 1, true, kMovAvgMethodItems};
// TOTALS and AGGREGATES end theirs with "{1}"; HTOTALS does not.
inline constexpr xll::PickList kTotalTypesPickList{1, 0, true, kTotalTypeItems};
inline constexpr xll::PickList kHTotalsTotalTypesPickList{1, 0, false, kTotalTypeItems};

// ------------------------------------------------------------------ text builders

// For each item in order: the item separator before every item but the
// first, the value in decimal, the value separator, the label. No items: "".
std::wstring BuildPickListText(std::span<const xll::PickItem> items, std::wstring_view valueSeparator,
                               std::wstring_view itemSeparator);

// n in decimal ("%d").
std::wstring IntToWideString(int n);

// The first `length` characters of `text`, or the whole text up to its NUL
// when `length` is negative (a null text then gives ""). A text given with a
// length holds at least that many characters.
std::wstring MakeWideString(const wchar_t* text, int length);
