// Calls the fuzzer once found faulty, kept as they were found: each goes
// through the module's exported entry point as Excel calls it, and must
// answer (the sanitizer build fails on a crash, a sanitizer report or a leak).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <tuple>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/excel.h"
#include "standin/module.h"
#include "toolkit/entry_params.h"
#include "tools/fuzz/arguments.h"

namespace {

using standin::Area;
using standin::Excel;
using standin::Kind;
using standin::Module;
using standin::Oper;
using standin::Reading;

constexpr int kLastRow = 1048575, kLastCol = 16383;

class FuzzRegressionTest : public ::testing::Test {
protected:
    void SetUp() override {
        module = Module::Load(ORVANDEL_MODULE_PATH, excel);
        module->Open();
        data = &excel.AddSheet(L"Book1", L"Data");
        const char16_t* header[] = {u"Item", u"Category", u"Price", u"Qty", u"Date"};
        for (int c = 0; c < 5; ++c) data->SetText(0, c, header[c]);
        for (int r = 1; r <= 10; ++r) {
            data->SetText(r, 0, r % 2 ? u"apple" : u"cherry");
            data->SetText(r, 1, r % 3 ? u"fruit" : u"vegetable");
            for (int c = 2; c < 5; ++c) data->SetNumber(r, c, r * c);
        }
        Excel::SetCaller(*data, 0, 7, 0, 7);
    }
    void TearDown() override { Excel::ClearCaller(); }

    Oper Ref(int r0, int c0, int r1, int c1) { return Oper::Ref(data->Id(), {Area{r0, r1, c0, c1}}); }
    // Case k of `name` in the fuzzer's run with `seed`, made and called again
    // exactly as `orvandel_fuzz --seed S --only NAME --case K` makes and calls it.
    // With `read` false only the answer's size is read.
    Reading FuzzCase(uint64_t seed, const std::string& name, long long k, bool read = true) {
        const auto reg = module->FindRegistration(name);
        if (!reg) throw std::runtime_error(name + " is not registered");
        const std::string exportName = standin::Utf8(reg->Text(1)), typeText = standin::Utf8(reg->Text(2));
        const fuzz::Sheets sheets = fuzz::RoundSheets(excel, seed, k);
        fuzz::Rng rng = fuzz::CaseRng(seed, name, k);
        const fuzz::Call call = fuzz::MakeCall(rng, sheets, typeText);
        call.Enter();
        Reading r = module->CallExport(exportName, typeText, call.args, read);
        Excel::SetCalculationThread(false);
        return r;
    }
    Reading Call(const char* name, const std::vector<Oper>& args) { return module->CallRegistered(name, args); }

    Excel excel;
    std::unique_ptr<Module> module;
    standin::Sheet* data = nullptr;
};

bool IsError(const Reading& r, int code) {
    return r.rows == 1 && r.cols == 1 && r.cells[0].kind == Kind::Err && r.cells[0].err == code;
}

TEST_F(FuzzRegressionTest, NotANumberAsCriteriaColumnIsAColumnOutsideTheRange) {
    // Was undefined behaviour: NaN converted to int (signed overflow after).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* name : {"FILTER.MATCH", "FILTER.IFS", "ASUMIFS", "ACOUNTIFS"}) {
        auto call = [&](double column) {
            Reading r = Call(name, {Oper::Num(0), Ref(0, 0, 10, 4), Oper::Num(1), Oper::Num(column), Oper::Str(u"x")});
            return r.cells.size() == 1 ? standin::Utf8(standin::DisplayText(r.cells[0])) : std::string("(array)");
        };
        EXPECT_EQ(call(nan), call(99)) << name;
    }
}

TEST_F(FuzzRegressionTest, WholeSheetAsValuesIsRefusedNotARunOutOfMemory) {
    // The stand-in used to try to build 17 billion cells.
    EXPECT_TRUE(IsError(Call("VSTACK", {Oper::Missing(), Ref(0, 0, kLastRow, kLastCol)}), xlerrValue));
    // An inverted area (never from Excel, once from the fuzzer) is refused alike.
    EXPECT_TRUE(IsError(Call("VSTACK", {Oper::Missing(), Ref(kLastRow - 2, 27, kLastRow, 4)}), xlerrValue));
    // Five whole columns are still values, as Excel gives them.
    auto hstack = module->FindRegistration("HSTACK");
    ASSERT_TRUE(hstack);
    Reading r = module->CallExport(standin::Utf8(hstack->Text(1)), standin::Utf8(hstack->Text(2)),
                                   {Oper::Missing(), Ref(0, 0, kLastRow, 4), Oper::Num(7)}, false);
    EXPECT_EQ(r.rows, kLastRow + 1);
    EXPECT_EQ(r.cols, 6);
}

TEST_F(FuzzRegressionTest, LongTextSpanningAMillionRowsIsCopiedOnce) {
    // Took minutes: the text was copied into every cell of its column. The
    // answer is read in place (a reading of a million long texts would cost
    // what this test looks for).
    using Entry = LPXLOPER12(XLL_CALL*)(XLL_PARAMS_30(LPXLOPER12));
    auto hstack = reinterpret_cast<Entry>(module->Symbol("HSTACK_12"));
    auto free12 = reinterpret_cast<void(XLL_CALL*)(LPXLOPER12)>(module->Symbol("xlAutoFree12"));
    ASSERT_TRUE(hstack && free12);
    const std::u16string text(1000, u'a');
    Oper column = Oper::Array(kLastRow + 1, 1, {standin::Value::Text(u"apple")});
    std::vector<Oper> args(30);
    args[1] = Oper::Str(text);
    args[2] = column;
    std::array<LPXLOPER12, 30> p;
    for (size_t i = 0; i < p.size(); ++i) p[i] = args[i].get();
    LPXLOPER12 r = std::apply(hstack, p);
    ASSERT_EQ(r->xltype & xltypeMask, static_cast<DWORD>(xltypeMulti));
    ASSERT_EQ(r->val.array.rows, kLastRow + 1);
    ASSERT_EQ(r->val.array.columns, 2);
    for (int row : {0, 1, 500000, kLastRow})
        EXPECT_EQ(standin::ViewOf(r->val.array.lparray[2 * row]).text, text) << row;
    EXPECT_EQ(standin::ViewOf(r->val.array.lparray[1]).text, u"apple");
    free12(r);
}

TEST_F(FuzzRegressionTest, OldFormAnswerTallerThanItsRowCountHoldsIsNoEmptyArray) {
    // The older form counts an array's rows in 16 bits: DIFF's answer of
    // 65,536 rows (a whole column of the older grid) went back as an array of
    // 0 rows. It is #VALUE! now; 65,535 rows still go back whole.
    for (int r = 0; r <= 65535; ++r) data->SetNumber(r, 6, r % 7);
    for (const char* name : {"DIFF", "ACCUMULATE", "MOVAVG"}) {
        std::vector<Oper> args{Ref(0, 6, 65535, 6)};
        if (std::string(name) == "MOVAVG") args = {args[0], Oper::Num(2), Oper::Num(1)};
        const Reading full = module->CallOldForm(name, args);
        EXPECT_TRUE(full.rows >= 1 && full.cols >= 1) << name << ": " << full.rows << " x " << full.cols;
        if (std::string(name) == "DIFF") {
            EXPECT_TRUE(IsError(full, xlerrValue));
        }
        args[0] = Ref(0, 6, 65534, 6);
        const Reading fits = module->CallOldForm(name, args);
        EXPECT_EQ(fits.rows, 65535) << name;
        EXPECT_EQ(fits.cols, 1) << name;
    }
}

// The calls behind one issue of hostile input, each once over its time
// budget: they answer at once now.
TEST_F(FuzzRegressionTest, SelectorOfAHundredThousandItemsOverAWholeColumnIsBoundedBeforeItGrows) {
    // orvandel_fuzz --seed 10 --only SLICES --case 31: SLICES(Data!D:D, a
    // 100,000-item column of labels, numbers and runs) expanded every run.
    const Reading r = FuzzCase(10, "SLICES", 31);
    ASSERT_EQ(r.cells.size(), 1u);
    EXPECT_EQ(standin::Utf8(standin::DisplayText(r.cells[0])), "#Error: Slices Rows outside bounds of Range_Array");
}

TEST_F(FuzzRegressionTest, HeaderStackingOfACellLongFillIsCountedWhereItShows) {
    // orvandel_fuzz --seed 9 --only HDR.HSTACK --case 47: 5,000 header keys
    // and a 32,766-character fill. Counted in all 150,000 cells it would be
    // 9.8 GB, but most keys take a column of each table and the fill shows
    // in about 32,000 cells: the answer holds 2.4 GB as Excel holds it.
    const Reading r = FuzzCase(9, "HDR.HSTACK", 47, false);
    EXPECT_EQ(r.rows, 5000);
    EXPECT_EQ(r.cols, 30);
}

TEST_F(FuzzRegressionTest, RepeatOfACellLongTextIsRefusedBeforeItIsBuilt) {
    // orvandel_fuzz --seed 2 --only REPEAT --case 10: REPEAT of a
    // 32,767-character text 590,561 times (38 GB).
    EXPECT_TRUE(IsError(FuzzCase(2, "REPEAT", 10), xlerrNum));
}

TEST_F(FuzzRegressionTest, ResizeOfAReferenceOfSeveralAreasIsValueError) {
    // orvandel_fuzz --seed 46 --only RESIZE --case 4 and --seed 45 --case 17:
    // RESIZE of a reference of four (two) areas, whose values Excel will not
    // give, answered the internal text "#ERROR: Failed to coerce reference".
    EXPECT_TRUE(IsError(FuzzCase(46, "RESIZE", 4), xlerrValue));
    EXPECT_TRUE(IsError(FuzzCase(45, "RESIZE", 17), xlerrValue));
}

TEST_F(FuzzRegressionTest, DiffWithAFractionalLagDifferencesByOne) {
    // orvandel_fuzz --seed 37 --only DIFF --case 34: DIFF(12, -1155.43, -0.5)
    // read its Lag as 0 after the check that 0 means 1, and wrote a second
    // cell past its one-cell answer. The Lag is 1 now: 12 - -1155.43.
    const Reading r = FuzzCase(37, "DIFF", 34);
    ASSERT_EQ(r.cells.size(), 1u);
    ASSERT_EQ(r.cells[0].kind, Kind::Num);
    EXPECT_DOUBLE_EQ(r.cells[0].num, 12 + 1155.4300000000001);
}

}  // namespace
