// VSORTC and VSORTB on 1,000,000 rows x 3 columns (numbers with many ties,
// short texts in mixed case, texts with hyphens), laid out at random,
// presorted, reversed and all equal, with 1 key and with 15 keys (the first
// three of which take part), and a 100,000 x 15 table sorted by 15 keys that
// all take part. Each reports its fastest call beside, measured in the same
// run, its floor (x_floor): a plain program that prepares each row's key
// once (numbers as doubles, texts ranked once among the column's distinct
// texts by the mode's comparison), std::stable_sort's the row numbers over
// the prepared keys and copies the sorted rows into an answer; one plain
// copy of the answer's cells (x_copy); and the same copy with the rows in
// their sorted order, that order given for free (x_sorted_copy): what moving
// the rows costs a sort before it compares anything. The random one-key
// cases are those raced against LibreOffice (SORT on the same rows): they
// also report its time from that race (libreoffice_ms) and the ratio
// (x_libreoffice).
//
// With ORV_BENCH_CSV_DIR set, every table is also written there as CSV
// (vsort_<layout>.csv, vsort_wide.csv), so that the same sort can be run in
// another spreadsheet on the same rows. Run alone: --benchmark_filter=VSort.
#include <benchmark/benchmark.h>

#include <boost/unordered/unordered_flat_map.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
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

#include "addin/collation.h"
#include "bench_support.h"
#include "filter/sort.h"
#include "toolkit/text.h"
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

SortEntry EntryOf(SortCompareMode mode) { return mode == SortCompareMode::Binary ? &VSORTB_12 : &VSORTC_12; }

template <size_t... I>
LPXLOPER12 Expand(SortEntry fn, std::array<LPXLOPER12, 16>& a, std::index_sequence<I...>) {
    return fn(a[I]...);
}

// The floor's prepared key of one cell: a class (number, text, logical,
// error, empty last) and a value, the key's direction applied.
struct PlainKey {
    uint64_t value;
    uint32_t cls;
    bool operator<(const PlainKey& o) const { return cls != o.cls ? cls < o.cls : value < o.value; }
    bool operator!=(const PlainKey& o) const { return cls != o.cls || value != o.value; }
};

// The ranks of a column's texts among its distinct texts by the mode's order.
std::vector<uint32_t> PlainTextRanks(const ValueArrayView& view, int column, SortCompareMode mode) {
    struct Hash {
        using is_avalanching = void;
        size_t operator()(xll::XStringView s) const { return xll::HashXChars(s.data(), s.size()); }
    };
    boost::unordered_flat_map<xll::XStringView, uint32_t, Hash> ids;
    std::vector<xll::XStringView> texts;
    std::vector<uint32_t> idOfRow(view.rows, 0);
    for (int r = 0; r < view.rows; ++r) {
        const XLOPER12& x = view.Cell(r, column);
        if (x.xltype != xltypeStr) continue;
        const auto [it, added] = ids.try_emplace(xll::StrViewOf(x), static_cast<uint32_t>(texts.size()));
        if (added) texts.push_back(it->first);
        idOfRow[r] = it->second;
    }
    std::vector<uint32_t> byOrder(texts.size());
    std::iota(byOrder.begin(), byOrder.end(), 0u);
    auto compare = [&](uint32_t a, uint32_t b) {
        if (mode == SortCompareMode::Binary) return texts[a].compare(texts[b]);
        return CollateWithoutHyphens(texts[a], texts[b], mode == SortCompareMode::Collate);
    };
    std::sort(byOrder.begin(), byOrder.end(), [&](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
    std::vector<uint32_t> rank(texts.size());
    for (size_t i = 0, current = 0; i < byOrder.size(); ++i) {
        if (i && compare(byOrder[i - 1], byOrder[i]) != 0) ++current;
        rank[byOrder[i]] = static_cast<uint32_t>(current);
    }
    for (uint32_t& id : idOfRow) id = rank[id];
    return idOfRow;
}

// Each row's keys prepared once (row-major), the row numbers stable-sorted
// over them, the sorted rows copied into an answer.
void PlainStableSort(SortCompareMode mode, const Table& table, const std::vector<int>& keys) {
    const ValueArrayView view = ViewOf(table);
    const size_t width = std::min<size_t>(keys.size(), table.cols);
    std::vector<PlainKey> prepared(static_cast<size_t>(table.rows) * width);
    for (size_t k = 0; k < width; ++k) {
        const int column = std::abs(keys[k]) - 1;
        const bool descending = keys[k] < 0;
        std::vector<uint32_t> ranks;
        for (int r = 0; r < table.rows; ++r) {
            const XLOPER12& x = view.Cell(r, column);
            PlainKey key{0, 4};
            if (x.xltype == xltypeNum) {
                const double v = x.val.num == 0 ? 0.0 : x.val.num;
                const uint64_t bits = std::bit_cast<uint64_t>(v);
                key = {bits >> 63 ? ~bits : bits | (uint64_t{1} << 63), 0};
            } else if (x.xltype == xltypeStr) {
                if (ranks.empty()) ranks = PlainTextRanks(view, column, mode);
                key = {ranks[r], 1};
            }
            if (descending && key.cls != 4) key = {~key.value, 3 - key.cls};
            prepared[r * width + k] = key;
        }
    }
    std::vector<int> order(table.rows);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const PlainKey* x = &prepared[a * width];
        const PlainKey* y = &prepared[b * width];
        for (size_t k = 0; k < width; ++k)
            if (x[k] != y[k]) return x[k] < y[k];
        return false;
    });
    xll::CXlOper answer;
    answer.AllocArray(table.rows, table.cols);
    answer.CopyRowsIn(0, table.cells.data(), table.cols, order, table.cols);
    benchmark::DoNotOptimize(answer.Ptr());
}

// One plain copy of the answer's cells: the table's rows as they stand.
void PlainCopy(const Table& table) {
    std::vector<int> rows(table.rows);
    std::iota(rows.begin(), rows.end(), 0);
    xll::CXlOper answer;
    answer.AllocArray(table.rows, table.cols);
    answer.CopyRowsIn(0, table.cells.data(), table.cols, rows, table.cols);
    benchmark::DoNotOptimize(answer.Ptr());
}

// The answer's rows copied in their sorted order, the order given for free:
// the least any sort must spend on moving the rows. Each row is either read
// in sorted order (gathered) or read in its own order and written to its
// place (scattered); the faster counts.
double SortedCopyMs(const Table& table, const std::vector<int>& order) {
    std::vector<int> at(order.size());
    for (size_t j = 0; j < order.size(); ++j) at[order[j]] = static_cast<int>(j);
    auto copy = [&](bool scatter) {
        xll::CXlOper answer;
        answer.AllocArray(table.rows, table.cols);
        if (scatter) answer.CopyRowsTo(table.cells.data(), table.cols, at, table.cols);
        else answer.CopyRowsIn(0, table.cells.data(), table.cols, order, table.cols);
        benchmark::DoNotOptimize(answer.Ptr());
    };
    return std::min(bench::FastestMs(5, [&] { copy(false); }), bench::FastestMs(5, [&] { copy(true); }));
}

// The worksheet function on the table, its keys as numbers, against its
// floors.
void RunFunction(benchmark::State& state, SortCompareMode mode, const Table& table, const std::vector<int>& keys) {
    bench::ConnectHost();
    std::vector<standin::Oper> keyOpers;
    for (int k : keys) keyOpers.push_back(standin::Oper::Num(k));
    static standin::Oper missing;
    std::array<LPXLOPER12, 16> a{};
    a.fill(missing.get());
    a[0] = const_cast<LPXLOPER12>(&table.array);
    for (size_t i = 0; i < keyOpers.size(); ++i) a[i + 1] = keyOpers[i].get();
    const SortEntry fn = EntryOf(mode);
    bench::RunAgainstFloor(
        state,
        [&] {
            LPXLOPER12 r = Expand(fn, a, std::make_index_sequence<16>{});
            if ((r->xltype & xltypeMask) != xltypeMulti) state.SkipWithError("the sort did not answer an array");
            if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
        },
        [&] { PlainStableSort(mode, table, keys); });
    const double copyMs = bench::FastestMs(5, [&] { PlainCopy(table); });
    state.counters["copy_ms"] = copyMs;
    state.counters["x_copy"] = state.counters["ms_min"] / copyMs;
    const double sortedCopyMs = SortedCopyMs(table, SortedRowOrder(ViewOf(table), table.rows, mode, keys));
    state.counters["sorted_copy_ms"] = sortedCopyMs;
    state.counters["x_sorted_copy"] = state.counters["ms_min"] / sortedCopyMs;
    bench::PerRow(state, table.rows);
}

// LibreOffice's SORT of the random table by its text column, from the race.
void ReportLibreOffice(benchmark::State& state) {
    constexpr double kLibreOfficeSortMs = 6743;
    state.SetLabel("LibreOffice: =SORT(A1:C1000000;2)");
    state.counters["libreoffice_ms"] = kLibreOfficeSortMs;
    state.counters["x_libreoffice"] = state.counters["ms_min"] / kLibreOfficeSortMs;
}

void Register() {
    const std::pair<SortCompareMode, const char*> modes[] = {{SortCompareMode::Collate, "VSORTC"},
                                                             {SortCompareMode::Binary, "VSORTB"}};
    const std::pair<const std::vector<int>*, const char*> keyLists[] = {{&kOneKey, "1key"}, {&kFifteenKeys, "15keys"}};
    for (const auto& [mode, name] : modes)
        for (Layout layout : {kRandom, kPresorted, kReversed, kAllEqual})
            for (const auto& [keys, keyName] : keyLists) {
                const std::string suffix = std::string("/") + kLayoutNames[layout] + "/" + keyName;
                const bool raced = layout == kRandom && keys == &kOneKey;
                benchmark::RegisterBenchmark(("BM_VSort_" + std::string(name) + suffix).c_str(),
                                             [mode = mode, layout, keys = keys, raced](benchmark::State& s) {
                                                 RunFunction(s, mode, Data(layout), *keys);
                                                 if (raced) ReportLibreOffice(s);
                                             })
                    ->Unit(benchmark::kMillisecond);
            }
    for (const auto& [mode, name] : modes)
        benchmark::RegisterBenchmark(("BM_VSort_" + std::string(name) + "/wide100k/15keys").c_str(),
                                     [mode = mode](benchmark::State& s) { RunFunction(s, mode, WideData(), kWideKeys); })
            ->Unit(benchmark::kMillisecond);
}

const bool registered = (Register(), true);

}  // namespace
