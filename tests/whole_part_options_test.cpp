// Integer options read as their whole part: a fraction between -1 and 1
// (0.5, -0.5, 1E-300) is 0, and where 0 takes an option's default the
// fraction takes it too, so that no function ever sees a 0 it does not allow
// (DIFF once wrote past its answer with such a Lag or Order).
#include <functional>

#include "entry_calls.h"
#include "toolkit/entry_params.h"

XLL_EXPORT LPXLOPER12 XLL_CALL DIFF_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL REPEAT_12(XLL_PARAMS_3(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL RESIZE_12(XLL_PARAMS_6(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VECTOR_12(XLL_PARAMS_5(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VLINTERP2_12(XLL_PARAMS_5(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL TOTALS_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL Rgx_FIND_12(XLL_PARAMS_4(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL Rgx_LEN_12(XLL_PARAMS_4(LPXLOPER12));

using namespace entry_calls;

namespace {

class WholePartOptionsTest : public testing_support::AddinTest {
protected:
    WholePartOptionsTest() : data(excel.AddSheet(L"Book1", L"Data")) {
        for (int r = 0; r < 10; ++r) data.SetNumber(r, 2, (r + 1) * (r + 1));
        standin::Excel::SetCaller(data, 0, 7, 0, 7);  // H1
    }
    standin::Sheet& data;
};

// One option of one function: the call with the option's value at argument
// `at`, or, for a list option, as the last element of `list`.
struct OptionCase {
    const char* label;
    std::function<std::string(std::vector<Oper>)> call;
    std::vector<Oper> args;
    size_t at;
    std::vector<Value> list = {};
};

template <class... P>
std::function<std::string(std::vector<Oper>)> Entry(LPXLOPER12(XLL_CALL* fn)(P...)) {
    return [fn](std::vector<Oper> args) { return Call(fn, std::move(args)); };
}

TEST_F(WholePartOptionsTest, AFractionOfAZeroDefaultOptionTakesTheDefault) {
    const Oper m = kOmitted;
    const Oper squares = Col({N(1), N(4), N(9), N(16)});
    const Oper block = Arr(3, 2, {N(1), N(10), N(3), N(20), N(6), N(40)});
    const Oper prices = standin::Excel::RefTo(data, 0, 2, 9, 2);
    const Oper table = Arr(3, 2, {N(1), N(10), N(2), N(20), N(3), N(30)});
    const std::vector<OptionCase> cases = {
        {"DIFF Lag, a start value", Entry(&DIFF_12), {squares, Num(0), m}, 2},
        {"DIFF Lag, a referenced column from a start", Entry(&DIFF_12), {prices, Num(0), m}, 2},
        {"DIFF Lag, start values by column", Entry(&DIFF_12), {block, Row({N(0), N(0)}), m}, 2},
        {"DIFF Lag, packed", Entry(&DIFF_12), {squares, Num(0), m, m, Bool(false)}, 2},
        {"DIFF Order, a start value", Entry(&DIFF_12), {squares, Num(0), m, m}, 3},
        {"DIFF Order", Entry(&DIFF_12), {squares, m, m, m}, 3},
        {"REPEAT VerticalRepeats", Entry(&REPEAT_12), {Row({N(1), N(2)}), m}, 1},
        {"REPEAT HorizontalRepeats", Entry(&REPEAT_12), {Row({N(1), N(2)}), m, m}, 2},
        {"RESIZE FirstRow", Entry(&RESIZE_12), {table, m, m, m}, 3},
        {"RESIZE FirstColumn", Entry(&RESIZE_12), {table, m, m, m, m}, 4},
        {"VECTOR Step", Entry(&VECTOR_12), {Num(1), Num(4), m}, 2},
        {"VLINTERP2 Lookup_ColNum", Entry(&VLINTERP2_12), {Num(2.5), table, Num(2), m}, 3},
        {"TOTALS TotalTypes", Entry(&TOTALS_12), {table, m, m}, 2},
        {"TOTALS TotalTypes element", Entry(&TOTALS_12), {table, m, m}, 2, {N(4)}},
        {"Rgx.FIND Nth", Entry(&Rgx_FIND_12), {Str("b"), Str("abcb"), m}, 2},
        {"Rgx.LEN Nth", Entry(&Rgx_LEN_12), {Str("b+"), Str("abbcb"), m}, 2},
    };
    for (const OptionCase& c : cases) {
        const auto with = [&](const Value& v) {
            std::vector<Oper> args = c.args;
            if (c.list.empty()) {
                args[c.at] = v.kind == Kind::Empty ? kOmitted : Oper::FromValue(v);
            } else {
                std::vector<Value> list = c.list;
                list.push_back(v);
                args[c.at] = Row(list);
            }
            return c.call(args);
        };
        const std::string byDefault = with(kEmpty);
        for (const Value& fraction : {N(0.5), N(-0.5), N(1e-300), T("0.5"), B(false)})
            EXPECT_EQ(with(fraction), byDefault) << c.label << " with " << ShowValue(fraction);
    }
}

TEST_F(WholePartOptionsTest, AFractionOfAnOptionWithoutTheZeroRuleIsZero) {
    // NumRows has no zero rule: 0.5 is 0, which asks for all the rows, as 0 does.
    const Oper table = Arr(3, 2, {N(1), N(10), N(2), N(20), N(3), N(30)});
    EXPECT_EQ(Call(&RESIZE_12, {table, Num(0.5)}), Call(&RESIZE_12, {table, Num(0)}));
    EXPECT_EQ(Call(&RESIZE_12, {table, Num(-0.5)}), Call(&RESIZE_12, {table, Num(0)}));
}

}  // namespace
