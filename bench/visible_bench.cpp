// FILTER.VISIBLE on a 100,000 x 3 sheet range with every tenth row hidden,
// called from one cell (the whole range comes back, visible rows packed) and
// from a 1,000-row range; beside a plain loop copying the visible rows of the
// same data by a vector of hidden flags. Counters: ns per row, callbacks into
// Excel per call (one GET.CELL per examined row, plus the coercion).
// Run these alone (--benchmark_filter=Visible): other benchmark files build
// their own stand-in, and only the latest one built answers the callbacks.
#include <benchmark/benchmark.h>

#include <vector>

#include "counted_callbacks.h"
#include "standin/excel.h"
#include "standin/oper.h"

XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL FILTER_VISIBLE_12(LPXLOPER12, LPXLOPER12);

namespace {

using standin::Oper;

constexpr int kRows = 100000, kCols = 3;

struct Book {
    standin::Excel excel;
    standin::Sheet* data = nullptr;
    standin::Sheet* calc = nullptr;
    Oper range;
    std::vector<double> values;  // the same cells, row-major
    std::vector<char> hidden;

    Book() {
        data = &excel.AddSheet(L"Book1.xlsx", L"Data");
        calc = &excel.AddSheet(L"Book1.xlsx", L"Calc");
        hidden.assign(kRows, 0);
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                values.push_back(r * 10.0 + c);
                data->SetNumber(r, c, values.back());
            }
            if (r % 10 == 3) {
                hidden[r] = 1;
                data->SetRowHidden(r, true);
            }
        }
        range = standin::Excel::RefTo(*data, 0, 0, kRows - 1, kCols - 1);
    }
};

Book& TheBook() {
    static Book book;
    return book;
}

void BM_Visible_FILTERVISIBLE(benchmark::State& state) {
    Book& b = TheBook();
    b.excel.MakeCurrent();
    bench_support::ConnectCountingCallback();
    const int callerRows = static_cast<int>(state.range(0));
    standin::Excel::SetCaller(*b.calc, 0, 0, callerRows - 1, kCols - 1);
    Oper pad;
    int rows = 0;
    for (auto _ : state) {
        LPXLOPER12 r = FILTER_VISIBLE_12(b.range.get(), pad.get());
        rows = (r->xltype & xltypeMask) == xltypeMulti ? r->val.array.rows : 0;
        if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
    }
    standin::Excel::ClearCaller();
    state.counters["result_rows"] = rows;
    state.counters["callbacks_per_call"] = static_cast<double>(bench_support::CallbackCount().load()) / state.iterations();
    state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Visible_PlainLoop_CopyVisibleRows(benchmark::State& state) {
    Book& b = TheBook();
    for (auto _ : state) {
        std::vector<double> out;
        out.reserve(b.values.size());
        for (int r = 0; r < kRows; ++r)
            if (!b.hidden[r]) out.insert(out.end(), b.values.begin() + r * kCols, b.values.begin() + (r + 1) * kCols);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Visible_FILTERVISIBLE)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Visible_PlainLoop_CopyVisibleRows)->Unit(benchmark::kMillisecond);

}  // namespace
