// The team's speed targets on a 200,000 x 5 sheet held by the stand-in for
// Excel (its coercion counted in every figure), each beside a plain C++ loop
// doing the same work over the same data in plain vectors:
//  - ASUMIFS with 3 criteria (a text equality and a date range ">=", "<");
//  - FILTER.IFS with 2 criteria (a text equality and a number ">="), every
//    column of the selected rows returned;
//  - 1,000 exact AVLOOKUP2 lookups with no memory (each a first
//    calculation), one calling cell each, keys spread over the table.
// Counters: rows scanned, selected rows (or lookups), ns per row (or lookup);
// each also reports its callbacks into Excel (per call; the lookups also per
// lookup), the fastest call (ms_min), the plain loop over the same XLOPER12
// data read through one coercion per column (floor_ms, x_floor) and the
// plain loop over vectors (vector_loop_ms), each measured in the same run.
// Run these alone (--benchmark_filter=Targets): other benchmark files build
// their own stand-in, and only the latest one built answers the callbacks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "lookup/advanced_lookup.h"
#include "standin/excel.h"
#include "standin/oper.h"
#include "toolkit/entry_params.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);
XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL FILTER_IFS_12(XLL_PARAMS_39(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL ASUMIFS_12(XLL_PARAMS_39(LPXLOPER12));

namespace {

using standin::Oper;
using Query39 = LPXLOPER12 (*)(XLL_PARAMS_39(LPXLOPER12));

constexpr int kRows = 200000, kLookups = 1000;
enum Col { kId, kRegion, kDate, kAmount, kProduct, kCols };
const char* const kLabels[kCols] = {"Id", "Region", "Date", "Amount", "Product"};
const char* const kRegions[] = {"north", "south", "east", "west", "centre", "coast", "hills", "isles"};

// The criteria, as the worksheet functions and the plain loops read them.
const char* const kEast = "east";
constexpr double kDateFrom = 45500, kDateTo = 46000, kAmountFrom = 500;

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Data!A1:E200001 (labels in row 1) and the same columns as plain vectors;
// the calling cells of the lookups are on sheet Calc.
struct Workbook {
    standin::Excel excel;
    standin::Sheet* data = nullptr;
    standin::Sheet* calc = nullptr;
    Oper range, table;  // with and without the label row
    std::vector<double> id, date, amount;
    std::vector<std::u16string> region, product;
    std::vector<Oper> keys;        // one lookup key per calling cell
    std::vector<double> keyValues;  // the same keys for the plain search

    Workbook() {
        SetExcel12EntryPt(&standin::Excel::Callback);
        data = &excel.AddSheet(L"Book1.xlsx", L"Data");
        calc = &excel.AddSheet(L"Book1.xlsx", L"Calc");
        std::mt19937 rng(11);
        std::vector<int> ids(kRows);
        std::iota(ids.begin(), ids.end(), 1);
        std::shuffle(ids.begin(), ids.end(), rng);
        for (int c = 0; c < kCols; ++c) data->SetText(0, c, U16(kLabels[c]));
        char buf[16];
        for (int i = 0; i < kRows; ++i) {
            const int r = i + 1;
            id.push_back(ids[i]);
            region.push_back(U16(kRegions[rng() % 8]));
            date.push_back(45000 + rng() % 1826);
            amount.push_back((rng() % 100000) / 100.0);  // [0, 1000)
            std::snprintf(buf, sizeof buf, "p%03u", static_cast<unsigned>(rng() % 500));
            product.push_back(U16(buf));
            data->SetNumber(r, kId, id[i]);
            data->SetText(r, kRegion, region[i]);
            data->SetNumber(r, kDate, date[i]);
            data->SetNumber(r, kAmount, amount[i]);
            data->SetText(r, kProduct, product[i]);
        }
        range = standin::Excel::RefTo(*data, 0, 0, kRows, kCols - 1);
        table = standin::Excel::RefTo(*data, 1, 0, kRows, kCols - 1);
        for (int k = 0; k < kLookups; ++k) {
            const double key = id[static_cast<size_t>(k) * (kRows / kLookups) + rng() % (kRows / kLookups)];
            keyValues.push_back(key);
            keys.push_back(Oper::Num(key));
        }
    }
};

Workbook& Book() {
    static Workbook book;
    return book;
}

// Makes this workbook's stand-in the one answering the callbacks, through
// the callback counter.
bool Connected(benchmark::State&) {
    Book().excel.MakeCurrent();
    bench::ConnectCounting();
    return true;
}

// The plain loop over the XLOPER12 data: the columns it needs, each read
// through one coercion (rows 1 to kRows of the sheet).
struct Columns {
    std::vector<std::unique_ptr<bench::CoercedColumn>> byColumn = std::vector<std::unique_ptr<bench::CoercedColumn>>(kCols);
    explicit Columns(std::initializer_list<int> wanted) {
        for (int c : wanted)
            byColumn[c] = std::make_unique<bench::CoercedColumn>(standin::Excel::RefTo(*Book().data, 1, c, kRows, c).raw());
    }
    const XLOPER12& operator()(int c, int i) const { return (*byColumn[c])[static_cast<size_t>(i)]; }
};

void Free(LPXLOPER12 r) {
    if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
}

void PerItem(benchmark::State& state, int items, const char* name) {
    state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * items,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <size_t... I>
LPXLOPER12 Expand(Query39 fn, std::array<LPXLOPER12, 39>& a, std::index_sequence<I...>) {
    return fn(a[I]...);
}

// One query call with the (column label, criterion) pairs; the result is
// handed to `read` and then freed as Excel frees it.
template <class Read>
void RunQuery(Query39 fn, Oper& ret, std::vector<std::pair<Oper, Oper>>& pairs, Read read) {
    static Oper missing;
    Oper nSorted = Oper::Num(0);
    std::array<LPXLOPER12, 39> a{};
    a.fill(missing.get());
    a[0] = nSorted.get(), a[1] = Book().range.get(), a[2] = ret.get();
    for (size_t k = 0; k < pairs.size(); ++k) a[3 + 2 * k] = pairs[k].first.get(), a[4 + 2 * k] = pairs[k].second.get();
    LPXLOPER12 r = Expand(fn, a, std::make_index_sequence<39>{});
    read(*r);
    Free(r);
}

Oper Label(int c) { return Oper::Str(U16(kLabels[c])); }
Oper Crit(const std::string& op, double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%g", op.c_str(), v);
    return Oper::Str(U16(buf));
}

double VectorSum3(const Workbook& b) {
    const std::u16string region = U16(kEast);
    double sum = 0;
    for (int i = 0; i < kRows; ++i)
        if (b.region[i] == region && b.date[i] >= kDateFrom && b.date[i] < kDateTo) sum += b.amount[i];
    return sum;
}

void BM_Targets_ASUMIFS_3Criteria(benchmark::State& state) {
    if (!Connected(state)) return;
    Workbook& b = Book();
    standin::Excel::SetCaller(*b.calc, 0, 0, 0, 0);
    Oper ret = Label(kAmount);
    std::vector<std::pair<Oper, Oper>> pairs = {{Label(kRegion), Oper::Str(U16(kEast))},
                                                      {Label(kDate), Crit(">=", kDateFrom)},
                                                      {Label(kDate), Crit("<", kDateTo)}};
    double sum = 0;
    const bench::Condition east{bench::Condition::TextEqual, 0, U16(kEast)};
    const bench::Condition from{bench::Condition::NumAtLeast, kDateFrom}, to{bench::Condition::NumLess, kDateTo};
    bench::RunAgainstFloor(
        state, [&] { RunQuery(&ASUMIFS_12, ret, pairs, [&](const XLOPER12& r) { sum = r.val.num; }); },
        [&] {
            const Columns cols{kRegion, kDate, kAmount};
            double s = 0;
            for (int i = 0; i < kRows; ++i)
                if (east(cols(kRegion, i)) && from(cols(kDate, i)) && to(cols(kDate, i)) &&
                    (cols(kAmount, i).xltype & xltypeMask) == xltypeNum)
                    s += cols(kAmount, i).val.num;
            benchmark::DoNotOptimize(s);
        });
    state.counters["vector_loop_ms"] = bench::FastestMs(30, [&] { benchmark::DoNotOptimize(VectorSum3(b)); });
    state.counters["sum"] = sum;
    PerItem(state, kRows, "ns_per_row");
}

void BM_Targets_PlainLoop_Sum3Conditions(benchmark::State& state) {
    Workbook& b = Book();
    double sum = 0;
    for (auto _ : state) {
        sum = VectorSum3(b);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["sum"] = sum;
    PerItem(state, kRows, "ns_per_row");
}

// The selected rows copied, every column, as a filter hands them back.
struct Row {
    double id;
    std::u16string region;
    double date, amount;
    std::u16string product;
};

size_t VectorFilter2(const Workbook& b) {
    const std::u16string region = U16(kEast);
    std::vector<Row> out;
    for (int i = 0; i < kRows; ++i)
        if (b.region[i] == region && b.amount[i] >= kAmountFrom)
            out.push_back({b.id[i], b.region[i], b.date[i], b.amount[i], b.product[i]});
    benchmark::DoNotOptimize(out.data());
    return out.size();
}

void BM_Targets_FILTERIFS_2Criteria(benchmark::State& state) {
    if (!Connected(state)) return;
    Workbook& b = Book();
    standin::Excel::SetCaller(*b.calc, 0, 2, 0, 2);
    Oper ret = Oper::Num(0);  // every column
    std::vector<std::pair<Oper, Oper>> pairs = {{Label(kRegion), Oper::Str(U16(kEast))},
                                                      {Label(kAmount), Crit(">=", kAmountFrom)}};
    int rows = 0;
    const bench::Condition east{bench::Condition::TextEqual, 0, U16(kEast)};
    const bench::Condition from{bench::Condition::NumAtLeast, kAmountFrom};
    bench::RunAgainstFloor(
        state,
        [&] {
            RunQuery(&FILTER_IFS_12, ret, pairs, [&](const XLOPER12& r) {
                rows = (r.xltype & xltypeMask) == xltypeMulti ? r.val.array.rows : 1;
            });
        },
        [&] {
            // Every column read once; the selected rows' cells copied into one
            // array, their texts into one block.
            const Columns cols{kId, kRegion, kDate, kAmount, kProduct};
            std::vector<int> selected;
            size_t units = 0;
            for (int i = 0; i < kRows; ++i) {
                if (!east(cols(kRegion, i)) || !from(cols(kAmount, i))) continue;
                selected.push_back(i);
                for (int c = 0; c < kCols; ++c)
                    if ((cols(c, i).xltype & xltypeMask) == xltypeStr) units += cols(c, i).val.str[0] + 1u;
            }
            std::vector<XLOPER12> out(selected.size() * kCols);
            std::vector<XCHAR> texts(units);
            size_t k = 0, t = 0;
            for (int i : selected) {
                for (int c = 0; c < kCols; ++c, ++k) {
                    out[k] = cols(c, i);
                    if ((out[k].xltype & xltypeMask) != xltypeStr) continue;
                    const size_t n = out[k].val.str[0] + 1u;
                    std::memcpy(&texts[t], out[k].val.str, n * sizeof(XCHAR));
                    out[k].val.str = &texts[t];
                    t += n;
                }
            }
            benchmark::DoNotOptimize(out.data());
        });
    state.counters["vector_loop_ms"] = bench::FastestMs(30, [&] { benchmark::DoNotOptimize(VectorFilter2(b)); });
    state.counters["result_rows"] = rows;
    PerItem(state, kRows, "ns_per_row");
}

void BM_Targets_PlainLoop_Filter2Conditions(benchmark::State& state) {
    Workbook& b = Book();
    size_t rows = 0;
    for (auto _ : state) rows = VectorFilter2(b);
    state.counters["result_rows"] = static_cast<double>(rows);
    PerItem(state, kRows, "ns_per_row");
}

// The plain loops of the lookups: 1,000 linear searches for the keys.
double VectorSearches(const Workbook& b) {
    double sum = 0;
    for (double key : b.keyValues) {
        const auto it = std::find(b.id.begin(), b.id.end(), key);
        sum += b.amount[static_cast<size_t>(it - b.id.begin())];
    }
    return sum;
}

void BM_Targets_AVLOOKUP2_1000Exact(benchmark::State& state) {
    if (!Connected(state)) return;
    Workbook& b = Book();
    Oper answer = Oper::Num(kAmount + 1), unsorted = Oper::Bool(false), exact = Oper::Bool(true), omitted,
         noMemory = Oper::Num(0);
    int wrong = 0;
    const long long before = bench::CallbackCount().load();
    bench::RunAgainstFloor(
        state,
        [&] {
            for (int k = 0; k < kLookups; ++k) {
                standin::Excel::SetCaller(*b.calc, k, 4, k, 4);
                LPXLOPER12 r = AVLOOKUP2_12(b.keys[k].get(), b.table.get(), answer.get(), unsorted.get(), exact.get(),
                                            omitted.get(), noMemory.get());
                if ((r->xltype & xltypeMask) != xltypeNum) ++wrong;
                Free(r);
            }
        },
        [&] {
            // The key and answer columns read once; each key searched for
            // among the coerced cells.
            const Columns cols{kId, kAmount};
            double sum = 0;
            for (double key : b.keyValues) {
                int i = 0;
                while (i < kRows && !((cols(kId, i).xltype & xltypeMask) == xltypeNum && cols(kId, i).val.num == key)) ++i;
                if (i < kRows) sum += cols(kAmount, i).val.num;
            }
            benchmark::DoNotOptimize(sum);
        });
    const long long callbacks = bench::CallbackCount().load() - before;
    if (wrong) state.SkipWithError("a lookup did not find its key");
    state.counters["callbacks_per_lookup"] =
        static_cast<double>(callbacks) / (static_cast<double>(state.iterations()) * kLookups);
    state.counters["vector_loop_ms"] = bench::FastestMs(5, [&] { benchmark::DoNotOptimize(VectorSearches(b)); });
    state.counters["lookups"] = kLookups;
    PerItem(state, kLookups, "ns_per_lookup");
}

void BM_Targets_PlainLoop_1000LinearSearches(benchmark::State& state) {
    Workbook& b = Book();
    double sum = 0;
    for (auto _ : state) {
        sum = VectorSearches(b);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["lookups"] = kLookups;
    PerItem(state, kLookups, "ns_per_lookup");
}

BENCHMARK(BM_Targets_ASUMIFS_3Criteria)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);
BENCHMARK(BM_Targets_PlainLoop_Sum3Conditions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Targets_FILTERIFS_2Criteria)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);
BENCHMARK(BM_Targets_PlainLoop_Filter2Conditions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Targets_AVLOOKUP2_1000Exact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Targets_PlainLoop_1000LinearSearches)->Unit(benchmark::kMillisecond);

}  // namespace
