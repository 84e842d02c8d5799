// The worksheet entry frame, driven through test-only entry points exported
// the same way as the add-in's own.
#include <atomic>
#include <cstring>
#include <new>

#include "support.h"
#include "toolkit/entry.h"
#include "toolkit/readers.h"
#include "toolkit/records.h"

using namespace testing_support;
using xll::CXlOper;

namespace {

constexpr xll::ArgSpec kOneValue[] = {{L"Value", "Q", xll::ArgKind::Value, 0, L"", L"a value"}};
constexpr xll::ArgSpec kOneKind[] = {{L"Kind", "Q", xll::ArgKind::Value, 0, L"", L"which case"}};

constexpr xll::FunctionSpec kIdentity{L"TEST.IDENTITY", "TEST_IDENTITY_12", nullptr, nullptr, 1, L"14", 0,
                                      xll::kThreadSafe, L"", kOneValue};
constexpr xll::FunctionSpec kIdentity4{L"TEST.IDENTITY", "TEST_IDENTITY_12", "TEST_IDENTITY_4", "RP", 1, L"14", 0,
                                       xll::kThreadSafe, L"", kOneValue};
constexpr xll::FunctionSpec kThrow{L"TEST.THROW", "TEST_THROW_12", nullptr, nullptr, 1, L"14", 0, xll::kThreadSafe, L"",
                                   kOneKind};
constexpr xll::FunctionSpec kResult{L"TEST.RESULT", "TEST_RESULT_12", nullptr, nullptr, 1, L"14", 0, xll::kThreadSafe,
                                    L"", kOneKind};
constexpr xll::FunctionSpec kWizard{L"TEST.WIZARD", "TEST_WIZARD_12", nullptr, nullptr, 0, L"14", 0, xll::kWizardNA,
                                    L"", kOneValue, L"TEST.WIZARD"};

constexpr xll::ArgSpec kMixedArgs[] = {{L"Value", "Q", xll::ArgKind::Value, 0, L"", L""},
                                       {L"Length", "J", xll::ArgKind::Int, 0, L"", L""},
                                       {L"Text", "C%", xll::ArgKind::String, 0, L"", L""}};
constexpr xll::FunctionSpec kMixed{L"TEST.MIXED", "TEST_MIXED_12", nullptr, nullptr, 1, L"14", 0, xll::kThreadSafe,
                                   L"", kMixedArgs};

std::atomic<int> gWizardRuns{0};

CXlOper* TEST_IDENTITY_12_Impl(CXlOper& result, const CXlOper& value) {
    result = value;
    return nullptr;
}

CXlOper* TEST_THROW_12_Impl(CXlOper&, const CXlOper& kind) {
    static const xll::CScalarConvertParams<int32_t> position{L"Position", xll::kBlankMissing, 0};
    switch (kind.ToInt()) {
        case 0: throw xll::CXlErrorException(xlerrNA);
        case 1: throw xll::CXlRuntimeException(L"something failed");
        case 2: xll::XlReadScalarLong(CXlOper(L"abc"), position); break;
        case 3: CXlOper().Cell(2, 2); break;
        case 4: throw std::bad_alloc();
        case 5: throw xll::CXlStructuredException(0xC0000005ul);
        case 6: xll::XlReadScalarLong(CXlOper(), position); break;
    }
    return nullptr;
}

CXlOper* TEST_RESULT_12_Impl(CXlOper& result, const CXlOper& kind) {
    static CXlOper other(1.0);
    switch (kind.ToInt()) {
        case 0: return xll::XlResultError(xlerrDiv0);
        case 1: return xll::XlResultText(L"# {0} of {1}", {L"5", L"7"});
        case 2: return &other;
        case 3: return nullptr;  // leaves the result unfilled
        case 4: result.SetNum(42); return &result;
    }
    return nullptr;
}

// Echoes its integer and text arguments as "<text>:<length>" after the value.
CXlOper* TEST_MIXED_12_Impl(CXlOper& result, const CXlOper& value, int32_t length, const xll::CXlTextArg& text) {
    result.AllocArray(1, 2);
    result.Cell(0, 0).AssignCell(value);
    std::wstring t = text.IsPresent() ? text.Text() : L"<none>";
    result.Cell(0, 1).SetText(std::wstring_view(t + L":" + std::to_wstring(length)));
    return nullptr;
}

CXlOper* TEST_WIZARD_12_Impl(CXlOper& result, const CXlOper&) {
    ++gWizardRuns;
    result.SetNum(1);
    return nullptr;
}

}  // namespace

XLL_ENTRY12(TEST_IDENTITY_12, kIdentity, TEST_IDENTITY_12_Impl, 1)
XLL_ENTRY4(TEST_IDENTITY_4, kIdentity4, TEST_IDENTITY_12_Impl, 1)
XLL_ENTRY12(TEST_THROW_12, kThrow, TEST_THROW_12_Impl, 1)
XLL_ENTRY12(TEST_RESULT_12, kResult, TEST_RESULT_12_Impl, 1)
XLL_ENTRY12(TEST_WIZARD_12, kWizard, TEST_WIZARD_12_Impl, 1)
XLL_ENTRY12_ALIAS(TEST_IDENTITY2_12, TEST_IDENTITY_12, 1)
XLL_ENTRY_SIG(LPXLOPER12, RunEntry12, TEST_MIXED_12, kMixed, TEST_MIXED_12_Impl,
              (LPXLOPER12 value, int32_t length, const XCHAR* text), (value, length, text))

namespace {

class FrameTest : public AddinTest {};

TEST_F(FrameTest, IdentityReturnsEachKindOfValue) {
    std::vector<Oper> values = {Oper::Num(2.5),   Oper::Str(u"text"), Oper::Bool(true), Oper::Err(xlerrRef),
                                Oper::Nil(),      Oper::Missing(),
                                Oper::Array(2, 2, {Value::Number(1), Value::Text(u"a"), Value::Bool(false), Value::Error(42)})};
    for (Oper& v : values) {
        LPXLOPER12 r = TEST_IDENTITY_12(v.get());
        Reading got = Take(r);
        Reading want = standin::Read(v.raw());
        ASSERT_EQ(got.rows, want.rows);
        ASSERT_EQ(got.cols, want.cols);
        for (size_t i = 0; i < want.cells.size(); ++i) {
            EXPECT_EQ(got.cells[i].kind, want.cells[i].kind);
            EXPECT_EQ(got.cells[i].text, want.cells[i].text);
        }
    }
}

TEST_F(FrameTest, ResultMemoryIsMarkedForExcelToFree) {
    Oper text = Oper::Str(u"hello");
    LPXLOPER12 r = TEST_IDENTITY_12(text.get());
    EXPECT_EQ(r->xltype, xltypeStr | xlbitDLLFree);
    EXPECT_NE(r->val.str, text.raw().val.str) << "the result must not point into Excel's argument";
    xlAutoFree12(r);
    Oper num = Oper::Num(1);
    EXPECT_EQ(TEST_IDENTITY_12(num.get())->xltype, xltypeNum) << "no memory, no free flag";
}

TEST_F(FrameTest, AliasIsTheSameEntryPoint) {
    Oper v = Oper::Num(3);
    EXPECT_EQ(reinterpret_cast<void*>(&TEST_IDENTITY2_12), reinterpret_cast<void*>(&TEST_IDENTITY_12));
    EXPECT_TRUE(IsNumber(Single(Take(TEST_IDENTITY2_12(v.get()))), 3));
}

TEST_F(FrameTest, IntegerAndTextArgumentsArriveUnchanged) {
    Oper v = Oper::Num(7);
    std::u16string text = u"caf\u00e9";
    Reading r = Take(TEST_MIXED_12(v.get(), -42, reinterpret_cast<const XCHAR*>(text.c_str())));
    ASSERT_EQ(r.cells.size(), 2u);
    EXPECT_TRUE(IsNumber(r.cells[0], 7));
    EXPECT_TRUE(IsText(r.cells[1], "caf\xc3\xa9:-42"));
    EXPECT_TRUE(IsText(Take(TEST_MIXED_12(v.get(), 0, nullptr)).cells[1], "<none>:0"));
    EXPECT_EQ(xll::TypeText(kMixed), "UQJC%$");
}

TEST_F(FrameTest, NullArgumentIsUninitialisedAndGivesValueError) {
    EXPECT_TRUE(IsError(Single(Take(TEST_IDENTITY_12(nullptr))), xlerrValue));
}

struct ThrowCase {
    int kind;
    bool isError;
    int code;
    const char* text;
};

TEST_F(FrameTest, ExceptionsBecomeCellValues) {
    const ThrowCase cases[] = {
        {0, true, xlerrNA, ""},
        {1, false, 0, "#ERROR: something failed"},
        {2, false, 0, "#ERROR: Expected long integer for Position"},
        {3, false, 0, "#ERROR: Array index out of range"},
        {4, false, 0, "#ERROR: std::bad_alloc"},
        {5, false, 0, "#ERROR: 'C' exception 0xC0000005"},
        {6, false, 0, "#ERROR: Position is not initialized. Expected long integer."},
    };
    for (const ThrowCase& c : cases) {
        Oper kind = Oper::Num(c.kind);
        Value v = Single(Take(TEST_THROW_12(kind.get())));
        if (c.isError) EXPECT_TRUE(IsError(v, c.code)) << c.kind;
        else EXPECT_TRUE(IsText(v, c.text)) << c.kind << ": " << standin::Utf8(v.text);
    }
}

TEST_F(FrameTest, ResultHandBackRules) {
    struct Case {
        int kind;
        Value want;
    } cases[] = {
        {0, Value::Error(xlerrDiv0)},
        {1, Value::Text(u"# 5 of 7")},
        {2, Value::Text(u"#ERROR: Illegal value for result of common function. Must be 0, &xloResult or static.")},
        {3, Value::Error(xlerrValue)},
        {4, Value::Number(42)},
    };
    for (const Case& c : cases) {
        Oper kind = Oper::Num(c.kind);
        Value v = Single(Take(TEST_RESULT_12(kind.get())));
        EXPECT_EQ(v.kind, c.want.kind) << c.kind;
        EXPECT_EQ(v.text, c.want.text) << c.kind;
        EXPECT_EQ(v.err, c.want.err) << c.kind;
        EXPECT_EQ(v.num, c.want.num) << c.kind;
    }
}

TEST_F(FrameTest, WizardOpenAnswersNAWithoutRunning) {
    Oper v = Oper::Num(1);
    gWizardRuns = 0;
    excel.functionWizardOpen = true;
    EXPECT_TRUE(IsError(Single(Take(TEST_WIZARD_12(v.get()))), xlerrNA));
    EXPECT_EQ(gWizardRuns, 0);
    EXPECT_STREQ(xll::XlWizardCurrentFunction(), L"TEST.WIZARD");
    excel.functionWizardOpen = false;
    EXPECT_TRUE(IsNumber(Single(Take(TEST_WIZARD_12(v.get()))), 1));
    EXPECT_EQ(gWizardRuns, 1);
}

TEST_F(FrameTest, ResultStaysValidUntilTheThreadsNextCall) {
    Oper a = Oper::Str(u"first"), b = Oper::Str(u"second");
    LPXLOPER12 first = TEST_IDENTITY_12(a.get());
    // Another thread's call does not disturb this thread's slot.
    standin::Excel::RunOnCalculationThreads(4, [&](int) {
        Oper c = Oper::Str(u"other thread");
        Take(TEST_IDENTITY_12(c.get()));
    });
    EXPECT_EQ(standin::Read(*first).cells[0].text, u"first");
    // Excel never freed the first result: the next call on the thread does.
    LPXLOPER12 second = TEST_IDENTITY_12(b.get());
    EXPECT_EQ(standin::Read(*second).cells[0].text, u"second");
    Take(second);
}

TEST_F(FrameTest, ConcurrentCallsKeepTheirOwnResults) {
    std::atomic<int> mismatches{0};
    standin::Excel::RunOnCalculationThreads(8, [&](int t) {
        for (int i = 0; i < 2000; ++i) {
            std::u16string s = u"t" + standin::Utf16(std::to_string(t * 100000 + i));
            Oper arr = Oper::Array(1, 2, {Value::Text(s), Value::Number(i)});
            Reading r = Take(TEST_IDENTITY_12(arr.get()));
            if (r.cells.size() != 2 || r.cells[0].text != s || r.cells[1].num != i) ++mismatches;
        }
    });
    EXPECT_EQ(mismatches, 0);
}

TEST_F(FrameTest, OlderValueFormRoundTrip) {
    char text[] = "\x05hello";
    XLOPER arg{};
    arg.xltype = xltypeStr;
    arg.val.str = text;
    LPXLOPER r = TEST_IDENTITY_4(&arg);
    ASSERT_EQ(r->xltype, xltypeStr | xlbitDLLFree);
    EXPECT_EQ(std::string(r->val.str + 1, static_cast<unsigned char>(r->val.str[0])), "hello");
    xlAutoFree(r);

    XLOPER cells[2]{};
    cells[0].xltype = xltypeNum;
    cells[0].val.num = 7;
    cells[1].xltype = xltypeStr;
    cells[1].val.str = text;
    XLOPER arr{};
    arr.xltype = xltypeMulti;
    arr.val.array = {cells, 1, 2};
    r = TEST_IDENTITY_4(&arr);
    ASSERT_EQ(r->xltype, xltypeMulti | xlbitDLLFree);
    EXPECT_EQ(r->val.array.lparray[0].val.num, 7);
    EXPECT_EQ(std::string(r->val.array.lparray[1].val.str + 1, 5), "hello");
    xlAutoFree(r);
}

}  // namespace
