// The advanced lookups on large tables, with the stand-in as Excel:
//  - AVLOOKUP2 from 10,000 one-key formulas (10,000 calling cells) against an
//    unsorted 100,000-row table: a first calculation (nothing remembered: each
//    key is searched with Excel's MATCH) and a recalculation (each key checked
//    at its remembered row), on 1 and 8 calculation threads;
//  - one AMATCH2 array formula with 10,000 keys, first calculation and
//    recalculation;
//  - Case.AMATCH2 (its own bisection) with 100,000 keys into a sorted
//    1,000,000-row column.
// ns_per_key is the time per key looked up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "lookup/advanced_lookup.h"
#include "bench/formulas.h"
#include "standin/excel.h"
#include "standin/oper.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);
XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);

namespace {

constexpr int kTableRows = 100000, kCallers = 10000;
constexpr int kSortedRows = 1000000, kSortedKeys = 100000;

std::u16string Id(int n) {
    std::string s = "id" + std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The workbook: Data!A:B an unsorted table of text ids and numbers, Data!D a
// sorted column of numbers; formulas live on sheet Calc.
struct Workbook {
    standin::Excel excel;
    standin::Sheet* data;
    standin::Sheet* calc;
    standin::Oper table, sortedColumn;
    std::vector<standin::Oper> keys;  // one per calling cell
    standin::Oper keyColumn;          // the same keys as one array
    standin::Oper sortedKeys;
    standin::Oper omitted, noMemory, ascending;

    Workbook() {
        SetExcel12EntryPt(&standin::Excel::Callback);
        data = &excel.AddSheet(L"Book1.xlsx", L"Data");
        calc = &excel.AddSheet(L"Book1.xlsx", L"Calc");
        std::mt19937 rng(42);
        std::vector<int> ids(kTableRows);
        std::iota(ids.begin(), ids.end(), 1);
        std::shuffle(ids.begin(), ids.end(), rng);
        for (int r = 0; r < kTableRows; ++r) {
            data->Set(r, 0, standin::Value::Text(Id(ids[r])));
            data->Set(r, 1, standin::Value::Number(ids[r] * 10));
        }
        table = standin::Excel::RefTo(*data, 0, 0, kTableRows - 1, 1);
        std::uniform_int_distribution<int> anyId(1, kTableRows);
        std::vector<standin::Value> column;
        for (int i = 0; i < kCallers; ++i) {
            std::u16string id = Id(anyId(rng));
            keys.push_back(standin::Oper::Str(std::u16string_view(id)));
            column.push_back(standin::Value::Text(id));
        }
        keyColumn = standin::Oper::Array(kCallers, 1, column);

        for (int r = 0; r < kSortedRows; ++r) data->Set(r, 3, standin::Value::Number(r * 2));
        sortedColumn = standin::Excel::RefTo(*data, 0, 3, kSortedRows - 1, 3);
        std::uniform_int_distribution<int> anyRow(0, kSortedRows - 1);
        std::vector<standin::Value> sorted;
        for (int i = 0; i < kSortedKeys; ++i) sorted.push_back(standin::Value::Number(anyRow(rng) * 2));
        sortedKeys = standin::Oper::Array(kSortedKeys, 1, sorted);
        noMemory = standin::Oper::Num(0);
        ascending = standin::Oper::Bool(true);
    }
};

Workbook& Book() {
    static Workbook book;
    book.excel.MakeCurrent();  // other benchmark files keep stand-ins of their own
    return book;
}

void Free(LPXLOPER12 r) {
    if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
}

void ReportPerKey(benchmark::State& state, int keysPerIteration) {
    state.counters["ns_per_key"] = benchmark::Counter(static_cast<double>(state.iterations()) * keysPerIteration,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The 10,000 one-key formulas Calc!B1:B10000, shared out among the threads.
int CalculateFormulas(int threads) {
    Workbook& b = Book();
    return bench::CalculateFormulas(*b.calc, kCallers, threads, [&](int i) {
        standin::Oper answer = standin::Oper::Num(2);
        LPXLOPER12 r = AVLOOKUP2_12(b.keys[i].get(), b.table.get(), answer.get(), b.omitted.get(), b.omitted.get(),
                                    b.omitted.get(), b.omitted.get());
        const bool right = (r->xltype & xltypeMask) == xltypeNum;
        Free(r);
        return right;
    });
}

void BM_AVLOOKUP2_FirstCalculation(benchmark::State& state) {
    Book();
    const int threads = static_cast<int>(state.range(0));
    bench::FirstCalculations(state, [&] { return CalculateFormulas(threads); });
    ReportPerKey(state, kCallers);
}

void BM_AVLOOKUP2_Recalculation(benchmark::State& state) {
    Book();
    const int threads = static_cast<int>(state.range(0));
    bench::Recalculations(state, [&] { return CalculateFormulas(threads); });
    ReportPerKey(state, kCallers);
}

// One AMATCH2 array formula in Calc!D1:D10000 over the 10,000 keys.
void MatchArrayFormula(benchmark::State& state) {
    Workbook& b = Book();
    standin::Excel::SetCaller(*b.calc, 0, 3, kCallers - 1, 3);
    LPXLOPER12 r = AMATCH2_12(b.keyColumn.get(), b.table.get(), b.omitted.get(), b.omitted.get(), b.omitted.get(),
                              b.omitted.get());
    if ((r->xltype & xltypeMask) != xltypeMulti || r->val.array.rows != kCallers) state.SkipWithError("wrong answer");
    Free(r);
}

void BM_AMATCH2_ArrayFormula_FirstCalculation(benchmark::State& state) {
    Book();
    for (auto _ : state) {
        state.PauseTiming();
        bench::ForgetPositions();
        state.ResumeTiming();
        MatchArrayFormula(state);
    }
    ReportPerKey(state, kCallers);
}

void BM_AMATCH2_ArrayFormula_Recalculation(benchmark::State& state) {
    Book();
    bench::ForgetPositions();
    MatchArrayFormula(state);
    for (auto _ : state) MatchArrayFormula(state);
    ReportPerKey(state, kCallers);
}

void BM_CaseAMATCH2_Bisection(benchmark::State& state) {
    Workbook& b = Book();
    standin::Excel::SetCaller(*b.calc, 0, 5, kSortedKeys - 1, 5);
    for (auto _ : state) {
        LPXLOPER12 r = Case_AMATCH2_12(b.sortedKeys.get(), b.sortedColumn.get(), b.ascending.get(), b.omitted.get(),
                                       b.omitted.get(), b.omitted.get());
        if ((r->xltype & xltypeMask) != xltypeMulti || r->val.array.rows != kSortedKeys) state.SkipWithError("wrong answer");
        Free(r);
    }
    ReportPerKey(state, kSortedKeys);
}

BENCHMARK(BM_AVLOOKUP2_FirstCalculation)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AVLOOKUP2_Recalculation)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AMATCH2_ArrayFormula_FirstCalculation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AMATCH2_ArrayFormula_Recalculation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaseAMATCH2_Bisection)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
