// Calling the data-range query functions (FILTER.IFS and its sisters) the way
// Excel does: three leading arguments (two for FILTER.SORTED) and the
// column/criterion pairs, every pair after the given ones omitted; plus a
// fixture with a data sheet and a calling cell.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "entry_calls.h"
#include "support.h"
#include "toolkit/entry_params.h"

XLL_EXPORT LPXLOPER12 XLL_CALL FILTER_IFS_12(XLL_PARAMS_39(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL FILTER_SORTED_12(XLL_PARAMS_38(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL FILTER_MATCH_12(XLL_PARAMS_39(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL ASUMIFS_12(XLL_PARAMS_39(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL ACOUNTIFS_12(XLL_PARAMS_39(LPXLOPER12));

namespace query_test {

using standin::Kind;
using standin::Oper;
using standin::Reading;
using standin::Value;
using testing_support::SameValue;

using Query39 = LPXLOPER12 (*)(XLL_PARAMS_39(LPXLOPER12));

struct Pair {
    Oper col, crit;
};

using entry_calls::B;
using entry_calls::Column;
using entry_calls::E;
using entry_calls::Empty;
using entry_calls::IsSingle;
using entry_calls::IsTable;
using entry_calls::N;
using entry_calls::Num;
using entry_calls::Row;
using entry_calls::Str;
using entry_calls::T;

namespace detail {
template <class F>
Reading Call(F fn, std::vector<Oper> lead, std::vector<Pair> pairs, DWORD* rawType = nullptr) {
    std::vector<Oper> args = std::move(lead);
    for (Pair& p : pairs) {
        args.push_back(std::move(p.col));
        args.push_back(std::move(p.crit));
    }
    LPXLOPER12 result = entry_calls::CallRaw(fn, std::move(args));  // the rest omitted
    if (rawType) *rawType = result->xltype & xltypeMask;
    return testing_support::Take(result);
}
}  // namespace detail

// FILTER.IFS, FILTER.MATCH, ASUMIFS or ACOUNTIFS; `rawType`, when given,
// receives the type of the value the entry point returned.
inline Reading Query(Query39 fn, Oper nSorted, Oper range, Oper ret, std::vector<Pair> pairs, DWORD* rawType = nullptr) {
    std::vector<Oper> lead;
    lead.push_back(std::move(nSorted));
    lead.push_back(std::move(range));
    lead.push_back(std::move(ret));
    return detail::Call(fn, std::move(lead), std::move(pairs), rawType);
}

inline Reading FilterSorted(Oper range, Oper ret, std::vector<Pair> pairs) {
    std::vector<Oper> lead;
    lead.push_back(std::move(range));
    lead.push_back(std::move(ret));
    return detail::Call(&FILTER_SORTED_12, std::move(lead), std::move(pairs));
}

inline std::string Show(const Value& v) { return standin::Utf8(standin::DisplayText(v)); }

inline std::string Show(const Reading& r) {
    std::string s = "{";
    for (int i = 0; i < r.rows; ++i) {
        for (int j = 0; j < r.cols; ++j) s += (j ? ", " : "") + Show(r.at(i, j));
        if (i + 1 < r.rows) s += "; ";
    }
    return s + "}";
}

inline ::testing::AssertionResult IsColumn(const Reading& r, const std::vector<Value>& cells) {
    return IsTable(r, static_cast<int>(cells.size()), 1, cells);
}

// A data sheet and a calling cell on another sheet.
class QueryTest : public testing_support::AddinTest {
protected:
    QueryTest() : data(excel.AddSheet(L"Book1", L"Data")), calc(excel.AddSheet(L"Book1", L"Calc")) {
        standin::Excel::SetCaller(calc, 0, 0, 0, 0);
    }
    // Writes rows of cells from (row0, col0) on and answers the reference to them.
    static Oper TableOn(standin::Sheet& sheet, int row0, int col0, const std::vector<std::vector<Value>>& rows) {
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                sheet.Set(row0 + static_cast<int>(r), col0 + static_cast<int>(c), rows[r][c]);
        return standin::Excel::RefTo(sheet, row0, col0, row0 + static_cast<int>(rows.size()) - 1,
                                     col0 + static_cast<int>(rows[0].size()) - 1);
    }
    Oper Table(int row0, int col0, const std::vector<std::vector<Value>>& rows) { return TableOn(data, row0, col0, rows); }
    Oper Ref(int r1, int c1, int r2, int c2) const { return standin::Excel::RefTo(data, r1, c1, r2, c2); }

    standin::Sheet& data;
    standin::Sheet& calc;
};

}  // namespace query_test
