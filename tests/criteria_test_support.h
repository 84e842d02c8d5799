// Building one criterion record the way a query call does: parsed, given a
// column type, typed (through the stand-in's VALUE) and prepared.
#pragma once

#include <string>

#include "filter/criteria.h"
#include "filter/criteria_match.h"
#include "filter/criteria_parse.h"
#include "standin/oper.h"

namespace criteria_test {

inline standin::Oper Crit(const std::string& text) { return standin::Oper::Str(standin::Utf16(text)); }

inline CriterionRecord Parsed(const standin::Oper& criterion) {
    CriterionRecord rec;
    rec.Kind = CriterionColumnKind::DataColumn;
    const xll::CXlOper c = xll::CXlOper::FromArg12(&criterion.raw());
    int groups = 1;
    ParseCriteria(&c, &rec, 1, groups);
    return rec;
}

inline CriterionRecord Typed(const standin::Oper& criterion, int columnType) {
    CriterionRecord rec = Parsed(criterion);
    rec.ColumnType = columnType;
    TypeCriteriaValues(&rec, 1);
    PrepareCriterionMatching(rec);
    return rec;
}

inline bool Matches(const CriterionRecord& rec, const standin::Oper& cell) { return CriterionMatches(rec, cell.raw()); }

}  // namespace criteria_test
