// FILTER.VISIBLE through its entry point, with rows hidden in the stand-in.
#include <string>
#include <vector>

#include "entry_calls.h"

XLL_EXPORT LPXLOPER12 XLL_CALL FILTER_VISIBLE_12(LPXLOPER12, LPXLOPER12);

using namespace testing_support;
using namespace entry_calls;

namespace {

class FilterVisibleTest : public AddinTest {
protected:
    // Data!A1:C10 holds row * 10 + column (1-based: 11, 12, 13; 21 ...).
    FilterVisibleTest() : data(excel.AddSheet(L"Book1.xlsx", L"Data")), calc(excel.AddSheet(L"Book1.xlsx", L"Calc")) {
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 3; ++c) data.SetNumber(r, c, (r + 1) * 10 + c + 1);
    }
    // This is a reference to Data!A1:C10, with 0-based rows 0–9 and columns 0–2.
    Oper Range() { return standin::Excel::RefTo(data, 0, 0, 9, 2); }
    // This sets a calling range of rows x cols from Calc!A1.
    void Caller(int rows, int cols) { standin::Excel::SetCaller(calc, 0, 0, rows - 1, cols - 1); }
    void Hide(std::initializer_list<int> rows) {  // 1-based sheet rows
        for (int r : rows) data.SetRowHidden(r - 1, true);
    }
    standin::Sheet& data;
    standin::Sheet& calc;
};

// The rows of Data!A1:C10 given by their 1-based numbers, `cols` columns,
// then `padRows` rows of `pad`.
std::string Rows(std::vector<int> rows, int cols, int padRows, const std::string& pad = "#N/A") {
    std::vector<std::string> lines;
    for (int r : rows) {
        std::string line;
        for (int c = 1; c <= cols; ++c) line += (c > 1 ? "," : "") + std::to_string(r * 10 + c);
        lines.push_back(line);
    }
    // Pad rows fill the room the hidden rows leave: with 2 of 10 rows hidden, that is 8 data rows
    // and 2 pad rows.
    for (int k = 0; k < padRows; ++k) {
        std::string line;
        for (int c = 1; c <= cols; ++c) line += (c > 1 ? "," : "") + pad;
        lines.push_back(line);
    }
    std::string s = "{";
    // Rows are joined with ";" and cells with ",", inside braces, which is how Call shows an
    // array.
    for (size_t i = 0; i < lines.size(); ++i) s += (i ? ";" : "") + lines[i];
    return s + "}";
}

TEST_F(FilterVisibleTest, VisibleRowsArePackedAtTheTop) {
    Hide({2, 5});
    struct Case {
        const char* label;
        int callerRows, callerCols;
        Oper pad;
        std::string want;
    } cases[] = {
        {"caller 10 x 3", 10, 3, Oper(), Rows({1, 3, 4, 6, 7, 8, 9, 10}, 3, 2)},
        {"one calling cell: the range's size", 1, 1, Oper(), Rows({1, 3, 4, 6, 7, 8, 9, 10}, 3, 2)},
        {"caller 4 x 3: rows below the first four fill the room hidden rows leave", 4, 3, Oper(), Rows({1, 3, 4, 6}, 3, 0)},
        {"caller 10 x 2: two columns", 10, 2, Oper(), Rows({1, 3, 4, 6, 7, 8, 9, 10}, 2, 2)},
        {"Pad 0", 10, 3, Num(0), Rows({1, 3, 4, 6, 7, 8, 9, 10}, 3, 2, "0")},
        {"Pad a one-cell array", 10, 3, Grid(1, 1, {T("-")}), Rows({1, 3, 4, 6, 7, 8, 9, 10}, 3, 2, "-")},
        {"caller 12 x 4: the range's size", 12, 4, Oper(), Rows({1, 3, 4, 6, 7, 8, 9, 10}, 3, 2)},
    };
    // The caller limits the answer only where it is smaller than the range: callers of 1 x 1 and
    // 12 x 4 both get the range's full 10 x 3.
    for (Case& c : cases) {
        Caller(c.callerRows, c.callerCols);
        EXPECT_EQ(Call(FILTER_VISIBLE_12, {Range(), c.pad}), c.want) << c.label;
    }
}

TEST_F(FilterVisibleTest, ZeroHeightRowsAndAllHidden) {
    Caller(10, 3);
    data.SetRowHeight(0, 0);  // a row of zero height is not visible either
    // A height of 0.75 is small but not zero, so row 2 stays visible: 9 rows plus 1 pad row.
    data.SetRowHeight(1, 0.75);
    EXPECT_EQ(Call(FILTER_VISIBLE_12, {Range()}), Rows({2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, 1));
    Hide({2, 3, 4, 5, 6, 7, 8, 9, 10});
    // With all ten rows hidden, the Pad of empty text fills the whole 10 x 3 answer.
    EXPECT_EQ(Call(FILTER_VISIBLE_12, {Range(), Str("")}), Rows({}, 3, 10, ""));
    // A one-cell answer collapses to its value.
    Caller(1, 1);
    data.SetRowHeight(0, 15);
    EXPECT_EQ(Call(FILTER_VISIBLE_12, {standin::Excel::RefTo(data, 0, 1, 0, 1)}), "12");
    // B1:B2 with row 2 hidden gives 12 and one pad row, so the answer stays a 2 x 1 array.
    EXPECT_EQ(Call(FILTER_VISIBLE_12, {standin::Excel::RefTo(data, 0, 1, 1, 1)}), "{12;#N/A}");
}

TEST_F(FilterVisibleTest, Failures) {
    Caller(10, 3);
    EXPECT_EQ(Call(FILTER_VISIBLE_12, {Grid(1, 2, {N(1), N(2)})}), "#VALUE!");  // not a reference
    EXPECT_EQ(Call(FILTER_VISIBLE_12, {}), "#VALUE!");
    EXPECT_EQ(Call(FILTER_VISIBLE_12, {Range(), Row({N(1), N(2)})}), "#VALUE!");  // Pad of two cells
    // When the GET.CELL callback fails, visibility cannot be read and the answer is #VALUE!.
    excel.FailFunction(xlfGetCell);
    EXPECT_EQ(Call(FILTER_VISIBLE_12, {Range()}), "#VALUE!");
    excel.ClearFailures();
    // With no calling range, the answer is #N/A.
    standin::Excel::ClearCaller();
    EXPECT_EQ(Call(FILTER_VISIBLE_12, {Range()}), "#N/A");
}

}  // namespace
