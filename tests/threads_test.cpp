// Every thread-safe worksheet function the module registers, called from 8
// calculation threads at once through its exported entry points, as Excel's
// multithreaded recalculation calls them. The list of functions comes from
// the registrations, so a new function is covered without new code: first
// by its valid calls in the table below (each thread must get the answer the
// same call gets alone), then by random calls from the fuzzer's generator.
// The ThreadSanitizer build runs these tests; a race fails it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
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

constexpr int kThreads = 8;

// Valid calls on the Data sheet below: the calling range, then the formula.
struct SampleCall {
    const char* caller;
    const char* formula;
};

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
    {"H1", R"(Case.AVLOOKUP2("Cherry", Data!A1:E11, 3))"},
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
};

// The sheet the samples read: a small price list with an empty cell.
void FillData(standin::Sheet& s) {
    const char16_t* items[] = {u"apple", u"banana", u"carrot", u"cherry", u"dates", u"eggplant", u"fennel", u"garlic",
                               u"honey", u"ice"};
    const char16_t* kinds[] = {u"fruit", u"fruit", u"vegetable", u"fruit", u"fruit", u"vegetable", u"vegetable",
                               u"vegetable", u"pantry", u"frozen"};
    const double prices[] = {1.25, 0.5, 0.8, 6.4, 4.99, 2.1, 1.75, 0.35, 8, 3.6};
    const double qty[] = {40, 120, 75, 12, 30, -1, 18, 200, 9, 24};
    const char16_t* header[] = {u"Item", u"Category", u"Price", u"Qty", u"Date"};
    for (int c = 0; c < 5; ++c) s.SetText(0, c, header[c]);
    for (int r = 0; r < 10; ++r) {
        s.SetText(r + 1, 0, items[r]);
        s.SetText(r + 1, 1, kinds[r]);
        s.SetNumber(r + 1, 2, prices[r]);
        if (qty[r] >= 0) s.SetNumber(r + 1, 3, qty[r]);
        s.SetNumber(r + 1, 4, 45306 + r);
    }
}

bool Same(const Reading& a, const Reading& b) {
    if (a.rows != b.rows || a.cols != b.cols || a.cells.size() != b.cells.size()) return false;
    for (size_t i = 0; i < a.cells.size(); ++i) {
        const Value &x = a.cells[i], &y = b.cells[i];
        if (x.kind != y.kind || x.text != y.text || x.b != y.b || x.err != y.err) return false;
        if (x.num != y.num && !(x.num != x.num && y.num != y.num)) return false;
    }
    return true;
}

struct Function {
    std::string name, exportName, typeText;
};

class ThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        module = Module::Load(ORVANDEL_MODULE_PATH, excel);
        module->Open();
        data = &excel.AddSheet(L"Book1", L"Data");
        FillData(*data);
        for (const standin::Registration& r : excel.Registrations()) {
            Function f{standin::Utf8(r.Text(3)), standin::Utf8(r.Text(1)), standin::Utf8(r.Text(2))};
            bool callable = false;
            fuzz::ArgumentLetters(f.typeText, callable);
            if (callable && f.typeText.find('$') != std::string::npos) threadSafe.push_back(f);
        }
    }
    void TearDown() override {
        Excel::ClearCaller();
        module.reset();
    }

    // The function registered as `name`, or null.
    const Function* Find(const std::string& name) const {
        for (const Function& f : threadSafe)
            if (f.name == name) return &f;
        return nullptr;
    }

    Excel excel;
    std::unique_ptr<Module> module;
    standin::Sheet* data = nullptr;
    std::vector<Function> threadSafe;
};

TEST_F(ThreadsTest, ValidCallsAnswerAlikeOnEightThreads) {
    ASSERT_FALSE(threadSafe.empty());
    std::set<std::string> sampled;
    for (const SampleCall& sample : kSamples) {
        standin::ParsedCall call = standin::ParseCall(sample.formula);
        const Function* f = Find(call.name);
        if (!f) continue;  // not built in this module
        std::vector<Oper> args;
        for (const standin::ParsedArg& a : call.args) args.push_back(standin::ToOper(a, excel, "Data"));
        standin::ParsedArg caller = standin::ParseCall(std::string("C(") + sample.caller + ")").args.at(0);
        // Each thread calls from its own cell, so that the threads both read
        // and write the positions remembered per calling cell.
        auto enter = [&](int t) {
            const int down = 20 * t;
            Excel::SetCaller(*data, caller.area.firstRow + down, caller.area.firstCol, caller.area.lastRow + down,
                             caller.area.lastCol);
        };
        enter(kThreads);
        const Reading alone = module->CallExport(f->exportName, f->typeText, args);
        std::vector<Reading> got(kThreads);
        Excel::RunOnCalculationThreads(kThreads, [&](int t) {
            enter(t);
            for (int round = 0; round < 20; ++round) got[t] = module->CallExport(f->exportName, f->typeText, args);
            Excel::ClearCaller();
        });
        for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(Same(got[t], alone)) << sample.formula << " on thread " << t;
        sampled.insert(f->name);
    }
    // A function without a sample still gets the random calls below.
    for (const Function& f : threadSafe)
        if (!sampled.count(f.name)) std::printf("no valid sample call for %s: random calls only\n", f.name.c_str());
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
                fuzz::Rng rng(fuzz::Mix(fuzz::HashName(f.name), static_cast<uint64_t>(t * 100 + k)));
                fuzz::Call call = fuzz::MakeCall(rng, sheets, f.typeText, false);
                call.calculationThread = true;
                call.Enter();
                try {
                    module->CallExport(f.exportName, f.typeText, call.args, false);
                } catch (const standin::ExportThrew& e) {
                    ADD_FAILURE() << e.what() << ": " << fuzz::Describe(call, sheets);
                } catch (const std::exception&) {
                    // the host could not pass these arguments
                }
            }
            Excel::ClearCaller();
        });
    }
}

}  // namespace
