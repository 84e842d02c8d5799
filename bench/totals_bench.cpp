// Column and row totals on a 1,000,000 x 10 table (a label column, then nine
// number columns with a few texts and blanks), handed to the functions as an
// array value (as a spill or array formula passes it) and as a sheet
// reference (the stand-in's coercion counted):
//  - SUMCOLS, AVERAGECOLS, COUNTCOLS and TOTALS (fixed and floating sums) on
//    the array and on the reference, beside plain loops over the same
//    XLOPER12 cells: summing them by column; gathering each column into a
//    buffer and summing that (a fixed total's floor); copying the table (and
//    also gathering the columns, a floating total's floor);
//  - TOTALS, fixed, for each of the thirteen total types;
//  - HTOTALS (one total per row) fixed and floating;
//  - SUMROWS excluding rows by 1 and by 1,000 labels.
// Counters: ns per cell, callbacks into Excel per call, and call_peak_MB, how
// far the calls raised the peak resident memory above what was resident
// before them (the table's array and sheet included in that).
// Run these alone (--benchmark_filter=Totals): other benchmark files build
// their own stand-in, and only the latest one built answers the callbacks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench/memory.h"
#include "counted_callbacks.h"
#include "standin/excel.h"
#include "standin/oper.h"

XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL SUMCOLS_12(LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL SUMROWS_12(LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL AVERAGECOLS_12(LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL COUNTCOLS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL TOTALS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL HTOTALS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);

namespace {

using standin::Oper;
using standin::Value;

constexpr int kRows = 1000000, kCols = 10;

std::u16string Label(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "r%07d", i);
    return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

struct Book {
    standin::Excel excel;
    standin::Sheet* data = nullptr;
    Oper array, reference;

    Book() {
        data = &excel.AddSheet(L"Book1.xlsx", L"Data");
        std::vector<Value> cells;
        cells.reserve(static_cast<size_t>(kRows) * kCols);
        unsigned seed = 7;
        for (int r = 0; r < kRows; ++r) {
            cells.push_back(Value::Text(Label(r)));
            data->SetText(r, 0, cells.back().text);
            for (int c = 1; c < kCols; ++c) {
                seed = seed * 1103515245u + 12345u;
                Value v = Value::Number(static_cast<double>(seed % 10000) / 100);
                if (seed % 1000 == 0) v = Value::Text(u"n/a");
                if (seed % 1000 == 1) v = Value{};
                cells.push_back(v);
                data->Set(r, c, v);
            }
        }
        array = Oper::Array(kRows, kCols, cells);
        reference = standin::Excel::RefTo(*data, 0, 0, kRows - 1, kCols - 1);
    }
};

Book& TheBook() {
    static Book book;
    return book;
}

void Free(LPXLOPER12 r) {
    if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
}

// Runs `call` per iteration and reports ns per cell and callbacks per call.
template <class Call>
void Measure(benchmark::State& state, Call call) {
    TheBook().excel.MakeCurrent();
    bench_support::ConnectCountingCallback();
    const double residentBefore = StartPeakMeasure();
    for (auto _ : state) {
        LPXLOPER12 r = call();
        benchmark::DoNotOptimize(r);
        Free(r);
    }
    state.counters["call_peak_MB"] = StatusMB("VmHWM") - residentBefore;
    state.counters["callbacks_per_call"] = static_cast<double>(bench_support::CallbackCount().load()) / state.iterations();
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * kCols,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

Oper gMissing;

// The table as the array (range 0) or as the reference (range 1).
LPXLOPER12 Table(const benchmark::State& state) {
    Book& b = TheBook();
    return state.range(0) ? b.reference.get() : b.array.get();
}

void BM_Totals_SUMCOLS(benchmark::State& state) {
    Measure(state, [&] { return SUMCOLS_12(Table(state), gMissing.get()); });
}

void BM_Totals_AVERAGECOLS(benchmark::State& state) {
    Measure(state, [&] { return AVERAGECOLS_12(Table(state), gMissing.get()); });
}

void BM_Totals_COUNTCOLS(benchmark::State& state) {
    Measure(state, [&] { return COUNTCOLS_12(Table(state), gMissing.get(), gMissing.get()); });
}

void BM_Totals_TOTALS_FixedSum(benchmark::State& state) {
    Oper fixed = Oper::Bool(true);
    Measure(state, [&] { return TOTALS_12(Table(state), gMissing.get(), gMissing.get(), fixed.get()); });
}

// The same sums by a plain loop over the same XLOPER12 cells.
void BM_Totals_PlainLoop_SumColumns(benchmark::State& state) {
    const XLOPER12& a = TheBook().array.raw();
    std::vector<double> sums(kCols);
    for (auto _ : state) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const XLOPER12* cell = a.val.array.lparray;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c, ++cell)
                if ((cell->xltype & xltypeMask) == xltypeNum) sums[c] += cell->val.num;
        benchmark::DoNotOptimize(sums.data());
    }
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * kCols,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A floating total's floor: the table copied into a fresh block of cells
// (texts included), then the column sums.
void BM_Totals_PlainLoop_CopyTableAndSumColumns(benchmark::State& state) {
    const XLOPER12& a = TheBook().array.raw();
    for (auto _ : state) {
        std::unique_ptr<XLOPER12[]> copy(new XLOPER12[static_cast<size_t>(kRows + 1) * kCols]);
        std::vector<char16_t> texts;
        std::vector<double> sums(kCols);
        const XLOPER12* cell = a.val.array.lparray;
        for (size_t i = 0; i < static_cast<size_t>(kRows) * kCols; ++i, ++cell) {
            copy[i] = *cell;
            if ((cell->xltype & xltypeMask) == xltypeStr)
                texts.insert(texts.end(), cell->val.str, cell->val.str + cell->val.str[0] + 1);
            else if ((cell->xltype & xltypeMask) == xltypeNum)
                sums[i % kCols] += cell->val.num;
        }
        benchmark::DoNotOptimize(copy.get());
        benchmark::DoNotOptimize(texts.data());
    }
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * kCols,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A fixed total's floor: each column gathered into a buffer of its own (two
// columns a pass, one cache line of each row, the rows fetched ahead), then
// each buffer summed, as the totals hand each column to Excel whole.
void BM_Totals_PlainLoop_GatherAndSumColumns(benchmark::State& state) {
    const XLOPER12* table = TheBook().array.raw().val.array.lparray;
    constexpr int kGroup = 2;
    for (auto _ : state) {
        std::unique_ptr<XLOPER12[]> buffers(new XLOPER12[static_cast<size_t>(kGroup) * kRows]);
        std::vector<double> sums(kCols);
        for (int first = 0; first < kCols; first += kGroup) {
            const XLOPER12* row = table + first;
            for (int r = 0; r < kRows; ++r, row += kCols) {
                __builtin_prefetch(row + 32 * kCols);
                for (int j = 0; j < kGroup; ++j) buffers[static_cast<size_t>(j) * kRows + r] = row[j];
            }
            for (int j = 0; j < kGroup; ++j) {
                const XLOPER12* cell = &buffers[static_cast<size_t>(j) * kRows];
                double sum = 0;
                for (int r = 0; r < kRows; ++r, ++cell)
                    if ((cell->xltype & xltypeMask) == xltypeNum) sum += cell->val.num;
                sums[first + j] = sum;
            }
        }
        benchmark::DoNotOptimize(sums.data());
    }
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * kCols,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A floating total's floor: one pass copying the table into a fresh block of
// cells (texts included) and each cell into its column's buffer, then each
// buffer summed.
void BM_Totals_PlainLoop_CopyGatherAndSumColumns(benchmark::State& state) {
    const XLOPER12* cell = TheBook().array.raw().val.array.lparray;
    for (auto _ : state) {
        std::unique_ptr<XLOPER12[]> copy(new XLOPER12[static_cast<size_t>(kRows + 1) * kCols]);
        std::unique_ptr<XLOPER12[]> buffers(new XLOPER12[static_cast<size_t>(kRows) * kCols]);
        std::vector<char16_t> texts;
        const XLOPER12* from = cell;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c, ++from) {
                copy[static_cast<size_t>(r) * kCols + c] = *from;
                buffers[static_cast<size_t>(c) * kRows + r] = *from;
                if ((from->xltype & xltypeMask) == xltypeStr)
                    texts.insert(texts.end(), from->val.str, from->val.str + from->val.str[0] + 1);
            }
        std::vector<double> sums(kCols);
        for (int c = 0; c < kCols; ++c) {
            const XLOPER12* b = &buffers[static_cast<size_t>(c) * kRows];
            for (int r = 0; r < kRows; ++r, ++b)
                if ((b->xltype & xltypeMask) == xltypeNum) sums[c] += b->val.num;
        }
        benchmark::DoNotOptimize(copy.get());
        benchmark::DoNotOptimize(texts.data());
        benchmark::DoNotOptimize(sums.data());
    }
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * kCols,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Totals_TOTALS_Fixed(benchmark::State& state) {
    Book& b = TheBook();
    Oper code = Oper::Num(static_cast<double>(state.range(0))), fixed = Oper::Bool(true);
    Measure(state, [&] { return TOTALS_12(b.array.get(), gMissing.get(), code.get(), fixed.get()); });
}

void BM_Totals_TOTALS_FloatingSum(benchmark::State& state) {
    Measure(state, [&] { return TOTALS_12(Table(state), gMissing.get(), gMissing.get(), gMissing.get()); });
}

void BM_Totals_HTOTALS_FixedSum(benchmark::State& state) {
    Book& b = TheBook();
    Oper fixed = Oper::Bool(true);
    Measure(state, [&] { return HTOTALS_12(b.array.get(), gMissing.get(), gMissing.get(), fixed.get()); });
}

void BM_Totals_HTOTALS_FloatingSum(benchmark::State& state) {
    Book& b = TheBook();
    Measure(state, [&] { return HTOTALS_12(b.array.get(), gMissing.get(), gMissing.get(), gMissing.get()); });
}

// SUMROWS excluding the rows labelled by a row of `state.range(0)` labels.
void BM_Totals_SUMROWS_ExcludeLabels(benchmark::State& state) {
    Book& b = TheBook();
    const int labels = static_cast<int>(state.range(0));
    std::vector<Value> items;
    for (int k = 0; k < labels; ++k) items.push_back(Value::Text(Label(k * (kRows / labels))));
    Oper selector = Oper::Array(1, labels, items);
    Measure(state, [&] { return SUMROWS_12(b.array.get(), selector.get()); });
}

// The same by a plain loop over the same XLOPER12 cells: each row's label
// looked up in a hashed set of the labels (no case folding), then its sum.
void BM_Totals_PlainLoop_SumRowsExcludeLabels(benchmark::State& state) {
    const XLOPER12& a = TheBook().array.raw();
    const int labels = static_cast<int>(state.range(0));
    std::unordered_set<std::u16string_view> excluded;
    std::vector<std::u16string> texts;
    for (int k = 0; k < labels; ++k) texts.push_back(Label(k * (kRows / labels)));
    for (const auto& t : texts) excluded.insert(t);
    std::vector<double> sums(kRows);
    for (auto _ : state) {
        const XLOPER12* cell = a.val.array.lparray;
        for (int r = 0; r < kRows; ++r, cell += kCols) {
            const std::u16string_view label(reinterpret_cast<const char16_t*>(cell->val.str + 1), cell->val.str[0]);
            if (excluded.count(label)) {
                sums[r] = 0;
                continue;
            }
            double s = 0;
            for (int c = 0; c < kCols; ++c)
                if ((cell[c].xltype & xltypeMask) == xltypeNum) s += cell[c].val.num;
            sums[r] = s;
        }
        benchmark::DoNotOptimize(sums.data());
    }
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * kCols,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Argument 0: the table as an array; 1: as a reference.
BENCHMARK(BM_Totals_SUMCOLS)->ArgName("reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_AVERAGECOLS)->ArgName("reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_COUNTCOLS)->ArgName("reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_TOTALS_FixedSum)->ArgName("reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_TOTALS_FloatingSum)->ArgName("reference")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_PlainLoop_SumColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_TOTALS_Fixed)->DenseRange(1, 13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_HTOTALS_FixedSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_HTOTALS_FloatingSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_SUMROWS_ExcludeLabels)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_PlainLoop_SumRowsExcludeLabels)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_PlainLoop_CopyTableAndSumColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_PlainLoop_GatherAndSumColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals_PlainLoop_CopyGatherAndSumColumns)->Unit(benchmark::kMillisecond);

}  // namespace
