// HDR.HSTACK of two tables of 100,000 rows and HDR.VSTACK of two tables of
// 16,384 columns: every header of the second table matches one of the
// first, in another order and another letter case. The floor is a plain
// hash join of the same headers: the first table's headers folded into a
// hash map, the second's folded and looked up, giving the column map. Run
// alone: --benchmark_filter=HeaderStack.
#include <benchmark/benchmark.h>

#include <boost/unordered/unordered_flat_map.hpp>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/case_fold.h"
#include "bench/bench_support.h"
#include "standin/excel.h"
#include "standin/oper.h"
#include "toolkit/entry_params.h"

XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL HDR_VSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL HDR_HSTACK_12(XLL_PARAMS_30(LPXLOPER12));

namespace {

using Entry = LPXLOPER12(XLL_CALL*)(XLL_PARAMS_30(LPXLOPER12));

// Two tables of `keys` headers along their header line (a column for
// HDR.HSTACK, a row for HDR.VSTACK) and one line of numbers beside it; the
// second table's headers are the first's shuffled and upper-cased.
struct Tables {
    standin::Oper first, second;
    std::vector<std::u16string> firstHeaders, secondHeaders;
};

Tables MakeTables(int keys, bool vertical) {
    Tables t;
    std::mt19937 rng(7);
    for (int k = 0; k < keys; ++k) {
        const std::string name = "Column-" + std::to_string(k) + "-straße";
        t.firstHeaders.push_back(standin::Utf16(name));
    }
    t.secondHeaders = t.firstHeaders;
    std::shuffle(t.secondHeaders.begin(), t.secondHeaders.end(), rng);
    for (std::u16string& h : t.secondHeaders)
        for (char16_t& c : h)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    auto table = [&](const std::vector<std::u16string>& headers, double base) {
        std::vector<standin::Value> cells(static_cast<size_t>(keys) * 2);
        for (int k = 0; k < keys; ++k) {
            // Vertical: row 0 the headers, row 1 the data; horizontal: column 0, column 1.
            const size_t head = vertical ? static_cast<size_t>(k) : static_cast<size_t>(k) * 2;
            const size_t data = vertical ? static_cast<size_t>(keys + k) : static_cast<size_t>(k) * 2 + 1;
            cells[head] = standin::Value::Text(headers[static_cast<size_t>(k)]);
            cells[data] = standin::Value::Number(base + k);
        }
        return vertical ? standin::Oper::Array(2, keys, cells) : standin::Oper::Array(keys, 2, cells);
    };
    t.first = table(t.firstHeaders, 0);
    t.second = table(t.secondHeaders, 0.5);
    return t;
}

template <size_t... I>
LPXLOPER12 CallEntry(Entry fn, std::array<LPXLOPER12, 30>& p, std::index_sequence<I...>) {
    return fn(p[I]...);
}

// The plain hash join: the column of the first table's header that each of
// the second table's headers names.
size_t PlainHashJoin(const Tables& t, std::vector<int>& map) {
    boost::unordered_flat_map<XString, int> index;
    index.reserve(t.firstHeaders.size());
    XString folded;
    for (size_t k = 0; k < t.firstHeaders.size(); ++k) {
        FoldCaseInto(xll::XStringView(reinterpret_cast<const XCHAR*>(t.firstHeaders[k].data()), t.firstHeaders[k].size()),
                     folded);
        index.try_emplace(folded, static_cast<int>(k));
    }
    map.assign(t.secondHeaders.size(), -1);
    size_t found = 0;
    for (size_t j = 0; j < t.secondHeaders.size(); ++j) {
        FoldCaseInto(xll::XStringView(reinterpret_cast<const XCHAR*>(t.secondHeaders[j].data()), t.secondHeaders[j].size()),
                     folded);
        if (const auto hit = index.find(folded); hit != index.end()) {
            map[j] = hit->second;
            ++found;
        }
    }
    return found;
}

void HeaderStack(benchmark::State& state, Entry fn, bool vertical) {
    const int keys = static_cast<int>(state.range(0));
    standin::Excel excel;
    bench::ConnectCounting();
    const Tables t = MakeTables(keys, vertical);
    std::vector<standin::Oper> args(30);  // Fill omitted: #N/A
    args[1] = t.first;
    args[2] = t.second;
    std::array<LPXLOPER12, 30> p;
    for (size_t i = 0; i < p.size(); ++i) p[i] = args[i].get();
    int answerRows = 0, answerCols = 0;
    std::vector<int> map;
    bench::RunAgainstFloor(
        state,
        [&] {
            LPXLOPER12 r = CallEntry(fn, p, std::make_index_sequence<30>{});
            answerRows = r->val.array.rows;
            answerCols = r->val.array.columns;
            xlAutoFree12(r);
        },
        [&] { benchmark::DoNotOptimize(PlainHashJoin(t, map)); });
    state.counters["answer_cells"] = static_cast<double>(answerRows) * answerCols;
}

void BM_HeaderStack_HdrHStack(benchmark::State& state) { HeaderStack(state, &HDR_HSTACK_12, false); }
void BM_HeaderStack_HdrVStack(benchmark::State& state) { HeaderStack(state, &HDR_VSTACK_12, true); }

}  // namespace

BENCHMARK(BM_HeaderStack_HdrHStack)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderStack_HdrVStack)->Arg(16384)->Unit(benchmark::kMillisecond);
