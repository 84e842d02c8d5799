// ALL, ANY, NONE, the AND/OR forms by cells, columns and rows, and IFERRORX
// through their entry points: the truth rule, early decisions, size checks,
// the caller cut, the used-row cut of tall references, and the records.
#include <atomic>

#include "entry_calls.h"
#include "toolkit/entry_params.h"
#include "toolkit/records.h"

// Each logical form takes 28 arguments, Arg1 and up to 27 more; IFERRORX takes four.
XLL_EXPORT LPXLOPER12 XLL_CALL ALL_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL ANY_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL NONE_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL AND_CELLS_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL AND_COLS_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL AND_ROWS_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL OR_CELLS_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL OR_COLS_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL OR_ROWS_12(XLL_PARAMS_28(LPXLOPER12));
XLL_EXPORT LPXLOPER12 XLL_CALL IFERRORX_12(XLL_PARAMS_4(LPXLOPER12));

using namespace entry_calls;

namespace {

using Logical = LPXLOPER12(XLL_CALL*)(XLL_PARAMS_28(LPXLOPER12));

// The expected answers are Excel booleans.
const Value kTrue = B(true), kFalse = B(false);

// A data sheet and a calling cell (one cell unless a case sets a range).
class LogicalTest : public testing_support::AddinTest {
protected:
    // The caller defaults to the single cell A1 of Calc, which leaves array answers uncut.
    LogicalTest() : data(excel.AddSheet(L"Book1", L"Data")), calc(excel.AddSheet(L"Book1", L"Calc")) {
        standin::Excel::SetCaller(calc, 0, 0, 0, 0);
    }
    standin::Sheet& data;
    standin::Sheet& calc;
};

struct Case {
    const char* label;
    Logical fn;
    std::vector<Oper> args;
    int rows, cols;
    std::vector<Value> want;
};

// A case's label is printed when its answer differs in shape or in any value.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Result r = CallEntry(c.fn, c.args);
        EXPECT_TRUE(IsTable(r.reading, c.rows, c.cols, c.want)) << c.label;
    }
}

TEST_F(LogicalTest, ScalarFormsJudgeEveryCellAndStopOnceDecided) {
    const Oper missing = Oper::Missing();
    // This array holds 1, an empty cell and TRUE; the empty cell alone makes ALL FALSE.
    const Oper withEmpty = Arr(1, 3, {N(1), kEmpty, B(true)});
    // Arguments are read in order and arrays row by row. In {1, 0; #DIV/0!, 1} the 0 comes before
    // the error and decides FALSE; in {1, #DIV/0!; 0, 1} the error comes first and is the answer.
    // Numeric texts count as their numbers, so " 0 " is FALSE and "2" is TRUE. Omitted arguments
    // after Arg1 are skipped, but an omitted Arg1 gives #VALUE!.
    RunCases({
        {"ALL: numbers, logicals and texts by the truth rule", &ALL_12, {Bool(true), Num(1), Str("TRUE")}, 1, 1, {kTrue}},
        {"ALL: 0 is FALSE", &ALL_12, {Bool(true), Num(0)}, 1, 1, {kFalse}},
        {"ALL: a non-number text is FALSE", &ALL_12, {Bool(true), Str("x")}, 1, 1, {kFalse}},
        {"ALL: a numeric text counts as its number", &ALL_12, {Str("2.5"), Str(" 0 ")}, 1, 1, {kFalse}},
        {"ALL: an empty cell is FALSE", &ALL_12, {withEmpty}, 1, 1, {kFalse}},
        {"ALL: decided before the error", &ALL_12, {Bool(false), Err(xlerrNA)}, 1, 1, {kFalse}},
        {"ALL: the error met first is the answer", &ALL_12, {Err(xlerrNA), Bool(false)}, 1, 1, {E(xlerrNA)}},
        {"ALL: inside one array too", &ALL_12, {Arr(2, 2, {N(1), N(0), E(xlerrDiv0), N(1)})}, 1, 1, {kFalse}},
        {"ALL: row by row", &ALL_12, {Arr(2, 2, {N(1), E(xlerrDiv0), N(0), N(1)})}, 1, 1, {E(xlerrDiv0)}},
        {"ALL: omitted arguments are skipped", &ALL_12, {Num(1), missing, Num(2)}, 1, 1, {kTrue}},
        {"ALL: Arg1 omitted", &ALL_12, {missing, Bool(true)}, 1, 1, {E(xlerrValue)}},
        {"ANY: a numeric text decides", &ANY_12, {Num(0), Str("2")}, 1, 1, {kTrue}},
        {"ANY: nothing true", &ANY_12, {Num(0), Oper::Nil(), Str("false")}, 1, 1, {kFalse}},
        {"ANY: decided before the error", &ANY_12, {Row({N(0), N(3), E(xlerrRef)})}, 1, 1, {kTrue}},
        {"ANY: an error before anything true", &ANY_12, {Row({N(0), E(xlerrRef), N(3)})}, 1, 1, {E(xlerrRef)}},
        {"NONE: nothing true", &NONE_12, {Num(0), Bool(false)}, 1, 1, {kTrue}},
        {"NONE: something true", &NONE_12, {Num(0), Num(1)}, 1, 1, {kFalse}},
        {"NONE: decided before the error", &NONE_12, {Num(1), Err(xlerrNA)}, 1, 1, {kFalse}},
        {"NONE: Arg1 omitted", &NONE_12, {missing, Num(0)}, 1, 1, {E(xlerrValue)}},
    });
}

TEST_F(LogicalTest, ArrayFormsCombineCellByCellColumnOrRow) {
    // tf and tt are one row of two cells each. AND.CELLS pairs their first cells (TRUE, TRUE) and
    // their second cells (FALSE, TRUE).
    const Oper tf = Row({B(true), B(false)}), tt = Row({B(true), B(true)});
    // a3x2 has a single 0, in its second column. b5x2 is all 0 in its second column, and c3x3 is
    // all 1.
    const Oper a3x2 = Arr(3, 2, {N(1), N(1), N(1), N(0), N(1), N(1)});
    const Oper b5x2 = Arr(5, 2, {N(1), N(0), N(1), N(0), N(1), N(0), N(1), N(0), N(1), N(0)});
    const Oper c3x3 = Arr(3, 3, {N(1), N(1), N(1), N(1), N(1), N(1), N(1), N(1), N(1)});
    // CELLS forms need equal sizes, COLS forms equal column counts and ROWS forms equal row
    // counts; otherwise the answer is a single #VALUE!. Within each cell, column or row the
    // arguments are judged in order. So OR.CELLS keeps TRUE for the first cell, but the second
    // reads FALSE, then #NUM!, and answers #NUM!. AND.ROWS gives TRUE, FALSE, TRUE from a3x2's
    // rows (1,1), (1,0), (1,1).
    RunCases({
        {"AND.CELLS", &AND_CELLS_12, {tf, tt}, 1, 2, {kTrue, kFalse}},
        {"OR.CELLS", &OR_CELLS_12, {tf, tt}, 1, 2, {kTrue, kTrue}},
        {"AND.CELLS: sizes differ", &AND_CELLS_12, {Arr(2, 2, {N(1), N(1), N(1), N(1)}), Arr(2, 3, {N(1), N(1), N(1), N(1), N(1), N(1)})},
         1, 1, {E(xlerrValue)}},
        {"AND.CELLS: an error after FALSE keeps FALSE", &AND_CELLS_12, {tf, Row({N(1), E(xlerrNA)})}, 1, 2, {kTrue, kFalse}},
        {"AND.CELLS: an error before FALSE is copied", &AND_CELLS_12, {Row({E(xlerrNA), N(1)}), Row({N(0), N(1)})}, 1, 2,
         {E(xlerrNA), kTrue}},
        {"OR.CELLS: an error after TRUE keeps TRUE", &OR_CELLS_12, {tf, Row({E(xlerrNum), E(xlerrNum)})}, 1, 2,
         {kTrue, E(xlerrNum)}},
        {"AND.CELLS: a single value is one cell", &AND_CELLS_12, {Num(1), Str("true")}, 1, 1, {kTrue}},
        {"AND.COLS: rows may differ", &AND_COLS_12, {a3x2, b5x2}, 1, 2, {kTrue, kFalse}},
        {"OR.COLS", &OR_COLS_12, {b5x2, Row({N(0), N(0)})}, 1, 2, {kTrue, kFalse}},
        {"AND.COLS: columns differ", &AND_COLS_12, {a3x2, c3x3}, 1, 1, {E(xlerrValue)}},
        {"AND.COLS: first decisive cell down the column", &AND_COLS_12, {Col({N(1), N(0), E(xlerrNA)})}, 1, 1, {kFalse}},
        {"AND.ROWS: columns may differ", &AND_ROWS_12, {a3x2, c3x3}, 3, 1, {kTrue, kFalse, kTrue}},
        {"OR.ROWS: first decisive cell along the row", &OR_ROWS_12, {Arr(2, 2, {N(0), E(xlerrNA), N(1), E(xlerrNA)})}, 2,
         1, {E(xlerrNA), kTrue}},
        {"AND.ROWS: rows differ", &AND_ROWS_12, {a3x2, b5x2}, 1, 1, {E(xlerrValue)}},
        {"OR.COLS: Arg1 omitted", &OR_COLS_12, {Oper::Missing(), tt}, 1, 1, {E(xlerrValue)}},
    });
}

TEST_F(LogicalTest, CallingRangeCutsTheResult) {
    const Oper a = Arr(3, 2, {N(1), N(1), N(0), N(1), N(1), N(0)});
    // The 2 × 2 caller keeps the first two rows of the 3 × 2 answer.
    standin::Excel::SetCaller(calc, 0, 0, 1, 1);  // 2 x 2
    EXPECT_TRUE(IsTable(CallEntry(&AND_CELLS_12, {a, a}).reading, 2, 2, {kTrue, kTrue, kFalse, kTrue}));
    standin::Excel::SetCaller(calc, 0, 0, 0, 1);  // one row: no cut
    EXPECT_TRUE(IsTable(CallEntry(&AND_CELLS_12, {a, a}).reading, 3, 2, {kTrue, kTrue, kFalse, kTrue, kTrue, kFalse}));
    standin::Excel::SetCaller(calc, 0, 0, 4, 0);  // a larger caller does not grow it
    EXPECT_TRUE(IsTable(CallEntry(&AND_ROWS_12, {a}).reading, 3, 1, {kTrue, kFalse, kFalse}));
    standin::Excel::SetCaller(calc, 0, 0, 1, 1);
    EXPECT_TRUE(IsTable(CallEntry(&AND_ROWS_12, {a}).reading, 2, 1, {kTrue, kFalse})) << ".ROWS cut only the rows";
    EXPECT_TRUE(IsTable(CallEntry(&OR_COLS_12, {Arr(1, 3, {N(0), N(0), N(1)})}).reading, 1, 2, {kFalse, kFalse}))
        << ".COLS cut only the columns";
    standin::Excel::ClearCaller();
    // With no caller the array forms answer #N/A.
    EXPECT_TRUE(IsSingle(CallEntry(&AND_CELLS_12, {a}).reading, E(xlerrNA)));
    EXPECT_TRUE(IsSingle(CallEntry(&ALL_12, {a}).reading, kFalse)) << "the scalar forms need no caller";
}

TEST_F(LogicalTest, TallReferencesAreReadToTheirSheetsUsedRows) {
    MainThreadScope mainThread;
    // Column A holds 50 used rows, all 1 except row 30, which is 0; B11 holds 1.
    for (int r = 0; r < 50; ++r) data.SetNumber(r, 0, r == 30 ? 0 : 1);
    data.SetNumber(10, 1, 1);
    const Oper tall = standin::Excel::RefTo(data, 0, 0, 199999, 0);
    // AND.ROWS gives one answer per row read, so its row count shows where the reference was cut.
    const Reading rows = CallEntry(&AND_ROWS_12, {tall}).reading;
    ASSERT_EQ(rows.rows, 50) << "200000 rows read as the 50 used ones";
    EXPECT_TRUE(SameValue(rows.cells[30], kFalse));
    EXPECT_TRUE(SameValue(rows.cells[49], kTrue));
    const Oper wholeA = standin::Excel::RefTo(data, 0, 0, xll::kMaxRows - 1, 0);
    // Whole-column references reach the sheet's last row. ALL over columns A and B is FALSE
    // because of A31's 0 and the empty cells in B.
    EXPECT_TRUE(IsSingle(CallEntry(&OR_COLS_12, {wholeA}).reading, kTrue));
    EXPECT_TRUE(IsSingle(CallEntry(&ALL_12, {standin::Excel::RefTo(data, 0, 0, xll::kMaxRows - 1, 1)}).reading, kFalse));
    EXPECT_TRUE(IsSingle(CallEntry(&NONE_12, {standin::Excel::RefTo(data, 31, 1, xll::kMaxRows - 1, 1)}).reading, kTrue))
        << "the empty cells below the used rows are FALSE";
    // These 100 rows reach past the 50 used ones, so rows 51 to 100 are read as empty cells.
    const Oper shortRef = standin::Excel::RefTo(data, 0, 0, 99, 0);
    EXPECT_EQ(CallEntry(&AND_ROWS_12, {shortRef}).reading.rows, 100) << "a reference of 100000 rows or fewer is not cut";
}

TEST_F(LogicalTest, AWholeFullSheetIsRefusedBySizeNotReadPastMemory) {
    // A sheet used from A1 to XFD1048576: no cut to its used rows applies, and
    // its 17 billion cells would be read (once std::bad_alloc, or the internal
    // text of a coercion Excel refused). Each function answers #NUM!, as an
    // answer beyond the answer budget does, before anything is read.
    MainThreadScope mainThread;
    // One cell in the last column and one in the last row make the used range the whole sheet, so
    // no used-row cut shrinks the reference.
    data.SetNumber(0, xll::kMaxCols - 1, 1);
    data.SetNumber(xll::kMaxRows - 1, 0, 1);
    const Oper full = standin::Excel::RefTo(data, 0, 0, xll::kMaxRows - 1, xll::kMaxCols - 1);
    // Every logical form, scalar or array, refuses the full sheet with #NUM!.
    for (Logical fn : {&ALL_12, &ANY_12, &NONE_12, &AND_CELLS_12, &AND_COLS_12, &AND_ROWS_12, &OR_CELLS_12,
                       &OR_COLS_12, &OR_ROWS_12})
        EXPECT_TRUE(IsSingle(CallEntry(fn, {full}).reading, E(xlerrNum)));
    // A calling range that cuts the answer reads only as far as it reaches.
    standin::Excel::SetCaller(calc, 0, 0, 1, 1);
    // The 2 × 2 caller reads only A1:B2, all of it empty, hence four FALSE.
    EXPECT_TRUE(IsTable(CallEntry(&OR_CELLS_12, {full}).reading, 2, 2, {kFalse, kFalse, kFalse, kFalse}));
    standin::Excel::SetCaller(calc, 0, 0, 0, 1);
    // A caller one row by two columns keeps columns A and B. A is TRUE from the 1 in its last row;
    // B is empty, hence FALSE.
    EXPECT_TRUE(IsTable(CallEntry(&OR_COLS_12, {full}).reading, 1, 2, {kTrue, kFalse}));
    // Within the budget, but more than Excel hands over as values: #VALUE!.
    standin::Excel::SetCaller(calc, 0, 0, 0, 0);
    // All 1048576 rows of twenty columns, about 21 million cells.
    const Oper twentyColumns = standin::Excel::RefTo(data, 0, 0, xll::kMaxRows - 1, 19);
    EXPECT_TRUE(IsSingle(CallEntry(&ALL_12, {twentyColumns}).reading, E(xlerrValue)));
    EXPECT_TRUE(IsSingle(CallEntry(&OR_COLS_12, {twentyColumns}).reading, E(xlerrValue)));
}

TEST_F(LogicalTest, IfErrorXReplacesErrorsElementByElement) {
    // mixed holds 1, #N/A, #DIV/0!, #VALUE! and a text, so each flag's effect shows in its own
    // cell.
    const Oper mixed = Row({N(1), E(xlerrNA), E(xlerrDiv0), E(xlerrValue), T("t")});
    struct IfCase {
        const char* label;
        std::vector<Oper> args;
        int rows, cols;
        std::vector<Value> want;
    } cases[] = {
        {"every error replaced", {mixed, Num(0)}, 1, 5, {N(1), N(0), N(0), N(0), T("t")}},
        {"#N/A let through", {mixed, Num(0), Bool(true)}, 1, 5, {N(1), E(xlerrNA), N(0), N(0), T("t")}},
        {"#VALUE! let through", {mixed, Str("x"), Oper::Nil(), Bool(true)}, 1, 5, {N(1), T("x"), T("x"), E(xlerrValue), T("t")}},
        {"both let through", {mixed, Num(0), Num(1), Str("true")}, 1, 5, {N(1), E(xlerrNA), N(0), E(xlerrValue), T("t")}},
        {"a single error", {Err(xlerrValue), Num(5), Bool(false), Bool(true)}, 1, 1, {E(xlerrValue)}},
        {"a single value", {Str("ok")}, 1, 1, {T("ok")}},
        {"an empty cell is no error", {Oper::Nil(), Num(5)}, 1, 1, {kEmpty}},
        {"a one-cell array", {Arr(1, 1, {E(xlerrNum)}), Str("r")}, 1, 1, {T("r")}},
        {"an empty replacement", {Col({E(xlerrNum), N(2)}), Oper::Nil()}, 2, 1, {kEmpty, N(2)}},
        {"no errors need no replacement", {Row({N(1), N(2)})}, 1, 2, {N(1), N(2)}},
        {"theExpression omitted", {Oper::Missing(), Num(1)}, 1, 1, {E(xlerrValue)}},
        {"replacement omitted", {Err(xlerrNA)}, 1, 1, {T("#ERROR: Right-hand side of cell assignment must be a scalar value")}},
        {"an array replacement", {mixed, Row({N(1), N(2)})}, 1, 1,
         {T("#ERROR: Right-hand side of cell assignment must be a scalar value")}},
    };
    // The arguments are the expression, the replacement, Exclude_NA and a flag that lets #VALUE!
    // through. The flags follow the truth rule, so 1 and "true" both set them. A replacement is
    // needed only when an error is replaced; one that is omitted or an array gives the text
    // answer.
    for (const IfCase& c : cases)
        EXPECT_TRUE(IsTable(CallEntry(&IFERRORX_12, c.args).reading, c.rows, c.cols, c.want)) << c.label;
}

TEST(LogicalRecords, TypeTextsCategoriesAndHelps) {
    // The type text is U for the return value, then 28 U arguments, then $.
    const std::string logicalType = "U" + std::string(28, 'U') + "$";
    struct Want {
        const wchar_t* name;
        std::string type;
        int topic;
        size_t helps;
    } wants[] = {
        {L"ALL", logicalType, 1074, 18},      {L"ANY", logicalType, 1074, 18},      {L"NONE", logicalType, 1074, 18},
        {L"AND.CELLS", logicalType, 1074, 18}, {L"AND.COLS", logicalType, 1074, 18}, {L"AND.ROWS", logicalType, 1074, 18},
        {L"OR.CELLS", logicalType, 1074, 18},  {L"OR.COLS", logicalType, 1074, 18},  {L"OR.ROWS", logicalType, 1074, 18},
        {L"IFERRORX", "UQQQQ$", 1010, 4},
    };
    // All ten functions share category 8 and macro type 1. The help topic and the number of
    // argument helps differ between the logical forms and IFERRORX.
    for (const Want& w : wants) {
        const xll::FunctionRecord* found = testing_support::RecordNamed(w.name);
        ASSERT_NE(found, nullptr);
        const xll::FunctionDefinition def(*found);
        EXPECT_EQ(def.xloper12Type, w.type);
        EXPECT_EQ(def.category, L"8");
        EXPECT_EQ(def.helpTopic, w.topic);
        EXPECT_EQ(def.argumentHelps.size(), w.helps);
        EXPECT_EQ(def.macroType, 1);
    }
    const xll::FunctionRecord* iferr = testing_support::RecordNamed(L"IFERRORX");
    ASSERT_NE(iferr, nullptr);
    // IFERRORX's wizard descriptor must contain the Exclude_NA entry; the rest of the descriptor
    // is not checked.
    EXPECT_NE(std::wstring(iferr->WizardDescriptor).find(L"{0,{Exclude_NA,Boolean,32,false,"), std::wstring::npos);
}

}  // namespace

namespace {

TEST_F(LogicalTest, CalculationThreadsGetTheSingleThreadedAnswers) {
    // a ends in #N/A, so AND.CELLS copies it where the other array is 1, ANY stops at the first 1
    // before reaching it, and IFERRORX turns it into 9.
    const Oper a = Arr(3, 2, {N(1), N(1), N(0), N(1), N(1), E(xlerrNA)});
    // Atomic because the eight threads add their mismatches to it at the same time.
    std::atomic<int> wrong{0};
    standin::Excel::RunOnCalculationThreads(8, [&](int i) {
        // Odd threads call from two rows (the result is cut), even ones from one cell.
        standin::Excel::SetCaller(calc, 10 * i, 0, 10 * i + (i % 2), 1);
        // Callers sit 10 rows apart per thread. An odd thread's two-row caller keeps two of the
        // three answer rows, so its expected table is 2 × 2.
        for (int round = 0; round < 50; ++round) {
            const Reading r = CallEntry(&AND_CELLS_12, {a, Arr(3, 2, {N(1), N(1), N(1), N(1), N(1), N(1)})}).reading;
            const bool ok = i % 2 ? IsTable(r, 2, 2, {kTrue, kTrue, kFalse, kTrue})
                                  : IsTable(r, 3, 2, {kTrue, kTrue, kFalse, kTrue, kTrue, E(xlerrNA)});
            if (!ok) ++wrong;
            if (!IsSingle(CallEntry(&ANY_12, {a}).reading, kTrue)) ++wrong;
            if (!IsTable(CallEntry(&IFERRORX_12, {a, Num(9)}).reading, 3, 2, {N(1), N(1), N(0), N(1), N(1), N(9)})) ++wrong;
        }
        standin::Excel::ClearCaller();
    });
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
