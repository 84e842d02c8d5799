// Opening the add-in in the stand-in: the xlfRegister calls it makes for
// each function record, the help-text rules, the failure question, the
// version limit and the facts read at opening.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "addin/app.h"
#include "support.h"
#include "toolkit/entry.h"
#include "toolkit/platform.h"
#include "toolkit/records.h"

using namespace testing_support;
using xll::CXlOper;

// Declared here so each test calls the add-in's exported C entry points as Excel does, not the
// toolkit functions behind them.
XLL_EXPORT int XLL_CALL xlAutoOpen(void);
XLL_EXPORT int XLL_CALL xlAutoRemove(void);
XLL_EXPORT LPXLOPER12 XLL_CALL xlAddInManagerInfo12(LPXLOPER12 action);
XLL_EXPORT int XLL_CALL l64BitExe(const char* path);

namespace {

// Test-only records, each telling for one registration rule.
const std::wstring kLongHelp(300, L'h');
// With its two dots this text grows to 256 characters and is cut back to 255, leaving 254 'k' and
// one dot. The 300-character text loses its dots in the same cut and keeps 255 'h'.
const std::wstring kLongHelp254 = std::wstring(254, L'k');

// The second item's text holds a comma, so the wizard descriptor writes it in quotes: "On,
// always".
constexpr xll::PickItem kModes[] = {{0, L"Off"}, {1, L"On, always"}};
constexpr xll::PickList kModeList{1, 1, false, kModes};

// The five kinds give the type text "UUQQQQ" after the result's 'U'. The names are joined by
// commas for the argument text, and "Ends here", as the last help text, comes back as "Ends
// here..".
constexpr xll::ArgSpec kManyArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"The table."},
    {L"Key", "Q", xll::ArgKind::Value, 0, L"", L"The key, \"quoted\""},
    {L"Mode", "Q", xll::ArgKind::Int, 224, L"0", L"How to match", xll::ArgDims::Scalar, &kModeList},
    {L"Weights", "Q", xll::ArgKind::Double, 32, L"0.0", L"Weights", xll::ArgDims::Vector},
    {L"Last", "Q", xll::ArgKind::Boolean, 32, L"true", L"Ends here"},
};
// Category "5" reads as a number, so it is passed as a number. Help topic 4201 becomes the add-in
// path with ".chm" for its extension, plus "!4201". kThreadSafe appends '$' to the type text.
constexpr xll::FunctionSpec kManySpec{L"TEST.MANY", "TEST_MANY_12", nullptr, nullptr, 1, L"5", 4201,
                                      xll::kThreadSafe | xll::kRemembers, L"Many arguments, one, two.", kManyArgs};

constexpr xll::ArgSpec kHiddenArgs[] = {{L"vCellIDString", "Q", xll::ArgKind::Value, 0, L"", L""}};
// Help topic 0 gives no help reference, and the empty function help, as the last help text,
// becomes "..". The record has no argument helps, so only the ten fixed arguments go to
// xlfRegister.
constexpr xll::FunctionSpec kHiddenSpec{L"Test_Hidden", "TEST_HIDDEN_12", nullptr, nullptr, 0, L"14", 0,
                                        xll::kWizardNA, L"", kHiddenArgs, nullptr, 0};

const xll::FunctionSpec kLongSpec{L"TEST.LONGHELP", "TEST_LONGHELP_12", nullptr, nullptr, 1, L"3", 7,
                                  xll::kThreadSafe, kLongHelp.c_str(), std::span<const xll::ArgSpec>()};
// kVolatile adds '!' after the '$': "U$!". With no arguments, the function help is the last help
// text, so it gets one more dot.
const xll::FunctionSpec kDotSpec{L"TEST.DOT", "TEST_DOT_12", nullptr, nullptr, 1, L"7", 0, xll::kThreadSafe | xll::kVolatile,
                                 L"Ends with a dot.", std::span<const xll::ArgSpec>()};
// kMacroSheet gives "U#" with no '$', and the category "User" goes as text.
const xll::FunctionSpec kEdgeSpec{L"TEST.EDGE", "TEST_EDGE_12", nullptr, nullptr, 1, L"User", 0, xll::kMacroSheet,
                                  kLongHelp254.c_str(), std::span<const xll::ArgSpec>()};

// The implementations only set the number 1. They exist so the entries have bodies of the right
// arity: one argument for the hidden record and five for the many-argument one.
CXlOper* TEST_ANY_Impl(CXlOper& result) {
    result.SetNum(1);
    return nullptr;
}
CXlOper* TEST_ONE_Impl(CXlOper& result, const CXlOper&) { return TEST_ANY_Impl(result); }
CXlOper* TEST_MANY_Impl(CXlOper& result, const CXlOper&, const CXlOper&, const CXlOper&, const CXlOper&,
                        const CXlOper&) {
    return TEST_ANY_Impl(result);
}

}  // namespace

// Each registration adds its record to xll::FunctionRecordList. The first test counts that list
// against the xlfRegister calls.
XLL_REGISTER(kManySpec)
XLL_REGISTER(kHiddenSpec)
XLL_REGISTER(kLongSpec)
XLL_REGISTER(kDotSpec)
XLL_REGISTER(kEdgeSpec)
XLL_ENTRY12(TEST_MANY_12, kManySpec, TEST_MANY_Impl, 5)
XLL_ENTRY12(TEST_HIDDEN_12, kHiddenSpec, TEST_ONE_Impl, 1)

namespace {

class RegistrationTest : public AddinTest {
protected:
    // Every path the tests expect is derived from this path, such as the help file
    // "/addins/Orvandel.chm".
    RegistrationTest() { excel.addinPath = L"/addins/Orvandel.so"; }
    // Each test's opening starts from a removed add-in, as a first opening in
    // Excel does: what a test left registered goes back to its own stand-in.
    ~RegistrationTest() override { xlAutoRemove(); }

    // Matches on the export name, which is the registration's second argument. It returns a
    // pointer into regs, so regs must outlive it. It returns nullptr when no registration has that
    // name.
    const standin::Registration* Find(const std::vector<standin::Registration>& regs, const char* exportName) {
        for (const auto& r : regs)
            if (r.Text(1) == U(exportName)) return &r;
        return nullptr;
    }
};

TEST_F(RegistrationTest, EveryRecordIsRegisteredWithItsArguments) {
    ASSERT_EQ(xlAutoOpen(), 1);
    auto regs = excel.Registrations();
    int records = 0;
    for (xll::FunctionRecord* r = xll::FunctionRecordList; r; r = r->Next) ++records;
    EXPECT_EQ(static_cast<int>(regs.size()), records);
    EXPECT_TRUE(excel.MessageBoxes().empty());
    // The toolkit's command is linked last, so it is registered first.
    EXPECT_EQ(regs.front().Text(1), u"RibbonCallback_12");
    // The toolkit's command is registered with macro type 2, where worksheet functions get "1", or
    // "0" when hidden.
    EXPECT_EQ(regs.front().args[5].cells[0].text, u"2");

    const standin::Registration* many = Find(regs, "TEST_MANY_12");
    ASSERT_NE(many, nullptr);
    const char16_t* want[] = {u"/addins/Orvandel.so", u"TEST_MANY_12", u"UUQQQQ$", u"TEST.MANY",
                              u"Range_Array,Key,Mode,Weights,Last", u"1"};
    // The first six arguments are the add-in path, export name, type text, function name, argument
    // names and macro type, in that order.
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(many->Text(i), want[i]) << i;
    EXPECT_EQ(many->args[6].cells[0].kind, Kind::Num) << "a numeric category goes as a number";
    EXPECT_EQ(many->args[6].cells[0].num, 5);
    EXPECT_EQ(many->Text(7), u"");
    EXPECT_EQ(many->Text(8), u"/addins/Orvandel.chm!4201");
    EXPECT_EQ(many->Text(9), u"Many arguments, one, two.");
    EXPECT_EQ(many->Text(10), u"The table.");
    EXPECT_EQ(many->Text(14), u"Ends here..");
    // Fifteen arguments: ten fixed ones plus one help text for each of the five arguments.
    EXPECT_EQ(many->args.size(), 15u);

    const standin::Registration* hidden = Find(regs, "TEST_HIDDEN_12");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->Text(2), u"UQ");
    EXPECT_EQ(hidden->Text(5), u"0");
    EXPECT_EQ(hidden->Text(8), u"") << "help topic 0 gives no help reference";
    EXPECT_EQ(hidden->Text(9), u"..") << "the function help is the last help text passed";
    EXPECT_EQ(hidden->args.size(), 10u) << "a record without argument helps passes none";
}

// Dots are added to the last help text first, and only then is it cut to 255 characters. That is
// why the edge case ends in one dot rather than two.
TEST_F(RegistrationTest, HelpTextsGetTheirDotsThenTheCut) {
    ASSERT_EQ(xlAutoOpen(), 1);
    auto regs = excel.Registrations();
    struct Case {
        const char* exportName;
        std::u16string lastHelp;
        const char16_t* type;
    } cases[] = {
        {"TEST_LONGHELP_12", std::u16string(255, u'h'), u"U$"},
        {"TEST_DOT_12", u"Ends with a dot..", u"U$!"},
        {"TEST_EDGE_12", std::u16string(254, u'k') + u".", u"U#"},  // 256 with its dots, cut again
    };
    for (const Case& c : cases) {
        const standin::Registration* r = Find(regs, c.exportName);
        ASSERT_NE(r, nullptr) << c.exportName;
        EXPECT_EQ(r->Text(9), c.lastHelp) << c.exportName;
        EXPECT_EQ(r->Text(2), c.type) << c.exportName;
    }
    const standin::Registration* edge = Find(regs, "TEST_EDGE_12");
    EXPECT_EQ(edge->args[6].cells[0].kind, Kind::Text) << "a category that is no number goes as text";
}

// Text holding a comma or a quote is wrapped in quotes with inner quotes escaped. The flags appear
// as one number: 33 here, 9 for kDotSpec and 2 for kHiddenSpec. A vector argument gets a
// {{{,},{,}}} dims field.
TEST_F(RegistrationTest, DescriptorFollowsTheGrammar) {
    std::wstring d = xll::WizardDescriptor(kManySpec);
    EXPECT_EQ(d,
              L"{TEST.MANY,,,\"Many arguments, one, two.\",5,1,33,U,{"
              L"{0,{Range_Array,Reference,0,,The table.,,,,}},"
              L"{0,{Key,Value,0,,\"The key, \\\"quoted\\\"\",,,,}},"
              L"{0,{Mode,Int,224,0,How to match,,,,,{1,1,{{0,Off},{1,\"On, always\"}}}}},"
              L"{0,{Weights,Double,32,0.0,Weights,,{{{,},{,}}},,}},"
              L"{0,{Last,Boolean,32,true,Ends here,,,,}}"
              L"},{},2,,4201,0,,,,0,0}");
    EXPECT_EQ(xll::WizardDescriptor(kDotSpec), L"{TEST.DOT,,,Ends with a dot.,7,1,9,U,{},{},2,,0,0,,,,0,0}");
    EXPECT_EQ(xll::WizardDescriptor(kHiddenSpec),
              L"{Test_Hidden,,,{},14,0,2,U,{{0,{vCellIDString,Value,0,,,,,,}}},{},2,,0,0,,,,0,0}");
}

TEST_F(RegistrationTest, FailureQuestionYesKeepsTheOthers) {
    // Only the registration whose export name matches fails. The others succeed and are checked as
    // left in place.
    excel.FailFunction(xlfRegister, xlretFailed, u"TEST_MANY_12");
    excel.SetMessageBoxAnswer(6);  // Yes
    EXPECT_EQ(xlAutoOpen(), 1);
    auto boxes = excel.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Add-in Load Failure");
    EXPECT_EQ(boxes[0].text, u"The following functions in Tessivane_V4_Kestrelbox_Functions failed to register:\n"
                             u"\nTEST.MANY\nDo you wish to continue loading the add-in?");
    // Win32 message-box style bits: Yes/No buttons (0x4) and the exclamation icon (0x30).
    EXPECT_EQ(boxes[0].style, 0x4u | 0x30u);
    EXPECT_TRUE(excel.Unregistrations().empty());
}

TEST_F(RegistrationTest, FailureQuestionNoUnregistersAndFails) {
    excel.FailFunction(xlfRegister, xlretFailed, u"TEST_HIDDEN_12");
    excel.SetMessageBoxAnswer(7);  // No
    // Answer 7 makes opening return 0. Every earlier registration is then undone by its register
    // id, in the order they were made.
    EXPECT_EQ(xlAutoOpen(), 0);
    auto regs = excel.Registrations();
    auto unregs = excel.Unregistrations();
    ASSERT_EQ(unregs.size(), regs.size()) << "every function registered so far is unregistered";
    for (size_t i = 0; i < regs.size(); ++i) EXPECT_EQ(unregs[i].args[0].cells[0].num, regs[i].registerId);
}

TEST_F(RegistrationTest, BeforeVersion12NothingRegisters) {
    // Version 11 is below the required 12, yet opening still reports success.
    excel.version = 11;
    EXPECT_EQ(xlAutoOpen(), 1);
    EXPECT_TRUE(excel.Registrations().empty());
    EXPECT_TRUE(excel.MessageBoxes().empty());
}

TEST_F(RegistrationTest, RemoveUnregistersEverything) {
    ASSERT_EQ(xlAutoOpen(), 1);
    EXPECT_EQ(xlAutoRemove(), 1);
    EXPECT_EQ(excel.Unregistrations().size(), excel.Registrations().size());
}

// Excel opens an add-in again, without closing it, when its file is opened
// while it is loaded: one set of functions stays registered, and the removal
// after it leaves none.
TEST_F(RegistrationTest, OpeningTwiceKeepsOneSetAndRemovalLeavesNone) {
    ASSERT_EQ(xlAutoOpen(), 1);
    const size_t set = excel.Registered().size();
    ASSERT_GT(set, 0u);
    ASSERT_EQ(xlAutoOpen(), 1);
    // Registrations() counts every xlfRegister call, so it doubles. Registered() holds only what
    // is currently registered, so it stays one set.
    EXPECT_EQ(excel.Registrations().size(), 2 * set);
    EXPECT_EQ(excel.Registered().size(), set);
    EXPECT_EQ(xlAutoRemove(), 1);
    EXPECT_TRUE(excel.Registered().empty());
}

TEST_F(RegistrationTest, FactsReadAtOpening) {
    excel.decimalSeparator = u",";
    excel.version = 15;
    ASSERT_EQ(xlAutoOpen(), 1);
    EXPECT_EQ(DecimalSeparator.Text(), L",");
    EXPECT_EQ(ExcelVersion, 15);
    EXPECT_EQ(MainThreadId, xll::platform::CurrentThreadId());
    EXPECT_EQ(TheApp.HelpFile(), L"/addins/Orvandel.chm");

    // Without an answer from GET.WORKSPACE: no version, so nothing registers,
    // and the decimal separator falls back to ".".
    standin::Excel other;
    other.FailFunction(xlfGetWorkspace);
    ASSERT_EQ(xlAutoOpen(), 1);
    EXPECT_TRUE(other.Registrations().empty());
    EXPECT_EQ(DecimalSeparator.Text(), L".");
}

TEST_F(RegistrationTest, AddInManagerShowsTheTitle) {
    Oper one = Oper::Num(1), two = Oper::Num(2);
    // Action 1 answers the add-in's title, and any other action answers #VALUE!.
    EXPECT_TRUE(IsText(Single(Take(xlAddInManagerInfo12(one.get()))), "Tessivane_V4_Kestrelbox_Functions"));
    EXPECT_TRUE(IsError(Single(Take(xlAddInManagerInfo12(two.get()))), xlerrValue));
}

TEST_F(RegistrationTest, BinaryTypeOfAFile) {
    // A file that cannot be read gives -1 and shows its path in a message box.
    EXPECT_EQ(l64BitExe("/no/such/file.exe"), -1);
    ASSERT_EQ(excel.MessageBoxes().size(), 1u);
    EXPECT_EQ(excel.MessageBoxes()[0].caption, u"Display String ByVal");
    EXPECT_EQ(excel.MessageBoxes()[0].text, u"/no/such/file.exe");

    // A minimal 64-bit Windows executable header.
    std::string path = ::testing::TempDir() + "pe64.exe";
    unsigned char image[0x200] = {'M', 'Z'};
    image[0x3C] = 0x80;  // offset of the PE header
    std::memcpy(image + 0x80, "PE\0\0", 4);
    // 0x80 + 24 skips the 4-byte "PE\0\0" signature and the 20-byte file header, reaching the
    // optional header's magic, stored little-endian as 0B 02.
    image[0x80 + 24] = 0x0B;  // optional header magic 0x20B: PE32+
    image[0x80 + 25] = 0x02;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image), sizeof image);
    EXPECT_EQ(l64BitExe(path.c_str()), 6);
    std::remove(path.c_str());
}

}  // namespace
