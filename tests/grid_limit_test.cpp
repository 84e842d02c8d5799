// Answers taller or wider than Excel's grid (1,048,576 rows, 16,384
// columns): every function that can be asked for one ends the call with the
// toolkit's out-of-range error, whatever the answer would hold, and the
// lookups that answer every match stop searching at the row past the grid.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "entry_calls.h"
#include "toolkit/entry_params.h"
#include "toolkit/xloper.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);

XLL_EXPORT LPXLOPER12 XLL_CALL VSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL HSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL HDR_VSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL HDR_HSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL REPEAT_12(XLL_PARAMS_3(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL RESIZE_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL PAD_ARRAY_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL SPLICEROWS_12(XLL_PARAMS_5(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL SPLICECOLS_12(XLL_PARAMS_5(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL UNPIVOT_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VECTOR_12(XLL_PARAMS_5(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL SPLIT_TEXT_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL AMATCHES2_12(XLL_PARAMS_5(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL AVLOOKUPS2_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL Case_AMATCHES2_12(XLL_PARAMS_5(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL Case_AVLOOKUPS2_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL Rgx_AMATCHES2_12(XLL_PARAMS_3(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL Rgx_AVLOOKUPS2_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL MATCHES_12(XLL_PARAMS_7(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL MISSMATCHES_12(XLL_PARAMS_5(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL LISTDISTINCTS_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL TOTALS_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL HTOTALS_12(XLL_PARAMS_4(LPXLOPER12));

using namespace entry_calls;

namespace {

class GridLimitTest : public LookupSheetTest {};

constexpr int kRows = xll::kMaxRows, kCols = xll::kMaxCols;
const char* const kBeyondGrid = "#ERROR: Array index out of range";

Oper Filled(int rows, int cols, const Value& v) {
    return Oper::Array(rows, cols, std::vector<Value>(static_cast<size_t>(rows) * cols, v));
}
// A table of `width` columns headed "h1", "h2" ... over `rows` data rows of
// `v` (across: rows and columns exchanged).
Oper Headed(int rows, const Value& v, bool across, int width = 1) {
    std::vector<Value> cells(static_cast<size_t>(rows + 1) * width, v);
    for (int c = 0; c < width; ++c) cells[across ? static_cast<size_t>(c) * (rows + 1) : c] = T("h" + std::to_string(c + 1));
    return across ? Oper::Array(width, rows + 1, cells) : Oper::Array(rows + 1, width, cells);
}
// `rows` distinct numbers in each of `cols` columns.
Oper Distinct(int rows, int cols, double from) {
    std::vector<Value> cells;
    cells.reserve(static_cast<size_t>(rows) * cols);
    for (int i = 0; i < rows * cols; ++i) cells.push_back(N(from + i));
    return Oper::Array(rows, cols, cells);
}

TEST_F(GridLimitTest, EveryAnswerBeyondTheGridIsTheOutOfRangeError) {
    const Oper m = Oper::Missing();
    const Oper column = Filled(kRows, 1, N(1)), row = Filled(1, kCols, N(1));
    // 2 keys that each find every one of 600,000 rows: 1.2 million answer rows.
    const Oper keys = Filled(2, 1, T("k")), table = Filled(600000, 1, T("k"));
    const Oper joined = Filled(600001, 1, T("k"));  // a header row that joins, then 600,000 rows
    // 32,767 commas: 32,768 empty tokens side by side.
    const Oper commas = Oper::Str(std::u16string(32767, u','));

    const std::vector<std::pair<const char*, std::function<std::string()>>> cases = {
        {"VSTACK", [&] { return Call(VSTACK_12, {m, column, Num(1)}); }},
        {"HSTACK", [&] { return Call(HSTACK_12, {m, row, Num(1)}); }},
        {"HDR.VSTACK", [&] { return Call(HDR_VSTACK_12, {m, Headed(kRows - 1, N(1), false), Headed(1, N(2), false)}); }},
        {"HDR.HSTACK", [&] { return Call(HDR_HSTACK_12, {m, Headed(kCols - 1, N(1), true), Headed(1, N(2), true)}); }},
        {"REPEAT", [&] { return Call(REPEAT_12, {Num(1), Num(kRows + 1.0)}); }},
        {"RESIZE", [&] { return Call(RESIZE_12, {Num(1), Num(kRows + 1.0)}); }},
        {"PAD.ARRAY", [&] { return Call(PAD_ARRAY_12, {m, Num(1), m, Num(kCols + 1.0)}); }},
        {"SPLICEROWS", [&] { return Call(SPLICEROWS_12, {column, m, m, Num(1)}); }},
        {"SPLICECOLS", [&] { return Call(SPLICECOLS_12, {row, m, m, Num(1)}); }},
        {"UNPIVOT", [&] { return Call(UNPIVOT_12, {Headed(600000, N(1), false, 3), m, Num(1)}); }},
        {"VECTOR", [&] { return Call(VECTOR_12, {Num(1), Num(kRows + 1.0), m, Bool(false)}); }},
        {"SPLIT.TEXT of 32,768 tokens", [&] { return Call(SPLIT_TEXT_12, {commas, Str(","), m, Bool(false)}); }},
        {"AMATCHES2", [&] { return Call(AMATCHES2_12, {keys, table}); }},
        {"AVLOOKUPS2", [&] { return Call(AVLOOKUPS2_12, {keys, table, Num(1)}); }},
        {"Case.AMATCHES2", [&] { return Call(Case_AMATCHES2_12, {keys, table}); }},
        {"Case.AVLOOKUPS2", [&] { return Call(Case_AVLOOKUPS2_12, {keys, table, Num(1)}); }},
        {"Rgx.AMATCHES2", [&] { return Call(Rgx_AMATCHES2_12, {keys, table}); }},
        {"Rgx.AVLOOKUPS2", [&] { return Call(Rgx_AVLOOKUPS2_12, {keys, table, Num(1)}); }},
        {"MATCHES", [&] { return Call(MATCHES_12, {Arr(3, 1, {T("k"), T("k"), T("k")}), joined}); }},
        {"MISSMATCHES", [&] { return Call(MISSMATCHES_12, {Distinct(600000, 1, 0), Distinct(600000, 1, 1e7), m, Num(0)}); }},
        {"LISTDISTINCTS of items", [&] { return Call(LISTDISTINCTS_12, {Distinct(600000, 2, 0), m, m, Bool(false)}); }},
        {"TOTALS floating", [&] { return Call(TOTALS_12, {column}); }},
        {"HTOTALS floating", [&] { return Call(HTOTALS_12, {row}); }},
    };
    for (const auto& [label, call] : cases) EXPECT_EQ(call(), kBeyondGrid) << label;
}

// A callback that counts the calls the add-in makes into Excel.
std::atomic<long> gCallbacks{0};
int XLL_CALL CountingCallback(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result) {
    gCallbacks.fetch_add(1, std::memory_order_relaxed);
    return standin::Excel::Callback(xlfn, count, opers, result);
}

// 4000 keys that each find all 600 rows of a range would be 2.4 million
// answer rows: the search (one MATCH a row found) stops at the row past the
// grid, in the 1,748th key.
TEST_F(GridLimitTest, LookupsOfEveryMatchStopAtTheRowPastTheGrid) {
    constexpr int kTableRows = 600, kKeys = 4000;
    for (int r = 0; r < kTableRows; ++r) data->Set(r, 0, T("k"));
    const Oper keys = Filled(kKeys, 1, T("k"));
    SetExcel12EntryPt(&CountingCallback);
    gCallbacks = 0;
    const std::string answer = Call(AMATCHES2_12, {keys, Ref(0, 0, kTableRows - 1, 0)});
    const long calls = gCallbacks.load();
    SetExcel12EntryPt(&standin::Excel::Callback);
    EXPECT_EQ(answer, kBeyondGrid);
    EXPECT_LT(calls, kRows + 2 * kKeys) << "one MATCH a row found, up to the row past the grid";
}

}  // namespace
