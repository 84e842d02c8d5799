// Every thread-safe worksheet function the module registers, called from 8
// calculation threads at once through its exported entry points, as Excel's
// multithreaded recalculation calls them. The list of functions comes from
// the registrations: each function is called with its valid calls in the
// table below (each thread must get the answer the same call gets alone; a
// thread-safe function without one fails), then with random calls from the
// fuzzer's generator.
// The ThreadSanitizer build runs these tests; a race fails it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "standin/excel.h"
#include "standin/formula.h"
#include "standin/module.h"
#include "toolkit/text.h"
#include "tools/fuzz/arguments.h"

namespace {

using standin::Excel;
using standin::Module;
using standin::Oper;
using standin::Reading;
using standin::Value;

// Number of calculation threads, and also the slot used for the call made alone: enter(kThreads)
// shifts the caller 160 rows down, below the 0 to 140 rows used by threads 0 to 7, so the solo
// call never shares a calling cell with a thread.
constexpr int kThreads = 8;

// Valid calls on the Data sheet below: the calling range, the formula, and
// at times a call made first from the same calling range (to fill what the
// formula reads back).
struct SampleCall {
    // A range in A1 form, such as "H1:J6"; the test wraps it as the argument of a dummy call and
    // parses it to get the area's first and last row and column.
    const char* caller;
    const char* formula;
    // Null means no setup call; otherwise this formula runs from the same calling cell before the
    // sample formula each time, as SETMEM does before GETMEM.
    const char* before = nullptr;
};

// Each formula's function name must be registered as thread-safe, or the first test stops at that
// sample. Every thread-safe name must appear here at least once, or the second test fails. A name
// may appear more than once.
const SampleCall kSamples[] = {
    {"H1:J6", R"(VSTACK(Data!A1:C3, {"x","y","z"}))"},
    {"H1:K3", R"(VSTACKF(0, Data!A1:B2, Data!C1:E1))"},
    {"H1:I3", R"(HSTACK(Data!A1:A3, Data!C1:C3))"},
    {"H1:K3", R"(HSTACKF("-", Data!A1:A2, Data!C1:C3, 7))"},
    {"H1:J4", R"(ROW.ARRAY(, "x", {1,2}, Data!A2:C2))"},
    {"H1:J4", R"(COL.ARRAY(0, "x", {1;2}, Data!A2:A4))"},
    {"H1", R"(AVLOOKUP2("cherry", Data!A1:E11, 3))"},
    {"H1:H3", R"(AVLOOKUP2({"apple";"fig";"honey"}, Data!A1:E11, "Price"))"},
    {"H1:I2", R"(AVLOOKUPS2("carrot", Data!A1:E11, {3,4}))"},
    {"H1", R"(AVLOOKUPNTH("fruit", Data!B1:E11, 2, , , , 2))"},
    {"H1", R"(AMATCH2("garlic", Data!A1:A11))"},
    {"H1:H7", R"(AMATCHES2("*e*", Data!A2:A11))"},
    {"H1", R"(AMATCHNTH("vegetable", Data!B1:B11, , , , -1))"},
    {"H1", R"(Case.AVLOOKUP2("cherry", Data!A1:E11, 3))"},
    {"H1:I2", R"(Case.AVLOOKUPS2("carrot", Data!A1:E11, {3,4}))"},
    {"H1", R"(Case.AVLOOKUPNTH("fruit", Data!B1:E11, 2, , , , 2))"},
    {"H1", R"(Case.AMATCH2("garlic", Data!A1:A11))"},
    {"H1:H4", R"(Case.AMATCHES2("fruit", Data!B1:B11))"},
    {"H1", R"(Case.AMATCHNTH("fruit", Data!B1:B11, , , , 3))"},
    {"H1:H5", R"(FILTER.IFS(0, Data!A1:E11, "Item", "Category", "vegetable", "Price", "<2"))"},
    {"H1:I5", R"(FILTER.SORTED(Data!A1:E11, {1,3}, "Item", ">c"))"},
    {"H1:I5", R"(FILTER.MATCH(0, Data!A1:E11, 1, "Category", "fruit"))"},
    {"H1", R"(ASUMIFS(0, Data!A1:E11, "Price", "Category", "fruit", "Qty", ">20"))"},
    {"H1", R"(ACOUNTIFS(0, Data!A1:E11, 2, "Price", "<5"))"},
    // regular expressions (whole-text matches)
    {"H1", R"(Rgx.AVLOOKUP2("ch.*", Data!A1:E11, 3))"},
    {"H1:I4", R"(Rgx.AVLOOKUPS2("[a-c].*", Data!A1:E11, {3,4}))"},
    {"H1", R"(Rgx.AVLOOKUPNTH("fr.*", Data!B1:E11, 2, , , 2))"},
    {"H1", R"(Rgx.AMATCH2("g.*", Data!A1:A11))"},
    {"H1:H3", R"(Rgx.AMATCHES2(".*e", Data!A1:A11))"},
    {"H1", R"(Rgx.AMATCHNTH("veg.*", Data!B1:B11, , , -1))"},
    {"H1", R"(Rgx.Case.AVLOOKUP2("[A-Z].*", Data!A1:E11, 3))"},
    {"H1:I3", R"(Rgx.Case.AVLOOKUPS2("c.*", Data!A1:E11, {3,4}))"},
    {"H1", R"(Rgx.Case.AVLOOKUPNTH("f.*", Data!B1:E11, 2, , , 3))"},
    {"H1", R"(Rgx.Case.AMATCH2(".*an.*", Data!A1:A11))"},
    {"H1:H6", R"(Rgx.Case.AMATCHES2("[a-d].*", Data!A1:A11))"},
    {"H1", R"(Rgx.Case.AMATCHNTH(".*able", Data!B1:B11, , , 2))"},
    {"H1", R"(Rgx.COUNTIF(Data!A2:A11, "[a-d].*"))"},
    {"H1", R"(Rgx.SUMIF(Data!B2:B11, "fr.*", Data!C2:C11))"},
    {"H1:H10", R"(Rgx.ISLIKE(Data!A2:A11, "an", , TRUE))"},
    {"H1", R"(Rgx.FIND("[aeiou]+", "eggplant banana", 2))"},
    {"H1", R"(Rgx.LEN("an+", "banana", 1))"},
    {"H1", R"(Rgx.SUBSTITUTE("banana", "an", "AN", 2))"},
    {"H1", R"(Rgx.MID("banana split", "s\w+"))"},
    // value memory and lookups that remember where they found their key
    {"H1:I2", R"(SETMEM({1,2;3,4}, "total"))"},
    {"H1:I2", R"(GETMEM("total"))", R"(SETMEM({1,"a";TRUE,4}, "total"))"},
    {"H1", R"(MEMMATCH("cherry", Data!A1:A11))"},
    {"H1", R"(MEMLOOKUP("honey", Data!A1:E11, 3))"},
    // joins and comparisons
    {"H1:K11", R"(MATCHES(Data!A1:C11, {"Item","Tag";"apple",1;"cherry",2;"kiwi",3}))"},
    {"H1:J9", R"(MISSMATCHES(Data!A1:C11, {"Item","Tag";"apple",1;"cherry",2;"kiwi",3}))"},
    {"H1", R"(COMPARE("apple", "Apple"))"},
    {"H1:H5", R"(COMPARE.LISTS(Data!A2:A6, Data!A4:A11))"},
    {"H1:I3", R"(INTERSECT(Data!A1:C5, Data!B3:E8))"},
    {"H1", R"(ISLIKE2("banana", "b*a"))"},
    // sorting
    {"H1:L10", R"(VSORTB(Data!A2:E11, 3))"},
    {"H1:L10", R"(VSORTC(Data!A2:E11, 2, -1, 1))"},
    {"H1:H4", R"(Case.VSORTC({"b";"B";"a";"A"}))"},
    {"H1:H10", R"(VSORTB.INDEX(Data!A2:E11, -4))"},
    {"H1:H10", R"(VSORTC.INDEX(Data!A2:E11, 2, 1, 3, -1))"},
    {"H1:H4", R"(Case.VSORTC.INDEX({"b";"B";"a";"A"}))"},
    // distinct lists
    {"H1", R"(COUNTDISTINCTS(Data!B2:B11))"},
    {"H1", R"(COUNTDUPES(Data!B2:B11))"},
    {"H1:H6", R"(LISTDISTINCTS(Data!B2:B11))"},
    {"H1:I6", R"(LISTDISTINCTS.COUNT(Data!B2:B11))"},
    {"H1:J6", R"(LISTDISTINCTS.SUM(Data!B2:B11, Data!C2:C11))"},
    {"H1:J6", R"(LISTDISTINCTS.AVG(Data!B2:B11, Data!D2:D11))"},
    // totals
    {"H1:J1", R"(SUMCOLS(Data!C2:E11))"},
    {"H1:H10", R"(SUMROWS(Data!C2:E11, 3))"},
    {"H1:J1", R"(AVERAGECOLS(Data!C2:E11))"},
    {"H1:H10", R"(AVERAGEROWS(Data!C2:D11))"},
    {"H1:L1", R"(COUNTCOLS(Data!A1:E11, , TRUE))"},
    {"H1:H11", R"(COUNTROWS(Data!A1:E11, 1))"},
    {"H1:I2", R"(TOTALS(Data!C1:D11, , {1,9}, TRUE))"},
    {"H1:J11", R"(AGGREGATES(Data!C2:E11, 3, {1,4,5}))"},
    {"H1:H10", R"(HTOTALS(Data!C2:D11, , {1,2}, TRUE))"},
    // stacking by headers, reshaping
    {"H1:J4", R"(HDR.VSTACK(0, Data!A1:C3, {"Price","Item";9,"kiwi"}))"},
    {"H1:K4", R"(HDR.HSTACK(0, Data!A1:C4, {"Item","Tag";"banana",1;"apple",2}))"},
    {"H1:J4", R"(PAD.ARRAY(0, Data!A1:B3, 4, 3))"},
    {"H1:I3", R"(RESIZE(Data!A1:E11, 3, 2, 2, 3))"},
    {"H1:K2", R"(REPEAT({1,"a"}, 2, 2))"},
    {"H1:I4", R"(REVERSE.ARRAY(Data!A1:B4, TRUE, TRUE))"},
    {"H1:I2", R"(SLICES(Data!A1:E11, {2,3}, {1,3}))"},
    {"H1:J4", R"(SPLICECELLS(Data!A1:C4, 2, 2, "x", 3, 1, 7))"},
    {"H1:J6", R"(SPLICEROWS(Data!A1:C4, 2, 1, {"x","y","z";"p","q","r"}))"},
    {"H1:J4", R"(SPLICECOLS(Data!A1:C4, 1, 1, {"x";"y";"z";"w"}))"},
    {"H1:J9", R"(UNPIVOT(Data!A1:D5, {3,4}, {1}))"},
    {"H1:L1", R"(VECTOR(1, 10, 2))"},
    // text
    {"H1", R"(PAD.TEXT("*", "abc", 6, TRUE))"},
    {"H1", R"(REVERSE.TEXT("hello world"))"},
    {"H1", R"(GROUPS("ab12cd34ef", 2))"},
    {"H1:K1", R"(SPLIT.TEXT("a,b;c d", ",; "))"},
    {"H1", R"(CONCAT.RANGE(Data!A2:B5, ", "))"},
    // array logic
    {"H1", R"(ALL(Data!C2:C11, TRUE))"},
    {"H1", R"(ANY(Data!D2:D11))"},
    {"H1", R"(NONE({0,FALSE}, Data!C2))"},
    {"H1:I10", R"(AND.CELLS(Data!C2:D11))"},
    {"H1:I1", R"(AND.COLS(Data!C2:D11))"},
    {"H1:H10", R"(AND.ROWS(Data!C2:D11))"},
    {"H1:I2", R"(OR.CELLS({0,0;0,1}))"},
    {"H1:I1", R"(OR.COLS({0,0;0,1}))"},
    {"H1:H2", R"(OR.ROWS({0,0;0,1}))"},
    {"H1:I3", R"(IFERRORX({1,#N/A;#DIV/0!,4;"x",#VALUE!}, "none"))"},
    // series and interpolation
    {"H1:H10", R"(ACCUMULATE(Data!C2:C11, 100))"},
    {"H1:J4", R"(CORKSCREW(100, {10,20,30}, {-5,-5,-5}))"},
    {"H1:H10", R"(DIFF(Data!C2:C11))"},
    {"H1:H10", R"(MOVAVG(Data!C2:C11, 3, 1))"},
    {"H1", R"(GINICOEFF(Data!D2:D11))"},
    {"H1:H3", R"(LINTERP2D({1;1.5;2}, {0,10,20;1,100,200;2,300,400}, {20;10;15}))"},
    {"H1:I2", R"(VLINTERP2({1.5;2.5}, {1,10,100;2,20,200;3,30,300}, {2,3}))"},
};

// The sheet the samples read: a small price list with an empty cell.
void FillData(standin::Sheet& s) {
    // Parallel arrays: index r of items, kinds, prices and qty fills sheet row r + 1. With the
    // header in row 0, the data spans A1:E11, the block most samples read.
    const char16_t* items[] = {u"apple", u"banana", u"carrot", u"cherry", u"dates", u"eggplant", u"fennel", u"garlic",
                               u"honey", u"ice"};
    const char16_t* kinds[] = {u"fruit", u"fruit", u"vegetable", u"fruit", u"fruit", u"vegetable", u"vegetable",
                               u"vegetable", u"pantry", u"frozen"};
    const double prices[] = {1.25, 0.5, 0.8, 6.4, 4.99, 2.1, 1.75, 0.35, 8, 3.6};
    // A negative quantity leaves its cell empty: the -1 at index 5 leaves D7, eggplant's Qty,
    // blank, the only empty cell in the table.
    const double qty[] = {40, 120, 75, 12, 30, -1, 18, 200, 9, 24};
    const char16_t* header[] = {u"Item", u"Category", u"Price", u"Qty", u"Date"};
    // Column names in row 0 let samples pick a column by its text, as "Price" or "Item", instead
    // of by number.
    for (int c = 0; c < 5; ++c) s.SetText(0, c, header[c]);
    for (int r = 0; r < 10; ++r) {
        s.SetText(r + 1, 0, items[r]);
        s.SetText(r + 1, 1, kinds[r]);
        s.SetNumber(r + 1, 2, prices[r]);
        if (qty[r] >= 0) s.SetNumber(r + 1, 3, qty[r]);
        s.SetNumber(r + 1, 4, 45306 + r);
    }
}

// Exact cell-by-cell equality of two answers: the shapes must match first, then each cell's kind,
// text, logical and error fields, then its number.
bool Same(const Reading& a, const Reading& b) {
    if (a.rows != b.rows || a.cols != b.cols || a.cells.size() != b.cells.size()) return false;
    for (size_t i = 0; i < a.cells.size(); ++i) {
        const Value &x = a.cells[i], &y = b.cells[i];
        if (x.kind != y.kind || x.text != y.text || x.b != y.b || x.err != y.err) return false;
        // x.num != x.num is true only for NaN, so two NaN numbers count as the same, while any
        // other difference, such as 1 against 2, fails.
        if (x.num != y.num && !(x.num != x.num && y.num != y.num)) return false;
    }
    return true;
}

// Whether an answer holds at least one cell that is not an error.
bool HasValue(const Reading& r) {
    // An answer with no cells has no value, so it returns false.
    for (const Value& v : r.cells)
        if (v.kind != standin::Kind::Err) return true;
    return false;
}

// One registered function: the name used in formulas, the exported entry point's name, and the
// registration type text the calls are made with.
struct Function {
    std::string name, exportName, typeText;
};

class ThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The module is loaded and opened before Registrations is read, so the functions it
        // registers on opening are in the list. The Data sheet is added after that and filled once
        // per test.
        module = Module::Load(ORVANDEL_MODULE_PATH, excel);
        module->Open();
        data = &excel.AddSheet(L"Book1", L"Data");
        FillData(*data);
        for (const standin::Registration& r : excel.Registrations()) {
            // Registration texts 3, 1 and 2 give the formula name, the export name and the type
            // text, in that order.
            Function f{standin::Utf8(r.Text(3)), standin::Utf8(r.Text(1)), standin::Utf8(r.Text(2))};
            bool callable = false;
            // ArgumentLetters reports through callable whether the fuzzer can build arguments for
            // this type text. Of those functions, only the ones whose type text holds '$', Excel's
            // mark of a thread-safe function, are kept.
            fuzz::ArgumentLetters(f.typeText, callable);
            if (callable && f.typeText.find('$') != std::string::npos) threadSafe.push_back(f);
        }
    }
    void TearDown() override {
        // The caller the solo call set on the main thread would otherwise outlive the test; the
        // module is released after it.
        Excel::ClearCaller();
        module.reset();
    }

    // The function registered as `name`, or null.
    const Function* Find(const std::string& name) const {
        // Linear search; if a name were registered twice, the first registration would win.
        for (const Function& f : threadSafe)
            if (f.name == name) return &f;
        return nullptr;
    }

    // A formula's function and its arguments on the Data sheet.
    struct Prepared {
        const Function* f = nullptr;
        std::vector<Oper> args;
    };
    // f stays null when the name is not a registered thread-safe function, which the callers
    // assert on. Each argument is turned into an Oper with "Data" passed as the sheet name.
    Prepared Prepare(const char* formula) {
        standin::ParsedCall call = standin::ParseCall(formula);
        Prepared p{Find(call.name), {}};
        for (const standin::ParsedArg& a : call.args) p.args.push_back(standin::ToOper(a, excel, "Data"));
        return p;
    }

    Excel excel;
    std::unique_ptr<Module> module;
    standin::Sheet* data = nullptr;
    std::vector<Function> threadSafe;
};

TEST_F(ThreadsTest, ValidCallsAnswerAlikeOnEightThreads) {
    ASSERT_FALSE(threadSafe.empty());
    for (const SampleCall& sample : kSamples) {
        const Prepared call = Prepare(sample.formula);
        ASSERT_TRUE(call.f) << sample.formula << ": no thread-safe function of that name is registered";
        std::optional<Prepared> before;
        if (sample.before) {
            before = Prepare(sample.before);
            ASSERT_TRUE(before->f) << sample.before;
        }
        // Wrapping the range as "C(H1:J6)" lets ParseCall turn it into an area; at(0) throws if
        // the text did not parse into an argument.
        standin::ParsedArg caller = standin::ParseCall(std::string("C(") + sample.caller + ")").args.at(0);
        // Each thread calls from its own cell, so that the threads both read
        // and write what is remembered per calling cell.
        auto enter = [&](int t) {
            // Thread t calls from 20 * t rows below the sample's range: with H1:J6, thread 3 uses
            // rows 60 to 65, counted from 0. The tallest sample range spans 11 rows, so the
            // shifted ranges never overlap.
            const int down = 20 * t;
            Excel::SetCaller(*data, caller.area.firstRow + down, caller.area.firstCol, caller.area.lastRow + down,
                             caller.area.lastCol);
            // The setup call runs from the thread's own cell each time, so what it stores is in
            // place before the sample call reads it back.
            if (before) module->CallExport(before->f->exportName, before->f->typeText, before->args);
        };
        // The reference answer is taken on the main thread, from slot kThreads, before any
        // calculation thread starts.
        enter(kThreads);
        const Reading alone = module->CallExport(call.f->exportName, call.f->typeText, call.args);
        // A sample that answers only errors would prove little about the function, so it is
        // flagged as not a valid call.
        EXPECT_TRUE(HasValue(alone)) << sample.formula << " answers errors only: not a valid call";
        std::vector<Reading> got(kThreads);
        // Each thread repeats the call 20 times so the threads overlap more often. got[t] keeps
        // only the last answer, and each thread writes only its own slot of got.
        Excel::RunOnCalculationThreads(kThreads, [&](int t) {
            enter(t);
            for (int round = 0; round < 20; ++round)
                got[t] = module->CallExport(call.f->exportName, call.f->typeText, call.args);
            // Clearing the caller at the end of each thread's work leaves no calculation thread
            // holding this sample's calling cell.
            Excel::ClearCaller();
        });
        // Each thread's last answer must equal the solo answer exactly, NaNs included.
        for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(Same(got[t], alone)) << sample.formula << " on thread " << t;
    }
}

TEST_F(ThreadsTest, EveryThreadSafeFunctionHasAValidCall) {
    ASSERT_FALSE(threadSafe.empty());
    std::set<std::string> sampled;
    // Function names are collected from the samples' formulas; a name sampled more than once
    // appears once in the set.
    for (const SampleCall& sample : kSamples) sampled.insert(standin::ParseCall(sample.formula).name);
    // One failure for each thread-safe function that has no sample, naming it.
    for (const Function& f : threadSafe)
        EXPECT_TRUE(sampled.count(f.name)) << f.name << " is thread-safe: add a valid call of it to kSamples";
}

TEST_F(ThreadsTest, RandomCallsOnEightThreads) {
    ASSERT_FALSE(threadSafe.empty());
    for (const Function& f : threadSafe) {
        // Each thread makes its own calls on the same sheets, so the threads
        // meet in the add-in's shared stores and the stand-in's workbook.
        fuzz::Sheets sheets =
            fuzz::MakeSheets(excel, fuzz::HashName(f.name), xll::WideFromUtf8("T" + f.name), false);
        Excel::RunOnCalculationThreads(kThreads, [&](int t) {
            for (int k = 0; k < 12; ++k) {
                // The seed mixes the name hash with t * 100 + k, so each thread and round draws
                // its own call: thread 2, round 5 mixes in 205. Since k stays below 12, no two
                // pairs give the same value.
                fuzz::Rng rng(fuzz::Mix(fuzz::HashName(f.name), static_cast<uint64_t>(t * 100 + k)));
                fuzz::Call call = fuzz::MakeCall(rng, sheets, f.typeText, false);
                call.calculationThread = true;
                call.Enter();
                try {
                    // Only a throw that the call reports as ExportThrew fails the test, and the
                    // message describes the call so that it can be repeated.
                    module->CallExport(f.exportName, f.typeText, call.args, false);
                } catch (const standin::ExportThrew& e) {
                    ADD_FAILURE() << e.what() << ": " << fuzz::Describe(call, sheets);
                } catch (const std::exception&) {
                    // the host could not pass these arguments
                }
            }
            // Leaves the calculation thread without a caller once its twelve calls are done.
            Excel::ClearCaller();
        });
    }
}

}  // namespace
