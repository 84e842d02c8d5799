// Whether one data cell meets one parsed and typed criterion.
//
// CompareCellWithCriterion orders a cell against the criterion value
// (numbers equal within 5 units of machine epsilon, texts by the locale's
// case-blind collation, cells of types the value does not admit by type
// order, empty cells after everything). MatchCriterionCell answers the
// criterion's question: a comparison, a wildcard or regular-expression test,
// or a type test, inverted by the "¬" marker. List criteria are tested element
// by element.
//
// PrepareCriterionMatching does the per-call work once: it compiles wildcard
// and regular-expression patterns and types every list element, so that the
// per-cell tests only read.
#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "addin/regex.h"
#include "addin/wildcards.h"
#include "filter/criteria.h"

// The compiled forms of one criterion, built once per call.
struct CriterionMatchCache {
    std::basic_string<XCHAR> text;            // Text in Excel's UTF-16 form
    std::optional<WildcardPattern> wildcard;  // Like and NotLike
    Regex regex;                              // RegexMatch; invalid when the pattern does not compile
    // The work the call's regular-expression tests may still do; a test that
    // runs out of it makes the call answer #VALUE!.
    mutable RegexBudget regexBudget;
    // A list criterion's typed elements, in order, but for its plain texts
    // (operator-less, unmarked): those match text cells only, by collation
    // equality, and are kept sorted by the collation to be found by bisection.
    std::vector<CriterionRecord> elements;
    std::vector<std::basic_string<XCHAR>> sortedTexts;
};

namespace criteria_detail {
bool WithinFiveEpsilons(double a, double b);
}

// A number cell against a criterion number: 0 when Boost's epsilon difference
// is below 5, else -1 or 1 (a NaN gives 1). Pairs clearly further apart than
// that (the usual case) are told apart without asking Boost: the relative
// difference then exceeds 5 epsilons even with Boost's raising of tiny
// magnitudes to the smallest normal number.
inline int CompareCriterionNumbers(double cell, double value) {
    constexpr double kEps = std::numeric_limits<double>::epsilon();
    constexpr double kMinNormal = std::numeric_limits<double>::min();
    const bool clearlyApart = std::fabs(cell - value) > 5 * kEps * (std::fabs(cell) + std::fabs(value)) + 3 * kMinNormal;
    if (!clearlyApart && (cell == value || criteria_detail::WithinFiveEpsilons(cell, value))) return 0;
    return cell < value ? -1 : 1;
}

// Whether comparison operator `op` (1 to 9) holds for a cell ordered `rc`
// against the value.
inline bool ComparisonHolds(CriterionOp op, int rc) {
    switch (op) {
        case CriterionOp::LessOrEqual: return rc <= 0;
        case CriterionOp::GreaterOrEqual: return rc >= 0;
        case CriterionOp::Less: return rc < 0;
        case CriterionOp::Greater: return rc > 0;
        case CriterionOp::NotEqual: return rc != 0;
        default: return rc == 0;
    }
}

// Builds record.Prepared (list elements are typed through Excel's VALUE here).
void PrepareCriterionMatching(CriterionRecord& record);

// <0, 0 or >0: the cell before, equal to or after the record's value in
// ascending order; order < 0 (descending) inverts the answer where the cell's
// type is admitted or differs from the value's, but an empty cell is always
// after and a cell against an empty value always before.
int CompareCellWithCriterion(const XLOPER12& cell, const CriterionRecord& record, int order);

// Does the cell meet `record` under operator `op`? op, columnType and
// valueType come apart from the record because a list element brings its own.
bool MatchCriterionCell(const CriterionRecord& record, const XLOPER12& cell, CriterionOp op, int columnType,
                        int valueType);

// The list rule: the first matching element ends the search; a ValueList or
// ConditionList is met when some element matches, a NotInList when none does.
bool MatchListCriterion(const CriterionRecord& record, const XLOPER12& cell);

// A scalar criterion by MatchCriterionCell with its own fields, a list by the
// list rule.
bool CriterionMatches(const CriterionRecord& record, const XLOPER12& cell);
