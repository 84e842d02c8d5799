// VSORTC and VSORTB on 1,000,000 rows x 3 columns (numbers with many ties,
// short texts in mixed case, texts with hyphens), laid out at random,
// presorted, reversed and all equal, with 1 key and with 15 keys (the first
// three of which take part), each beside std::stable_sort of the same rows
// by the same cell comparison on the same XLOPER12 array, the sorted rows
// written out as the function writes them. A 100,000 x 15 table sorts by
// 15 keys that all take part.
//
// With ORV_BENCH_CSV_DIR set, every table is also written there as CSV
// (vsort_<layout>.csv, vsort_wide.csv), so that the same sort can be run in
// another spreadsheet on the same rows. Run alone: --benchmark_filter=VSort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "filter/sort.h"
#include "value_tables.h"
#include "standin/excel.h"
#include "standin/oper.h"
#include "toolkit/entry_params.h"
#include "toolkit/xloper.h"

XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL VSORTB_12(XLL_PARAMS_16(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VSORTC_12(XLL_PARAMS_16(LPXLOPER12));

namespace {

using bench::Table;

using SortEntry = LPXLOPER12(XLL_CALL*)(XLL_PARAMS_16(LPXLOPER12));

constexpr int kRows = 1000000, kWideRows = 100000, kWideCols = 15;
enum Layout { kRandom, kPresorted, kReversed, kAllEqual };
const char* const kLayoutNames[] = {"random", "presorted", "reversed", "allequal"};

std::string ShortText(std::mt19937& rng) {
    static const char letters[] = "aAbBcCdDeE";
    std::string s;
    for (int n = 2 + static_cast<int>(rng() % 3); n > 0; --n) s += letters[rng() % 10];
    return s;
}

std::string HyphenatedText(std::mt19937& rng) {
    static const char* parts[] = {"north", "south", "co", "op", "re", "x"};
    std::string s = parts[rng() % 6];
    s += '-';
    s += parts[rng() % 6];
    s += '-';
    s += std::to_string(rng() % 100);
    return s;
}

// The rows of `random` in the order of `order` (reversed when asked).
Table Permuted(const Table& random, const std::vector<int>& order, bool reversed) {
    std::vector<double> nums(random.cells.size());
    std::vector<std::string> texts(random.cells.size());
    for (int j = 0; j < random.rows; ++j) {
        const int from = order[reversed ? random.rows - 1 - j : j];
        for (int c = 0; c < random.cols; ++c) {
            const XLOPER12& x = random.cells[static_cast<size_t>(from) * random.cols + c];
            const size_t to = static_cast<size_t>(j) * random.cols + c;
            if (x.xltype == xltypeNum) nums[to] = x.val.num;
            else texts[to].assign(x.val.str + 1, x.val.str + 1 + x.val.str[0]);
        }
    }
    return Table(random.rows, random.cols, nums, texts);
}

ValueArrayView ViewOf(const Table& t) {
    ValueArrayView v;
    MakeValueArrayView(v, xll::CXlOper::FromArg12(&t.array));
    return v;
}

// The key lists the benchmarks pass: one key (the short texts), or fifteen.
const std::vector<int> kOneKey = {2};
const std::vector<int> kFifteenKeys = {3, -1, 2, 1, 2, 3, -3, 1, 2, 3, 1, 2, 3, 1, 2};
const std::vector<int> kWideKeys = {1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 11, -12, 13, -14, 15};

void MaybeWriteCsv(const Table& t, const std::string& name) {
    if (const char* dir = std::getenv("ORV_BENCH_CSV_DIR")) t.WriteCsv(std::string(dir) + "/" + name + ".csv");
}

// Tables are built once, on first use.
const Table& Data(Layout layout) {
    static std::map<Layout, std::unique_ptr<Table>> tables;
    auto& slot = tables[layout];
    if (slot) return *slot;
    if (layout == kRandom || layout == kAllEqual) {
        std::mt19937 rng(7);
        std::vector<double> nums(static_cast<size_t>(kRows) * 3);
        std::vector<std::string> texts(nums.size());
        for (int i = 0; i < kRows; ++i) {
            nums[i * 3] = layout == kAllEqual ? 1 : rng() % 1000;
            texts[i * 3 + 1] = layout == kAllEqual ? "Bc" : ShortText(rng);
            texts[i * 3 + 2] = layout == kAllEqual ? "co-op-1" : HyphenatedText(rng);
        }
        slot = std::make_unique<Table>(kRows, 3, nums, texts);
    } else {
        // Sorted by the collating comparison on the one-key list (the short
        // texts), so that the one-key sorts meet sorted or reversed input.
        const Table& random = Data(kRandom);
        const std::vector<int> order = SortedRowOrder(ViewOf(random), kRows, SortCompareMode::Collate, kOneKey);
        slot = std::make_unique<Table>(Permuted(random, order, layout == kReversed));
    }
    MaybeWriteCsv(*slot, std::string("vsort_") + kLayoutNames[layout]);
    return *slot;
}

const Table& WideData() {
    static std::unique_ptr<Table> table;
    if (table) return *table;
    std::mt19937 rng(9);
    std::vector<double> nums(static_cast<size_t>(kWideRows) * kWideCols);
    std::vector<std::string> texts(nums.size());
    for (size_t i = 0; i < nums.size(); ++i) {
        // Each column has few values, so that every key takes part.
        if (i % 3 == 1) texts[i] = std::string(1, static_cast<char>("aAb"[rng() % 3]));
        else nums[i] = rng() % 3;
    }
    table = std::make_unique<Table>(kWideRows, kWideCols, nums, texts);
    MaybeWriteCsv(*table, "vsort_wide");
    return *table;
}

template <size_t... I>
LPXLOPER12 Expand(SortEntry fn, std::array<LPXLOPER12, 16>& a, std::index_sequence<I...>) {
    return fn(a[I]...);
}

// The worksheet function on the table, its keys as numbers.
void RunFunction(benchmark::State& state, SortEntry fn, const Table& table, const std::vector<int>& keys) {
    bench::ConnectHost();
    std::vector<standin::Oper> keyOpers;
    for (int k : keys) keyOpers.push_back(standin::Oper::Num(k));
    static standin::Oper missing;
    std::array<LPXLOPER12, 16> a{};
    a.fill(missing.get());
    a[0] = const_cast<LPXLOPER12>(&table.array);
    for (size_t i = 0; i < keyOpers.size(); ++i) a[i + 1] = keyOpers[i].get();
    for (auto _ : state) {
        LPXLOPER12 r = Expand(fn, a, std::make_index_sequence<16>{});
        if ((r->xltype & xltypeMask) != xltypeMulti) state.SkipWithError("the sort did not answer an array");
        if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
    }
    bench::PerRow(state, table.rows);
}

// std::stable_sort of the row numbers by the cell comparison (the keys that
// take part, the sign applied unless a cell is empty), then the sorted rows
// copied into a result array.
void RunPlainStableSort(benchmark::State& state, SortCompareMode mode, const Table& table,
                        const std::vector<int>& keys) {
    const ValueArrayView view = ViewOf(table);
    const std::vector<int> used(keys.begin(), keys.begin() + std::min<size_t>(keys.size(), table.cols));
    for (auto _ : state) {
        std::vector<int> order(table.rows);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (int key : used) {
                const int column = std::abs(key) - 1;
                int c = CompareRowsOnKey(view, a, b, column, mode);
                if (key < 0 && view.Cell(a, column).xltype != xltypeNil && view.Cell(b, column).xltype != xltypeNil)
                    c = -c;
                if (c) return c < 0;
            }
            return false;
        });
        xll::CXlOper result;
        result.AllocArray(table.rows, table.cols);
        XLOPER12* base = result.Ptr()->val.array.lparray;
        for (int j = 0; j < table.rows; ++j)
            for (int c = 0; c < table.cols; ++c)
                xll::CXlCell(base + static_cast<size_t>(j) * table.cols + c, base).AssignCell(view.Cell(order[j], c));
        benchmark::DoNotOptimize(result.Ptr());
    }
    bench::PerRow(state, table.rows);
}

SortEntry EntryOf(SortCompareMode mode) { return mode == SortCompareMode::Binary ? &VSORTB_12 : &VSORTC_12; }

void Register() {
    const std::pair<SortCompareMode, const char*> modes[] = {{SortCompareMode::Collate, "VSORTC"},
                                                             {SortCompareMode::Binary, "VSORTB"}};
    const std::pair<const std::vector<int>*, const char*> keyLists[] = {{&kOneKey, "1key"}, {&kFifteenKeys, "15keys"}};
    for (const auto& [mode, name] : modes)
        for (Layout layout : {kRandom, kPresorted, kReversed, kAllEqual})
            for (const auto& [keys, keyName] : keyLists) {
                const std::string suffix = std::string("/") + kLayoutNames[layout] + "/" + keyName;
                benchmark::RegisterBenchmark(("BM_VSort_" + std::string(name) + suffix).c_str(),
                                             [mode = mode, layout, keys = keys](benchmark::State& s) {
                                                 RunFunction(s, EntryOf(mode), Data(layout), *keys);
                                             })
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("BM_VSort_PlainStableSort_" + std::string(name) + suffix).c_str(),
                                             [mode = mode, layout, keys = keys](benchmark::State& s) {
                                                 RunPlainStableSort(s, mode, Data(layout), *keys);
                                             })
                    ->Unit(benchmark::kMillisecond);
            }
    for (const auto& [mode, name] : modes) {
        benchmark::RegisterBenchmark(("BM_VSort_" + std::string(name) + "/wide100k/15keys").c_str(),
                                     [mode = mode](benchmark::State& s) {
                                         RunFunction(s, EntryOf(mode), WideData(), kWideKeys);
                                     })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_VSort_PlainStableSort_" + std::string(name) + "/wide100k/15keys").c_str(),
                                     [mode = mode](benchmark::State& s) {
                                         RunPlainStableSort(s, mode, WideData(), kWideKeys);
                                     })
            ->Unit(benchmark::kMillisecond);
    }
}

const bool registered = (Register(), true);

}  // namespace
