// Loading an add-in module as Excel does and calling its registered
// functions, against the small probe add-in built beside the tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "standin/excel.h"
#include "standin/module.h"

namespace {

using standin::Module;
using standin::Oper;
using standin::Reading;

class ModuleTest : public ::testing::Test {
protected:
    ModuleTest() {
        sheet = &excel.AddSheet(L"Book1", L"Data");
        sheet->SetNumber(0, 0, 7);
        sheet->SetText(0, 1, u"x");
        sheet->SetNumber(1, 0, 8);
        module = Module::Load(PROBE_MODULE_PATH, excel);
        opened = module->Open();
    }

    std::string Text(const Reading& r) {
        EXPECT_EQ(r.rows * r.cols, 1);
        return r.cells.empty() ? "" : standin::Utf8(r.cells[0].text);
    }
    std::string Events() { return reinterpret_cast<const char* (*)()>(module->Symbol("ProbeEvents"))(); }
    Oper Ref(int r0, int c0, int r1, int c1) { return standin::Excel::RefTo(*sheet, r0, c0, r1, c1); }

    standin::Excel excel;
    standin::Sheet* sheet;
    std::unique_ptr<Module> module;
    int opened = 0;
};

TEST_F(ModuleTest, OpensWithTheCallbackAndItsOwnPath) {
    EXPECT_EQ(opened, 1);
    std::wstring path = std::filesystem::absolute(PROBE_MODULE_PATH).wstring();
    EXPECT_EQ(excel.addinPath, path);
    auto regs = excel.Registrations();
    ASSERT_EQ(regs.size(), 5u);
    EXPECT_EQ(regs[0].Text(0), standin::Utf16(module->Path()));  // xlAutoOpen asked xlGetName
    ASSERT_TRUE(module->FindRegistration("probe.kinds"));
    EXPECT_EQ(module->FindRegistration("probe.kinds")->Text(1), u"PROBE_KINDS");
    EXPECT_FALSE(module->FindRegistration("PROBE"));
}

TEST_F(ModuleTest, ValueArgumentsGetValuesReferenceArgumentsReferences) {
    struct Case {
        std::vector<Oper> args;
        const char* kinds;
    } cases[] = {
        {{Ref(0, 0, 0, 0), Ref(0, 0, 0, 0), Ref(0, 0, 1, 1)}, "num|ref|multi"},
        {{Ref(5, 5, 5, 5), Oper::Num(1), Oper::Str(u"a")}, "nil|num|str"},
        {{Oper::Num(1)}, "num|missing|missing"},
        {{}, "missing|missing|missing"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(module->CallRegistered("PROBE.KINDS", c.args)), c.kinds);
}

TEST_F(ModuleTest, IntegerAndTextArguments) {
    struct Case {
        std::vector<Oper> args;
        const char* answer;  // "#VALUE!" when the call is refused
    } cases[] = {
        {{Oper::Num(-7.9), Oper::Num(2.5)}, "j=-7 t=2.5"},
        {{Oper::Str(u"12"), Oper::Bool(true)}, "j=12 t=TRUE"},
        {{Ref(1, 0, 1, 0), Ref(0, 1, 0, 1)}, "j=8 t=x"},
        {{}, "j=0 t="},
        {{Oper::Str(u"abc")}, "#VALUE!"},
        {{Oper::Num(3e10)}, "#VALUE!"},
        {{Oper::Num(1), Oper::Err(xlerrNA)}, "#VALUE!"},
    };
    for (const Case& c : cases) {
        Reading r = module->CallRegistered("PROBE.INTTEXT", c.args);
        ASSERT_EQ(r.cells.size(), 1u);
        std::string shown = standin::Utf8(standin::DisplayText(r.cells[0]));
        EXPECT_EQ(shown, c.answer);
    }
}

TEST_F(ModuleTest, FortyArgumentsArriveInOrder) {
    std::vector<Oper> args;
    long long expected = 0;
    for (int i = 1; i <= 40; ++i) {
        args.push_back(Oper::Num(i));
        expected += static_cast<long long>(i) * i;
    }
    EXPECT_EQ(Text(module->CallRegistered("PROBE.FORTY", args)), "sum=" + std::to_string(expected) + " missing=0");
    args.resize(3);
    EXPECT_EQ(Text(module->CallRegistered("PROBE.FORTY", args)), "sum=14 missing=37");
    args.resize(41, Oper::Num(1));
    EXPECT_THROW(module->CallRegistered("PROBE.FORTY", args), std::runtime_error);
}

TEST_F(ModuleTest, AddinMemoryGoesBackThroughAutoFree) {
    auto frees = reinterpret_cast<int (*)()>(module->Symbol("ProbeFrees"));
    Reading r = module->CallRegistered("PROBE.ALLOC", {});
    ASSERT_EQ(r.rows, 2);
    ASSERT_EQ(r.cols, 1);
    EXPECT_EQ(r.at(0, 0).num, 1.5);
    EXPECT_TRUE(r.at(1, 0).b);
    EXPECT_EQ(frees(), 1);
}

TEST_F(ModuleTest, ReferenceAnswerReadsAsItsValues) {
    Reading r = module->CallRegistered("PROBE.ECHO", {Ref(0, 0, 0, 1)});
    EXPECT_FALSE(r.isRef);
    ASSERT_EQ(r.cols, 2);
    EXPECT_EQ(r.at(0, 0).num, 7);
    EXPECT_EQ(r.at(0, 1).text, u"x");
}

TEST_F(ModuleTest, UnknownFunctionsAndExportsFail) {
    EXPECT_THROW(module->CallRegistered("NOPE", {}), std::runtime_error);
    EXPECT_THROW(module->CallExport("NOPE_12", "U", {}), std::runtime_error);
    EXPECT_THROW(module->CallExport("PROBE_KINDS", "UQUP", {}), std::runtime_error);  // P is not supported
}

TEST_F(ModuleTest, CloseCallsAutoCloseThenAutoRemove) {
    std::string before = Events();  // the probe may stay loaded between tests
    EXPECT_EQ(before.substr(before.size() - 5), "open,");
    module->Close();
    EXPECT_EQ(Events(), before + "close,remove,");
}

TEST(ModuleLoad, MissingFileIsReported) {
    standin::Excel excel;
    try {
        Module::Load("no/such/module.so", excel);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no/such/module.so"), std::string::npos) << e.what();
    }
}

}  // namespace

namespace {

// The add-in's older-form entry points reached the way Excel reaches them:
// XLOPER arguments (narrow texts, references of the old grid), an XLOPER
// answer given back through xlAutoFree.
TEST(ModuleOldForm, CallsTheUnderscoreFourEntryWithXloperArguments) {
    standin::Excel excel;
    standin::Sheet& sheet = excel.AddSheet(L"Book1", L"Data");
    for (int r = 0; r < 4; ++r) sheet.SetNumber(r, 0, (r + 1) * (r + 1));
    std::unique_ptr<Module> module = Module::Load(ORVANDEL_MODULE_PATH, excel);
    module->Open();
    auto values = [](const Reading& r) {
        std::string s;
        for (const standin::Value& v : r.cells) s += standin::Utf8(standin::DisplayText(v)) + ";";
        return s;
    };
    const Oper column = standin::Excel::RefTo(sheet, 0, 0, 3, 0);
    EXPECT_EQ(values(module->CallOldForm("DIFF", {column, Oper::Missing(), Oper::Missing(), Oper::Missing(), Oper::Bool(false)})),
              "3;5;7;");
    EXPECT_EQ(values(module->CallOldForm("DIFF", {column, Oper::Missing(), Oper::Missing(), Oper::Num(-1)})),
              "# Order must be a positive Integer;");
    EXPECT_EQ(values(module->CallOldForm("ACCUMULATE", {column, Oper::Num(100)})), "101;105;114;130;");
    EXPECT_EQ(values(module->CallOldForm("MOVAVG", {column, Oper::Num(2), Oper::Num(1)})), "0;2.5;6.5;12.5;");
    EXPECT_THROW(module->CallOldForm("VSTACK", {Oper::Num(1)}), std::runtime_error) << "no older form";
    module->Close();
}

TEST(ModuleOldForm, AnArrayTheOlderFormCannotCountIsValueErrorWithoutACall) {
    // The older form counts rows in 16 bits: 65,536 rows (a whole column of
    // the older grid) would be handed over as 0; Excel answers #VALUE!.
    standin::Excel excel;
    standin::Sheet& sheet = excel.AddSheet(L"Book1", L"Data");
    for (int r = 0; r < 65536; ++r) sheet.SetNumber(r, 0, r % 7);
    std::unique_ptr<Module> module = Module::Load(ORVANDEL_MODULE_PATH, excel);
    module->Open();
    auto show = [](const Reading& r) {
        return r.cells.size() == 1 ? standin::Utf8(standin::DisplayText(r.cells[0])) : std::to_string(r.rows) + " rows";
    };
    const Oper whole = standin::Excel::RefTo(sheet, 0, 0, 65535, 0), fits = standin::Excel::RefTo(sheet, 0, 0, 65534, 0);
    EXPECT_EQ(show(module->CallOldForm("MOVAVG", {whole, Oper::Num(2), Oper::Num(1)})), "#VALUE!");
    EXPECT_EQ(show(module->CallOldForm("MOVAVG", {fits, Oper::Num(2), Oper::Num(1)})), "65535 rows");
    const Oper wide = Oper::Array(1, 257, std::vector<standin::Value>(257, standin::Value::Number(1)));
    EXPECT_EQ(show(module->CallOldForm("ACCUMULATE", {wide})), "#VALUE!") << "257 columns";
    module->Close();
}

// Closing the add-in as unticking it in the Add-in Manager does
// (xlAutoClose, xlAutoRemove) empties none of its stores: opened again in the
// same process, it finds SETMEM's values, the remembered match positions and
// the row-ID strings as they were.
TEST(ModuleLifeCycle, TheStoresOutliveAClosingAndAReopening) {
    standin::Excel excel;
    standin::Sheet& sheet = excel.AddSheet(L"Book1", L"Data");
    for (int r = 0; r < 3; ++r) sheet.SetText(r, 0, std::u16string(1, static_cast<char16_t>(u'a' + r)));
    std::unique_ptr<Module> module = Module::Load(ORVANDEL_MODULE_PATH, excel);
    auto count = reinterpret_cast<int32_t (*)()>(module->Symbol("Get_RowIDString_Count"));
    auto erase = reinterpret_cast<int32_t (*)()>(module->Symbol("Destroy_RowIDString"));
    ASSERT_TRUE(count && erase);
    auto show = [](const Reading& r) {
        std::string s;
        for (const standin::Value& v : r.cells) s += standin::Utf8(standin::DisplayText(v)) + ";";
        return s;
    };
    auto from = [&](int row, int col) { standin::Excel::SetCaller(sheet, row, col, row, col); };
    module->Open();
    from(0, 5);
    module->CallRegistered("SETMEM", {Oper::Num(42), Oper::Str(u"kept")});
    from(0, 6);
    EXPECT_EQ(show(module->CallRegistered("MEMMATCH", {Oper::Str(u"c"), standin::Excel::RefTo(sheet, 0, 0, 2, 0)})), "3;");
    const std::string remembered = show(module->CallRegistered("Get_RowIdString", {}));
    EXPECT_NE(remembered.find("Data"), std::string::npos) << remembered;
    const int32_t strings = count();
    ASSERT_GT(strings, 0);

    module->Close();
    module->Open();
    from(0, 5);
    EXPECT_EQ(show(module->CallRegistered("GETMEM", {Oper::Str(u"kept")})), "42;");
    from(0, 6);
    EXPECT_EQ(show(module->CallRegistered("Get_RowIdString", {})), remembered);
    EXPECT_EQ(count(), strings);
    EXPECT_EQ(erase(), 1);  // the process's stores left empty for the tests after
    module->Close();
    standin::Excel::ClearCaller();
}

}  // namespace
