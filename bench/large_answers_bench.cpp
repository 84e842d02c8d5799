// Large answers built from a table's cells, each beside one plain copy of
// its answer's cells: SLICES of eight adjacent columns of a 1,000,000 x 10
// array, REPEAT of a 100,000 x 10 array ten times down, UNPIVOT of a
// 100,000 x 11 table (one kept column, ten unpivoted: 1,000,001 x 3) and
// SPLICEROWS of ten rows into the middle of a 1,000,000 x 10 array. The
// tables hold numbers and short texts in turn. Reported: ms_min (the fastest
// call), floor_ms and x_floor (against the plain copy, in the same run),
// ns_per_cell of the answer, callbacks per call and call_peak_MB, how far
// the calls raised the resident memory above what it was before them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/memory.h"
#include "standin/excel.h"
#include "standin/oper.h"

XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL SLICES_12(LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL REPEAT_12(LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL UNPIVOT_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL SPLICEROWS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);

namespace {

using standin::Oper;
using standin::Value;

Value Text(const std::string& s) { return Value::Text(std::u16string(s.begin(), s.end())); }

// A rows x cols array of numbers and short texts in turn; with a header row
// of texts when `header` is set.
Oper MixedTable(int rows, int cols, bool header = false) {
    std::vector<Value> cells(static_cast<size_t>(rows) * cols);
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = header && i < static_cast<size_t>(cols) ? Text("H" + std::to_string(i))
                   : i % 2                                 ? Text("k" + std::to_string(i * 7919 % 100000))
                                                           : Value::Number(static_cast<double>(i) * 0.25);
    return Oper::Array(rows, cols, cells);
}

Oper Numbers(int from, int to) {
    std::vector<Value> cells;
    for (int i = from; i <= to; ++i) cells.push_back(Value::Number(i));
    return Oper::Array(1, static_cast<int>(cells.size()), cells);
}

// One plain copy of an answer's cells: `visit(copy)` hands every cell of the
// answer, in the answer's order, to copy(cell), which puts it into one fresh
// block of cells and its text, length prefix included, into one text area
// after them.
template <class Visit>
void PlainCopy(size_t cells, size_t units, Visit visit) {
    auto* out = static_cast<XLOPER12*>(std::malloc(cells * sizeof(XLOPER12) + units * sizeof(XCHAR)));
    auto* text = reinterpret_cast<XCHAR*>(out + cells);
    XLOPER12* to = out;
    visit([&](const XLOPER12& from) {
        *to = from;
        if ((from.xltype & xltypeMask) == xltypeStr) {
            const size_t length = static_cast<size_t>(from.val.str[0]) + 1;
            std::memcpy(text, from.val.str, length * sizeof(XCHAR));
            to->val.str = text;
            text += length;
        }
        ++to;
    });
    benchmark::DoNotOptimize(out);
    std::free(out);
}

size_t TextUnits(const XLOPER12& cell) {
    return (cell.xltype & xltypeMask) == xltypeStr ? static_cast<size_t>(cell.val.str[0]) + 1 : 0;
}

// Times `call` (an entry point's answer, freed as Excel frees it) against
// the plain copy `floor` of an answer of `cells` cells.
template <class Call, class Floor>
void Measure(benchmark::State& state, double cells, Call call, Floor floor) {
    standin::Excel excel;
    bench::ConnectCounting();
    auto once = [&] {
        LPXLOPER12 r = call();
        benchmark::DoNotOptimize(r->val.array.lparray);
        xlAutoFree12(r);
    };
    once();  // warm-up: the allocator may keep the memory for the timed calls
    const double residentBefore = StartPeakMeasure();
    bench::RunAgainstFloor(state, once, floor);
    state.counters["call_peak_MB"] = StatusMB("VmHWM") - residentBefore;
    state.counters["ns_per_cell"] = state.counters["ms_min"] * 1e6 / cells;
}

constexpr int kRows = 1000000, kCols = 10;

void BM_SlicesOfEightAdjacentColumns(benchmark::State& state) {
    Oper table = MixedTable(kRows, kCols), all = Oper::Missing(), columns = Numbers(2, 9);
    const XLOPER12* cells = table.raw().val.array.lparray;
    size_t units = 0;
    for (size_t r = 0; r < kRows; ++r)
        for (int c = 1; c <= 8; ++c) units += TextUnits(cells[r * kCols + c]);
    Measure(state, 8.0 * kRows, [&] { return SLICES_12(table.get(), all.get(), columns.get()); },
            [&] {
                PlainCopy(8 * static_cast<size_t>(kRows), units, [&](auto copy) {
                    for (size_t r = 0; r < kRows; ++r)
                        for (int c = 1; c <= 8; ++c) copy(cells[r * kCols + c]);
                });
            });
}

void BM_RepeatTenTimesDown(benchmark::State& state) {
    constexpr int rows = kRows / 10;
    Oper table = MixedTable(rows, kCols), ten = Oper::Num(10), once = Oper::Num(1);
    const XLOPER12* cells = table.raw().val.array.lparray;
    const size_t n = static_cast<size_t>(rows) * kCols;
    size_t units = 0;
    for (size_t i = 0; i < n; ++i) units += 10 * TextUnits(cells[i]);
    Measure(state, 10.0 * n, [&] { return REPEAT_12(table.get(), ten.get(), once.get()); },
            [&] {
                PlainCopy(10 * n, units, [&](auto copy) {
                    for (int k = 0; k < 10; ++k)
                        for (size_t i = 0; i < n; ++i) copy(cells[i]);
                });
            });
}

void BM_UnpivotTenColumns(benchmark::State& state) {
    constexpr int rows = kRows / 10 + 1, cols = 11;
    Oper table = MixedTable(rows, cols, true), unpivot = Numbers(2, 11), m = Oper::Missing(), header = Oper::Num(1);
    const XLOPER12* cells = table.raw().val.array.lparray;
    // The answer: the header row, then per data row and unpivoted column its
    // kept cell, the column's header and its value.
    Oper headerRow = Oper::Array(1, 3, {Text("H0"), Text("Attribute"), Text("Value")});
    const XLOPER12* top = headerRow.raw().val.array.lparray;
    size_t units = 0;
    for (int c = 0; c < 3; ++c) units += TextUnits(top[c]);
    for (size_t r = 1; r < static_cast<size_t>(rows); ++r)
        for (size_t p = 1; p < static_cast<size_t>(cols); ++p)
            units += TextUnits(cells[r * cols]) + TextUnits(cells[p]) + TextUnits(cells[r * cols + p]);
    const size_t answer = 3 * (static_cast<size_t>(rows - 1) * (cols - 1) + 1);
    Measure(state, static_cast<double>(answer),
            [&] { return UNPIVOT_12(table.get(), unpivot.get(), m.get(), m.get(), m.get(), header.get()); },
            [&] {
                PlainCopy(answer, units, [&](auto copy) {
                    for (int c = 0; c < 3; ++c) copy(top[c]);
                    for (size_t r = 1; r < static_cast<size_t>(rows); ++r)
                        for (size_t p = 1; p < static_cast<size_t>(cols); ++p) {
                            copy(cells[r * cols]);
                            copy(cells[p]);
                            copy(cells[r * cols + p]);
                        }
                });
            });
}

void BM_SpliceTenRowsIntoTheMiddle(benchmark::State& state) {
    Oper table = MixedTable(kRows, kCols), splice = MixedTable(10, kCols), after = Oper::Num(kRows / 2),
         m = Oper::Missing();
    const XLOPER12* cells = table.raw().val.array.lparray;
    const XLOPER12* inserted = splice.raw().val.array.lparray;
    const size_t n = static_cast<size_t>(kRows) * kCols, half = n / 2, extra = 10 * kCols;
    size_t units = 0;
    for (size_t i = 0; i < n; ++i) units += TextUnits(cells[i]);
    for (size_t i = 0; i < extra; ++i) units += TextUnits(inserted[i]);
    Measure(state, static_cast<double>(n + extra),
            [&] { return SPLICEROWS_12(table.get(), after.get(), m.get(), splice.get(), m.get()); },
            [&] {
                PlainCopy(n + extra, units, [&](auto copy) {
                    for (size_t i = 0; i < half; ++i) copy(cells[i]);
                    for (size_t i = 0; i < extra; ++i) copy(inserted[i]);
                    for (size_t i = half; i < n; ++i) copy(cells[i]);
                });
            });
}

}  // namespace

BENCHMARK(BM_SlicesOfEightAdjacentColumns)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RepeatTenTimesDown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UnpivotTenColumns)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SpliceTenRowsIntoTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(5);
