// GINICOEFF, LINTERP2D and VLINTERP2 through their entry points: orders,
// blanks and the 0/0 case of the coefficient; interpolation inside and
// beyond array and reference tables, the table checks, and MATCH failures.
#include <atomic>

#include "entry_calls.h"
#include "toolkit/entry_params.h"
#include "toolkit/records.h"

// The macros fix three arguments for GINICOEFF and LINTERP2D and five for VLINTERP2, which bounds
// how many arguments a case below can pass.
XLL_EXPORT LPXLOPER12 XLL_CALL GINICOEFF_12(XLL_PARAMS_3(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL LINTERP2D_12(XLL_PARAMS_3(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL VLINTERP2_12(XLL_PARAMS_5(LPXLOPER12));

using namespace entry_calls;

namespace {

// Each test gets two sheets of one book: Data holds the tables and Calc holds the calling cell.
class InterpolationTest : public testing_support::AddinTest {
protected:
    // The caller is the single cell A1 of Calc. A one-cell caller leaves array answers uncut, so
    // three key pairs still come back as three rows.
    InterpolationTest() : data(excel.AddSheet(L"Book1", L"Data")), calc(excel.AddSheet(L"Book1", L"Calc")) {
        standin::Excel::SetCaller(calc, 0, 0, 0, 0);
    }
    // Writes the cells row by row from (row0, col0) and answers their reference.
    Oper Table(int row0, int col0, int rows, int cols, const std::vector<double>& cells) {
        // Cells are taken row-major, so cell (r, c) is cells[r * cols + c] and cells must hold
        // rows * cols values. For Table(5, 2, 3, 3, ...) the fourth value lands at row 6, column
        // 2.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) data.SetNumber(row0 + r, col0 + c, cells[static_cast<size_t>(r) * cols + c]);
        // The reference spans exactly the written block, inclusive at both ends: rows row0 to row0
        // + 2 for three rows.
        return standin::Excel::RefTo(data, row0, col0, row0 + rows - 1, col0 + cols - 1);
    }
    standin::Sheet& data;
    standin::Sheet& calc;
};

// A case passes args in order and expects a rows × cols answer whose cells, read row by row, are
// want.
struct Case {
    const char* label;
    std::vector<Oper> args;
    int rows, cols;
    std::vector<Value> want;
};

TEST_F(InterpolationTest, GiniCoefficient) {
    const Oper m = Oper::Missing();
    const Oper oneToFour = Row({N(1), N(2), N(3), N(4)});
    // The second argument reads as Sorted (1 ascending, -1 descending, a text as unsorted) and the
    // third as the bias correction. For {2, -2, 0} the values are shifted up by 2 to {4, 0, 2}.
    // Their ordered pairs differ by 2, 4 and 2 twice over, so 16 / (2 × 9 × 2) = 4/9, and the
    // correction by 3/2 gives the expected 2/3.
    const struct {
        const char* label;
        std::vector<Oper> args;
        double want;
    } numbers[] = {
        {"equal values", {Row({N(1), N(1), N(1), N(1)})}, 0},
        {"one value", {Num(5)}, 1},
        {"bias corrected", {oneToFour}, 1.0 / 3},
        {"without the correction", {oneToFour, m, Bool(false)}, 0.25},
        {"unsorted input is sorted", {Col({N(4), N(1), N(3), N(2)})}, 1.0 / 3},
        {"declared descending", {Row({N(4), N(3), N(2), N(1)}), Num(-1)}, 1.0 / 3},
        {"shifted by the negative value", {Row({N(2), N(-2), N(0)})}, 2.0 / 3},
        {"a blank keeps its weight in a sorted list", {Row({N(1), kEmpty, N(2), N(3), N(4)}), Num(1)}, 5.0 / 3 - 42.0 / 30},
        {"trailing blanks are dropped", {Row({N(1), N(2), N(3), N(4), kEmpty, T("")}), Num(1)}, 1.0 / 3},
        {"a text Sorted is unsorted", {Row({N(4), N(1), N(3), N(2)}), Str("asc")}, 1.0 / 3},
    };
    // For 1, 2, 3, 4 the ordered-pair differences sum to 20, and 20 / (2 × 16 × 2.5) = 0.25;
    // corrected by 4/3 this is 1/3. IsNear allows 1e-12 because thirds have no exact double. With
    // Sorted set, a blank inside the list still counts (5/3 − 42/30 = 4/15), but blanks and empty
    // texts at the end are dropped.
    for (const auto& c : numbers) EXPECT_TRUE(IsNear(CallEntry(&GINICOEFF_12, c.args).reading, 1, 1, {c.want}, 1e-12)) << c.label;

    // Failures come back as Excel errors or as #ERROR texts that name the argument and, for a
    // list, its one-based position, so "x" is InputValues[2]. Three times 1e308 overflows the
    // largest double, about 1.8e308. The sum 4e307 + 5e307 + 6e307 = 1.5e308 still fits, so only
    // the weighted sum overflows there.
    const std::vector<Case> failures = {
        {"an empty list", {m}, 1, 1, {E(xlerrValue)}},
        {"only blanks", {Row({kEmpty, T("")})}, 1, 1, {E(xlerrValue)}},
        {"all zeros: 0/0", {Row({N(0), N(0), N(0)})}, 1, 1, {E(xlerrDiv0)}},
        {"one usable value of two", {Row({kEmpty, N(5)}), Num(1)}, 1, 1, {E(xlerrDiv0)}},
        {"sums beyond the largest number", {Row({N(1e308), N(1e308), N(1e308)})}, 1, 1, {E(xlerrNum)}},
        {"the weighted sum beyond it", {Row({N(4e307), N(5e307), N(6e307)}), Num(1)}, 1, 1, {E(xlerrNum)}},
        {"a text value", {Row({N(1), T("x")})}, 1, 1, {T("#ERROR: Expected number for InputValues[2]")}},
        {"two dimensions", {Arr(2, 2, {N(1), N(2), N(3), N(4)})}, 1, 1, {T("#ERROR: Expected vector for InputValues")}},
    };
    // All of these answers are a single cell, and IsTable compares shape and values exactly.
    for (const Case& c : failures) EXPECT_TRUE(IsTable(CallEntry(&GINICOEFF_12, c.args).reading, c.rows, c.cols, c.want)) << c.label;
}

TEST_F(InterpolationTest, Linterp2dInsideAndBeyondTheTable) {
    // Keys 1 and 2 run down the first column and keys 10 and 20 across the first row; the first
    // argument is looked up in the column and the third in the row. At 1.5 and 15, the column-10
    // values 100 and 300 give 200, the column-20 values 200 and 400 give 300, and halfway between
    // them is 250.
    const Oper grid = Arr(3, 3, {N(0), N(10), N(20), N(1), N(100), N(200), N(2), N(300), N(400)});
    // The same numbers are written to Data so each lookup can also be run through a sheet
    // reference.
    const Oper ref = Table(0, 0, 3, 3, {0, 10, 20, 1, 100, 200, 2, 300, 400});
    // The three pairs trace as (1, 20) → 200, (1.5, 10) → 200 and (2, 15) → 350. One pair outside
    // the keys turns the whole answer into a single text, even after a valid pair. Tables of two
    // rows, one column or one row, and keys that do not ascend, are refused with #VALUE!.
    const std::vector<Case> cases = {
        {"the middle", {Num(1.5), grid, Num(15)}, 1, 1, {N(250)}},
        {"the middle of a reference", {Num(1.5), ref, Num(15)}, 1, 1, {N(250)}},
        {"the last column label", {Num(2), grid, Num(10)}, 1, 1, {N(300)}},
        {"the first labels", {Num(1), ref, Num(10)}, 1, 1, {N(100)}},
        {"three pairs make a column", {Col({N(1), N(1.5), N(2)}), grid, Col({N(20), N(10), N(15)})}, 3, 1,
         {N(200), N(200), N(350)}},
        {"a column key too large", {Num(3), grid, Num(15)}, 1, 1, {T("# Lookup _1stCol outside range of 1st Column")}},
        {"a row key too small", {Num(1), grid, Num(5)}, 1, 1, {T("# Lookup _1stRow outside range of 1st Row")}},
        {"a later pair outside replaces all", {Row({N(1), N(0)}), grid, Row({N(10), N(10)})}, 1, 1,
         {T("# Lookup _1stCol outside range of 1st Column")}},
        {"unequal key lists", {Row({N(1), N(2)}), grid, Num(10)}, 1, 1, {E(xlerrValue)}},
        {"no table", {Num(1), Num(5), Num(10)}, 1, 1, {E(xlerrValue)}},
        {"two rows are too few", {Num(1), Arr(2, 3, {N(0), N(10), N(20), N(1), N(100), N(200)}), Num(10)}, 1, 1,
         {E(xlerrValue)}},
        {"one column is too few", {Num(1), Col({N(0), N(1), N(2), N(3)}), Num(0)}, 1, 1, {E(xlerrValue)}},
        {"one row is too few", {Num(1), Row({N(0), N(1), N(2), N(3)}), Num(1)}, 1, 1, {E(xlerrValue)}},
        {"labels not ascending", {Num(1), Arr(3, 3, {N(0), N(20), N(10), N(1), N(1), N(1), N(2), N(2), N(2)}), Num(15)}, 1,
         1, {E(xlerrValue)}},
    };
    for (const Case& c : cases) EXPECT_TRUE(IsTable(CallEntry(&LINTERP2D_12, c.args).reading, c.rows, c.cols, c.want)) << c.label;

    // A caller one row tall and three columns wide lays the three answers across the row instead
    // of down.
    standin::Excel::SetCaller(calc, 0, 0, 0, 2);
    EXPECT_TRUE(IsTable(CallEntry(&LINTERP2D_12, {Col({N(1), N(1.5), N(2)}), grid, Col({N(20), N(10), N(15)})}).reading, 1,
                        3, {N(200), N(200), N(350)}))
        << "a caller wider than tall gets a row";
    // Without a calling cell LINTERP2D answers #N/A, even for a single pair.
    standin::Excel::ClearCaller();
    EXPECT_TRUE(IsSingle(CallEntry(&LINTERP2D_12, {Num(1.5), grid, Num(15)}).reading, E(xlerrNA)));
}

TEST_F(InterpolationTest, Vlinterp2InsideAndBeyondTheTable) {
    const Oper m = Oper::Missing();
    // grid maps 1, 2, 3 in its first column to 10, 20, 30 in its second. The arguments are the
    // lookups, the table, the return column, an optional lookup column (the first when omitted)
    // and Extrapolate. So 2.5 gives 25, 4 continues the last slope to 40, and 0 below the keys
    // gives 0.
    const Oper grid = Arr(3, 2, {N(1), N(10), N(2), N(20), N(3), N(30)});
    const Oper ref = Table(0, 0, 3, 2, {1, 10, 2, 20, 3, 30});
    // wide adds a third column of 100, 200, 300. Lookups run down the rows and return columns
    // across, giving a lookups × columns answer.
    const Oper wide = Arr(3, 3, {N(1), N(10), N(100), N(2), N(20), N(200), N(3), N(30), N(300)});
    // Away from A1, lookup column in the middle, a text cell reading as 0.
    const Oper wideRef = Table(5, 2, 3, 3, {100, 1, 10, 200, 2, 20, 300, 3, 30});
    // This overwrites the 20 at row 6, column 4, so wideRef's third column reads 10, 0, 30. With
    // lookup column 2 (1, 2, 3), 1.5 returns 5 from that column and 150 from the first; 2.5
    // returns 15 and 250.
    data.Set(6, 4, T("x"));
    // A flat stretch between equal values returns that value. With Extrapolate false, only the
    // rows outside the keys become #VALUE!. In "equal neighbours", 0 lies below two keys that are
    // both 1. The remaining failures are columns past the table's width, no lookups, a one-cell
    // table and a falling lookup column.
    const std::vector<Case> cases = {
        {"inside", {Num(2.5), grid, Num(2)}, 1, 1, {N(25)}},
        {"inside a reference", {Num(2.5), ref, Num(2)}, 1, 1, {N(25)}},
        {"the last value", {Num(3), grid, Num(2)}, 1, 1, {N(30)}},
        {"the last value of a reference", {Num(3), ref, Num(2)}, 1, 1, {N(30)}},
        {"above, extrapolated", {Num(4), grid, Num(2)}, 1, 1, {N(40)}},
        {"below, extrapolated from a reference", {Num(0), ref, Num(2)}, 1, 1, {N(0)}},
        {"above, not extrapolated", {Num(4), grid, Num(2), m, Bool(false)}, 1, 1, {E(xlerrValue)}},
        {"a flat stretch", {Num(1.5), Arr(3, 2, {N(1), N(10), N(2), N(10), N(3), N(20)}), Num(2)}, 1, 1, {N(10)}},
        {"lookups by columns", {Col({N(1.5), N(2.5)}), wide, Row({N(2), N(3)})}, 2, 2, {N(15), N(150), N(25), N(250)}},
        {"one row outside, not extrapolated", {Col({N(9), N(2.5)}), wide, Row({N(2), N(3)}), m, Bool(false)}, 2, 2,
         {E(xlerrValue), E(xlerrValue), N(25), N(250)}},
        {"another lookup column", {Num(15), wide, Num(3), Num(2)}, 1, 1, {N(150)}},
        {"a reference's columns either side of its lookup column",
         {Col({N(1.5), N(2.5)}), wideRef, Row({N(3), N(1)}), Num(2)}, 2, 2, {N(5), N(150), N(15), N(250)}},
        {"equal neighbours", {Num(0), Arr(3, 2, {N(1), N(10), N(1), N(20), N(3), N(30)}), Num(2)}, 1, 1, {E(xlerrValue)}},
        {"a return column beyond the table", {Num(2.5), grid, Num(3)}, 1, 1, {E(xlerrValue)}},
        {"a lookup column beyond the table", {Num(2.5), grid, Num(1), Num(3)}, 1, 1, {E(xlerrValue)}},
        {"no lookups", {m, grid, Num(2)}, 1, 1, {E(xlerrValue)}},
        {"a one-cell table", {Num(1), Arr(1, 1, {N(1)}), Num(1)}, 1, 1, {E(xlerrValue)}},
        {"a descending lookup column", {Num(2), Arr(2, 2, {N(3), N(1), N(1), N(3)}), Num(2)}, 1, 1, {E(xlerrValue)}},
    };
    for (const Case& c : cases) EXPECT_TRUE(IsTable(CallEntry(&VLINTERP2_12, c.args).reading, c.rows, c.cols, c.want)) << c.label;
}

// A failed MATCH ends the call: the rows already computed stand, every later
// row shows #N/A (none is left unset).
TEST_F(InterpolationTest, Vlinterp2RowsAfterAFailedMatchAreNotAvailable) {
    const Oper ref = Table(0, 0, 3, 2, {1, 10, 2, 20, 3, 30});
    // From here on every MATCH call fails. The first row, for 0 below the keys, still comes back
    // as 0 and 0; the rows for 2.5 and 4 are both #N/A.
    excel.FailFunction(xlfMatch);
    EXPECT_TRUE(IsTable(CallEntry(&VLINTERP2_12, {Col({N(0), N(2.5), N(4)}), ref, Row({N(1), N(2)})}).reading, 3, 2,
                        {N(0), N(0), E(xlerrNA), E(xlerrNA), E(xlerrNA), E(xlerrNA)}));
    // With the failures cleared the same call gives 2.5, 25 and 4, 40, so the #N/A answers came
    // only from the failing MATCH.
    excel.ClearFailures();
    EXPECT_TRUE(IsTable(CallEntry(&VLINTERP2_12, {Col({N(0), N(2.5), N(4)}), ref, Row({N(1), N(2)})}).reading, 3, 2,
                        {N(0), N(0), N(2.5), N(25), N(4), N(40)}));
}

TEST_F(InterpolationTest, TallReferenceTablesAreCutToTheUsedRows) {
    MainThreadScope mainThread;
    Table(0, 0, 3, 2, {1, 10, 2, 20, 3, 30});
    // The reference is 150000 rows tall though only three rows are used. It is read to the last
    // used row, so the table ends at the value 3 and 2.5 gives 25.
    const Oper tall = standin::Excel::RefTo(data, 0, 0, 149999, 1);
    EXPECT_TRUE(IsSingle(CallEntry(&VLINTERP2_12, {Num(2.5), tall, Num(2)}).reading, N(25)))
        << "the last used row is the table's last";
    standin::Sheet& other = excel.AddSheet(L"Book1", L"Other");
    const double cells[] = {0, 10, 20, 1, 100, 200, 2, 300, 400};
    // i / 3 picks the row and i % 3 the column, so the nine values fill rows 10–12, columns 4–6 of
    // Other; for example, i = 4 puts 100 at row 11, column 5.
    for (int i = 0; i < 9; ++i) other.SetNumber(10 + i / 3, 4 + i % 3, cells[i]);
    // This reference starts at row 10 and runs 150000 rows. Cut to the used rows it is the earlier
    // grid, so 1.5 and 15 give 250.
    const Oper tallGrid = standin::Excel::RefTo(other, 10, 4, 150009, 6);
    EXPECT_TRUE(IsSingle(CallEntry(&LINTERP2D_12, {Num(1.5), tallGrid, Num(15)}).reading, N(250)));
}

// Each function's registration record is checked for its type text, category, help topic and a
// fragment of its wizard descriptor.
TEST(InterpolationRecords, TypeTextsCategoriesAndDescriptors) {
    struct Want {
        const wchar_t* name;
        const char* type;
        const wchar_t* category;
        int topic;
        const wchar_t* fragment;
    } wants[] = {
        {L"GINICOEFF", "UQQQ$", L"4", 1003, L"{0,{InputValues,Double,1358955522,-9E+37,"},
        {L"LINTERP2D", "UQUQ$", L"3", 1001, L"{0,{Table_Values,Reference,0,,"},
        {L"VLINTERP2", "UQUQQQ$", L"3", 1002, L"{0,{Extrapolate,Boolean,32,true,"},
    };
    // In each type text the first letter is the return value and each further letter one argument.
    // GINICOEFF's four letters match its three parameters, VLINTERP2's six match its five, and
    // LINTERP2D's table is its one U argument.
    for (const Want& w : wants) {
        const xll::FunctionRecord* found = testing_support::RecordNamed(w.name);
        // ASSERT ends the test at the first missing record, because the definition below would
        // dereference it.
        ASSERT_NE(found, nullptr);
        const xll::FunctionDefinition def(*found);
        EXPECT_EQ(def.xloper12Type, w.type);
        EXPECT_EQ(def.category, w.category);
        EXPECT_EQ(def.helpTopic, w.topic);
        // The whole descriptor is printed on failure so it can be compared with the fragment.
        EXPECT_NE(def.descriptor.find(w.fragment), std::wstring::npos) << def.descriptor;
    }
}

}  // namespace

namespace {

// Eight calculation threads at once, each with its own calling cell: the
// reference reads and MATCH calls of VLINTERP2, LINTERP2D's caller and the
// array logic's caller cut give every thread the single-threaded answers.
TEST_F(InterpolationTest, CalculationThreadsGetTheSingleThreadedAnswers) {
    // grid is written from row 5, below ref, so both tables sit on Data together.
    const Oper ref = Table(0, 0, 3, 2, {1, 10, 2, 20, 3, 30});
    const Oper grid = Table(5, 0, 3, 3, {0, 10, 20, 1, 100, 200, 2, 300, 400});
    // Lookups 0.5 and 3.5 lie outside 1 to 3 and are extrapolated to 5 and 35; 1.5 and 2.5 give 15
    // and 25.
    const Oper lookups = Col({N(0.5), N(1.5), N(2.5), N(3.5)});
    // Atomic because all eight threads add their mismatches to it.
    std::atomic<int> wrong{0};
    standin::Excel::RunOnCalculationThreads(8, [&](int i) {
        // Thread i calls from row i of Calc, so no two threads share a calling cell.
        standin::Excel::SetCaller(calc, i, 0, i, 0);
        for (int round = 0; round < 50; ++round) {
            if (!IsTable(CallEntry(&VLINTERP2_12, {lookups, ref, Num(2)}).reading, 4, 1, {N(5), N(15), N(25), N(35)})) ++wrong;
            if (!IsSingle(CallEntry(&LINTERP2D_12, {Num(1.5), grid, Num(15)}).reading, N(250))) ++wrong;
            if (!IsNear(CallEntry(&GINICOEFF_12, {Row({N(1), N(2), N(3), N(4)})}).reading, 1, 1, {1.0 / 3})) ++wrong;
        }
        // Each thread clears its own caller before it ends.
        standin::Excel::ClearCaller();
    });
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
