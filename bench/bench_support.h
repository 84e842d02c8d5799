// What the query benchmarks report beside their time: the callbacks into
// Excel one call makes (counted on the way to the stand-in), and the floor, a
// plain loop doing the same work measured in the same run; plus that plain
// loop's pieces: reading a column through one xlCoerce as any add-in must,
// and the simple conditions it tests.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "standin/excel.h"
#include "toolkit/xlcall.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);

namespace bench {

// ------------------------------------------------------------ callbacks

inline std::atomic<long long>& CallbackCount() {
    static std::atomic<long long> count{0};
    return count;
}

// Counts each callback, then lets the stand-in answer it.
inline int XLL_CALL CountingCallback(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result) {
    CallbackCount().fetch_add(1, std::memory_order_relaxed);
    return standin::Excel::Callback(xlfn, count, opers, result);
}

// Connects the add-in to the current stand-in through the counter.
inline void ConnectCounting() { SetExcel12EntryPt(&CountingCallback); }

// ------------------------------------------------------------ timing

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The fastest of `runs` runs of fn, in ms.
template <class Fn>
double FastestMs(int runs, Fn fn) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        fn();
        best = std::min(best, MsSince(start));
    }
    return best;
}

// Runs the benchmark loop over `call`, then reports: ms_min (the fastest
// call), callbacks (per call), floor_ms (the fastest of the plain loop's runs
// in this same run) and x_floor (ms_min over floor_ms).
template <class Call, class Floor>
void RunAgainstFloor(benchmark::State& state, Call call, Floor floor) {
    double best = 1e300;
    long long calls = 0;
    const long long before = CallbackCount().load();
    for (auto _ : state) {
        const auto start = Clock::now();
        call();
        best = std::min(best, MsSince(start));
        ++calls;
    }
    const long long callbacks = CallbackCount().load() - before;
    const double floorMs = FastestMs(std::max(5, static_cast<int>(std::min<long long>(calls, 30))), floor);
    state.counters["ms_min"] = best;
    state.counters["callbacks"] = calls ? static_cast<double>(callbacks) / static_cast<double>(calls) : 0;
    state.counters["floor_ms"] = floorMs;
    state.counters["x_floor"] = best / floorMs;
}

// ------------------------------------------------------------ the plain loop's pieces

// Rows first..last of one column, read through one xlCoerce as any add-in
// must read them, and given back with xlFree.
class CoercedColumn {
public:
    explicit CoercedColumn(const XLOPER12& reference) {
        XLOPER12 ref = reference;
        LPXLOPER12 args[] = {&ref};
        if (standin::Excel::Callback(xlCoerce, 1, args, &values_) != xlretSuccess) values_.xltype = xltypeNil;
    }
    ~CoercedColumn() {
        LPXLOPER12 args[] = {&values_};
        standin::Excel::Callback(xlFree, 1, args, nullptr);
    }
    CoercedColumn(const CoercedColumn&) = delete;
    CoercedColumn& operator=(const CoercedColumn&) = delete;
    const XLOPER12& operator[](size_t row) const { return values_.val.array.lparray[row]; }

private:
    XLOPER12 values_{};
};

// One simple condition of the plain loop on a coerced cell.
struct Condition {
    enum Kind { NumLess, NumAtLeast, TextEqual, TextNotEqual } kind;
    double number = 0;
    std::u16string text;

    bool operator()(const XLOPER12& cell) const {
        switch (kind) {
            case NumLess: return (cell.xltype & xltypeMask) == xltypeNum && cell.val.num < number;
            case NumAtLeast: return (cell.xltype & xltypeMask) == xltypeNum && cell.val.num >= number;
            default: {
                const bool text = (cell.xltype & xltypeMask) == xltypeStr;
                const bool equal = text && static_cast<size_t>(cell.val.str[0]) == this->text.size() &&
                                   std::memcmp(cell.val.str + 1, this->text.data(), this->text.size() * 2) == 0;
                return kind == TextEqual ? equal : !equal;
            }
        }
    }
};

}  // namespace bench
