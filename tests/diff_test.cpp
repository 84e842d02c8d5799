// DIFF through both entry points: lags, orders, start values, alignment and
// padding, direction, the texts of its checks, and huge lags and orders.
#include "entry_calls.h"
#include "toolkit/entry_params.h"
#include "toolkit/records.h"

XLL_EXPORT LPXLOPER12 XLL_CALL DIFF_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER XLL_CALL DIFF_4(XLL_PARAMS_6(LPXLOPER));

using namespace entry_calls;

namespace {

class DiffTest : public testing_support::AddinTest {};

struct Case {
    const char* label;
    std::vector<Oper> args;  // Range_Array, StartValue, Lag, Order, Align, Down
    int rows, cols;
    std::vector<Value> want;
};

TEST_F(DiffTest, LagsOrdersStartsAndAlignment) {
    const Oper squares = Col({N(1), N(4), N(9), N(16)});
    const Oper m = Oper::Missing();
    const Oper block3x2 = Arr(3, 2, {N(1), N(10), N(3), N(20), N(6), N(40)});
    const Oper block2x3 = Arr(2, 3, {N(1), N(3), N(6), N(10), N(20), N(40)});
    const std::vector<Case> cases = {
        {"aligned, padded with 0", {squares}, 4, 1, {N(0), N(3), N(5), N(7)}},
        {"packed", {squares, m, m, m, Bool(false)}, 3, 1, {N(3), N(5), N(7)}},
        {"a text pad", {squares, m, m, m, Str("x")}, 4, 1, {T("x"), N(3), N(5), N(7)}},
        {"TRUE pads with TRUE", {squares, m, m, m, Bool(true)}, 4, 1, {B(true), N(3), N(5), N(7)}},
        {"an error pad", {squares, m, m, m, Err(xlerrNA)}, 4, 1, {E(xlerrNA), N(3), N(5), N(7)}},
        {"a start value makes the first difference", {squares, Num(0)}, 4, 1, {N(1), N(3), N(5), N(7)}},
        {"order 2", {squares, m, m, Num(2)}, 4, 1, {N(0), N(0), N(2), N(2)}},
        {"order 2 from a start", {squares, Num(0), m, Num(2)}, 4, 1, {N(0), N(2), N(2), N(2)}},
        {"order 2 packed", {squares, m, m, Num(2), Bool(false)}, 2, 1, {N(2), N(2)}},
        {"a negative lag looks forward", {squares, m, Num(-1)}, 4, 1, {N(-3), N(-5), N(-7), N(0)}},
        {"a negative lag packed", {squares, m, Num(-1), m, Bool(false)}, 3, 1, {N(-3), N(-5), N(-7)}},
        {"lag 2", {Col({N(1), N(4), N(9), N(16), N(25)}), m, Num(2)}, 5, 1, {N(0), N(0), N(8), N(12), N(16)}},
        {"lag 0 and order 0 are 1", {squares, m, Num(0), Num(0)}, 4, 1, {N(0), N(3), N(5), N(7)}},
        {"a row is one series across", {Row({N(1), N(4), N(9)})}, 1, 3, {N(0), N(3), N(5)}},
        {"a row ignores Down", {Row({N(1), N(4), N(9)}), m, m, m, m, Bool(true)}, 1, 3, {N(0), N(3), N(5)}},
        {"3 x 2: each column", {block3x2}, 3, 2, {N(0), N(0), N(2), N(10), N(3), N(20)}},
        {"2 x 3: each row", {block2x3}, 2, 3, {N(0), N(2), N(3), N(0), N(10), N(20)}},
        {"2 x 3 with Down TRUE: each column", {block2x3, m, m, m, m, Num(1)}, 2, 3, {N(0), N(0), N(0), N(9), N(17), N(34)}},
        {"2 x 3 with a text Down: by shape", {block2x3, m, m, m, m, Str("TRUE")}, 2, 3, {N(0), N(2), N(3), N(0), N(10), N(20)}},
        {"start values per column", {block3x2, Row({N(0), N(5)})}, 3, 2, {N(1), N(5), N(2), N(10), N(3), N(20)}},
        {"start values per row", {block2x3, Col({N(0), N(5)})}, 2, 3, {N(1), N(2), N(3), N(5), N(10), N(20)}},
        {"a one-cell range", {Num(5)}, 1, 1, {N(0)}},
        {"a one-cell range with a start", {Num(5), Num(2), m, m, Bool(false)}, 1, 1, {N(3)}},
    };
    for (const Case& c : cases) EXPECT_TRUE(IsTable(CallEntry(&DIFF_12, c.args).reading, c.rows, c.cols, c.want)) << c.label;
}

TEST_F(DiffTest, FailuresReplaceTheWholeAnswer) {
    const Oper squares = Col({N(1), N(4), N(9), N(16)});
    const Oper m = Oper::Missing();
    const Oper block3x2 = Arr(3, 2, {N(1), N(10), N(3), N(20), N(6), N(40)});
    const std::vector<Case> cases = {
        {"Range_Array omitted", {}, 1, 1, {E(xlerrValue)}},
        {"an empty cell inside", {Col({N(1), kEmpty, N(3)})}, 1, 1, {T("# Input Data not Numeric")}},
        {"a text inside, in a later series", {Arr(2, 2, {N(1), N(1), N(2), T("2")})}, 1, 1, {T("# Input Data not Numeric")}},
        {"a text start value", {squares, Str("0")}, 1, 1, {T("# Start Value not Numeric")}},
        {"a negative order", {squares, m, m, Num(-1)}, 1, 1, {T("# Order must be a positive Integer")}},
        {"start values for rows given by columns", {block3x2, Row({N(0), N(0), N(0)})}, 1, 1,
         {T("# Number of Start Values is not equal number of Columns")}},
        {"a row with Down TRUE checks columns", {Row({N(1), N(2), N(3), N(4), N(5)}), Num(0), m, m, m, Bool(true)}, 1, 1,
         {T("# Number of Start Values is not equal number of Columns")}},
        {"start values across need one per row", {Arr(2, 3, {N(1), N(2), N(3), N(4), N(5), N(6)}), Row({N(0), N(0)})}, 1, 1,
         {T("# Number of Start Values is not equal number of Rows")}},
        {"an array Align", {squares, m, m, m, Row({N(0), N(1)})}, 1, 1, {E(xlerrValue)}},
        {"packed output of nothing", {squares, m, m, Num(4), Bool(false)}, 1, 1, {E(xlerrValue)}},
        {"an unreadable lag", {squares, m, Str("x")}, 1, 1, {T("#ERROR: Expected long integer for Lag")}},
    };
    for (const Case& c : cases) EXPECT_TRUE(IsTable(CallEntry(&DIFF_12, c.args).reading, c.rows, c.cols, c.want)) << c.label;
}

// Lag x Order beyond the series leaves nothing to difference: the aligned
// answer is all padding at once and the packed one #VALUE!, however large
// the order; the product is taken in 64 bits, so no wrap gives a wrong size.
TEST_F(DiffTest, HugeLagsAndOrdersNeitherWrapNorRepeatPasses) {
    const Oper squares = Col({N(1), N(4), N(9), N(16)});
    const Oper m = Oper::Missing();
    const std::vector<Case> cases = {
        {"order 1e9, aligned", {squares, m, m, Num(1e9)}, 4, 1, {N(0), N(0), N(0), N(0)}},
        {"order 1e9, packed", {squares, m, m, Num(1e9), Bool(false)}, 1, 1, {E(xlerrValue)}},
        {"65536 x 65536 wraps to 0 in 32 bits", {squares, m, Num(65536), Num(65536), Bool(false)}, 1, 1, {E(xlerrValue)}},
        {"lag -2147483648", {squares, m, Num(-2147483648.0), m, Str("-")}, 4, 1, {T("-"), T("-"), T("-"), T("-")}},
        {"lag -2147483648 x the largest order", {squares, m, Num(-2147483648.0), Num(2147483647), Bool(false)}, 1, 1,
         {E(xlerrValue)}},
        {"order 3 still computed", {Col({N(1), N(8), N(27), N(64), N(125)}), m, m, Num(3), Bool(false)}, 2, 1, {N(6), N(6)}},
    };
    for (const Case& c : cases) EXPECT_TRUE(IsTable(CallEntry(&DIFF_12, c.args).reading, c.rows, c.cols, c.want)) << c.label;
}

TEST_F(DiffTest, ReferencesAreReadAsTheirValues) {
    standin::Sheet& sheet = excel.AddSheet(L"Book1", L"Data");
    for (int r = 0; r < 4; ++r) sheet.SetNumber(r, 0, (r + 1) * (r + 1));
    sheet.SetNumber(0, 2, 0);
    const Oper range = standin::Excel::RefTo(sheet, 0, 0, 3, 0), start = standin::Excel::RefTo(sheet, 0, 2, 0, 2);
    EXPECT_TRUE(IsTable(CallEntry(&DIFF_12, {range, start}).reading, 4, 1, {N(1), N(3), N(5), N(7)}));
    const Oper emptyStart = standin::Excel::RefTo(sheet, 5, 2, 5, 2);
    EXPECT_TRUE(IsSingle(CallEntry(&DIFF_12, {range, emptyStart}).reading, T("# Start Value not Numeric")));
}

TEST_F(DiffTest, OlderValueFormRunsTheSameImplementation) {
    XLOPER cells[4]{};
    for (int i = 0; i < 4; ++i) {
        cells[i].xltype = xltypeNum;
        cells[i].val.num = (i + 1) * (i + 1);
    }
    XLOPER range{}, missing{}, align{};
    range.xltype = xltypeMulti;
    range.val.array = {cells, 4, 1};
    missing.xltype = xltypeMissing;
    align.xltype = xltypeBool;
    align.val.xbool = 0;
    LPXLOPER r = DIFF_4(&range, &missing, &missing, &missing, &align, &missing);
    ASSERT_EQ(r->xltype & xltypeMask, static_cast<DWORD>(xltypeMulti));
    ASSERT_EQ(r->val.array.rows, 3);
    EXPECT_EQ(r->val.array.lparray[0].val.num, 3);
    EXPECT_EQ(r->val.array.lparray[2].val.num, 7);
    xlAutoFree(r);
    XLOPER order{};
    order.xltype = xltypeNum;
    order.val.num = -1;
    r = DIFF_4(&range, &missing, &missing, &order, &missing, &missing);
    ASSERT_EQ(r->xltype & xltypeMask, static_cast<DWORD>(xltypeStr));
    EXPECT_EQ(std::string(r->val.str + 1, static_cast<unsigned char>(r->val.str[0])), "# Order must be a positive Integer");
    xlAutoFree(r);
}

TEST(DiffRecord, BothValueFormsAreRecorded) {
    const xll::FunctionRecord* found = testing_support::RecordNamed(L"DIFF");
    ASSERT_NE(found, nullptr);
    const xll::FunctionDefinition def(*found);
    EXPECT_EQ(def.xloper12Type, "UUUQQQQ$");
    EXPECT_EQ(def.xloper4Name, "DIFF_4");
    EXPECT_EQ(def.xloper4Type, "RRRPPPP");
    EXPECT_EQ(def.category, L"3");
    EXPECT_EQ(def.helpTopic, 245);
    EXPECT_EQ(def.argumentNames, L"Range_Array,StartValue,Lag,Order,Align,Down");
    EXPECT_EQ(def.descriptor.rfind(L"{DIFF,,,Returns the differences between the succeeding values in Range_Array,3,1,33,U,", 0), 0u);
    EXPECT_NE(def.descriptor.find(L"{0,{Lag,Int,176,1,"), std::wstring::npos);
}

}  // namespace
