// Header-matched stacking, reshaping, slicing, unpivoting and character
// groups on large inputs, with a plain copy of the same cells as the floor
// where the work is a copy.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "standin/excel.h"
#include "standin/oper.h"
#include "toolkit/entry_params.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);
XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL HDR_VSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL RESIZE_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL SLICES_12(LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL REPEAT_12(LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL UNPIVOT_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL GROUPS_12(const XCHAR*, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);

namespace {

using standin::Oper;
using standin::Value;

// Widens each char to one char16_t, so only ASCII input keeps its characters.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A table with a header row ("H0" ... ) and rows of numbers and short texts.
Oper Table(int rows, int cols, int seed) {
    std::vector<Value> cells;
    cells.reserve(static_cast<size_t>(rows) * cols);
    // The header row rotates by seed: with 20 columns and seed 3, column 0 is "H3" and column 17
    // is "H0". Seeds 0 and 20 give the same order.
    for (int c = 0; c < cols; ++c) cells.push_back(Value::Text(U16("H" + std::to_string((c + seed) % cols))));
    // The rows count includes the header, so Table(100001, ...) holds 100,000 data rows. Even
    // columns hold r*0.5+c; odd columns hold texts such as "t32" for r=1, c=1.
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            cells.push_back(c % 2 ? Value::Text(U16("t" + std::to_string((r * 31 + c) % 1000)))
                                  : Value::Number(r * 0.5 + c));
    return Oper::Array(rows, cols, cells);
}

// Iterations times cells, as a rate and then inverted, gives the time spent per cell.
void CountCells(benchmark::State& state, double cells) {
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * cells,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Spreads the 30 pointers of the array over the 30 separate parameters through the index sequence.
template <size_t... I>
LPXLOPER12 Call30(LPXLOPER12 (*fn)(XLL_PARAMS_30(LPXLOPER12)), std::array<LPXLOPER12, 30>& p,
                  std::index_sequence<I...>) {
    return fn(p[I]...);
}

// 29 tables of 36,000 rows x 20 (1,043,972 rows stacked: Excel's limit is
// 1,048,576), each with its columns in another order.
constexpr int kTables = 29, kTableRows = 36000, kTableCols = 20;

void BM_HdrVStack29Tables(benchmark::State& state) {
    standin::Excel excel;
    SetExcel12EntryPt(&standin::Excel::Callback);
    // Slot 0 stays a default Oper, and the 29 tables fill slots 1 to 29.
    std::vector<Oper> args(30);
    for (int t = 0; t < kTables; ++t) args[t + 1] = Table(kTableRows, kTableCols, t);
    std::array<LPXLOPER12, 30> p;
    for (size_t i = 0; i < p.size(); ++i) p[i] = args[i].get();
    for (auto _ : state) {
        LPXLOPER12 r = Call30(&HDR_VSTACK_12, p, std::make_index_sequence<30>{});
        benchmark::DoNotOptimize(r->val.array.lparray);
        xlAutoFree12(r);
    }
    // Header rows are left out of the count, giving 29 × 35,999 × 20 cells.
    CountCells(state, double(kTables) * (kTableRows - 1) * kTableCols);
}

// The floor: the same cells copied into one fresh array, numbers by value,
// texts into one text block.
void BM_PlainCopy29Tables(benchmark::State& state) {
    std::vector<Oper> tables;
    for (int t = 0; t < kTables; ++t) tables.push_back(Table(kTableRows, kTableCols, t));
    // This count includes each table's header row, unlike the stacking count.
    const size_t cells = size_t(kTables) * kTableRows * kTableCols;
    for (auto _ : state) {
        std::vector<XLOPER12> out(cells);
        std::vector<XCHAR> texts;
        // Reserves room for six characters per cell so the text block seldom grows during the
        // copy.
        texts.reserve(cells * 6);
        size_t k = 0;
        for (Oper& t : tables) {
            const XLOPER12* from = t.get()->val.array.lparray;
            for (size_t i = 0; i < size_t(kTableRows) * kTableCols; ++i, ++k) {
                out[k] = from[i];
                if ((from[i].xltype & xltypeMask) == xltypeStr) {
                    const XCHAR* s = from[i].val.str;
                    // Texts are counted strings: s[0] is the length, so "t32" copies four XCHARs,
                    // the prefix and three characters.
                    texts.insert(texts.end(), s, s + s[0] + 1);
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(texts.data());
    }
    CountCells(state, double(cells));
}

// RESIZE and SLICES of one block of a 1,000,000-row range answer references:
// the time does not grow with the range.
void BM_ReferenceAnswers(benchmark::State& state) {
    standin::Excel excel;
    SetExcel12EntryPt(&standin::Excel::Callback);
    standin::Sheet& sheet = excel.AddSheet(L"Book1", L"Data");
    const int rows = static_cast<int>(state.range(0));
    // Only every 1,000th row of column 0 gets a number, so the sheet stays sparse while the range
    // covers all rows.
    for (int r = 0; r < rows; r += 1000) sheet.SetNumber(r, 0, r);
    // The caller is set before the calls and cleared after the loop.
    standin::Excel::SetCaller(sheet, 0, 20, 0, 20);
    Oper range = standin::Excel::RefTo(sheet, 0, 0, rows - 1, 9);
    Oper sliceRows = standin::Excel::RefTo(sheet, 2, 30, rows - 3, 30);  // rows 3 to rows-2, by a reference
    Oper first = Oper::Num(3), m = Oper::Missing();
    for (auto _ : state) {
        LPXLOPER12 a = RESIZE_12(range.get(), m.get(), m.get(), first.get(), m.get(), m.get());
        LPXLOPER12 b = SLICES_12(range.get(), sliceRows.get(), m.get());
        // Using both answers' types keeps either call from being dropped by the optimizer.
        benchmark::DoNotOptimize(a->xltype + b->xltype);
        xlAutoFree12(a);
        xlAutoFree12(b);
    }
    standin::Excel::ClearCaller();
}

// 10,000 label items picking rows of a 100,000-row table by its first column.
void BM_SlicesByLabels(benchmark::State& state) {
    standin::Excel excel;
    SetExcel12EntryPt(&standin::Excel::Callback);
    constexpr int rows = 100000, cols = 5, labels = 10000;
    std::vector<Value> cells;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            cells.push_back(c == 0 ? Value::Text(U16("key" + std::to_string(r))) : Value::Number(r + c));
    Oper table = Oper::Array(rows, cols, cells);
    std::vector<Value> items;
    // Items run from "KEY1" (i=0) to "KEY89992" (i=9999). Each is one of the table's keys in
    // another letter case.
    for (int i = 0; i < labels; ++i) items.push_back(Value::Text(U16("KEY" + std::to_string(i * 9 + 1))));
    Oper wanted = Oper::Array(labels, 1, items), m = Oper::Missing();
    for (auto _ : state) {
        LPXLOPER12 r = SLICES_12(table.get(), wanted.get(), m.get());
        benchmark::DoNotOptimize(r->xltype);
        xlAutoFree12(r);
    }
}

void BM_Repeat1MillionCells(benchmark::State& state) {
    standin::Excel excel;
    SetExcel12EntryPt(&standin::Excel::Callback);
    Oper block = Oper::Array(2, 2, {Value::Number(1), Value::Text(u"ab"), Value::Number(3), Value::Bool(true)});
    // Repeating the 2x2 block 500 times each way gives 1,000 × 1,000 cells, the 1e6 counted below.
    Oper v = Oper::Num(500), h = Oper::Num(500);
    for (auto _ : state) {
        LPXLOPER12 r = REPEAT_12(block.get(), v.get(), h.get());
        benchmark::DoNotOptimize(r->val.array.lparray);
        xlAutoFree12(r);
    }
    CountCells(state, 1e6);
}

// 100,000 x 14: two kept columns, twelve unpivoted (1.2 million rows out).
void BM_Unpivot100kBy14(benchmark::State& state) {
    standin::Excel excel;
    SetExcel12EntryPt(&standin::Excel::Callback);
    // A header plus 100,000 data rows across 14 columns.
    Oper table = Table(100001, 14, 0);
    Oper other = Oper::Array(1, 2, {Value::Number(1), Value::Number(2)}), m = Oper::Missing();
    for (auto _ : state) {
        LPXLOPER12 r = UNPIVOT_12(table.get(), m.get(), other.get(), m.get(), m.get(), m.get());
        benchmark::DoNotOptimize(r->val.array.lparray);
        xlAutoFree12(r);
    }
    // 100,000 rows × 12 unpivoted columns is 1.2 million rows out, counted as four cells each.
    CountCells(state, 1.2e6 * 4);
}

void BM_GroupsLongText(benchmark::State& state) {
    standin::Excel excel;
    SetExcel12EntryPt(&standin::Excel::Callback);
    std::u16string text;
    while (text.size() < 32767) text += u"ab12cd345ef6,";
    // The text is then cut to exactly 32,767, the longest text an XLOPER12 holds.
    text.resize(32767);
    Oper all = Oper::Num(0), m = Oper::Missing();
    for (auto _ : state) {
        LPXLOPER12 r = GROUPS_12(reinterpret_cast<const XCHAR*>(text.c_str()), all.get(), m.get(), m.get(), m.get(),
                                 m.get());
        benchmark::DoNotOptimize(r->xltype);
        xlAutoFree12(r);
    }
    // The time is reported per character of the text.
    CountCells(state, 32767);
}

}  // namespace

// Runs a fixed three iterations, since each one stacks about a million rows.
BENCHMARK(BM_HdrVStack29Tables)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainCopy29Tables)->Unit(benchmark::kMillisecond)->Iterations(3);
// The 10,000-row and 1,000,000-row cases are set side by side, in microseconds, to compare their
// times.
BENCHMARK(BM_ReferenceAnswers)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlicesByLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repeat1MillionCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpivot100kBy14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupsLongText)->Unit(benchmark::kMicrosecond);
