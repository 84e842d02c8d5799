// The eight functions that hand their work to the workbook's VBA functions
// through xlUDF: the argument arrives as Excel passed it, the answer comes
// back unchanged (errors included), EVAL2 collapses a one-cell array, and a
// refused call shows #VALUE!.
#include <cstring>
#include <string>

#include "support.h"
#include "toolkit/records.h"

#define ORV_FORWARDER(name) XLL_EXPORT LPXLOPER12 XLL_CALL name(LPXLOPER12);
ORV_FORWARDER(COUNTCOLS2_12)
ORV_FORWARDER(COUNTCONTIGCOLS2_12)
ORV_FORWARDER(COUNTCONTIGROWS2_12)
ORV_FORWARDER(COUNTROWS2_12)
ORV_FORWARDER(COUNTUSEDCOLS2_12)
ORV_FORWARDER(COUNTUSEDROWS2_12)
ORV_FORWARDER(EVAL2_12)
ORV_FORWARDER(HASFORMULA2_12)
#undef ORV_FORWARDER

using namespace testing_support;

namespace {

using Entry = LPXLOPER12(XLL_CALL*)(LPXLOPER12);

struct Forwarder {
    Entry entry;
    const char* vbaName;
};
const Forwarder kForwarders[] = {
    {COUNTCOLS2_12, "COUNTCOLSvba"},         {COUNTCONTIGCOLS2_12, "COUNTCONTIGCOLSvba"},
    {COUNTCONTIGROWS2_12, "COUNTCONTIGROWSvba"}, {COUNTROWS2_12, "COUNTROWSvba"},
    {COUNTUSEDCOLS2_12, "COUNTUSEDCOLSvba"}, {COUNTUSEDROWS2_12, "COUNTUSEDROWSvba"},
    {EVAL2_12, "EVALvba"},                   {HASFORMULA2_12, "HASFORMULAvba"},
};

class ForwarderTest : public AddinTest {};

TEST_F(ForwarderTest, EachCallsItsOwnVbaFunctionWithTheReferenceItWasGiven) {
    standin::Sheet& sheet = excel.AddSheet(L"Book1", L"Data");
    for (const Forwarder& f : kForwarders) {
        SCOPED_TRACE(f.vbaName);
        std::string seen;
        bool gotReference = false;
        for (const Forwarder& other : kForwarders)
            excel.DefineUdf(other.vbaName, [&, name = std::string(other.vbaName)](const std::vector<Reading>& args) {
                seen = name;
                gotReference = args.size() == 1 && args[0].isRef;
                return Value::Number(42);
            });
        Oper ref = standin::Excel::RefTo(sheet, 1, 1, 5, 2);
        Reading r = Take(f.entry(ref.get()));
        EXPECT_EQ(seen, f.vbaName);
        EXPECT_TRUE(gotReference) << "a reference must reach the VBA function as a reference";
        EXPECT_TRUE(IsNumber(Single(r), 42));
    }
}

TEST_F(ForwarderTest, AnswersComeBackUnchangedAndErrorsToo) {
    excel.DefineUdf("HASFORMULAvba", [](const std::vector<Reading>&) { return Value::Bool(true); });
    excel.DefineUdf("COUNTROWSvba", [](const std::vector<Reading>&) { return Value::Error(xlerrRef); });
    excel.DefineUdf("COUNTCOLSvba", [](const std::vector<Reading>&) { return Value::Text(u"seven"); });
    Oper arg = Oper::Num(1);
    Reading r = Take(HASFORMULA2_12(arg.get()));
    EXPECT_TRUE(Single(r).kind == Kind::Bool && Single(r).b);
    EXPECT_TRUE(IsError(Single(Take(COUNTROWS2_12(arg.get()))), xlerrRef));
    EXPECT_TRUE(IsText(Single(Take(COUNTCOLS2_12(arg.get()))), "seven"));
}

TEST_F(ForwarderTest, WithoutTheVbaFunctionTheCellShowsExcelsAnswer) {
    Oper arg = Oper::Num(1);
    EXPECT_TRUE(IsError(Single(Take(COUNTUSEDROWS2_12(arg.get()))), xlerrName));
}

TEST_F(ForwarderTest, ARefusedCallShowsValueError) {
    excel.DefineUdf("EVALvba", [](const std::vector<Reading>&) { return Value::Number(1); });
    excel.FailFunction(xlUDF);
    Oper arg = Oper::Str(u"1+1");
    EXPECT_TRUE(IsError(Single(Take(EVAL2_12(arg.get()))), xlerrValue));
}

TEST_F(ForwarderTest, Eval2CollapsesAOneCellArrayOnly) {
    int rows = 1, cols = 1;
    excel.DefineArrayUdf("EVALvba", [&](const std::vector<Reading>&) {
        Reading out;
        out.rows = rows;
        out.cols = cols;
        for (int i = 0; i < rows * cols; ++i) out.cells.push_back(Value::Number(i + 1));
        return out;
    });
    Oper formula = Oper::Str(u"{1}");
    LPXLOPER12 one = EVAL2_12(formula.get());
    EXPECT_EQ(one->xltype & xltypeMask, static_cast<unsigned>(xltypeNum));
    Take(one);
    rows = 2;
    cols = 3;
    LPXLOPER12 many = EVAL2_12(formula.get());
    EXPECT_EQ(many->xltype & xltypeMask, static_cast<unsigned>(xltypeMulti));
    Reading r = Take(many);
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.cols, 3);
    EXPECT_TRUE(IsNumber(r.at(1, 2), 6));
}

TEST(ForwarderRecords, VolatileButNeverThreadSafe) {
    for (const char* name : {"COUNTCOLS2", "COUNTCONTIGCOLS2", "COUNTCONTIGROWS2", "COUNTROWS2", "COUNTUSEDCOLS2",
                             "COUNTUSEDROWS2", "EVAL2", "HASFORMULA2"}) {
        SCOPED_TRACE(name);
        const xll::FunctionRecord* found = testing_support::RecordNamed(std::wstring(name, name + std::strlen(name)));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::string(found->Xloper12Type), std::string(name) == "HASFORMULA2" ? "UU" : "UU!");
    }
}

}  // namespace
