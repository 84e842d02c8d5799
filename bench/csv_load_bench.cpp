// Loading a CSV file into a sheet, as xlhost --sheet does: 2,000 rows of
// 16,384 empty fields (32 MB, the widest rows a sheet holds) and 1,048,576
// rows of 10 numbers of up to four digits (about 50 MB, the most rows),
// each file written once to the temporary folder. Reported: ms_min (the
// fastest load), ns_per_field, MB_per_s of the file and load_peak_MB, how far
// the loads raised the resident memory above what it was before them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/bench_support.h"
#include "bench/memory.h"
#include "standin/excel.h"

namespace {

// A file of `rows` lines made by `line(row)`, removed when done.
class CsvFile {
public:
    template <class Line>
    CsvFile(const std::string& name, int rows, Line line)
        : path_((std::filesystem::temp_directory_path() / name).string()) {
        std::ofstream out(path_, std::ios::binary);
        std::string text;
        for (int r = 0; r < rows; ++r) {
            text.clear();
            line(r, text);
            out << text;
            bytes_ += text.size();
        }
    }
    ~CsvFile() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }
    double Bytes() const { return static_cast<double>(bytes_); }

private:
    std::string path_;
    size_t bytes_ = 0;
};

void Measure(benchmark::State& state, const CsvFile& file, double fields) {
    auto once = [&] {
        standin::Excel excel;
        const standin::Sheet& sheet = excel.LoadCsv(L"Book1", L"Data", file.Path());
        benchmark::DoNotOptimize(&sheet);
    };
    once();  // warm-up: the file in the page cache
    const double residentBefore = StartPeakMeasure();
    double fastestMs = 1e300;
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        once();
        fastestMs = std::min(fastestMs, bench::MsSince(start));
    }
    state.counters["load_peak_MB"] = StatusMB("VmHWM") - residentBefore;
    state.counters["ms_min"] = fastestMs;
    state.counters["ns_per_field"] = fastestMs * 1e6 / fields;
    state.counters["MB_per_s"] = file.Bytes() / 1e3 / fastestMs;
}

void BM_LoadCsv_EmptyFields_2000x16384(benchmark::State& state) {
    const CsvFile file("orvandel_bench_empty.csv", 2000, [](int, std::string& line) { line.assign(16383, ',') += '\n'; });
    Measure(state, file, 2000.0 * 16384);
}

void BM_LoadCsv_Numbers_1048576x10(benchmark::State& state) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> number(0, 9999);
    const CsvFile file("orvandel_bench_numbers.csv", 1048576, [&](int, std::string& line) {
        for (int c = 0; c < 10; ++c) line += std::to_string(number(rng)) + (c < 9 ? "," : "\n");
    });
    Measure(state, file, 1048576.0 * 10);
}

}  // namespace

BENCHMARK(BM_LoadCsv_EmptyFields_2000x16384)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadCsv_Numbers_1048576x10)->Unit(benchmark::kMillisecond)->Iterations(3);
