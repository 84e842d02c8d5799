// The data-range query on large tables: FILTER.IFS with 1, 3 and 18 criteria
// at 0.1 %, 10 % and 50 % selection, with and without the sorted search on a
// sorted key column; ASUMIFS and ACOUNTIFS; a wildcard and a 100-element list
// criterion; criterion columns given as data-range columns, as separate
// references and as arrays. Tables of 1,000,000 and 100,000 rows x 10
// columns of numbers, texts and dates, built once per size. Each query
// reports its callbacks into Excel per call and, from the same run, the
// floor: a plain loop doing the same scan on the same XLOPER12 data (each
// column it needs read through one coercion, the conditions tested row by
// row, the selected Amounts summed, counted or copied). For scale also: the
// stand-in's own read of one column, and a plain C++ loop doing the
// 3-criterion sum over plain vectors.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "standin/excel.h"
#include "standin/oper.h"
#include "toolkit/entry_params.h"
#include "toolkit/xloper.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);
XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL FILTER_IFS_12(XLL_PARAMS_39(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL ASUMIFS_12(XLL_PARAMS_39(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL ACOUNTIFS_12(XLL_PARAMS_39(LPXLOPER12));

namespace {

using standin::Oper;
using standin::Value;
using Query39 = LPXLOPER12 (*)(XLL_PARAMS_39(LPXLOPER12));

// Columns of the table, row 0 holding these labels.
enum Col { kKey, kU, kCat, kDate, kX, kWord, kInt, kY, kCode, kAmount, kCols };
const char* const kLabels[kCols] = {"Key", "U", "Cat", "Date", "X", "Word", "Int", "Y", "Code", "Amount"};
const char* const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet"};

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The stand-in for Excel that holds the tables, made the connected one each
// time (other benchmark files keep stand-ins of their own).
standin::Excel& TheExcel() {
    static standin::Excel excel;
    excel.MakeCurrent();
    return excel;
}

// One table on its own sheet, with the same columns as plain vectors (for the
// plain loop) and, for the criterion columns, as separate references and arrays.
struct Table {
    standin::Sheet* sheet = nullptr;
    int rows = 0;
    Oper range;
    std::map<int, Oper> refs, arrays;  // by column, header included
    std::vector<double> u, date, amount;
    std::vector<int> word;

    explicit Table(int n) : rows(n) {
        sheet = &TheExcel().AddSheet(L"Book1", L"Data" + std::to_wstring(n));
        std::mt19937 rng(7);
        for (int c = 0; c < kCols; ++c) sheet->SetText(0, c, U16(kLabels[c]));
        u.resize(n), date.resize(n), amount.resize(n), word.resize(n);
        char buf[16];
        for (int i = 0; i < n; ++i) {
            const int r = i + 1;
            u[i] = (rng() % 1000000) / 1000.0;  // [0, 1000)
            date[i] = 45000 + rng() % 3650;
            amount[i] = (rng() % 100000) / 100.0;
            word[i] = static_cast<int>(rng() % 10);
            sheet->SetNumber(r, kKey, i);
            sheet->SetNumber(r, kU, u[i]);
            std::snprintf(buf, sizeof buf, "cat%04u", static_cast<unsigned>(rng() % 1000));
            sheet->SetText(r, kCat, U16(buf));
            sheet->SetNumber(r, kDate, date[i]);
            sheet->SetNumber(r, kX, (rng() % 1000) / 1000.0);
            sheet->SetText(r, kWord, U16(kWords[word[i]]));
            sheet->SetNumber(r, kInt, rng() % 10);
            sheet->SetNumber(r, kY, (rng() % 100000) / 1000.0);
            std::snprintf(buf, sizeof buf, "c%05u", static_cast<unsigned>(rng() % 100000));
            sheet->SetText(r, kCode, U16(buf));
            sheet->SetNumber(r, kAmount, amount[i]);
        }
        range = standin::Excel::RefTo(*sheet, 0, 0, n, kCols - 1);
        for (int c : {kU, kDate, kWord}) {
            refs[c] = standin::Excel::RefTo(*sheet, 0, c, n, c);
            std::vector<Value> cells(static_cast<size_t>(n) + 1);
            for (int r = 0; r <= n; ++r) {
                const standin::CellView v = sheet->Get(r, c);
                cells[r] = v.kind == standin::Kind::Text ? Value::Text(std::u16string(v.text)) : Value::Number(v.num);
            }
            arrays[c] = Oper::Array(n + 1, 1, cells);
        }
    }
};

// Tables are built on first use and kept.
Table& TableOf(int rows) {
    static std::map<int, std::unique_ptr<Table>> tables;
    auto& t = tables[rows];
    if (!t) t = std::make_unique<Table>(rows);
    return *t;
}

struct Pair {
    Oper col, crit;
};

Oper Label(int c) { return Oper::Str(U16(kLabels[c])); }
Oper Text(const std::string& s) { return Oper::Str(U16(s)); }

template <size_t... I>
LPXLOPER12 Expand(Query39 fn, std::array<LPXLOPER12, 39>& a, std::index_sequence<I...>) {
    return fn(a[I]...);
}

// One call of a query function; the result is freed as Excel frees it.
// Answers the rows (or 1) the result holds.
int Run(Query39 fn, Oper& nSorted, Oper& range, Oper& ret, std::vector<Pair>& pairs) {
    std::array<LPXLOPER12, 39> a{};
    static Oper missing;
    a.fill(missing.get());
    a[0] = nSorted.get(), a[1] = range.get(), a[2] = ret.get();
    for (size_t k = 0; k < pairs.size(); ++k) a[3 + 2 * k] = pairs[k].col.get(), a[4 + 2 * k] = pairs[k].crit.get();
    LPXLOPER12 r = Expand(fn, a, std::make_index_sequence<39>{});
    const int rows = (r->xltype & xltypeMask) == xltypeMulti ? r->val.array.rows : 1;
    if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
    return rows;
}

// How the criterion columns are given.
enum class ColumnsAs { Labels, References, Arrays };

Oper ColumnArg(Table& t, int c, ColumnsAs as) {
    switch (as) {
        case ColumnsAs::References: return t.refs.at(c);
        case ColumnsAs::Arrays: return t.arrays.at(c);
        default: return Label(c);
    }
}

// A criterion and the plain loop's condition that tests the same.
struct Criterion {
    Pair pair;
    int column;
    bench::Condition condition;
};

// The leading criterion selects `density` of the rows: on U (uniform) when
// scanning, on the sorted Key when searching; the others keep every row.
std::vector<Criterion> Criteria(Table& t, int count, double density, bool onKey, ColumnsAs as) {
    using C = bench::Condition;
    std::vector<Criterion> out;
    char buf[32];
    if (onKey) {
        const int limit = static_cast<int>(density * t.rows);
        std::snprintf(buf, sizeof buf, "<%d", limit);
        out.push_back({{Label(kKey), Text(buf)}, kKey, {C::NumLess, static_cast<double>(limit)}});
    } else {
        std::snprintf(buf, sizeof buf, "<%g", density * 1000);
        out.push_back({{ColumnArg(t, kU, as), Text(buf)}, kU, {C::NumLess, density * 1000}});
    }
    const std::pair<int, const char*> keepAll[] = {{kDate, ">=45000"}, {kWord, "<>zzz"}, {kInt, ">=0"},  {kX, "<2"},
                                                   {kY, ">=0"},        {kCode, "<>x"},   {kAmount, ">=0"}, {kCat, "<>x"}};
    const C conditions[] = {{C::NumAtLeast, 45000}, {C::TextNotEqual, 0, u"zzz"}, {C::NumAtLeast, 0},
                            {C::NumLess, 2},        {C::NumAtLeast, 0},        {C::TextNotEqual, 0, u"x"},
                            {C::NumAtLeast, 0},     {C::TextNotEqual, 0, u"x"}};
    for (int i = 1; i < count; ++i) {
        const auto& [c, crit] = keepAll[(i - 1) % 8];
        out.push_back({{i <= 2 ? ColumnArg(t, c, as) : Label(c), Text(crit)}, c, conditions[(i - 1) % 8]});
    }
    return out;
}

std::vector<Pair> PairsOf(const std::vector<Criterion>& criteria) {
    std::vector<Pair> pairs;
    for (const Criterion& c : criteria) pairs.push_back(c.pair);
    return pairs;
}

enum class Work { Filter, Sum, Count };

// The floor: the same scan as a plain loop over the same XLOPER12 data.
void PlainQuery(Table& t, const std::vector<Criterion>& criteria, Work work) {
    std::map<int, std::unique_ptr<bench::CoercedColumn>> columns;
    for (int c : {kAmount}) columns[c] = nullptr;
    for (const Criterion& c : criteria) columns[c.column] = nullptr;
    for (auto& [c, column] : columns)
        column = std::make_unique<bench::CoercedColumn>(standin::Excel::RefTo(*t.sheet, 1, c, t.rows, c).raw());
    std::vector<std::pair<const bench::CoercedColumn*, const bench::Condition*>> tests;
    for (const Criterion& c : criteria) tests.push_back({columns[c.column].get(), &c.condition});
    const bench::CoercedColumn& amount = *columns[kAmount];
    double total = 0;
    std::vector<XLOPER12> out;
    for (size_t i = 0; i < static_cast<size_t>(t.rows); ++i) {
        bool all = true;
        for (const auto& [column, condition] : tests)
            if (!(all = (*condition)((*column)[i]))) break;
        if (!all) continue;
        const XLOPER12& cell = amount[i];
        if (work == Work::Filter) out.push_back(cell);
        else if (work == Work::Count) total += (cell.xltype & xltypeMask) != xltypeNil;
        else if ((cell.xltype & xltypeMask) == xltypeNum) total += cell.val.num;
    }
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(out.data());
}

void Connect() {
    TheExcel();  // makes it the stand-in answering
    bench::ConnectCounting();
}

void QueryBench(benchmark::State& state, Query39 fn, int rows, int count, double density, bool sorted, ColumnsAs as) {
    Table& t = TableOf(rows);
    Connect();
    standin::Excel::SetCaller(*t.sheet, 0, 20, 0, 20);
    Oper nSorted = Oper::Num(sorted ? 1 : 0), ret = Label(kAmount);
    const std::vector<Criterion> criteria = Criteria(t, count, density, sorted, as);
    std::vector<Pair> pairs = PairsOf(criteria);
    const Work work = fn == &ASUMIFS_12 ? Work::Sum : fn == &ACOUNTIFS_12 ? Work::Count : Work::Filter;
    int got = 0;
    bench::RunAgainstFloor(
        state, [&] { got = Run(fn, nSorted, t.range, ret, pairs); }, [&] { PlainQuery(t, criteria, work); });
    state.counters["result_rows"] = got;
    state.SetItemsProcessed(state.iterations() * rows);
}

void PatternBench(benchmark::State& state, int rows, bool list) {
    Table& t = TableOf(rows);
    Connect();
    standin::Excel::SetCaller(*t.sheet, 0, 20, 0, 20);
    Oper nSorted = Oper::Num(0), ret = Label(kAmount);
    std::vector<Pair> pairs;
    if (list) {
        std::vector<Value> cats;
        char buf[16];
        for (int i = 0; i < 100; ++i) {
            std::snprintf(buf, sizeof buf, "cat%04d", i);
            cats.push_back(Value::Text(U16(buf)));
        }
        pairs.push_back({Label(kCat), Oper::Array(1, 100, cats)});
    } else {
        pairs.push_back({Label(kCat), Text("~cat00*")});
    }
    int got = 0;
    for (auto _ : state) got = Run(&FILTER_IFS_12, nSorted, t.range, ret, pairs);
    state.counters["result_rows"] = got;
    state.SetItemsProcessed(state.iterations() * rows);
}

// The stand-in's own share: one column of the table read through xlCoerce.
void StandinReadColumn(benchmark::State& state, int rows, int column) {
    Table& t = TableOf(rows);
    Connect();
    Oper column1 = standin::Excel::RefTo(*t.sheet, 1, column, rows, column);
    const xll::CXlOper ref = xll::CXlOper::FromArg12(column1.get());
    for (auto _ : state) {
        xll::CXlOper values = ref.Coerce();
        benchmark::DoNotOptimize(values.Raw().val.array.lparray);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The 3-criterion sum as a plain loop over the table's own vectors.
void PlainLoopSum(benchmark::State& state, int rows, double density) {
    Table& t = TableOf(rows);
    const double limit = density * 1000;
    const int never = 10;  // "<>zzz": no word is index 10
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (int i = 0; i < rows; ++i)
            if (t.u[i] < limit && t.date[i] >= 45000 && t.word[i] != never) sum += t.amount[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

std::string Percent(double d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%g%%", d * 100);
    return buf;
}

// A first call meets cold memory (the stand-in's answer blocks, fresh
// pages): the figures are of calls after a warm-up.
constexpr double kWarmUp = 0.3;

// Registers the matrix; names read Query/<function>/<rows>/<criteria>/<selection>/<variant>.
[[maybe_unused]] const int kRegistered = [] {
    const double densities[] = {0.001, 0.1, 0.5};
    for (int rows : {1000000, 100000}) {
        const std::string size = "/rows:" + std::to_string(rows);
        for (int count : {1, 3, 18}) {
            for (double d : densities) {
                for (bool sorted : {false, true}) {
                    const std::string name = "Query/FilterIfs" + size + "/crit:" + std::to_string(count) + "/sel:" +
                                             Percent(d) + (sorted ? "/nSorted:1" : "/nSorted:0");
                    benchmark::RegisterBenchmark(name.c_str(), QueryBench, &FILTER_IFS_12, rows, count, d, sorted,
                                                 ColumnsAs::Labels)
                        ->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
                }
            }
        }
        for (double d : densities) {
            const std::string sel = size + "/crit:3/sel:" + Percent(d);
            benchmark::RegisterBenchmark(("Query/ASumIfs" + sel).c_str(), QueryBench, &ASUMIFS_12, rows, 3, d, false,
                                         ColumnsAs::Labels)
                ->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
            benchmark::RegisterBenchmark(("Query/ACountIfs" + sel).c_str(), QueryBench, &ACOUNTIFS_12, rows, 3, d, false,
                                         ColumnsAs::Labels)
                ->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
            benchmark::RegisterBenchmark(("Query/PlainLoopSum" + sel).c_str(), PlainLoopSum, rows, d)
                ->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
            for (auto [as, label] : {std::pair{ColumnsAs::References, "references"}, std::pair{ColumnsAs::Arrays, "arrays"}}) {
                benchmark::RegisterBenchmark(("Query/FilterIfs" + sel + "/columns:" + label).c_str(), QueryBench,
                                             &FILTER_IFS_12, rows, 3, d, false, as)
                    ->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
            }
        }
        benchmark::RegisterBenchmark(("Query/FilterIfs" + size + "/wildcard/sel:10%").c_str(), PatternBench, rows, false)
            ->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
        benchmark::RegisterBenchmark(("Query/FilterIfs" + size + "/list100/sel:10%").c_str(), PatternBench, rows, true)
            ->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
        benchmark::RegisterBenchmark(("Query/StandinReadColumn" + size + "/numbers").c_str(), StandinReadColumn, rows, kU)
            ->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
        benchmark::RegisterBenchmark(("Query/StandinReadColumn" + size + "/texts").c_str(), StandinReadColumn, rows, kCat)
            ->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
    }
    return 0;
}();

}  // namespace
