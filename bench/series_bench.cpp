// Array logic, IFERRORX, text splitting and joining, DIFF, GINICOEFF,
// VLINTERP2 and MOVAVG on large inputs held by the stand-in for Excel, each
// beside a plain C++ loop doing the same scan over plain vectors.
// Counters: ns per cell (or lookup), callbacks into Excel per call, and for
// MOVAVG how far the running sums stray from direct sums.
// Run these alone (--benchmark_filter=Series): other benchmark files build
// their own stand-in, and only the latest one built answers the callbacks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "addin/app.h"
#include "memory/stores.h"
#include "standin/excel.h"
#include "standin/oper.h"
#include "toolkit/entry_params.h"
#include "toolkit/platform.h"

// Each entry point is declared here so the benchmarks can call it directly with XLOPER12 pointers.
// SetExcel12EntryPt lets Book route the add-in's callbacks through CountingCallback.
XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);
XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL ALL_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL ANY_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL NONE_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL AND_ROWS_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL OR_COLS_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL AND_CELLS_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL IFERRORX_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL SPLIT_TEXT_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL CONCAT_RANGE_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL DIFF_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL GINICOEFF_12(XLL_PARAMS_3(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VLINTERP2_12(XLL_PARAMS_5(LPXLOPER12));
// MOVAVG_12 takes N and MA_Method as plain int32_t rather than as opers. Call can only spread
// LPXLOPER12 arguments, so BM_SeriesMovAvg calls this one directly.
XLL_EXPORT LPXLOPER12 XLL_CALL MOVAVG_12(LPXLOPER12 Range_Array, int32_t N, int32_t MA_Method, LPXLOPER12 Down,
                                         LPXLOPER12 StartExp);

namespace {

using standin::Oper;
using standin::Value;

// A data column holds 1,000,000 filled rows, Table holds 100,000 rows, and VLINTERP2 gets 10,000
// lookups per call.
constexpr int kColumnRows = 1000000, kTableRows = 100000, kLookups = 10000;

std::atomic<long> gCallbacks{0};
int XLL_CALL CountingCallback(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result) {
    ++gCallbacks;
    return standin::Excel::Callback(xlfn, count, opers, result);
}

// Widens each byte to one UTF-16 unit. This matches the text only for ASCII, which is all the
// callers here pass.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Sheet Data: column A 1,000,000 ones, column B 1,000,000 zeros; sheet
// Table: 100,000 rows of ascending keys and values. The thread is Excel's
// main thread, so whole columns are cut to the used rows.
struct Workbook {
    standin::Excel excel;
    standin::Sheet* data = nullptr;
    standin::Sheet* table = nullptr;
    // wholeA and wholeB span rows 0 to 1048575, the full sheet column, though only 1,000,000 rows
    // hold numbers. tableRef covers exactly the filled table.
    Oper wholeA, wholeB, tableRef;
    std::vector<double> keys, values;

    Workbook() {
        data = &excel.AddSheet(L"Book1.xlsx", L"Data");
        table = &excel.AddSheet(L"Book1.xlsx", L"Table");
        for (int r = 0; r < kColumnRows; ++r) {
            data->SetNumber(r, 0, 1);
            data->SetNumber(r, 1, 0);
        }
        wholeA = standin::Excel::RefTo(*data, 0, 0, 1048575, 0);
        wholeB = standin::Excel::RefTo(*data, 0, 1, 1048575, 1);
        for (int r = 0; r < kTableRows; ++r) {
            keys.push_back(r * 2.0);
            values.push_back(std::sin(r) * 100);
            table->SetNumber(r, 0, keys.back());
            table->SetNumber(r, 1, values.back());
        }
        tableRef = standin::Excel::RefTo(*table, 0, 0, kTableRows - 1, 1);
        standin::Excel::SetCaller(*data, 0, 5, 0, 5);
    }
};

Workbook& Book() {
    static Workbook book;
    book.excel.MakeCurrent();
    SetExcel12EntryPt(&CountingCallback);
    MainThreadId = xll::platform::CurrentThreadId();
    ExcelVersion = 16;
    return book;
}

// Only answers flagged xlbitDLLFree go back to the add-in's xlAutoFree12; other answers are left
// alone.
void Free(LPXLOPER12 r) {
    if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
}

// resize pads the argument list to the function's arity with default-constructed Opers, or drops
// extras. Because args is taken by reference, the padding happens once, in the warm-up call.
// std::apply then spreads the pointer array over the parameters.
template <class... P>
void Call(LPXLOPER12(XLL_CALL* fn)(P...), std::vector<Oper>& args) {
    args.resize(sizeof...(P));
    std::array<LPXLOPER12, sizeof...(P)> p;
    for (size_t i = 0; i < p.size(); ++i) p[i] = args[i].get();
    LPXLOPER12 r = std::apply([&](auto... a) { return fn(a...); }, p);
    // Reading xltype keeps the call from being optimised away before the answer is freed.
    benchmark::DoNotOptimize(r->xltype);
    Free(r);
}

// kIsRate with kInvert turns iterations × items per second into seconds per item. For example, 10
// calls over 1,000,000 cells in 0.05 s give 2e8 cells/s, reported as 5e-9 s, which is 5 ns per
// cell.
void Counters(benchmark::State& state, double items, const char* per = "ns_per_cell") {
    state.counters[per] = benchmark::Counter(static_cast<double>(state.iterations()) * items,
                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["callbacks_per_call"] = static_cast<double>(gCallbacks.load()) / static_cast<double>(state.iterations());
}

// Runs `body` once to warm up, then timed, counting callbacks of the timed calls.
template <class Body>
void Timed(benchmark::State& state, double items, Body body, const char* per = "ns_per_cell") {
    // The untimed warm-up also pads the args and fills any caches. gCallbacks is zeroed after it,
    // so its callbacks are not counted.
    body();
    gCallbacks = 0;
    for (auto _ : state) body();
    Counters(state, items, per);
}

// ------------------------------------------------------------- array logic

using Logical = LPXLOPER12(XLL_CALL*)(XLL_PARAMS_28(LPXLOPER12));

// Each function gets the column whose answer is not settled before the last cell. ALL, AND_ROWS
// and AND_CELLS see all ones in A; ANY, NONE and OR_COLS see all zeros in B.
void BM_SeriesLogicalWholeColumn(benchmark::State& state, Logical fn, bool columnB) {
    Workbook& b = Book();
    std::vector<Oper> args = {columnB ? b.wholeB : b.wholeA};
    Timed(state, kColumnRows, [&] {
        DestroyStore(UsedTopBottomCache);  // each call asks for the used rows afresh
        Call(fn, args);
    });
}
BENCHMARK_CAPTURE(BM_SeriesLogicalWholeColumn, ALL, &ALL_12, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeriesLogicalWholeColumn, ANY, &ANY_12, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeriesLogicalWholeColumn, NONE, &NONE_12, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeriesLogicalWholeColumn, AND_ROWS, &AND_ROWS_12, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeriesLogicalWholeColumn, OR_COLS, &OR_COLS_12, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeriesLogicalWholeColumn, AND_CELLS, &AND_CELLS_12, false)->Unit(benchmark::kMillisecond);

// The plain equivalent of ALL over the same million ones. The break is never taken, so every value
// is read.
void BM_SeriesLogicalPlainLoop(benchmark::State& state) {
    gCallbacks = 0;
    std::vector<double> column(kColumnRows, 1.0);
    for (auto _ : state) {
        bool all = true;
        for (double v : column)
            if (v == 0) {
                all = false;
                break;
            }
        benchmark::DoNotOptimize(all);
    }
    Counters(state, kColumnRows);
}
BENCHMARK(BM_SeriesLogicalPlainLoop)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------- IFERRORX

std::vector<Value> TenColumnsWithErrors() {
    // 10,000,000 cells, with #N/A at every index divisible by 7 (0, 7, 14, …) and the index as the
    // number elsewhere.
    std::vector<Value> cells(static_cast<size_t>(kColumnRows) * 10);
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = i % 7 == 0 ? Value::Error(xlerrNA) : Value::Number(static_cast<double>(i));
    return cells;
}

void BM_SeriesIfErrorX(benchmark::State& state) {
    Book();
    // Num(0) is the value put in place of each error.
    std::vector<Oper> args = {Oper::Array(kColumnRows, 10, TenColumnsWithErrors()), Oper::Num(0)};
    Timed(state, kColumnRows * 10.0, [&] { Call(&IFERRORX_12, args); });
}
BENCHMARK(BM_SeriesIfErrorX)->Unit(benchmark::kMillisecond);

void BM_SeriesIfErrorXPlainLoop(benchmark::State& state) {
    gCallbacks = 0;
    // The same cells as plain XLOPER12s. Each iteration copies them first, since the worksheet
    // function must also hand back a new array.
    std::vector<XLOPER12> cells(static_cast<size_t>(kColumnRows) * 10);
    for (size_t i = 0; i < cells.size(); ++i) {
        cells[i].xltype = i % 7 == 0 ? xltypeErr : xltypeNum;
        if (i % 7 == 0) cells[i].val.err = xlerrNA;
        else cells[i].val.num = static_cast<double>(i);
    }
    for (auto _ : state) {
        std::vector<XLOPER12> out(cells);
        for (XLOPER12& c : out)
            if (c.xltype == xltypeErr) c.xltype = xltypeNum, c.val.num = 0;
        benchmark::DoNotOptimize(out.data());
    }
    Counters(state, kColumnRows * 10.0);
}
BENCHMARK(BM_SeriesIfErrorXPlainLoop)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------- text

void BM_SeriesSplitText(benchmark::State& state) {
    Book();
    constexpr int texts = 100000;
    std::vector<Value> cells;
    // Each text splits at its commas into five pieces, one of them empty. The plain loop keeps
    // four: alpha0, beta, gamma and delta.
    for (int i = 0; i < texts; ++i) cells.push_back(Value::Text(U16("alpha" + std::to_string(i) + ",beta,,gamma,delta")));
    std::vector<Oper> args = {Oper::Array(texts, 1, cells), Oper::Str(u",")};
    Timed(state, texts, [&] { Call(&SPLIT_TEXT_12, args); }, "ns_per_text");
}
BENCHMARK(BM_SeriesSplitText)->Unit(benchmark::kMillisecond);

void BM_SeriesSplitTextPlainLoop(benchmark::State& state) {
    gCallbacks = 0;
    constexpr int texts = 100000;
    std::vector<std::u16string> in;
    for (int i = 0; i < texts; ++i) in.push_back(U16("alpha" + std::to_string(i) + ",beta,,gamma,delta"));
    for (auto _ : state) {
        std::vector<std::u16string> out;
        out.reserve(texts * 4);
        for (const std::u16string& s : in) {
            size_t start = 0;
            // The loop runs to s.size() inclusive so the last piece is closed at the end of the
            // string; i > start drops empty pieces.
            for (size_t i = 0; i <= s.size(); ++i)
                if (i == s.size() || s[i] == u',') {
                    if (i > start) out.emplace_back(s, start, i - start);
                    start = i + 1;
                }
        }
        benchmark::DoNotOptimize(out.data());
    }
    Counters(state, texts, "ns_per_text");
}
BENCHMARK(BM_SeriesSplitTextPlainLoop)->Unit(benchmark::kMillisecond);

// 100,000 cells, one in a hundred a short text, the rest empty and skipped.
void BM_SeriesConcatRange(benchmark::State& state) {
    Book();
    constexpr int cellsCount = 100000;
    std::vector<Value> cells(cellsCount);
    // Only every 100th cell gets a text: 1,000 texts, k0, k100, and so on. The other cells keep a
    // default-constructed Value.
    for (int i = 0; i < cellsCount; i += 100) cells[i] = Value::Text(U16("k" + std::to_string(i)));
    std::vector<Oper> args = {Oper::Array(cellsCount, 1, cells), Oper::Str(u","), Oper::Missing(), Oper::Bool(true)};
    Timed(state, cellsCount, [&] { Call(&CONCAT_RANGE_12, args); });
}
BENCHMARK(BM_SeriesConcatRange)->Unit(benchmark::kMillisecond);

// 30,000 one-digit numbers through TEXT with the format "0": one call each.
void BM_SeriesConcatRangeFormatted(benchmark::State& state) {
    Book();
    constexpr int cellsCount = 30000;
    std::vector<Value> cells(cellsCount);
    for (int i = 0; i < cellsCount; ++i) cells[i] = Value::Number(i % 10);
    std::vector<Oper> args = {Oper::Array(cellsCount, 1, cells), Oper::Missing(), Oper::Str(u"0")};
    Timed(state, cellsCount, [&] { Call(&CONCAT_RANGE_12, args); });
}
BENCHMARK(BM_SeriesConcatRangeFormatted)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------- DIFF, GINICOEFF

std::vector<double> Noise(int count, unsigned seed) {
    // Seeded, so each add-in benchmark and its plain loop read identical numbers (seed 3 for DIFF,
    // 5 for GINICOEFF, 13 for MOVAVG). The values fall within ±333.3.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1000, 1000);
    std::vector<double> v(count);
    for (double& x : v) x = dist(rng) / 3;
    return v;
}

Oper ColumnOf(const std::vector<double>& v) {
    std::vector<Value> cells;
    cells.reserve(v.size());
    for (double x : v) cells.push_back(Value::Number(x));
    return Oper::Array(static_cast<int>(v.size()), 1, cells);
}

void BM_SeriesDiff(benchmark::State& state) {
    Book();
    // The fourth argument is the benchmark's Arg, 3 or 1,000,000,000; the plain loop always does
    // three passes.
    std::vector<Oper> args = {ColumnOf(Noise(kColumnRows, 3)), Oper::Missing(), Oper::Missing(),
                              Oper::Num(static_cast<double>(state.range(0)))};
    Timed(state, kColumnRows, [&] { Call(&DIFF_12, args); });
}
BENCHMARK(BM_SeriesDiff)->Arg(3)->Arg(1000000000)->Unit(benchmark::kMillisecond);

void BM_SeriesDiffPlainLoop(benchmark::State& state) {
    gCallbacks = 0;
    const std::vector<double> x = Noise(kColumnRows, 3);
    for (auto _ : state) {
        std::vector<double> v(x);
        for (int pass = 1; pass <= 3; ++pass)
            for (size_t j = v.size() - 1; j >= static_cast<size_t>(pass); --j) v[j] -= v[j - 1];
        benchmark::DoNotOptimize(v.data());
    }
    Counters(state, kColumnRows);
}
BENCHMARK(BM_SeriesDiffPlainLoop)->Unit(benchmark::kMillisecond);

void BM_SeriesGini(benchmark::State& state) {
    Book();
    std::vector<Oper> args = {ColumnOf(Noise(kColumnRows, 5))};
    Timed(state, kColumnRows, [&] { Call(&GINICOEFF_12, args); });
}
BENCHMARK(BM_SeriesGini)->Unit(benchmark::kMillisecond);

void BM_SeriesGiniPlainLoop(benchmark::State& state) {
    gCallbacks = 0;
    const std::vector<double> x = Noise(kColumnRows, 5);
    for (auto _ : state) {
        std::vector<double> v(x);
        std::sort(v.begin(), v.end());
        // After sorting, v[0] is the minimum. When it is negative, o shifts every value so the
        // smallest becomes 0. The loop then sums the shifted values (s) and weights the i-th
        // smallest by n − i (t).
        double s = 0, t = 0, o = v[0] < 0 ? -v[0] : 0;
        for (size_t i = 0; i < v.size(); ++i) s += v[i] + o, t += static_cast<double>(v.size() - i) * (v[i] + o);
        benchmark::DoNotOptimize(s + t);
    }
    Counters(state, kColumnRows);
}
BENCHMARK(BM_SeriesGiniPlainLoop)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------- VLINTERP2

std::vector<double> LookupKeys() {
    // Keys are drawn over [0, 199998), the span of the table's keys 0, 2, …, 199998.
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> dist(0, (kTableRows - 1) * 2.0);
    std::vector<double> k(kLookups);
    for (double& x : k) x = dist(rng);
    return k;
}

void BM_SeriesVlinterp2(benchmark::State& state) {
    Workbook& b = Book();
    std::vector<Oper> args = {ColumnOf(LookupKeys()), b.tableRef, Oper::Num(2)};
    Timed(state, kLookups, [&] { Call(&VLINTERP2_12, args); }, "ns_per_lookup");
}
BENCHMARK(BM_SeriesVlinterp2)->Unit(benchmark::kMillisecond);

void BM_SeriesVlinterp2PlainLoop(benchmark::State& state) {
    Workbook& b = Book();
    const std::vector<double> keys = LookupKeys();
    gCallbacks = 0;
    for (auto _ : state) {
        std::vector<double> out(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            // hi is the first table key above k. Clamping hi to size − 1 keeps lo + 1 in range,
            // and keys ≥ 0 keep lo ≥ 0. For k = 5.3 with keys 0, 2, 4, 6: hi = 3, lo = 2, so the
            // result is (5.3 − 4)·(v3 − v2)/2 + v2.
            const size_t hi = std::upper_bound(b.keys.begin(), b.keys.end(), keys[i]) - b.keys.begin();
            const size_t lo = std::min(hi, b.keys.size() - 1) - 1;
            out[i] = (keys[i] - b.keys[lo]) * (b.values[lo + 1] - b.values[lo]) / (b.keys[lo + 1] - b.keys[lo]) + b.values[lo];
        }
        benchmark::DoNotOptimize(out.data());
    }
    Counters(state, kLookups, "ns_per_lookup");
}
BENCHMARK(BM_SeriesVlinterp2PlainLoop)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------- MOVAVG

void BM_SeriesMovAvg(benchmark::State& state) {
    Book();
    constexpr int n = 1000;
    // The method is 1, 2 or 4, matching the direct sums built below.
    const int method = static_cast<int>(state.range(0));
    const std::vector<double> x = Noise(kColumnRows, 13);
    Oper range = ColumnOf(x);
    Oper missing;
    auto once = [&] {
        LPXLOPER12 r = MOVAVG_12(range.get(), n, method, missing.get(), missing.get());
        benchmark::DoNotOptimize(r->xltype);
        return r;
    };
    // How far from direct sums, at every 997th position (relative to the
    // average of the magnitudes).
    LPXLOPER12 r = once();
    double worst = 0;
    // Stepping from n to rows − n keeps every index used below, t − i and t ± n/2, inside the
    // column.
    for (int t = n; t < kColumnRows - n; t += 997) {
        double direct = 0, magnitude = 0, weights = 0;
        for (int i = 0; i < n; ++i) {
            // Method 4 weights x[t − i] by n − i, so the newest value weighs most. Method 2 is
            // centred: x[t − 499] to x[t + 499], plus half of each end, x[t − 500] and x[t + 500].
            // Method 1 is the plain mean of x[t − 999] to x[t].
            const double w = method == 4 ? n - i : 1;
            const double v = method == 2 ? (i == 0 ? 0.5 * (x[t - n / 2] + x[t + n / 2]) : x[t - n / 2 + i]) : x[t - i];
            direct += w * v;
            magnitude += w * std::abs(v);
            weights += w;
        }
        // Reads cell t of the answer as the average for row t. Dividing by the mean magnitude
        // makes the counter relative: being off by 1.66e-10 when the mean |v| is 166 reports
        // 1e-12.
        worst = std::max(worst, std::abs(r->val.array.lparray[t].val.num - direct / weights) / (magnitude / weights));
    }
    Free(r);
    // Zeroed after the checking call, so only timed calls count.
    gCallbacks = 0;
    for (auto _ : state) Free(once());
    Counters(state, kColumnRows);
    state.counters["max_rel_diff_vs_direct"] = worst;
}
BENCHMARK(BM_SeriesMovAvg)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_SeriesMovAvgPlainLoop(benchmark::State& state) {
    gCallbacks = 0;
    constexpr int n = 1000;
    const std::vector<double> x = Noise(kColumnRows, 13);
    for (auto _ : state) {
        std::vector<double> y(x.size());
        double s = 0;
        // A running sum that adds x[t] and, once the window is full, drops x[t − n]. With n = 3,
        // y[2] = (x0 + x1 + x2)/3 and y[3] = that sum − x0 + x3, over 3. Rows before n − 1 stay 0.
        for (size_t t = 0; t < x.size(); ++t) {
            s += x[t];
            if (t >= n) s -= x[t - n];
            if (t + 1 >= n) y[t] = s / n;
        }
        benchmark::DoNotOptimize(y.data());
    }
    Counters(state, kColumnRows);
}
BENCHMARK(BM_SeriesMovAvgPlainLoop)->Unit(benchmark::kMillisecond);

// The same running sum reading the XLOPER12 cells of the argument and writing
// a freshly allocated XLOPER12 array, as any add-in answering with an array
// of this size must: the floor for the reading and writing alone.
void BM_SeriesMovAvgPlainLoopOverCells(benchmark::State& state) {
    gCallbacks = 0;
    constexpr int n = 1000;
    Oper range = ColumnOf(Noise(kColumnRows, 13));
    // Points into range's own cells, which stay alive while range is in scope.
    const XLOPER12* in = range.get()->val.array.lparray;
    for (auto _ : state) {
        auto* out = static_cast<XLOPER12*>(std::calloc(kColumnRows, sizeof(XLOPER12)));
        double s = 0;
        for (size_t t = 0; t < kColumnRows; ++t) {
            s += in[t].val.num;
            if (t >= n) s -= in[t - n].val.num;
            out[t].xltype = xltypeNum;
            // The first n − 1 cells get 0, as in the vector loop, so every cell is written.
            out[t].val.num = t + 1 >= n ? s / n : 0;
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    Counters(state, kColumnRows);
}
BENCHMARK(BM_SeriesMovAvgPlainLoopOverCells)->Unit(benchmark::kMillisecond);

}  // namespace
