// Stacking ten large blocks of numbers and short texts beside one plain copy
// of the answer's cells, and sizing a large filled result. peak_rss_MB is the peak resident memory while the calls ran
// (prepared arguments included); call_peak_MB how far the calls raised it
// above what was resident before them.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "addin/helpers.h"
#include "bench/memory.h"
#include "standin/excel.h"
#include "standin/oper.h"
#include "toolkit/entry_params.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);
XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL VSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL HSTACK_12(XLL_PARAMS_30(LPXLOPER12));

namespace {

using Entry = LPXLOPER12(XLL_CALL*)(XLL_PARAMS_30(LPXLOPER12));

constexpr int kBlocks = 10, kBlockRows = 100000, kBlockCols = 20;

// Numbers and short texts in turn.
standin::Oper MixedBlock(int block) {
    std::vector<standin::Value> cells(static_cast<size_t>(kBlockRows) * kBlockCols);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i % 2) {
            std::string s = "k" + std::to_string((block * 7919 + i) % 100000);
            cells[i] = standin::Value::Text(std::u16string(s.begin(), s.end()));
        } else {
            cells[i] = standin::Value::Number(block + i * 0.25);
        }
    }
    return standin::Oper::Array(kBlockRows, kBlockCols, cells);
}

void Report(benchmark::State& state, double cellsPerIteration, double residentBeforeMB) {
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * cellsPerIteration,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const double peak = StatusMB("VmHWM");
    state.counters["peak_rss_MB"] = peak;
    state.counters["call_peak_MB"] = peak - residentBeforeMB;
}

template <size_t... I>
LPXLOPER12 CallEntry(Entry fn, std::array<LPXLOPER12, 30>& p, std::index_sequence<I...>) {
    return fn(p[I]...);
}

void Stack(benchmark::State& state, Entry fn) {
    standin::Excel excel;
    SetExcel12EntryPt(&standin::Excel::Callback);
    std::vector<standin::Oper> args(30);  // all omitted: the fill stays #N/A
    for (int b = 0; b < kBlocks; ++b) args[b + 1] = MixedBlock(b);
    std::array<LPXLOPER12, 30> p;
    for (size_t i = 0; i < p.size(); ++i) p[i] = args[i].get();
    const double residentBefore = StartPeakMeasure();
    auto once = [&] {
        LPXLOPER12 r = CallEntry(fn, p, std::make_index_sequence<30>{});
        benchmark::DoNotOptimize(r->val.array.lparray);
        xlAutoFree12(r);
    };
    once();  // warm-up: the allocator may keep the memory for the timed calls
    for (auto _ : state) once();
    Report(state, static_cast<double>(kBlocks) * kBlockRows * kBlockCols, residentBefore);
}

void BM_VStackTenMixedBlocks(benchmark::State& state) { Stack(state, &VSTACK_12); }
void BM_HStackTenMixedBlocks(benchmark::State& state) { Stack(state, &HSTACK_12); }

// Their floor: one plain copy of the answer's cells, the ten blocks' cells
// into one fresh block of cells in the answer's order (one below the other
// for VSTACK, side by side for HSTACK) and their texts, length prefix
// included, into one text area after them.
void PlainCopyOfTheAnswerCells(benchmark::State& state, bool vertical) {
    std::vector<standin::Oper> blocks;
    for (int b = 0; b < kBlocks; ++b) blocks.push_back(MixedBlock(b));
    const size_t blockCells = static_cast<size_t>(kBlockRows) * kBlockCols;
    size_t units = 0;
    for (const standin::Oper& b : blocks)
        for (size_t i = 0; i < blockCells; ++i) {
            const XLOPER12& c = b.raw().val.array.lparray[i];
            if ((c.xltype & xltypeMask) == xltypeStr) units += c.val.str[0] + 1;
        }
    const double residentBefore = StartPeakMeasure();
    auto once = [&] {
        const size_t cells = blockCells * kBlocks;
        auto* out = static_cast<XLOPER12*>(std::malloc(cells * sizeof(XLOPER12) + units * sizeof(XCHAR)));
        auto* text = reinterpret_cast<XCHAR*>(out + cells);
        auto copy = [&](const XLOPER12* from, XLOPER12* to, size_t n) {
            for (size_t i = 0; i < n; ++i, ++to) {
                *to = from[i];
                if ((from[i].xltype & xltypeMask) == xltypeStr) {
                    const size_t length = static_cast<size_t>(from[i].val.str[0]) + 1;
                    std::memcpy(text, from[i].val.str, length * sizeof(XCHAR));
                    to->val.str = text;
                    text += length;
                }
            }
        };
        if (vertical) {
            for (int b = 0; b < kBlocks; ++b) copy(blocks[b].raw().val.array.lparray, out + b * blockCells, blockCells);
        } else {
            XLOPER12* to = out;
            for (size_t r = 0; r < static_cast<size_t>(kBlockRows); ++r)
                for (int b = 0; b < kBlocks; ++b, to += kBlockCols)
                    copy(blocks[b].raw().val.array.lparray + r * kBlockCols, to, kBlockCols);
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    };
    once();  // warm-up, as above
    for (auto _ : state) once();
    Report(state, static_cast<double>(kBlocks) * kBlockRows * kBlockCols, residentBefore);
}

void BM_PlainCopyOfTheVStackCells(benchmark::State& state) { PlainCopyOfTheAnswerCells(state, true); }
void BM_PlainCopyOfTheHStackCells(benchmark::State& state) { PlainCopyOfTheAnswerCells(state, false); }

void BM_SizeResultArrayWithFill(benchmark::State& state, xll::CXlOper fill) {
    constexpr int rows = 1000000, cols = 10;
    const double residentBefore = StartPeakMeasure();
    auto once = [&] {
        xll::CXlOper result;
        SizeResultArrayWithFill(result, rows, cols, fill);
        benchmark::DoNotOptimize(result.Raw().val.array.lparray);
    };
    once();  // warm-up, as above
    for (auto _ : state) once();
    Report(state, static_cast<double>(rows) * cols, residentBefore);
}

}  // namespace

BENCHMARK(BM_VStackTenMixedBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HStackTenMixedBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopyOfTheVStackCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopyOfTheHStackCells)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SizeResultArrayWithFill, NA, xll::CXlOper::Error(xlerrNA))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SizeResultArrayWithFill, Text, xll::CXlOper(L"-"))->Unit(benchmark::kMillisecond);
