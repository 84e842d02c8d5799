// ACCUMULATE (both value forms) and CORKSCREW through their entry points:
// shapes and directions, factors, operators and fixed flows, the failures,
// and #NUM! for results that are not finite numbers.
#include "entry_calls.h"
#include "toolkit/entry_params.h"
#include "toolkit/records.h"

// The add-in's exports under test. The 12 forms take and return XLOPER12s; ACCUMULATE_4 uses the
// older XLOPER.
XLL_EXPORT LPXLOPER12 XLL_CALL ACCUMULATE_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER XLL_CALL ACCUMULATE_4(XLL_PARAMS_4(LPXLOPER));
XLL_EXPORT LPXLOPER12 XLL_CALL CORKSCREW_12(XLL_PARAMS_13(LPXLOPER12));

using namespace entry_calls;

namespace {

class AccumulateTest : public testing_support::AddinTest {};

// One call and its expected answer: args in parameter order, then the answer's shape and its cells
// in row-major order.
struct Case {
    const char* label;
    std::vector<Oper> args;
    int rows, cols;
    std::vector<Value> want;
};

// The cases work out as follows. Values 10, 20, 30 from a start of 100 close at 110, 130 and 160,
// and with Closing false the openings 100, 110, 130 come instead. Values down with factor 0.5 give
// 0 x 1.5 + 1 = 1, then 3.5, then 8.25. A one-cell factor array gives 100 x 1.5 + 10 = 160, then
// 260, then 420.
TEST_F(AccumulateTest, AccumulateShapesFactorsAndValues) {
    const Oper m = Oper::Missing();
    const Oper row3 = Row({N(10), N(20), N(30)});
    // A text, logical, empty or error value adds nothing. A start of "" counts as 0 and "1" counts
    // as 1. Counts of values and factors that differ, or run in different directions, give
    // #VALUE!. Since 1e300 x (1 + 1e10) is not finite, every closing is #NUM!, while the first
    // opening is still 1e300.
    const std::vector<Case> cases = {
        {"nothing: the start value", {}, 1, 1, {N(0)}},
        {"only a start value", {m, Num(7)}, 1, 1, {N(7)}},
        {"values across", {row3, Num(100)}, 1, 3, {N(110), N(130), N(160)}},
        {"the openings", {row3, Num(100), m, Bool(false)}, 1, 3, {N(100), N(110), N(130)}},
        {"one period from a factor", {m, Num(100), Num(0.5)}, 1, 1, {N(150)}},
        {"values down with one factor", {Col({N(1), N(2), N(3)}), Num(0), Num(0.5)}, 3, 1, {N(1), N(3.5), N(8.25)}},
        {"factors alone set the periods", {m, Num(100), Row({N(0.5), N(1)})}, 1, 2, {N(150), N(300)}},
        {"factors and values together", {Col({N(1), N(2)}), Num(4), Col({N(0.5), N(-1)})}, 2, 1, {N(7), N(2)}},
        {"a one-cell factor array serves every period", {row3, Num(100), Arr(1, 1, {N(0.5)})}, 1, 3,
         {N(160), N(260), N(420)}},
        {"only numbers count", {Row({N(10), T("x"), B(true), kEmpty, E(xlerrNA), N(1)}), Num(0)}, 1, 6,
         {N(10), N(10), N(10), N(10), N(10), N(11)}},
        {"an empty text start is 0", {row3, Str("")}, 1, 3, {N(10), N(30), N(60)}},
        {"a numeric text start", {row3, Str("1")}, 1, 3, {N(11), N(31), N(61)}},
        {"two values against three factors", {Row({N(1), N(2)}), Num(0), Row({N(0.1), N(0.2), N(0.3)})}, 1, 1,
         {E(xlerrValue)}},
        {"one value against two factors", {Num(5), Num(0), Col({N(0.1), N(0.2)})}, 1, 1, {E(xlerrValue)}},
        {"a row of values, a column of factors", {row3, Num(0), Col({N(0.1), N(0.2)})}, 1, 1, {E(xlerrValue)}},
        {"a two-dimensional range", {Arr(2, 2, {N(1), N(2), N(3), N(4)})}, 1, 1, {E(xlerrValue)}},
        {"a bad start value", {row3, Str("abc")}, 1, 1, {T("#ERROR: Expected number for StartValue")}},
        {"a bad closing flag", {row3, Num(0), m, Str("maybe")}, 1, 1, {T("#ERROR: Expected boolean for Closing")}},
        {"overflow is #NUM!", {Row({N(0), N(0), N(0)}), Num(1e300), Num(1e10)}, 1, 3,
         {E(xlerrNum), E(xlerrNum), E(xlerrNum)}},
        {"overflow in the openings", {Row({N(0), N(0), N(0)}), Num(1e300), Num(1e10), Bool(false)}, 1, 3,
         {N(1e300), E(xlerrNum), E(xlerrNum)}},
    };
    // Each case reports its label when its table does not match.
    for (const Case& c : cases) EXPECT_TRUE(IsTable(CallEntry(&ACCUMULATE_12, c.args).reading, c.rows, c.cols, c.want)) << c.label;
}

// The same call through the XLOPER form: a 1 x 3 array of 10, 20, 30 with a start of 100 must
// close at 160 in its third column, as ACCUMULATE_12 does.
TEST_F(AccumulateTest, OlderValueFormRunsTheSameImplementation) {
    XLOPER cells[3]{}, range{}, start{}, missing{};
    for (int i = 0; i < 3; ++i) {
        cells[i].xltype = xltypeNum;
        cells[i].val.num = 10.0 * (i + 1);
    }
    range.xltype = xltypeMulti;
    // The array's pointer, then 1 row and 3 columns.
    range.val.array = {cells, 1, 3};
    start.xltype = xltypeNum;
    start.val.num = 100;
    missing.xltype = xltypeMissing;
    LPXLOPER r = ACCUMULATE_4(&range, &start, &missing, &missing);
    ASSERT_EQ(r->xltype & xltypeMask, static_cast<DWORD>(xltypeMulti));
    ASSERT_EQ(r->val.array.columns, 3);
    EXPECT_EQ(r->val.array.lparray[2].val.num, 160);
    // The returned value is released through xlAutoFree.
    xlAutoFree(r);
}

// Rows are openings, flows and closings; columns are periods. A closing is the opening plus each
// flow, as in 100 + 10 - 5 = 105, and it becomes the next opening unless openings are given. For
// example, 100 and 200 are given, and the third period then rolls on from 202.
TEST_F(AccumulateTest, CorkscrewRollsEachClosingIntoTheNextOpening) {
    const Oper m = Oper::Missing();
    // An operator works on the opening: * 0.5 of 100 adds 50, / 4 adds 25, / 0 adds 0, and 3 ^ 2
    // adds 9. The +$ operator repeats the flow's first value, 5, in every period. (-8)^0.5 is not
    // a real number and 1e308 + 1e308 overflows, so those cells are #NUM!.
    const std::vector<Case> cases = {
        {"a flow and a subtracted flow", {Num(100), Num(10), Str("-"), Num(5)}, 4, 1, {N(100), N(10), N(-5), N(105)}},
        {"three periods", {Num(100), Row({N(10), N(20), N(30)})}, 3, 3,
         {N(100), N(110), N(130), N(10), N(20), N(30), N(110), N(130), N(160)}},
        {"given openings, then rolled", {Row({N(100), N(200)}), Row({N(1), N(2), N(3)})}, 3, 3,
         {N(100), N(200), N(202), N(1), N(2), N(3), N(101), N(202), N(205)}},
        {"a single flow serves every period", {Num(100), Num(1), Row({N(0), N(0)})}, 4, 2,
         {N(100), N(101), N(1), N(1), N(0), N(0), N(101), N(102)}},
        {"times the opening", {Num(100), Str("*"), Num(0.5)}, 3, 1, {N(100), N(50), N(150)}},
        {"opening divided by the flow", {Num(100), Str("/"), Num(4)}, 3, 1, {N(100), N(25), N(125)}},
        {"division by a zero flow is 0", {Num(100), Str("/"), Num(0)}, 3, 1, {N(100), N(0), N(100)}},
        {"the opening to a power", {Num(3), Str("^"), Num(2)}, 3, 1, {N(3), N(9), N(12)}},
        {"a fixed flow repeats its first value", {Num(100), Str("+$"), Row({N(5), N(6), N(7)})}, 3, 3,
         {N(100), N(105), N(110), N(5), N(5), N(5), N(105), N(110), N(115)}},
        {"the operator holds for one flow only", {Num(100), Str("-"), Num(5), Num(5)}, 4, 1, {N(100), N(-5), N(5), N(100)}},
        {"a two-character operator is its first", {Num(100), Str("-x"), Num(5)}, 3, 1, {N(100), N(-5), N(95)}},
        {"an operator before an omitted flow is dropped", {Num(100), Str("-"), m, Num(5)}, 3, 1, {N(100), N(5), N(105)}},
        {"an omitted flow adds nothing", {Num(100), m, Row({N(5), N(6)})}, 3, 2,
         {N(100), N(105), N(5), N(6), N(105), N(111)}},
        {"an empty flow takes its row", {Num(100), Oper::Nil(), Num(5)}, 4, 1, {N(100), N(0), N(5), N(105)}},
        {"an empty cell in a flow writes nothing", {Num(100), Row({N(1), kEmpty, N(3)})}, 3, 3,
         {N(100), N(101), N(101), N(1), N(0), N(3), N(101), N(101), N(104)}},
        {"a power of a negative opening is #NUM!", {Num(-8), Str("^"), Num(0.5)}, 3, 1, {N(-8), E(xlerrNum), E(xlerrNum)}},
        {"overflow is #NUM!", {Num(1e308), Num(1e308)}, 3, 1, {N(1e308), N(1e308), E(xlerrNum)}},
    };
    for (const Case& c : cases) EXPECT_TRUE(IsTable(CallEntry(&CORKSCREW_12, c.args).reading, c.rows, c.cols, c.want)) << c.label;
}

TEST_F(AccumulateTest, CorkscrewFailures) {
    const Oper m = Oper::Missing();
    const Value v = E(xlerrValue);
    // The cases expect a single #VALUE! cell for missing openings, a flow down a column, an
    // unknown, empty or three-character operator, and a flow that is logical, an error, or holds a
    // text.
    const std::vector<Case> cases = {
        {"no openings", {m, Num(1)}, 1, 1, {v}},
        {"a column", {Num(100), Col({N(1), N(2)})}, 1, 1, {v}},
        {"an unknown operator", {Num(100), Str("%"), Num(1)}, 1, 1, {v}},
        {"an empty operator", {Num(100), Str(""), Num(1)}, 1, 1, {v}},
        {"a three-character operator", {Num(100), Str("+$$"), Num(1)}, 1, 1, {v}},
        {"a logical flow", {Num(100), Bool(true)}, 1, 1, {v}},
        {"an error flow", {Num(100), Err(xlerrNA)}, 1, 1, {v}},
        {"a text inside a flow", {Num(100), Row({N(1), T("2")})}, 1, 1, {v}},
        {"only an operator", {Str("+")}, 1, 1, {v}},
    };
    for (const Case& c : cases) EXPECT_TRUE(IsTable(CallEntry(&CORKSCREW_12, c.args).reading, c.rows, c.cols, c.want)) << c.label;
}

// Each function's registration is read back from its record. The type texts follow Excel's
// letters: U returns and Q takes XLOPER12s, R and P are the older XLOPERs, and $ marks the
// function thread-safe. CORKSCREW registers no older form, so its export is "0" and its type text
// is empty.
TEST(AccumulateRecords, TypeTextsAndForms) {
    struct Want {
        const wchar_t* name;
        const char *type12, *export4, *type4;
        int topic;
    } wants[] = {{L"ACCUMULATE", "UQQQQ$", "ACCUMULATE_4", "RPPPP", 243}, {L"CORKSCREW", "UQQQQQQQQQQQQQ$", "0", "", 0}};
    for (const Want& w : wants) {
        // The ASSERT stops the loop when no record has the name.
        const xll::FunctionRecord* found = testing_support::RecordNamed(w.name);
        ASSERT_NE(found, nullptr);
        const xll::FunctionDefinition def(*found);
        EXPECT_EQ(def.xloper12Type, w.type12);
        EXPECT_EQ(def.xloper4Name, w.export4);
        EXPECT_EQ(def.xloper4Type, w.type4);
        EXPECT_EQ(def.helpTopic, w.topic);
        EXPECT_EQ(def.category, L"3");
    }
}

}  // namespace
