// Round trip of a large array through one entry point: Excel's argument in,
// a same-size result out, freed through xlAutoFree12.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "standin/excel.h"
#include "standin/oper.h"
#include "toolkit/entry.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);
XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);

namespace {

constexpr xll::ArgSpec kArgs[] = {{L"Value", "Q", xll::ArgKind::Value, 0, L"", L""}};
constexpr xll::FunctionSpec kEcho{L"BENCH.ECHO", "BENCH_ECHO_12", nullptr, nullptr, 1, L"14", 0, xll::kThreadSafe, L"",
                                  kArgs};

// Copies every cell of its argument into a result of the same size.
xll::CXlOper* BENCH_ECHO_12_Impl(xll::CXlOper& result, const xll::CXlOper& value) {
    int rows = value.Rows(), cols = value.Cols();
    if (!result.AllocArray(rows, cols)) throw xll::CXlErrorException(xlerrValue);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) result.Cell(r, c).AssignCell(value.Cell(r, c));
    return nullptr;
}

}  // namespace

XLL_ENTRY12(BENCH_ECHO_12, kEcho, BENCH_ECHO_12_Impl, 1)

namespace {

void RoundTrip(benchmark::State& state, bool texts) {
    standin::Excel excel;
    SetExcel12EntryPt(&standin::Excel::Callback);
    const int rows = 1000000;
    std::vector<standin::Value> cells(rows);
    for (int i = 0; i < rows; ++i) {
        if (texts) {
            std::string s = std::to_string(10000000 + i);  // 8 characters
            cells[i] = standin::Value::Text(std::u16string(s.begin(), s.end()));
        } else {
            cells[i] = standin::Value::Number(i * 0.5);
        }
    }
    standin::Oper arg = standin::Oper::Array(rows, 1, cells);
    for (auto _ : state) {
        LPXLOPER12 r = BENCH_ECHO_12(arg.get());
        benchmark::DoNotOptimize(r->val.array.lparray);
        xlAutoFree12(r);
    }
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * rows,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The floor: a plain loop copying the same cells into a fresh block.
void BM_PlainCopyNumbers(benchmark::State& state) {
    const int rows = 1000000;
    std::vector<XLOPER12> in(rows);
    for (int i = 0; i < rows; ++i) {
        in[i].xltype = xltypeNum;
        in[i].val.num = i * 0.5;
    }
    for (auto _ : state) {
        auto* out = static_cast<XLOPER12*>(std::malloc(rows * sizeof(XLOPER12)));
        for (int i = 0; i < rows; ++i) out[i] = in[i];
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * rows,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RoundTripNumbers(benchmark::State& state) { RoundTrip(state, false); }
void BM_RoundTripTexts(benchmark::State& state) { RoundTrip(state, true); }

}  // namespace

BENCHMARK(BM_PlainCopyNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripTexts)->Unit(benchmark::kMillisecond);
