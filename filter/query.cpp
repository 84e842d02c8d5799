// FILTER.IFS, FILTER.SORTED, FILTER.MATCH, ASUMIFS and ACOUNTIFS: thin
// entries into the data-range query, each with its registration record.
#include <array>
#include <span>

#include "addin/helpers.h"
#include "addin/orvandel.h"
#include "filter/query_driver.h"

namespace {

constexpr const wchar_t* kColNames[] = {L"Col1",  L"Col2",  L"Col3",  L"Col4",  L"Col5",  L"Col6",
                                        L"Col7",  L"Col8",  L"Col9",  L"Col10", L"Col11", L"Col12",
                                        L"Col13", L"Col14", L"Col15", L"Col16", L"Col17", L"Col18"};
constexpr const wchar_t* kCritNames[] = {L"Crit1",  L"Crit2",  L"Crit3",  L"Crit4",  L"Crit5",  L"Crit6",
                                         L"Crit7",  L"Crit8",  L"Crit9",  L"Crit10", L"Crit11", L"Crit12",
                                         L"Crit13", L"Crit14", L"Crit15", L"Crit16", L"Crit17", L"Crit18"};
constexpr int kPairs = 18;

constexpr const wchar_t* kSortedHelp =
    L"The number of Criteria Columns that are sorted or 0. Positive numbers sorted ascending, negative sorted descending";
constexpr const wchar_t* kSortedHelpSums =
    L"The number of Criteria Columns that are sorted or 0. Postive numbers sorted ascending, negative sorted descending";
constexpr const wchar_t* kRangeHelp = L"The Range containing the data and sorted criteria to be filtered.";
constexpr const wchar_t* kReturnHelp = L"Column to be filtered: Col number or Col Label within DataRange";
constexpr const wchar_t* kColHelp =
    L"The Criteria Column to be searched: Name/Column number in DataRange, or Range Reference, or expression returning "
    L"column";
constexpr const wchar_t* kCritHelp =
    L"The Criteria: Operator followed by Value, or reference to Operator and Value, or array/reference of operators "
    L"and values";

constexpr xll::ArgSpec Value(const wchar_t* name, const wchar_t* help) {
    return {name, "Q", xll::ArgKind::Value, 0, L"", help};
}
constexpr xll::ArgSpec Reference(const wchar_t* name, const wchar_t* help) {
    return {name, "U", xll::ArgKind::Reference, 0, L"", help};
}

// The leading arguments followed by the 18 pairs; the first `helpedPairs`
// pairs carry help texts, the later ones empty ones.
template <size_t Lead>
constexpr std::array<xll::ArgSpec, Lead + 2 * kPairs> QueryArgs(const std::array<xll::ArgSpec, Lead>& lead,
                                                                 int helpedPairs) {
    std::array<xll::ArgSpec, Lead + 2 * kPairs> args{};
    for (size_t i = 0; i < Lead; ++i) args[i] = lead[i];
    for (int k = 0; k < kPairs; ++k) {
        const bool helped = k < helpedPairs;
        args[Lead + 2 * k] = Reference(kColNames[k], helped ? kColHelp : L"");
        args[Lead + 2 * k + 1] = Value(kCritNames[k], helped ? kCritHelp : L"");
    }
    return args;
}

constexpr auto kFilterIfsArgs = QueryArgs<3>(
    {Value(L"nSortedCrits", kSortedHelp), Reference(L"Range", kRangeHelp), Value(L"Return", kReturnHelp)}, 1);
constexpr auto kFilterSortedArgs =
    QueryArgs<2>({Reference(L"theRange", kRangeHelp), Value(L"Return_Col", kReturnHelp)}, 3);
constexpr auto kFilterMatchArgs = QueryArgs<3>(
    {Value(L"nSorted", kSortedHelp), Reference(L"Range", kRangeHelp), Value(L"ReturnCol", kReturnHelp)}, 3);
constexpr auto kASumIfsArgs = QueryArgs<3>(
    {Value(L"nSorted", kSortedHelpSums), Reference(L"Range", kRangeHelp),
     Value(L"ReturnCol",
           L"Column to be filtered: Col number or Col Label within DataRange. Zero returns a separate sum for each column.")},
    3);
constexpr auto kACountIfsArgs = QueryArgs<3>(
    {Value(L"nSorted", kSortedHelpSums), Reference(L"Range", kRangeHelp),
     Value(L"ReturnCol",
           L"Column to be filtered: Col number or Col Label within DataRange. Zero returns a count for each column.")},
    3);

constexpr xll::FunctionSpec kFilterIfs{
    L"FILTER.IFS", "FILTER_IFS_12", nullptr, nullptr, 1, L"5", 1092, xll::kThreadSafe,
    L"For a range of sorted or unsorted data, returns all the rows that meet the specified set of extended conditions "
    L"or criteria returns data from the requested column(s)",
    kFilterIfsArgs, nullptr, 3 + 2 * 1};
constexpr xll::FunctionSpec kFilterSorted{
    L"FILTER.SORTED", "FILTER_SORTED_12", nullptr, nullptr, 1, L"5", 1094, xll::kThreadSafe,
    L"For a range of data sorted by the first criteria, returns all the rows that meet the specified set of extended "
    L"conditions or criteria returns data from the requested column(s)",
    kFilterSortedArgs, nullptr, 2 + 2 * 3};
constexpr xll::FunctionSpec kFilterMatch{
    L"FILTER.MATCH", "FILTER_MATCH_12", nullptr, nullptr, 1, L"5", 1093, xll::kThreadSafe,
    L"Returns 2 numbers (relative row  position and number of rows) for each set of rows that meet the given set of "
    L"extended conditions/criteria",
    kFilterMatchArgs, nullptr, 3 + 2 * 3};
constexpr xll::FunctionSpec kASumIfs{L"ASUMIFS", "ASUMIFS_12", nullptr, nullptr, 1, L"3", 1092, xll::kThreadSafe,
                                     L"Adds the cells specified by a given set of extended conditions or criteria.",
                                     kASumIfsArgs, nullptr, 3 + 2 * 3};
constexpr xll::FunctionSpec kACountIfs{L"ACOUNTIFS", "ACOUNTIFS_12", nullptr, nullptr, 1, L"4", 1091, xll::kThreadSafe,
                                       L"Counts the number of cells specified by the set of extended conditions or criteria",
                                       kACountIfsArgs, nullptr, 3 + 2 * 3};

// Col1, Crit1 ... Col18, Crit18 as a list, in argument order.
#define ORV_CRITERIA_PAIR_ARGS                                                                                        \
    &Col1, &Crit1, &Col2, &Crit2, &Col3, &Crit3, &Col4, &Crit4, &Col5, &Crit5, &Col6, &Crit6, &Col7, &Crit7, &Col8, \
        &Crit8, &Col9, &Crit9, &Col10, &Crit10, &Col11, &Crit11, &Col12, &Crit12, &Col13, &Crit13, &Col14, &Crit14,  \
        &Col15, &Crit15, &Col16, &Crit16, &Col17, &Crit17, &Col18, &Crit18

}  // namespace

namespace {

// Runs the query and, except for FILTER.MATCH, returns a one-cell result as
// that cell.
CXlOper* RunQuery(CXlOper& result, QueryMode mode, const CXlOper& nSorted, const CXlOper& range, const CXlOper& ret,
                  std::span<const CXlOper* const> pairs) {
    QueryDataRange(result, mode, nSorted, range, ret, pairs);
    if (mode != QueryMode::MatchingBlocks) CollapseSingleCell(result);
    return nullptr;
}

}  // namespace

CXlOper* FILTER_IFS_12_Impl(CXlOper& result, const CXlOper& nSortedCrits, const CXlOper& Range, const CXlOper& Return,
                            ORV_CRITERIA_PAIR_PARAMS) {
    const CXlOper* pairs[] = {ORV_CRITERIA_PAIR_ARGS};
    return RunQuery(result, QueryMode::FilterMatchingRows, nSortedCrits, Range, Return, pairs);
}

// FILTER.IFS with one ascending sorted criterion per group.
CXlOper* FILTER_SORTED_12_Impl(CXlOper& result, const CXlOper& theRange, const CXlOper& Return_Col,
                               ORV_CRITERIA_PAIR_PARAMS) {
    const CXlOper* pairs[] = {ORV_CRITERIA_PAIR_ARGS};
    return RunQuery(result, QueryMode::FilterMatchingRows, CXlOper(1.0), theRange, Return_Col, pairs);
}

CXlOper* FILTER_MATCH_12_Impl(CXlOper& result, const CXlOper& nSorted, const CXlOper& Range, const CXlOper& ReturnCol,
                              ORV_CRITERIA_PAIR_PARAMS) {
    const CXlOper* pairs[] = {ORV_CRITERIA_PAIR_ARGS};
    return RunQuery(result, QueryMode::MatchingBlocks, nSorted, Range, ReturnCol, pairs);
}

CXlOper* ASUMIFS_12_Impl(CXlOper& result, const CXlOper& nSorted, const CXlOper& Range, const CXlOper& ReturnCol,
                         ORV_CRITERIA_PAIR_PARAMS) {
    const CXlOper* pairs[] = {ORV_CRITERIA_PAIR_ARGS};
    return RunQuery(result, QueryMode::SumMatchingRows, nSorted, Range, ReturnCol, pairs);
}

CXlOper* ACOUNTIFS_12_Impl(CXlOper& result, const CXlOper& nSorted, const CXlOper& Range, const CXlOper& ReturnCol,
                           ORV_CRITERIA_PAIR_PARAMS) {
    const CXlOper* pairs[] = {ORV_CRITERIA_PAIR_ARGS};
    return RunQuery(result, QueryMode::CountMatchingRows, nSorted, Range, ReturnCol, pairs);
}

XLL_REGISTER(kFilterIfs)
XLL_REGISTER(kFilterSorted)
XLL_REGISTER(kFilterMatch)
XLL_REGISTER(kASumIfs)
XLL_REGISTER(kACountIfs)
XLL_ENTRY12(FILTER_IFS_12, kFilterIfs, FILTER_IFS_12_Impl, 39)
XLL_ENTRY12(FILTER_SORTED_12, kFilterSorted, FILTER_SORTED_12_Impl, 38)
XLL_ENTRY12(FILTER_MATCH_12, kFilterMatch, FILTER_MATCH_12_Impl, 39)
XLL_ENTRY12(ASUMIFS_12, kASumIfs, ASUMIFS_12_Impl, 39)
XLL_ENTRY12(ACOUNTIFS_12, kACountIfs, ACOUNTIFS_12_Impl, 39)
