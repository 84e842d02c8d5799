// The regular-expression functions on large inputs, with the stand-in as Excel:
//  - Rgx.SUBSTITUTE, Rgx.MID and Rgx.FIND over 100,000 texts of 100
//    characters, with one pattern and with a pattern per element;
//  - Rgx.COUNTIF and Rgx.SUMIF over 1,000,000 cells (half numbers, half
//    texts), each beside a plain loop that does the same work with Boost.Regex
//    (the six-decimal text of each number, a whole-text match);
//  - Rgx.AMATCH2 from 10,000 one-key formulas into a 100,000-row table: a
//    first calculation (every key searched) and a recalculation (every key
//    checked at its remembered row), on 1 and 8 calculation threads, with
//    literal keys ("ID123", found through Excel's MATCH) and pattern keys
//    ("ID0*12[3]") that leave the matcher to run on every row;
//  - Rgx.SUBSTITUTE replacing 2,000 cells of "a b" whole with a New_Text of
//    2 and of 2,000 characters, beside PAD.TEXT writing the same texts.
// ns_per_cell / ns_per_key is the time per element or key.
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "lookup/regex_lookup.h"
#include "bench/formulas.h"
#include "standin/excel.h"
#include "standin/oper.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);
XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT LPXLOPER12 XLL_CALL PAD_TEXT_12(LPXLOPER12 pad, LPXLOPER12 text, int32_t length, LPXLOPER12 padEnd);

namespace {

constexpr int kTexts = 100000, kTextLength = 100;
constexpr int kCells = 1000000;
constexpr int kTableRows = 100000, kCallers = 10000;

using standin::Oper;
using standin::Value;

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct Workbook {
    standin::Excel excel;
    standin::Sheet* data;
    standin::Sheet* calc;
    Oper texts, pattern, patterns, replacement, nth2, omitted;
    Oper cells, sums, countPattern;
    std::vector<std::string> plainTexts;  // the same cells, for the plain loop
    std::vector<double> plainNumbers, cellNumbers;
    std::vector<bool> isNumber;
    Oper table;
    std::vector<Oper> keys;         // literal keys: "ID123"
    std::vector<Oper> patternKeys;  // the same as patterns: "ID0*12[3]"

    Workbook() {
        SetExcel12EntryPt(&standin::Excel::Callback);
        data = &excel.AddSheet(L"Book1.xlsx", L"Data");
        calc = &excel.AddSheet(L"Book1.xlsx", L"Calc");
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> letter(0, 25), digit(0, 9), number(0, 99999);

        // Texts of 100 characters: words of letters with a few numbers between.
        std::vector<Value> textCells, patternCells;
        for (int i = 0; i < kTexts; ++i) {
            std::string t;
            while (t.size() < kTextLength) {
                if (t.size() % 20 == 10) t += std::to_string(number(rng));
                else t.push_back(static_cast<char>('a' + letter(rng)));
                t.push_back(' ');
            }
            t.resize(kTextLength);
            textCells.push_back(Value::Text(Ascii(t)));
            patternCells.push_back(Value::Text(Ascii(i % 2 ? "\\d+" : "[a-c]\\w*")));
        }
        texts = Oper::Array(kTexts, 1, textCells);
        patterns = Oper::Array(kTexts, 1, patternCells);
        pattern = Oper::Str(std::u16string_view(u"\\d+"));
        replacement = Oper::Str(std::u16string_view(u"<$&>"));
        nth2 = Oper::Num(2);

        // 1,000,000 cells, half numbers and half texts; the sums beside them.
        std::vector<Value> cellValues, sumValues;
        for (int i = 0; i < kCells; ++i) {
            if (i % 2) {
                const double v = number(rng);
                cellValues.push_back(Value::Number(v));
                plainTexts.emplace_back();
                cellNumbers.push_back(v);
            } else {
                std::string t = "item" + std::to_string(number(rng));
                cellValues.push_back(Value::Text(Ascii(t)));
                plainTexts.push_back(t);
                cellNumbers.push_back(0);
            }
            const double s = digit(rng);
            sumValues.push_back(Value::Number(s));
            plainNumbers.push_back(s);
        }
        cells = Oper::Array(kCells, 1, cellValues);
        sums = Oper::Array(kCells, 1, sumValues);
        countPattern = Oper::Str(std::u16string_view(u"(item1\\d*|\\d*7\\.0+)"));

        // The lookup table: unsorted ids in Data!A1:A100000, and the keys.
        std::vector<int> ids(kTableRows);
        for (int r = 0; r < kTableRows; ++r) ids[r] = r + 1;
        std::shuffle(ids.begin(), ids.end(), rng);
        for (int r = 0; r < kTableRows; ++r) data->Set(r, 0, Value::Text(Ascii("id" + std::to_string(ids[r]))));
        table = standin::Excel::RefTo(*data, 0, 0, kTableRows - 1, 0);
        std::uniform_int_distribution<int> anyId(1, kTableRows);
        for (int i = 0; i < kCallers; ++i) {
            const std::string id = std::to_string(anyId(rng));
            keys.push_back(Oper::Str(Ascii("ID" + id)));
            // "ID0*12[3]": every row starts "id" and the pattern has no literal
            // end, so the matcher runs on each row.
            patternKeys.push_back(Oper::Str(Ascii("ID0*" + id.substr(0, id.size() - 1) + "[" + id.back() + "]")));
        }
    }
};

Workbook& Book() {
    static Workbook book;
    book.excel.MakeCurrent();
    return book;
}

void Free(LPXLOPER12 r) {
    if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
}

void Report(benchmark::State& state, const char* name, int perIteration) {
    state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * perIteration,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

bool IsArrayOf(LPXLOPER12 r, int rows) { return (r->xltype & xltypeMask) == xltypeMulti && r->val.array.rows == rows; }

// ------------------------------------------------------------------ text functions

enum TextFunction { kSubstitute, kMid, kFind };

void BM_RgxText(benchmark::State& state) {
    Workbook& b = Book();
    const auto fn = static_cast<TextFunction>(state.range(0));
    Oper& pattern = state.range(1) ? b.patterns : b.pattern;
    for (auto _ : state) {
        LPXLOPER12 r = nullptr;
        switch (fn) {
            case kSubstitute:
                r = Rgx_SUBSTITUTE_12(b.texts.get(), pattern.get(), b.replacement.get(), b.omitted.get(), b.omitted.get());
                break;
            case kMid: r = Rgx_MID_12(b.texts.get(), pattern.get(), b.nth2.get(), b.omitted.get()); break;
            case kFind: r = Rgx_FIND_12(pattern.get(), b.texts.get(), b.nth2.get(), b.omitted.get()); break;
        }
        if (!IsArrayOf(r, kTexts)) state.SkipWithError("wrong answer");
        Free(r);
    }
    Report(state, "ns_per_cell", kTexts);
}

// Rgx.SUBSTITUTE("a b" x 2000, "a b", New_Text): every cell replaced whole by
// New_Text (range(0) characters); with range(1) PAD.TEXT instead, writing
// texts of the same length from the same cells (the floor: the answer's
// texts written and nothing more).
void BM_RgxSubstituteNewText(benchmark::State& state) {
    constexpr int kShortCells = 2000;
    Book();
    const int length = static_cast<int>(state.range(0));
    const bool padText = state.range(1) != 0;
    static Oper cells = Oper::Array(kShortCells, 1, std::vector<Value>(kShortCells, Value::Text(u"a b")));
    static Oper pattern = Oper::Str(std::u16string_view(u"a b"));
    Oper newText = Oper::Str(std::u16string(static_cast<size_t>(length), u'x'));
    Oper omitted;
    for (auto _ : state) {
        LPXLOPER12 r = padText ? PAD_TEXT_12(omitted.get(), cells.get(), length, omitted.get())
                               : Rgx_SUBSTITUTE_12(cells.get(), pattern.get(), newText.get(), omitted.get(), omitted.get());
        if (!IsArrayOf(r, kShortCells) || r->val.array.lparray[0].val.str[0] != length)
            state.SkipWithError("wrong answer");
        Free(r);
    }
    Report(state, "ns_per_cell", kShortCells);
}

// ------------------------------------------------------------------ counting and summing

void BM_RgxCountIf(benchmark::State& state) {
    Workbook& b = Book();
    for (auto _ : state) {
        LPXLOPER12 r = Rgx_COUNTIF_12(b.cells.get(), b.countPattern.get(), b.omitted.get());
        if ((r->xltype & xltypeMask) != xltypeNum) state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(r->val.num);
        Free(r);
    }
    Report(state, "ns_per_cell", kCells);
}

void BM_RgxSumIf(benchmark::State& state) {
    Workbook& b = Book();
    for (auto _ : state) {
        LPXLOPER12 r = Rgx_SUMIF_12(b.cells.get(), b.countPattern.get(), b.sums.get(), b.omitted.get());
        if ((r->xltype & xltypeMask) != xltypeNum) state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(r->val.num);
        Free(r);
    }
    Report(state, "ns_per_cell", kCells);
}

// The floor: the same matches with Boost.Regex over texts already in memory
// (numbers written with six decimals in the loop, as the function does).
void BM_PlainLoopSumIf(benchmark::State& state) {
    Workbook& b = Book();
    const boost::regex re("(item1\\d*|\\d*7\\.0+)", boost::regex::perl | boost::regex::icase);
    for (auto _ : state) {
        double sum = 0;
        char buf[64];
        for (int i = 0; i < kCells; ++i) {
            const char *first = b.plainTexts[i].data(), *last = first + b.plainTexts[i].size();
            if (i % 2) {  // a number: its text written anew, as the function must
                auto [end, ec] = std::to_chars(buf, buf + sizeof buf, b.cellNumbers[i], std::chars_format::fixed, 6);
                first = buf, last = end;
            }
            if (boost::regex_match(first, last, re)) sum += b.plainNumbers[i];
        }
        benchmark::DoNotOptimize(sum);
    }
    Report(state, "ns_per_cell", kCells);
}

// ------------------------------------------------------------------ lookups

// The 10,000 one-key formulas Calc!B1:B10000, shared out among the threads.
int CalculateFormulas(int threads, bool patterns) {
    Workbook& b = Book();
    return bench::CalculateFormulas(*b.calc, kCallers, threads, [&](int i) {
        Oper& key = (patterns ? b.patternKeys : b.keys)[i];
        LPXLOPER12 r = Rgx_AMATCH2_12(key.get(), b.table.get(), b.omitted.get(), b.omitted.get(), b.omitted.get());
        const bool right = (r->xltype & xltypeMask) == xltypeNum;
        Free(r);
        return right;
    });
}

void BM_RgxAMATCH2_FirstCalculation(benchmark::State& state) {
    Book();
    const int threads = static_cast<int>(state.range(0));
    const bool patterns = state.range(1) != 0;
    bench::FirstCalculations(state, [&] { return CalculateFormulas(threads, patterns); });
    Report(state, "ns_per_key", kCallers);
}

void BM_RgxAMATCH2_Recalculation(benchmark::State& state) {
    Book();
    const int threads = static_cast<int>(state.range(0));
    const bool patterns = state.range(1) != 0;
    bench::Recalculations(state, [&] { return CalculateFormulas(threads, patterns); });
    Report(state, "ns_per_key", kCallers);
}

BENCHMARK(BM_RgxText)
    ->ArgNames({"fn", "per_element"})
    ->ArgsProduct({{kSubstitute, kMid, kFind}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RgxSubstituteNewText)
    ->ArgNames({"length", "pad_text"})
    ->ArgsProduct({{2, 2000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_RgxCountIf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RgxSumIf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainLoopSumIf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RgxAMATCH2_FirstCalculation)
    ->ArgNames({"threads", "patterns"})
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_RgxAMATCH2_Recalculation)
    ->ArgNames({"threads", "patterns"})
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
