/*
 * Builds the lists of integer codes that option arguments are checked against. At load it also
 * creates the Function Arguments dialog's pick lists for the listed functions from the labelled
 * items in the header. Each CAllowedValueList keeps its codes next to a comma-joined text, which
 * Check puts into its error message. BuildPickListText turns a set of labelled items into the
 * value and label text that each dialog list creator receives.
 */
#include "addin/allowed_values.h"

#include <algorithm>
#include <memory>

#include "toolkit/exceptions.h"
#include "toolkit/text.h"
#include "toolkit/wizard_lists.h"

void CAllowedValueList::Assign(int count, const int* values) {
    // A negative count is taken as zero, which gives an empty list whose Text is also empty.
    Values.assign(values, values + std::max(count, 0));
    // Text is rebuilt from scratch so that it matches the new Values; for example, {0, 1, 2} gives
    // "0,1,2".
    Text.clear();
    for (size_t i = 0; i < Values.size(); ++i) {
        if (i) Text += L',';
        Text += IntToWideString(Values[i]);
    }
}

bool CAllowedValueList::Contains(int value) const {
    // A linear search, which suits these lists of 3 to 13 codes.
    return std::find(Values.begin(), Values.end(), value) != Values.end();
}

void CAllowedValueList::Check(int value, std::wstring_view label) const {
    if (!Contains(value))
        throw xll::CXlConversionException(xll::FormatMessageText(L"Expected one of {1} for {0}", {label, Text}));
}

const CAllowedValueList AggregatesTotalTypesList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
const CAllowedValueList HTotalsTotalTypesList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
const CAllowedValueList TotalsTotalTypesList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
const CAllowedValueList ListDistinctsFillTypeList{0, 1, 2};
const CAllowedValueList ListDistinctsAvgFillTypeList{0, 1, 2};
const CAllowedValueList ListDistinctsCountFillTypeList{0, 1, 2};
const CAllowedValueList ListDistinctsSumFillTypeList{0, 1, 2};
const CAllowedValueList MatchesMatchTypeList{4, 5, 6, 7};
const CAllowedValueList MissMatchesMatchTypeList{1, 2, 3};
const CAllowedValueList MemLookupVerticalHorizontalList{0, 1, 2};
const CAllowedValueList MemMatchVerticalHorizontalList{0, 1, 2};
const CAllowedValueList MovAvgMethodList{1, 2, 3, 4, 5, 6};

// With "," and ";" as separators, the first two fill-type items give "0,Fill with #N/A;1,Fill with
// \"\"".
std::wstring BuildPickListText(std::span<const xll::PickItem> items, std::wstring_view valueSeparator,
                               std::wstring_view itemSeparator) {
    std::wstring text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) text += itemSeparator;
        text += IntToWideString(items[i].value);
        text += valueSeparator;
        // A null label adds nothing, but the value separator before it is still written.
        text += items[i].label ? items[i].label : L"";
    }
    return text;
}

std::wstring IntToWideString(int n) { return std::to_wstring(n); }

std::wstring MakeWideString(const wchar_t* text, int length) {
    if (!text) return std::wstring();
    if (length < 0) return std::wstring(text);
    return std::wstring(text, static_cast<size_t>(length));
}

namespace {

// The Function Arguments dialog's pick lists, registered at load.
struct PickListSpec {
    const wchar_t* function;
    int position;  // of the argument, from 0
    std::span<const xll::PickItem> items;
};

// MEMLOOKUP appears twice, once for each of its argument positions (3 and 5), and each entry gets
// its own creator.
constexpr PickListSpec kPickLists[] = {
    {L"LISTDISTINCTS", 5, kFillTypeItems},
    {L"LISTDISTINCTS.AVG", 5, kFillTypeItems},
    {L"LISTDISTINCTS.COUNT", 5, kFillTypeItems},
    {L"LISTDISTINCTS.SUM", 5, kFillTypeItems},
    {L"MATCHES", 2, kMatchesMatchTypeItems},
    {L"MISSMATCHES", 2, kMissMatchesMatchTypeItems},
    {L"MEMLOOKUP", 3, kLookupSortTypeItems},
    {L"MEMLOOKUP", 5, kVerticalHorizontalItems},
    {L"MEMMATCH", 4, kVerticalHorizontalItems},
    {L"MOVAVG", 2, kMovAvgMethodItems},
};

struct PickListCreators {
    std::vector<std::unique_ptr<xll::CXlWizExUIArgumentListCreator>> lists;
    // The item arrays are constexpr, so they are ready before this constructor builds one creator
    // per table entry, in table order.
    PickListCreators() {
        for (const PickListSpec& p : kPickLists)
            lists.push_back(std::make_unique<xll::CXlWizExUIArgumentListCreator>(
                p.function, p.position, BuildPickListText(p.items, L",", L";"), L",", L";"));
    }
};
// Keeps the creators alive for as long as the module is loaded.
const PickListCreators kPickListCreators;

}  // namespace
