// COUNTDISTINCTS and LISTDISTINCTS.COUNT (case-blind, the default) on
// 1,000,000 rows: one column of short texts in mixed case with 1,000 and
// with 900,000 distinct values, and 5-column rows (texts and numbers) with
// as many distinct rows. Beside them, a plain loop that folds each text and
// counts it in a hash map of folded texts (rows: of the row's texts joined).
// With ORV_BENCH_CSV_DIR set, the tables are written there as CSV
// (distinct_<name>.csv). Run alone: --benchmark_filter=Distinct.
#include <benchmark/benchmark.h>

#include <boost/unordered/unordered_flat_map.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/case_fold.h"
#include "standin/excel.h"
#include "standin/oper.h"
#include "toolkit/entry_params.h"
#include "value_tables.h"

XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL COUNTDISTINCTS_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL LISTDISTINCTS_COUNT_12(XLL_PARAMS_6(LPXLOPER12));

namespace {

using bench::Table;

constexpr int kRows = 1000000;

// Column 0 of row r names one of `distinct` keys; texts in mixed case so
// that folding matters (the same key is spelled two ways).
std::string KeyText(int key, bool upper) { return (upper ? "KEY-" : "key-") + std::to_string(key); }

struct Case {
    int distinct;
    int cols;
};

const Table& Data(Case c) {
    static std::map<std::pair<int, int>, std::unique_ptr<Table>> tables;
    auto& slot = tables[{c.distinct, c.cols}];
    if (slot) return *slot;
    std::mt19937 rng(3);
    std::vector<double> nums(static_cast<size_t>(kRows) * c.cols);
    std::vector<std::string> texts(nums.size());
    // Every key at least once, the rest of the rows repeating keys at random.
    std::vector<int> keys(kRows);
    for (int r = 0; r < kRows; ++r) keys[r] = r < c.distinct ? r : static_cast<int>(rng() % c.distinct);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (int r = 0; r < kRows; ++r) {
        const int key = keys[r];
        for (int j = 0; j < c.cols; ++j) {
            const size_t i = static_cast<size_t>(r) * c.cols + j;
            // Columns of a row follow from its key: texts and numbers alternate.
            if (j % 2 == 0) texts[i] = KeyText(key * (j + 1), rng() % 2);
            else nums[i] = key % (97 * j);
        }
    }
    slot = std::make_unique<Table>(kRows, c.cols, nums, texts);
    if (const char* dir = std::getenv("ORV_BENCH_CSV_DIR"))
        slot->WriteCsv(std::string(dir) + "/distinct_" + std::to_string(c.distinct) + "x" + std::to_string(c.cols) +
                       ".csv");
    return *slot;
}

void BM_Distinct_COUNTDISTINCTS(benchmark::State& state) {
    bench::ConnectHost();
    const Table& t = Data({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
    standin::Oper missing;
    double answer = 0;
    for (auto _ : state) {
        LPXLOPER12 r = COUNTDISTINCTS_12(const_cast<LPXLOPER12>(&t.array), missing.get(), missing.get(), missing.get());
        answer = r->val.num;
        if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
    }
    state.counters["distinct"] = answer;
    bench::PerRow(state, kRows);
}

void BM_Distinct_LISTDISTINCTS_COUNT(benchmark::State& state) {
    bench::ConnectHost();
    const Table& t = Data({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
    standin::Oper missing;
    int rows = 0;
    for (auto _ : state) {
        LPXLOPER12 r = LISTDISTINCTS_COUNT_12(const_cast<LPXLOPER12>(&t.array), missing.get(), missing.get(),
                                              missing.get(), missing.get(), missing.get());
        rows = (r->xltype & xltypeMask) == xltypeMulti ? r->val.array.rows : 1;
        if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
    }
    state.counters["result_rows"] = rows;
    bench::PerRow(state, kRows);
}

// Each row's texts folded and joined with its numbers' bits into one key,
// counted in a hash map.
void BM_Distinct_PlainHashCount(benchmark::State& state) {
    const Table& t = Data({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
    size_t distinct = 0;
    for (auto _ : state) {
        boost::unordered_flat_map<XString, int> counts;
        XString key, folded;
        for (int r = 0; r < t.rows; ++r) {
            key.clear();
            for (int j = 0; j < t.cols; ++j) {
                const XLOPER12& x = t.cells[static_cast<size_t>(r) * t.cols + j];
                if (x.xltype == xltypeStr) {
                    FoldCaseInto(xll::XStringView(x.val.str + 1, x.val.str[0]), folded);
                    key += folded;
                } else {
                    const auto* bits = reinterpret_cast<const XCHAR*>(&x.val.num);
                    key.append(bits, bits + sizeof(double) / sizeof(XCHAR));
                }
                key.push_back(0);
            }
            ++counts[key];
        }
        distinct = counts.size();
        benchmark::DoNotOptimize(distinct);
    }
    state.counters["distinct"] = static_cast<double>(distinct);
    bench::PerRow(state, kRows);
}

void Cases(benchmark::internal::Benchmark* b) {
    for (int distinct : {1000, 900000})
        for (int cols : {1, 5}) b->Args({distinct, cols});
}

BENCHMARK(BM_Distinct_COUNTDISTINCTS)->Apply(Cases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Distinct_LISTDISTINCTS_COUNT)->Apply(Cases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Distinct_PlainHashCount)->Apply(Cases)->Unit(benchmark::kMillisecond);

}  // namespace
