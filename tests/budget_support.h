// The answer budget in tests: an answer's size as the budget counts it, and
// a lower budget for the length of a scope.
#pragma once

#include <cstdint>

#include "support.h"
#include "toolkit/xloper.h"

namespace testing_support {

// The size of an answer as the budget counts it: 32 bytes a cell and 2 bytes
// a UTF-16 unit of each cell's text and its length unit, a text shared by
// many cells counted in each; 0 for a single value. The answer is given back.
inline int64_t BudgetSize(LPXLOPER12 r) {
    int64_t bytes = 0;
    if ((r->xltype & xltypeMask) == xltypeMulti) {
        const size_t cells = static_cast<size_t>(r->val.array.rows) * r->val.array.columns;
        bytes = static_cast<int64_t>(cells) * 32;
        for (size_t i = 0; i < cells; ++i)
            if (const XLOPER12& cell = r->val.array.lparray[i]; (cell.xltype & xltypeMask) == xltypeStr)
                bytes += (int64_t{cell.val.str[0]} + 1) * 2;
    }
    if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
    return bytes;
}

// While alive, answers are held to a budget of `bytes`.
class BudgetScope {
public:
    explicit BudgetScope(int64_t bytes) { xll::SetAnswerBudgetBytes(bytes); }
    ~BudgetScope() { xll::SetAnswerBudgetBytes(xll::kAnswerBudgetBytes); }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;
};

}  // namespace testing_support
