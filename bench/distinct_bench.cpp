// COUNTDISTINCTS, LISTDISTINCTS and LISTDISTINCTS.COUNT (case-blind, the
// default) on 1,000,000 rows: one column of short texts in mixed case with
// 1,000 and with 900,000 distinct values, and 5-column rows (texts and
// numbers) with as many distinct rows. Each reports its fastest call beside
// its floor measured in the same run (x_floor): a plain loop that writes each
// row's key once (texts folded) into one arena and counts it in a flat hash
// map of key views; for the lists, the same plus the distinct rows copied
// into an answer. The one-column cases are those raced against LibreOffice
// (ROWS(UNIQUE()) and UNIQUE() on the same rows): they also report its time
// from that race (libreoffice_ms) and the ratio (x_libreoffice). With
// ORV_BENCH_CSV_DIR set, the tables are written there as CSV
// (distinct_<name>.csv). Run alone: --benchmark_filter=Distinct.
#include <benchmark/benchmark.h>

#include <boost/unordered/unordered_flat_map.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/case_fold.h"
#include "standin/excel.h"
#include "standin/oper.h"
#include "toolkit/entry_params.h"
#include "bench_support.h"
#include "toolkit/text.h"
#include "toolkit/xloper.h"
#include "value_tables.h"

XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL COUNTDISTINCTS_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL LISTDISTINCTS_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL LISTDISTINCTS_COUNT_12(XLL_PARAMS_6(LPXLOPER12));

namespace {

using bench::Table;
using xll::XStringView;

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

// The floor's key of each row: its cells written one after another into an
// arena (texts folded, numbers as their bits, a separator after each), hashed
// once (the hash kept beside the view, so that growing the map hashes
// nothing again) and counted in a flat map of views into the arena. Answers
// the first row holding each distinct key.
struct PlainCount {
    struct Key {
        XStringView view;
        size_t hash;
        bool operator==(const Key& o) const { return view == o.view; }
    };
    struct Hash {
        using is_avalanching = void;
        size_t operator()(const Key& k) const { return k.hash; }
    };
    std::unique_ptr<XCHAR[]> arena;
    boost::unordered_flat_map<Key, uint32_t, Hash> index;
    std::vector<int> firstRow;

    explicit PlainCount(const Table& t) {
        // Room for every key at once, so that the views stay put.
        size_t units = 0;
        for (const XLOPER12& x : t.cells) units += (x.xltype == xltypeStr ? x.val.str[0] : 4) + 1;
        arena = std::make_unique_for_overwrite<XCHAR[]>(units);
        XCHAR* end = arena.get();
        for (int r = 0; r < t.rows; ++r) {
            XCHAR* key = end;
            for (int j = 0; j < t.cols; ++j) {
                const XLOPER12& x = t.cells[static_cast<size_t>(r) * t.cols + j];
                if (x.xltype == xltypeStr) {
                    const XStringView text(x.val.str + 1, x.val.str[0]);
                    FoldCaseTo(text, end);
                    end += text.size();
                } else {
                    std::memcpy(end, &x.val.num, sizeof(double));
                    end += sizeof(double) / sizeof(XCHAR);
                }
                *end++ = 0;
            }
            const size_t size = static_cast<size_t>(end - key);
            const auto [it, added] =
                index.try_emplace(Key{XStringView(key, size), xll::HashXChars(key, size)}, firstRow.size());
            if (added) firstRow.push_back(r);
            else end = key;
        }
    }
};

// The distinct rows copied into an answer, as a list shows them.
void PlainList(const Table& t, const PlainCount& counted) {
    xll::CXlOper answer;
    answer.AllocArray(static_cast<int64_t>(counted.firstRow.size()), t.cols);
    answer.CopyRowsIn(0, t.cells.data(), t.cols, counted.firstRow, t.cols);
    benchmark::DoNotOptimize(answer.Ptr());
}

// LibreOffice's time for the same query on the same rows, from the race
// (LibreOffice Calc 25.2): ROWS(UNIQUE()) for COUNTDISTINCTS, UNIQUE() for
// LISTDISTINCTS; 0 where the race had no such case.
double LibreOfficeMs(const char* function, int distinct, int cols) {
    if (cols != 1) return 0;
    if (std::string_view(function) == "COUNTDISTINCTS") return distinct == 1000 ? 266 : 1713;
    if (std::string_view(function) == "LISTDISTINCTS") return distinct == 1000 ? 269 : 2178;
    return 0;
}

void ReportLibreOffice(benchmark::State& state, const char* function, int distinct, int cols, const char* formula) {
    const double lo = LibreOfficeMs(function, distinct, cols);
    if (lo == 0) return;
    state.SetLabel(std::string("LibreOffice: ") + formula);
    state.counters["libreoffice_ms"] = lo;
    state.counters["x_libreoffice"] = state.counters["ms_min"] / lo;
}

void BM_Distinct_COUNTDISTINCTS(benchmark::State& state) {
    bench::ConnectHost();
    const int distinct = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    const Table& t = Data({distinct, cols});
    standin::Oper missing;
    double answer = 0;
    bench::RunAgainstFloor(
        state,
        [&] {
            LPXLOPER12 r =
                COUNTDISTINCTS_12(const_cast<LPXLOPER12>(&t.array), missing.get(), missing.get(), missing.get());
            answer = r->val.num;
            if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
        },
        [&] { benchmark::DoNotOptimize(PlainCount(t).firstRow.size()); });
    state.counters["distinct"] = answer;
    bench::PerRow(state, kRows);
    ReportLibreOffice(state, "COUNTDISTINCTS", distinct, cols, "=ROWS(UNIQUE(A1:A1000000))");
}

// A list function with its defaults but Sort 0: the distinct rows (and, for
// LISTDISTINCTS.COUNT, their counts) in order of first appearance.
template <LPXLOPER12(XLL_CALL* Function)(XLL_PARAMS_6(LPXLOPER12))>
void RunList(benchmark::State& state, const char* name, const char* formula) {
    bench::ConnectHost();
    const int distinct = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    const Table& t = Data({distinct, cols});
    standin::Oper missing;
    int rows = 0;
    bench::RunAgainstFloor(
        state,
        [&] {
            LPXLOPER12 r = Function(const_cast<LPXLOPER12>(&t.array), missing.get(), missing.get(), missing.get(),
                                    missing.get(), missing.get());
            rows = (r->xltype & xltypeMask) == xltypeMulti ? r->val.array.rows : 1;
            if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
        },
        [&] { PlainList(t, PlainCount(t)); });
    state.counters["result_rows"] = rows;
    bench::PerRow(state, kRows);
    ReportLibreOffice(state, name, distinct, cols, formula);
}

void BM_Distinct_LISTDISTINCTS(benchmark::State& state) {
    RunList<&LISTDISTINCTS_12>(state, "LISTDISTINCTS", "=UNIQUE(A1:A1000000)");
}
void BM_Distinct_LISTDISTINCTS_COUNT(benchmark::State& state) {
    RunList<&LISTDISTINCTS_COUNT_12>(state, "LISTDISTINCTS.COUNT", "");
}

void Cases(benchmark::internal::Benchmark* b) {
    for (int distinct : {1000, 900000})
        for (int cols : {1, 5}) b->Args({distinct, cols});
}

BENCHMARK(BM_Distinct_COUNTDISTINCTS)->Apply(Cases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Distinct_LISTDISTINCTS)->Apply(Cases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Distinct_LISTDISTINCTS_COUNT)->Apply(Cases)->Unit(benchmark::kMillisecond);

}  // namespace
