// One-key formulas as Excel calculates them: each from its own calling cell,
// shared out among calculation threads, with the remembered positions
// emptied before a first calculation.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>

#include "memory/stores.h"
#include "standin/excel.h"

namespace bench {

// Empties the positions the lookups remember, as a first calculation finds them.
inline void ForgetPositions() {
    DestroyStore(RowIDStringStore);
    DestroyStore(RowIDLongStore);
}

// Calculates the formulas in rows 1..count of column B of `calc`, shared out
// among `threads` calculation threads: `call(i)` makes formula i's call from
// its cell and tells whether the answer is right. The wrong answers.
template <class Call>
int CalculateFormulas(const standin::Sheet& calc, int count, int threads, Call call) {
    std::atomic<int> wrong{0};
    standin::Excel::RunOnCalculationThreads(threads, [&](int t) {
        for (int i = t; i < count; i += threads) {
            standin::Excel::SetCaller(calc, i, 1, i, 1);
            if (!call(i)) ++wrong;
        }
    });
    return wrong.load();
}

// Times first calculations (nothing remembered) of `calculate()`, which
// answers its wrong answers.
template <class Calculate>
void FirstCalculations(benchmark::State& state, Calculate calculate) {
    for (auto _ : state) {
        state.PauseTiming();
        ForgetPositions();
        state.ResumeTiming();
        if (calculate() != 0) state.SkipWithError("wrong answers");
    }
}

// Times recalculations after one first calculation that remembers every row.
template <class Calculate>
void Recalculations(benchmark::State& state, Calculate calculate) {
    ForgetPositions();
    calculate();
    for (auto _ : state)
        if (calculate() != 0) state.SkipWithError("wrong answers");
}

}  // namespace bench
