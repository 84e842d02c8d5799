// Printing an answer as xlhost does, to a stream that only counts the bytes:
// 1,048,576 x 1 cells sharing one text of 1,000 characters, as IFERRORX
// answers over a whole column of errors (about 1 GB printed), in the grid
// and as JSON. Reported: MB_per_s printed and print_peak_MB, how far the
// printing raised the resident memory (the answer is built before).
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/memory.h"
#include "standin/print.h"
#include "standin/sheet.h"

namespace {

// Keeps nothing, counts what it is given.
class CountingBuffer final : public std::streambuf {
public:
    size_t bytes = 0;

protected:
    int_type overflow(int_type c) override {
        ++bytes;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += static_cast<size_t>(n);
        return n;
    }
};

void BM_PrintSharedText_1048576Cells(benchmark::State& state) {
    const auto form = static_cast<standin::PrintForm>(state.range(0));
    std::vector<XCHAR> text(1001, u'x');
    text[0] = 1000;
    std::vector<XLOPER12> cells(1048576);
    for (XLOPER12& cell : cells) {
        cell.xltype = xltypeStr;
        cell.val.str = text.data();
    }
    XLOPER12 answer{};
    answer.xltype = xltypeMulti;
    answer.val.array = {cells.data(), static_cast<int>(cells.size()), 1};
    CountingBuffer buffer;
    std::ostream out(&buffer);
    const double residentBefore = StartPeakMeasure();
    for (auto _ : state) standin::PrintAnswer(standin::XlArrayGrid(answer), form, out);
    state.counters["print_peak_MB"] = StatusMB("VmHWM") - residentBefore;
    state.counters["MB_per_s"] = benchmark::Counter(buffer.bytes / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PrintSharedText_1048576Cells)
    ->Arg(static_cast<int>(standin::PrintForm::Grid))
    ->Arg(static_cast<int>(standin::PrintForm::Json))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
