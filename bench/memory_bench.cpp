// The value memory, MEMLOOKUP, the joins and the comparisons on large data,
// with the stand-in as Excel:
//  - MATCHES (type 4) and MISSMATCHES (type 3) of 200,000 x 5 against
//    200,000 x 5 on 2 key columns (a text and a number), against a plain C++
//    hash join over the same XLOPER12 cells (keys and join, then with the
//    joined rows copied out);
//  - COMPARE.LISTS of 200,000 texts against 200,000, and COMPARE per call;
//  - MEMLOOKUP from 10,000 formulas into 100,000 rows, first calculation and
//    recalculation on remembered positions, on 1 and 8 calculation threads;
//  - SETMEM and GETMEM of a 100,000 x 10 mixed array;
//  - Put_RowIDLongs and Get_RowIDLongs of 1,000,000 pairs.
// Counters: ns per row, key, cell, pair or call, and callbacks into Excel
// per call where the functions ask Excel anything.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "bench/formulas.h"
#include "memory/stores.h"
#include "standin/excel.h"
#include "standin/oper.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);
XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL MATCHES_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12,
                                          LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL MISSMATCHES_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL COMPARE_12(LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL COMPARE_LISTS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL MEMLOOKUP_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL SETMEM_12(LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL GETMEM_12(LPXLOPER12);
XLL_EXPORT int32_t XLL_CALL Put_RowIDLongs(const int32_t*, const int32_t*, int32_t);
XLL_EXPORT int32_t XLL_CALL Get_RowIDLongs(int32_t*, int32_t*);
XLL_EXPORT int32_t XLL_CALL Get_RowIDLong_Count();

namespace {

using standin::Oper;
using standin::Value;

constexpr int kJoinRows = 200000, kJoinCols = 5;
constexpr int kTableRows = 100000, kCallers = 10000;
constexpr int kMemRows = 100000, kMemCols = 10;
constexpr int kPairs = 1000000;

// The counter is atomic because the MEMLOOKUP formulas are shared out among up to 8 calculation
// threads. Benchmarks that report callbacks set it to zero just before their timed loop, so
// callbacks made during setup are not counted.
std::atomic<long> gCallbacks{0};
int XLL_CALL CountingCallback(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result) {
    ++gCallbacks;
    return standin::Excel::Callback(xlfn, count, opers, result);
}

std::u16string Text(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A table of `rows` data rows under a header: column 0 a text key, column 1
// a number key, then a number, a text and a number.
Oper JoinTable(int rows, unsigned seed, int keyDomain) {
    // Seeds 1 and 2 give the left and right tables different key sequences over the same domain.
    // Keys are drawn with replacement, so one k may occur on several rows.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> key(0, keyDomain - 1);
    std::vector<Value> cells;
    cells.reserve(static_cast<size_t>(rows + 1) * kJoinCols);
    // Row 0 is the header. Data rows therefore start at index 1, which is why PlainJoin starts at
    // i = 1 and the array has rows + 1 rows.
    for (const char* h : {"Code", "Group", "Qty", "Note", "Price"}) cells.push_back(Value::Text(Text(h)));
    for (int r = 0; r < rows; ++r) {
        const int k = key(rng);
        // The text key changes case with parity: k = 7 gives "K7" and k = 8 gives "k8". The number
        // key k % 97 follows from k, so the pair (text, number) is fixed by k alone.
        cells.push_back(Value::Text(Text((k % 2 ? "K" : "k") + std::to_string(k))));
        cells.push_back(Value::Number(k % 97));
        // Qty holds the row number and Price a quarter of it, so every data row differs outside
        // the key columns.
        cells.push_back(Value::Number(r));
        cells.push_back(Value::Text(Text("n" + std::to_string(r % 1000))));
        cells.push_back(Value::Number(r * 0.25));
    }
    return Oper::Array(rows + 1, kJoinCols, cells);
}

struct Workbook {
    standin::Excel excel;
    standin::Sheet* data;
    standin::Sheet* calc;
    Oper left, right, joinType4, antiJoinType3, keyColumns;
    Oper lookFor, lookIn, output1, omitted;
    Oper table, resultColumn;
    std::vector<Oper> keys;
    Oper memValue;

    Workbook() {
        data = &excel.AddSheet(L"Book1.xlsx", L"Data");
        calc = &excel.AddSheet(L"Book1.xlsx", L"Calc");
        // Distinct keys on each side, 90% of them shared.
        left = JoinTable(kJoinRows, 1, kJoinRows * 10 / 9);
        right = JoinTable(kJoinRows, 2, kJoinRows * 10 / 9);
        joinType4 = Oper::Num(4);
        antiJoinType3 = Oper::Num(3);
        // Row-major, so each of the two rows lists columns 1 and 2, the text key and the number
        // key of JoinTable.
        keyColumns = Oper::Array(2, 2, {Value::Number(1), Value::Number(2), Value::Number(1), Value::Number(2)});

        std::vector<Value> a, b;
        // lookFor holds "Item 0", "Item 3", "Item 6", … and lookIn holds "item 0", "item 2", "item
        // 4", …. The numbers overlap on multiples of 6, with the leading letter in a different
        // case: "Item 6" at i = 2 and "item 6" at i = 3.
        for (int i = 0; i < kJoinRows; ++i) {
            a.push_back(Value::Text(Text("Item " + std::to_string(i * 3))));
            b.push_back(Value::Text(Text("item " + std::to_string(i * 2))));
        }
        lookFor = Oper::Array(kJoinRows, 1, a);
        lookIn = Oper::Array(kJoinRows, 1, b);
        output1 = Oper::Num(1);

        // The shuffle leaves the Data!A:B ids unsorted. Every key drawn by anyId lies in
        // 1..kTableRows, so each key occurs in the table, where the value beside id n is 10n.
        std::mt19937 rng(7);
        std::vector<int> ids(kTableRows);
        std::iota(ids.begin(), ids.end(), 1);
        std::shuffle(ids.begin(), ids.end(), rng);
        for (int r = 0; r < kTableRows; ++r) {
            data->Set(r, 0, Value::Text(Text("id" + std::to_string(ids[r]))));
            data->Set(r, 1, Value::Number(ids[r] * 10));
        }
        table = standin::Excel::RefTo(*data, 0, 0, kTableRows - 1, 1);
        resultColumn = Oper::Num(2);
        std::uniform_int_distribution<int> anyId(1, kTableRows);
        for (int i = 0; i < kCallers; ++i) keys.push_back(Oper::Str(Text("id" + std::to_string(anyId(rng)))));

        std::vector<Value> mixed;
        // The cells cycle through text, number and boolean. A boolean takes i % 2, so i = 2 gives
        // FALSE and i = 5 gives TRUE. 333,334 of the 1,000,000 cells are texts.
        for (int i = 0; i < kMemRows * kMemCols; ++i)
            mixed.push_back(i % 3 == 0 ? Value::Text(Text("v" + std::to_string(i))) : i % 3 == 1 ? Value::Number(i)
                                                                                                 : Value::Bool(i % 2));
        memValue = Oper::Array(kMemRows, kMemCols, mixed);
    }
};

Workbook& Book() {
    // The workbook is built once, on first use, and shared by every benchmark in this file.
    static Workbook book;
    book.excel.MakeCurrent();  // other benchmark files keep stand-ins of their own
    SetExcel12EntryPt(&CountingCallback);
    return book;
}

// Only answers flagged xlbitDLLFree are handed back to xlAutoFree12.
void Free(LPXLOPER12 r) {
    if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
}

// A rate counter that is also inverted reports elapsed time divided by items done. For example, 5
// iterations with 400,000 input rows each give time / 2,000,000.
void PerItem(benchmark::State& state, double items, const char* name) {
    state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * items,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Divides callbacks since the last reset by the calls made. For example, 30,000 callbacks over 3
// iterations of 10,000 formulas give 1 per call.
void CallbacksPerCall(benchmark::State& state, double callsPerIteration) {
    state.counters["callbacks_per_call"] =
        static_cast<double>(gCallbacks.load()) / (static_cast<double>(state.iterations()) * callsPerIteration);
}

// ------------------------------------------------------------------ joins

int64_t ResultRows(LPXLOPER12 r) { return (r->xltype & xltypeMask) == xltypeMulti ? r->val.array.rows : 1; }

// Only the last iteration's row count is reported; every iteration works on the same inputs.
void BM_MATCHES_Type4(benchmark::State& state) {
    Workbook& b = Book();
    int64_t rows = 0;
    for (auto _ : state) {
        LPXLOPER12 r = MATCHES_12(b.left.get(), b.right.get(), b.joinType4.get(), b.keyColumns.get(), b.omitted.get(),
                                  b.omitted.get(), b.omitted.get());
        rows = ResultRows(r);
        Free(r);
    }
    state.counters["output_rows"] = static_cast<double>(rows);
    // Counts the data rows of both tables, without their headers.
    PerItem(state, 2.0 * kJoinRows, "ns_per_input_row");
}

void BM_MISSMATCHES_Type3(benchmark::State& state) {
    Workbook& b = Book();
    int64_t rows = 0;
    for (auto _ : state) {
        LPXLOPER12 r = MISSMATCHES_12(b.left.get(), b.right.get(), b.antiJoinType3.get(), b.keyColumns.get(),
                                      b.omitted.get());
        rows = ResultRows(r);
        Free(r);
    }
    state.counters["output_rows"] = static_cast<double>(rows);
    PerItem(state, 2.0 * kJoinRows, "ns_per_input_row");
}

// The floor: a plain hash join on the same cells, keyed by the text (as it
// stands) and the number, with std::unordered_multimap; optionally copying
// the joined rows out as MATCHES type 4 does.
struct PlainKey {
    // Views the text in place inside an XLOPER12 string. The key stays valid only while b.left or
    // b.right holds that cell.
    std::u16string_view text;
    double number;
    bool operator==(const PlainKey& o) const { return number == o.number && text == o.text; }
};
struct PlainHash {
    size_t operator()(const PlainKey& k) const {
        // Combines the two hashes by multiplying one by 31 and adding the other, so keys with the
        // same text and different numbers usually hash apart.
        return std::hash<std::u16string_view>()(k.text) * 31 + std::hash<double>()(k.number);
    }
};

// Expects row[0] to be a length-prefixed text and row[1] a number, which holds for JoinTable data
// rows but not for the header. For "K7", s[0] is 2 and the view covers the 2 characters from s +
// 1.
PlainKey KeyOf(const XLOPER12* row) {
    const XCHAR* s = row[0].val.str;
    return {std::u16string_view(reinterpret_cast<const char16_t*>(s + 1), static_cast<uint16_t>(s[0])), row[1].val.num};
}

// The index is rebuilt inside every iteration, so the floor pays for building it, as the measured
// functions do.
void PlainJoin(benchmark::State& state, bool output) {
    Workbook& b = Book();
    const XLOPER12* l = b.left.get()->val.array.lparray;
    const XLOPER12* r = b.right.get()->val.array.lparray;
    for (auto _ : state) {
        std::unordered_multimap<PlainKey, int, PlainHash> index;
        index.reserve(kJoinRows);
        // Indexes the right table's data rows. Row i starts at i * kJoinCols because row 0 is the
        // header.
        for (int i = 1; i <= kJoinRows; ++i) index.emplace(KeyOf(r + i * kJoinCols), i);
        std::vector<std::pair<int, int>> joined;
        // Sized for two pairs per left row; more matches than that only make the vector grow.
        joined.reserve(kJoinRows * 2);
        for (int i = 1; i <= kJoinRows; ++i) {
            auto [first, last] = index.equal_range(KeyOf(l + i * kJoinCols));
            // A left row without a match still yields one pair, with -1 for the right side.
            if (first == last) joined.emplace_back(i, -1);
            for (; first != last; ++first) joined.emplace_back(i, first->second);
        }
        if (output) {
            xll::CXlOper result;
            const xll::CXlOper fill = xll::CXlOper::Error(xlerrNull);
            // Every cell starts as #NULL!, so the right half of an unmatched row keeps that value;
            // only matched rows get the right table's cells.
            result.AllocArray(static_cast<int64_t>(joined.size()), 2 * kJoinCols, &fill);
            for (size_t k = 0; k < joined.size(); ++k) {
                for (int c = 0; c < kJoinCols; ++c) {
                    result.Cell(static_cast<int>(k), c).AssignCell(l[joined[k].first * kJoinCols + c]);
                    if (joined[k].second >= 0)
                        result.Cell(static_cast<int>(k), kJoinCols + c).AssignCell(r[joined[k].second * kJoinCols + c]);
                }
            }
            // The result is destroyed at the end of each iteration, so releasing it is timed too.
            benchmark::DoNotOptimize(result.Raw().xltype);
        }
        benchmark::DoNotOptimize(joined.data());
    }
    PerItem(state, 2.0 * kJoinRows, "ns_per_input_row");
}

void BM_PlainHashJoin_KeysAndJoin(benchmark::State& state) { PlainJoin(state, false); }
void BM_PlainHashJoin_WithOutput(benchmark::State& state) { PlainJoin(state, true); }

// ------------------------------------------------------------------ comparisons

void BM_COMPARE_LISTS(benchmark::State& state) {
    Workbook& b = Book();
    // The caller is Calc!F1:F200000, one row per item of lookFor, which the check on the answer's
    // row count matches.
    standin::Excel::SetCaller(*b.calc, 0, 5, kJoinRows - 1, 5);
    gCallbacks = 0;
    for (auto _ : state) {
        LPXLOPER12 r = COMPARE_LISTS_12(b.lookFor.get(), b.lookIn.get(), b.output1.get(), b.omitted.get());
        if (ResultRows(r) != kJoinRows) state.SkipWithError("wrong answer");
        Free(r);
    }
    PerItem(state, 2.0 * kJoinRows, "ns_per_item");
    CallbacksPerCall(state, 1);
}

void BM_COMPARE(benchmark::State& state) {
    Book();
    std::vector<Oper> texts;
    // Odd entries read "co-op i" and even ones "Coop i". Each call pairs entry i % 1000 with (7i +
    // 1) % 1000: call 0 compares "Coop 0" with "co-op 1", and call 1 compares "co-op 1" with
    // "co-op 8".
    for (int i = 0; i < 1000; ++i) texts.push_back(Oper::Str(Text((i % 2 ? "co-op " : "Coop ") + std::to_string(i))));
    Oper omitted;
    int i = 0;
    for (auto _ : state) {
        LPXLOPER12 r = COMPARE_12(texts[i % 1000].get(), texts[(i * 7 + 1) % 1000].get(), omitted.get());
        benchmark::DoNotOptimize(r->val.num);
        Free(r);
        ++i;
    }
    PerItem(state, 1, "ns_per_call");
}

// ------------------------------------------------------------------ MEMLOOKUP

// The 10,000 formulas Calc!B1:B10000, shared out among the threads.
int CalculateFormulas(int threads) {
    Workbook& b = Book();
    return bench::CalculateFormulas(*b.calc, kCallers, threads, [&](int i) {
        LPXLOPER12 r = MEMLOOKUP_12(b.keys[i].get(), b.table.get(), b.resultColumn.get(), b.omitted.get(),
                                    b.omitted.get(), b.omitted.get());
        // Every key exists in the table, so any answer other than a number counts as a wrong
        // answer.
        const bool right = (r->xltype & xltypeMask) == xltypeNum;
        Free(r);
        return right;
    });
}

void BM_MEMLOOKUP_FirstCalculation(benchmark::State& state) {
    Book();
    const int threads = static_cast<int>(state.range(0));
    gCallbacks = 0;
    for (auto _ : state) {
        // Forgetting positions is left out of the timing, so each iteration times a calculation
        // that starts with nothing remembered.
        state.PauseTiming();
        bench::ForgetPositions();
        state.ResumeTiming();
        if (CalculateFormulas(threads) != 0) state.SkipWithError("wrong answers");
    }
    PerItem(state, kCallers, "ns_per_formula");
    CallbacksPerCall(state, kCallers);
}

void BM_MEMLOOKUP_Recalculation(benchmark::State& state) {
    Book();
    const int threads = static_cast<int>(state.range(0));
    // Clears positions left by earlier benchmarks, so the untimed calculation below remembers
    // every row from scratch.
    bench::ForgetPositions();
    CalculateFormulas(threads);  // the first calculation remembers every row
    gCallbacks = 0;
    for (auto _ : state)
        if (CalculateFormulas(threads) != 0) state.SkipWithError("wrong answers");
    PerItem(state, kCallers, "ns_per_formula");
    CallbacksPerCall(state, kCallers);
}

// ------------------------------------------------------------------ SETMEM, GETMEM, the VBA exports

void BM_SETMEM(benchmark::State& state) {
    Workbook& b = Book();
    // Both SETMEM and GETMEM are called from the single cell Calc!J1.
    standin::Excel::SetCaller(*b.calc, 0, 9, 0, 9);
    Oper omitted;
    gCallbacks = 0;
    // Each answer is freed inside the loop, so its release is part of the time per cell.
    for (auto _ : state) Free(SETMEM_12(b.memValue.get(), omitted.get()));
    PerItem(state, double{kMemRows} * kMemCols, "ns_per_cell");
    CallbacksPerCall(state, 1);
}

void BM_GETMEM(benchmark::State& state) {
    Workbook& b = Book();
    standin::Excel::SetCaller(*b.calc, 0, 9, 0, 9);
    Oper omitted;
    // Stored once before the loop, from the same caller cell that GETMEM_12 is then called from.
    Free(SETMEM_12(b.memValue.get(), omitted.get()));
    gCallbacks = 0;
    for (auto _ : state) {
        LPXLOPER12 r = GETMEM_12(omitted.get());
        if (ResultRows(r) != kMemRows) state.SkipWithError("wrong answer");
        Free(r);
    }
    PerItem(state, double{kMemRows} * kMemCols, "ns_per_cell");
    CallbacksPerCall(state, 1);
}

// The floor of both: one plain deep copy of the same array, its cells into
// one fresh block and its texts into another (GETMEM makes one such copy,
// SETMEM two: the stored value and its answer).
void BM_PlainDeepCopy(benchmark::State& state) {
    Workbook& b = Book();
    const XLOPER12& src = *b.memValue.get();
    const size_t count = static_cast<size_t>(src.val.array.rows) * src.val.array.columns;
    for (auto _ : state) {
        size_t units = 0;
        // Counts text units inside the timed loop, as a copy must before it can size its text
        // block. "v0" takes 3 units: its length prefix and two characters.
        for (size_t i = 0; i < count; ++i)
            if (src.val.array.lparray[i].xltype == xltypeStr) units += src.val.array.lparray[i].val.str[0] + 1;
        auto* cells = static_cast<XLOPER12*>(std::malloc(count * sizeof(XLOPER12)));
        auto* texts = static_cast<XCHAR*>(std::malloc(units * sizeof(XCHAR)));
        XCHAR* next = texts;
        for (size_t i = 0; i < count; ++i) {
            cells[i] = src.val.array.lparray[i];
            if (cells[i].xltype == xltypeStr) {
                const size_t n = static_cast<size_t>(cells[i].val.str[0]) + 1;
                std::memcpy(next, cells[i].val.str, n * sizeof(XCHAR));
                cells[i].val.str = next;
                next += n;
            }
        }
        benchmark::DoNotOptimize(cells);
        std::free(texts);
        std::free(cells);
    }
    PerItem(state, double{kMemRows} * kMemCols, "ns_per_cell");
}

void BM_PutRowIDLongs(benchmark::State& state) {
    std::vector<int32_t> ids(kPairs), positions(kPairs);
    std::iota(ids.begin(), ids.end(), 0);
    std::iota(positions.begin(), positions.end(), 1);
    for (auto _ : state) {
        state.PauseTiming();
        // Destroying the store while timing is paused makes each Put fill an empty store.
        DestroyStore(RowIDLongStore);
        state.ResumeTiming();
        if (Put_RowIDLongs(ids.data(), positions.data(), kPairs) != 1) state.SkipWithError("failed");
    }
    PerItem(state, kPairs, "ns_per_pair");
}

void BM_GetRowIDLongs(benchmark::State& state) {
    std::vector<int32_t> ids(kPairs), positions(kPairs);
    std::iota(ids.begin(), ids.end(), 0);
    std::iota(positions.begin(), positions.end(), 1);
    DestroyStore(RowIDLongStore);
    // Stored once, so every iteration reads the same 1,000,000 pairs.
    Put_RowIDLongs(ids.data(), positions.data(), kPairs);
    for (auto _ : state) {
        // The count is checked first, and || skips Get_RowIDLongs when the count differs, so the
        // pairs are written into the two kPairs-long vectors only when they fit.
        if (Get_RowIDLong_Count() != kPairs || Get_RowIDLongs(ids.data(), positions.data()) != 1)
            state.SkipWithError("failed");
    }
    PerItem(state, kPairs, "ns_per_pair");
}

// Real time is used so that the multi-threaded calculations are timed by the wall clock rather
// than by the main thread's CPU time.
BENCHMARK(BM_MATCHES_Type4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MISSMATCHES_Type3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainHashJoin_KeysAndJoin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainHashJoin_WithOutput)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_COMPARE_LISTS)->Unit(benchmark::kMillisecond)->UseRealTime();
// COMPARE takes the default unit and iteration count because a single call is short.
BENCHMARK(BM_COMPARE);
BENCHMARK(BM_MEMLOOKUP_FirstCalculation)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MEMLOOKUP_Recalculation)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SETMEM)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GETMEM)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainDeepCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PutRowIDLongs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetRowIDLongs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
