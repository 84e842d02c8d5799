// SLICES, SPLICECELLS, SPLICEROWS and SPLICECOLS through their exported
// entry points.
#include <string>
#include <vector>

#include "entry_calls.h"
#include "toolkit/records.h"

// The exported entry points are declared here and called directly with raw operands.
XLL_EXPORT LPXLOPER12 XLL_CALL SLICES_12(LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL SPLICECELLS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12,
                                              LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12,
                                              LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL SPLICEROWS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);
XLL_EXPORT LPXLOPER12 XLL_CALL SPLICECOLS_12(LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12, LPXLOPER12);

using namespace testing_support;
using namespace entry_calls;

namespace {

// One shared missing operand; passing its pointer for a parameter makes that argument omitted.
Oper _ = Oper::Missing();  // an omitted argument

// A rows x cols array holding 1, 2, 3 ... row by row.
Oper Counting(int rows, int cols) {
    std::vector<Value> cells;
    for (int i = 0; i < rows * cols; ++i) cells.push_back(N(i + 1));
    return Arr(rows, cols, cells);
}

// Each Data cell holds (row+1)*10 + column+1, so A1 is 11, D10 is 104, and any value read back
// names the cell it came from.
class SlicingTest : public AddinTest {
protected:
    SlicingTest() : data(excel.AddSheet(L"Book1", L"Data")) {
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 4; ++c) data.SetNumber(r, c, (r + 1) * 10 + c + 1);
        range = standin::Excel::RefTo(data, 0, 0, 9, 3);  // A1:D10
    }
    standin::Sheet& data;
    Oper range;
};

// A slice that is one contiguous block of the reference comes back as a reference to that block.
// Rows {2,3,4} give zero-based rows 1 to 3 over all four columns, and -1 gives the last row, 9.
TEST_F(SlicingTest, ContiguousSlicesOfARangeAreReferences) {
    struct {
        Oper rows, cols;
        int firstRow, lastRow, firstCol, lastCol;
    } cases[] = {
        {Arr(1, 3, {N(2), N(3), N(4)}), _, 1, 3, 0, 3},
        {Num(-1), _, 9, 9, 0, 3},
        {_, Arr(1, 2, {N(2), N(3)}), 0, 9, 1, 2},
    };
    for (auto& c : cases) {
        LPXLOPER12 r = SLICES_12(range.get(), c.rows.get(), c.cols.get());
        // Masking drops the flag bits so only the type itself is compared.
        ASSERT_EQ(r->xltype & xltypeMask, static_cast<unsigned>(xltypeRef));
        const XLREF12& a = r->val.mref.lpmref->reftbl[0];
        EXPECT_EQ(a.rwFirst, c.firstRow);
        EXPECT_EQ(a.rwLast, c.lastRow);
        EXPECT_EQ(a.colFirst, c.firstCol);
        EXPECT_EQ(a.colLast, c.lastCol);
        // Releases the returned operand before the next case.
        Take(r);
    }
}

TEST_F(SlicingTest, OtherSlicesAreArrays) {
    // Rows 4 then 2 with the first and last columns form no single block, so the answer is an
    // array: 41,44 over 21,24.
    Oper rows = Arr(1, 2, {N(4), N(2)}), cols = Arr(1, 2, {N(1), N(-1)});
    EXPECT_EQ(ShowCells(Take(SLICES_12(range.get(), rows.get(), cols.get()))), "41,44/21,24");
    Oper array = Counting(3, 2), first = Arr(1, 2, {N(1), N(2)});
    LPXLOPER12 r = SLICES_12(array.get(), first.get(), _.get());
    // Two adjacent rows would be contiguous, but an array input has no sheet to refer to, so the
    // answer stays an array.
    EXPECT_EQ(r->xltype & xltypeMask, static_cast<unsigned>(xltypeMulti)) << "an array is never answered as a reference";
    EXPECT_EQ(ShowCells(Take(r)), "1,2/3,4");
    Oper beyond = Num(11);
    // Eleven is past the ten rows; rfind at position 0 only checks that the text starts with the
    // error prefix.
    EXPECT_EQ(ShowCells(Take(SLICES_12(range.get(), beyond.get(), _.get()))).rfind("#Error: Slices Rows", 0), 0u);
    // A number beyond 32 bits is out of bounds, not the 0 of a run; a run
    // that ends at the next row's item leaves the rest of its row to be read.
    Oper five = Arr(1, 5, {N(10), N(20), N(30), N(40), N(50)}), huge = Num(1e10), runs = Arr(2, 2, {N(0), N(5), N(3), N(2)});
    EXPECT_EQ(ShowCells(Take(SLICES_12(five.get(), _.get(), huge.get()))), "#Error: Slices Cols outside bounds of Range_Array");
    // In {0,5;3,2} the leading 0 runs to the 3 of the second row (10,20,30), and 5 and 2 are still
    // read, adding 50 and 20.
    EXPECT_EQ(ShowCells(Take(SLICES_12(five.get(), _.get(), runs.get()))), "10,20,30,50,20");
}

// The table is a,1,b / c,TRUE,"" / empty,#DIV/0!,d. Rows and columns may repeat and come in any
// order, and both the empty cell and the empty text show as nothing in the expected strings.
TEST_F(SlicingTest, SlicesCopyTextsWithAdjacentOrScatteredColumns) {
    Oper table = Arr(3, 3, {T("a"), N(1), T("b"), T("c"), B(true), T(""), Value(), E(xlerrDiv0), T("d")});
    struct {
        Oper rows, cols;
        const char* want;
    } cases[] = {
        {Arr(1, 3, {N(3), N(1), N(3)}), _, ",#DIV/0!,d/a,1,b/,#DIV/0!,d"},
        {Arr(1, 2, {N(2), N(1)}), Arr(1, 2, {N(2), N(3)}), "TRUE,/1,b"},
        {Arr(1, 2, {N(2), N(1)}), Arr(1, 2, {N(3), N(1)}), ",c/b,a"},
        {Num(-1), Arr(1, 3, {N(1), N(1), N(3)}), ",,d"},
    };
    for (auto& c : cases) EXPECT_EQ(ShowCells(Take(SLICES_12(table.get(), c.rows.get(), c.cols.get()))), c.want) << c.want;
    // One value sliced again and again fills every cell.
    Oper one = Str("x"), twice = Arr(1, 2, {N(1), N(1)});
    // A single value counts as a 1 x 1 table, so row 1 twice by column 1 twice gives a 2 x 2 array
    // of it.
    EXPECT_EQ(ShowCells(Take(SLICES_12(one.get(), twice.get(), twice.get()))), "x,x/x,x");
}

TEST_F(SlicingTest, HugeSelectionsAreRefusedBeforeTheyAreBuilt) {
    // 600 items running down a whole column, again and again: out of bounds
    // at once. 100,000 copies of a row of 16,384 cells: #NUM!, unread.
    std::vector<Value> triples;
    for (int i = 0; i < 200; ++i) triples.insert(triples.end(), {N(1), N(0), N(-1)});
    // Each triple selects the whole of A:A once, so the selector would hold 200 times its rows.
    Oper column = standin::Excel::RefTo(data, 0, 0, 1048575, 0), runs = Row(triples);
    EXPECT_EQ(ShowCells(Take(SLICES_12(column.get(), runs.get(), _.get()))),
              "#Error: Slices Rows outside bounds of Range_Array");
    Oper wide = standin::Excel::RefTo(data, 0, 0, 1, 16383), again = Column(std::vector<Value>(100000, N(1)));
    // 100000 copies of a 16384-cell row come to over 1.6 billion cells, which is refused.
    EXPECT_EQ(ShowCells(Take(SLICES_12(wide.get(), again.get(), _.get()))), "#NUM!");
    // SPLICEROWS of a one-column splice spreads it over the whole width.
    Oper row = Arr(1, 16384, std::vector<Value>(16384, N(1))), splice = Column(std::vector<Value>(100000, N(2)));
    // The 100000-row splice spread to 16384 columns is the same size, so SPLICEROWS also answers
    // #NUM!.
    EXPECT_EQ(ShowCells(Take(SPLICEROWS_12(row.get(), _.get(), _.get(), splice.get(), _.get()))), "#NUM!");
}

TEST_F(SlicingTest, SliceOfAnUnreadableRangeIsAnErrorNotZeros) {
    Oper rows = Arr(1, 2, {N(2), N(1)});
    excel.FailFunction(xlCoerce);
    EXPECT_EQ(ShowCells(Take(SLICES_12(range.get(), rows.get(), _.get()))), "#VALUE!");
}

TEST_F(SlicingTest, SpliceCellsReplacesNamedCells) {
    // SPLICECELLS takes 16 operands: value fills the fourth slot and value2 the seventh, and every
    // other slot after the first three is omitted.
    auto splice = [](Oper in, Oper rows, Oper cols, Oper value, Oper value2 = _) {
        Oper m = _;
        return ShowCells(Take(SPLICECELLS_12(in.get(), rows.get(), cols.get(), value.get(), m.get(), m.get(), value2.get(),
                                        m.get(), m.get(), m.get(), m.get(), m.get(), m.get(), m.get(), m.get(),
                                        m.get())));
    };
    const Oper x = Str("x");
    // With rows and columns omitted the last cell is replaced; -3 counts back over three rows to
    // row 1.
    EXPECT_EQ(splice(Counting(3, 3), _, _, x), "1,2,3/4,5,6/7,8,x");
    EXPECT_EQ(splice(Counting(3, 3), Num(-3), Num(1), x), "x,2,3/4,5,6/7,8,9");
    // A row past the table, row 0, a text, a value2 given without a value in the fourth slot, and
    // a two-item selector all answer #VALUE!.
    EXPECT_EQ(splice(Counting(3, 3), Num(4), _, x), "#VALUE!");
    EXPECT_EQ(splice(Counting(3, 3), Num(0), _, x), "#VALUE!");
    EXPECT_EQ(splice(Counting(3, 3), Str("2"), _, x), "#VALUE!");
    EXPECT_EQ(splice(Counting(3, 3), _, _, _, x), "#VALUE!");
    EXPECT_EQ(splice(Counting(3, 3), Arr(1, 2, {N(1), N(2)}), _, x), "#VALUE!");
    // A one-cell range or array names the number it holds.
    Oper cell = standin::Excel::RefTo(data, 0, 0, 0, 0);  // holds 11: beyond three rows
    // A1 holds 11, past three rows. Once it holds 2, with column 1 given as a 1 x 1 array, the
    // first cell of the second row is replaced.
    EXPECT_EQ(splice(Counting(3, 3), cell, _, x), "#VALUE!");
    data.SetNumber(0, 0, 2);
    EXPECT_EQ(splice(Counting(3, 3), cell, Arr(1, 1, {N(1)}), x), "1,2,3/x,5,6/7,8,9");
}

// rows picks SPLICEROWS over SPLICECOLS; after, remove, splice and fill are that entry's arguments
// after the input.
struct SpliceCase {
    bool rows;
    Oper input, after, remove, splice, fill;
    const char* want;
};

// The first case removes one row after row 2 and puts a,b in its place. A one-value splice is
// spread over the whole width. A narrower splice is padded with the fill, or #N/A without one, and
// a wider one is cut. A remove count of -1 takes every row after the insertion point.
TEST_F(SlicingTest, SpliceRowsAndColumns) {
    const SpliceCase cases[] = {
        {true, Counting(5, 2), Num(2), Num(1), Arr(1, 2, {T("a"), T("b")}), _, "1,2/3,4/a,b/7,8/9,10"},
        {true, Counting(2, 2), Num(0), _, Num(9), _, "9,9/1,2/3,4"},
        {true, Counting(3, 2), _, Num(2), _, _, "1,2"},
        {true, Counting(10, 1), Num(3), Num(-1), Arr(2, 1, {N(0), N(0)}), _, "1/2/3/0/0"},
        {true, Counting(2, 3), Num(1), _, Arr(1, 2, {N(7), N(8)}), Num(0), "1,2,3/7,8,0/4,5,6"},
        {true, Counting(2, 3), Num(1), _, Arr(1, 2, {N(7), N(8)}), _, "1,2,3/7,8,#N/A/4,5,6"},
        {false, Counting(2, 2), Num(1), _, Num(5), _, "1,5,2/3,5,4"},
        {false, Counting(2, 2), Num(1), _, Arr(1, 3, {T("x"), T("y"), T("z")}), _, "1,x,y,z,2/3,x,y,z,4"},
        // A splice narrower than the table leaves the fill in the rest of its lines; a wider one is cut.
        {false, Counting(3, 2), Num(1), _, Arr(2, 1, {T("p"), T("q")}), Str("-"), "1,p,2/3,q,4/5,-,6"},
        {false, Counting(3, 2), Num(0), Num(1), Arr(2, 2, {T("p"), T("q"), T("r"), T("s")}), _,
         "p,q,2/r,s,4/#N/A,#N/A,6"},
        {true, Counting(2, 2), Num(1), _, Arr(2, 3, {N(7), N(8), N(9), T("u"), T("v"), T("w")}), _,
         "1,2/7,8/u,v/3,4"},
        {true, Counting(3, 3), Num(1), Num(1), Arr(1, 1, {T("s")}), _, "1,2,3/s,s,s/7,8,9"},
        // Removing past the end removes only the rows that exist.
        {true, Counting(5, 1), Num(3), Num(5), Num(9), _, "1/2/3/9"},
        {false, Counting(1, 4), Num(2), Num(4), _, _, "1,2"},
        {true, Counting(2, 2), Num(3), _, _, _, "#VALUE!"},
        {true, Counting(2, 2), Num(0), Num(2), _, _, "#VALUE!"},
        {true, Counting(2, 2), _, _, _, Arr(1, 2, {N(0), N(1)}), "#Error: Fill has multiple Values"},
        {true, Num(1), _, _, Num(2), _, "#VALUE!"},
    };
    for (const SpliceCase& c : cases) {
        Oper in = c.input, after = c.after, remove = c.remove, splice = c.splice, fill = c.fill;
        // Both entries share one signature, so the conditional gives a single function pointer
        // type.
        auto fn = c.rows ? SPLICEROWS_12 : SPLICECOLS_12;
        EXPECT_EQ(ShowCells(Take(fn(in.get(), after.get(), remove.get(), splice.get(), fill.get()))), c.want) << c.want;
    }
}

TEST(SlicingRecords, SelectorsHaveNoDefaultInTheirDescriptors) {
    // SliceRows and SliceColumns are read by the selector, not by an
    // argument reader: their descriptors name no default.
    const xll::FunctionRecord* found = RecordNamed(L"SLICES");
    ASSERT_NE(found, nullptr);
    const xll::FunctionDefinition def(*found);
    // The search text ends in two commas, an empty field after the 0, so a descriptor naming a
    // default there would not match.
    EXPECT_NE(def.descriptor.find(L"{0,{SliceRows,Reference,0,,"), std::wstring::npos) << xll::Utf8FromWide(def.descriptor);
    EXPECT_NE(def.descriptor.find(L"{0,{SliceColumns,Reference,0,,"), std::wstring::npos);
}

}  // namespace
