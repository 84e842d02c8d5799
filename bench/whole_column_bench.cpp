// Whole columns handed over as values, on an 11-row sheet. Excel turns
// Data!A:E into a 1,048,576 x 5 array before the call (done once here,
// outside the timing: it is Excel's work) and the function answers for every
// row of it:
//  - HSTACK(Data!A:E, Data!A1:B2): a 1,048,576 x 7 result;
//  - AMATCH2(Data!A:A, Data!A1:A11) from a 1,048,576-row calling range: a
//    million keys, ten of them not empty.
// And whole columns handed over as references, read down to their last value
// on a calculation thread:
//  - COUNTDISTINCTS(Data!A:A) with the sheet's used rows unknown (no main-
//    thread call yet) and cached; its floor a hash set of the ten items.
// call_peak_MB is how far one call raised resident memory (its result
// included); callbacks the number of calls into Excel per call.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "addin/app.h"
#include "memory/stores.h"
#include "toolkit/platform.h"

#include "bench/memory.h"
#include "lookup/advanced_lookup.h"
#include "standin/excel.h"
#include "standin/oper.h"
#include "toolkit/entry_params.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);
XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL HSTACK_12(XLL_PARAMS_30(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL COUNTDISTINCTS_12(XLL_PARAMS_4(LPXLOPER12));

namespace {

constexpr int kLastRow = 1048575;
std::atomic<int> gCallbacks{0};

int XLL_CALL CountingCallback(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result) {
    ++gCallbacks;
    return standin::Excel::Callback(xlfn, count, opers, result);
}

// The 11-row sheet and the values Excel makes of its whole columns.
struct Workbook {
    standin::Excel excel;
    standin::Sheet* data;
    XLOPER12 columnsAtoE{}, columnA{};

    Workbook() {
        SetExcel12EntryPt(&CountingCallback);
        data = &excel.AddSheet(L"Book1", L"Data");
        const char16_t* header[] = {u"Item", u"Category", u"Price", u"Qty", u"Date"};
        for (int c = 0; c < 5; ++c) data->SetText(0, c, header[c]);
        for (int r = 1; r <= 10; ++r) {
            data->SetText(r, 0, r % 2 ? u"apple" : u"cherry");
            data->SetText(r, 1, u"fruit");
            for (int c = 2; c < 5; ++c) data->SetNumber(r, c, r * c);
        }
        Coerce(standin::Excel::RefTo(*data, 0, 0, kLastRow, 4), columnsAtoE);
        Coerce(standin::Excel::RefTo(*data, 0, 0, kLastRow, 0), columnA);
    }
    ~Workbook() {
        LPXLOPER12 give[] = {&columnsAtoE, &columnA};
        standin::Excel::Callback(xlFree, 2, give, nullptr);
    }
    void Coerce(standin::Oper ref, XLOPER12& out) {
        LPXLOPER12 args[] = {ref.get()};
        if (standin::Excel::Callback(xlCoerce, 1, args, &out) != xlretSuccess) out.xltype = xltypeErr;
    }
};

void Report(benchmark::State& state, double residentBeforeMB, int callbacks) {
    state.counters["call_peak_MB"] = StatusMB("VmHWM") - residentBeforeMB;
    state.counters["callbacks"] = callbacks;
}

template <size_t... I>
LPXLOPER12 CallStack(std::array<LPXLOPER12, 30>& p, std::index_sequence<I...>) {
    return HSTACK_12(p[I]...);
}

void BM_HStackWholeColumnsOfElevenRows(benchmark::State& state) {
    Workbook b;
    standin::Oper omitted, corner = standin::Excel::RefTo(*b.data, 0, 0, 1, 1);
    XLOPER12 cornerValues{};
    b.Coerce(corner, cornerValues);
    std::array<LPXLOPER12, 30> p;
    p.fill(omitted.get());
    p[1] = &b.columnsAtoE;
    p[2] = &cornerValues;
    auto once = [&] {
        LPXLOPER12 r = CallStack(p, std::make_index_sequence<30>{});
        if ((r->xltype & xltypeMask) != xltypeMulti || r->val.array.rows != kLastRow + 1 || r->val.array.columns != 7)
            state.SkipWithError("wrong answer");
        xlAutoFree12(r);
    };
    once();  // warm-up: the allocator may keep the memory for the timed calls
    const double before = StartPeakMeasure();
    gCallbacks = 0;
    for (auto _ : state) once();
    Report(state, before, gCallbacks / static_cast<int>(state.iterations()));
    LPXLOPER12 give[] = {&cornerValues};
    standin::Excel::Callback(xlFree, 1, give, nullptr);
}

void BM_AMatch2WholeColumnKeysOfElevenRows(benchmark::State& state) {
    Workbook b;
    standin::Oper omitted, range = standin::Excel::RefTo(*b.data, 0, 0, 10, 0);
    standin::Excel::SetCaller(*b.data, 0, 7, kLastRow, 7);
    auto once = [&] {
        LPXLOPER12 r = AMATCH2_12(&b.columnA, range.get(), omitted.get(), omitted.get(), omitted.get(), omitted.get());
        if ((r->xltype & xltypeMask) != xltypeMulti || r->val.array.rows != kLastRow + 1)
            state.SkipWithError("wrong answer");
        xlAutoFree12(r);
    };
    once();
    const double before = StartPeakMeasure();
    gCallbacks = 0;
    for (auto _ : state) once();
    Report(state, before, gCallbacks / static_cast<int>(state.iterations()));
    standin::Excel::ClearCaller();
}

// COUNTDISTINCTS(Data!A:A) on a calculation thread; `cached`: after one
// main-thread call cached the sheet's used rows.
void CountDistinctsWholeColumn(benchmark::State& state, bool cached) {
    Workbook b;
    const int mainBefore = static_cast<int>(MainThreadId), versionBefore = ExcelVersion;
    ExcelVersion = 16;
    DestroyStore(UsedTopBottomCache);
    standin::Oper column = standin::Excel::RefTo(*b.data, 0, 0, kLastRow, 0), omitted;
    auto once = [&] {
        LPXLOPER12 r = COUNTDISTINCTS_12(column.get(), omitted.get(), omitted.get(), omitted.get());
        if ((r->xltype & xltypeMask) != xltypeNum || r->val.num != 3) state.SkipWithError("wrong answer");
        xlAutoFree12(r);
    };
    if (cached) {
        MainThreadId = xll::platform::CurrentThreadId();
        once();
    }
    MainThreadId = 0;  // this thread is a calculation thread
    standin::Excel::SetCalculationThread(true);
    once();
    const double before = StartPeakMeasure();
    gCallbacks = 0;
    for (auto _ : state) once();
    Report(state, before, gCallbacks / static_cast<int>(state.iterations()));
    standin::Excel::SetCalculationThread(false);
    DestroyStore(UsedTopBottomCache);
    MainThreadId = static_cast<uint32_t>(mainBefore);
    ExcelVersion = versionBefore;
}

void BM_CountDistinctsWholeColumnUsedRowsUnknown(benchmark::State& state) { CountDistinctsWholeColumn(state, false); }
void BM_CountDistinctsWholeColumnUsedRowsCached(benchmark::State& state) { CountDistinctsWholeColumn(state, true); }

// The floor: the header and ten items of column A into a hash set.
void BM_CountDistinctsWholeColumnFloor(benchmark::State& state) {
    std::vector<std::u16string> items = {u"Item"};
    for (int r = 1; r <= 10; ++r) items.push_back(r % 2 ? u"apple" : u"cherry");
    for (auto _ : state) {
        std::unordered_set<std::u16string> distinct(items.begin(), items.end());
        benchmark::DoNotOptimize(distinct.size());
    }
}

}  // namespace

BENCHMARK(BM_CountDistinctsWholeColumnUsedRowsUnknown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountDistinctsWholeColumnUsedRowsCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountDistinctsWholeColumnFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HStackWholeColumnsOfElevenRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AMatch2WholeColumnKeysOfElevenRows)->Unit(benchmark::kMillisecond);
