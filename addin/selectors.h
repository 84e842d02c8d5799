// Row and column selectors: the Rows, Cols and Exclude arguments that pick
// some rows or columns of a table (Range_Array).
//
// A selector may be omitted (every row or column), a reference on the
// table's sheet (the rows or columns its own rows or columns overlap), or a
// list of numbers and labels read row by row: a number counts from the start
// (1 the first) or from the end (-1 the last); a 0 is a run from after the
// last index taken up to the number that follows it (the item below it, or
// in the last row the item to its right), or to the end without one; a text
// picks every row or column whose label (first column or first row) equals
// it, ignoring case.
#pragma once

#include <string>
#include <vector>

#include "toolkit/xloper.h"

// Turns `selector` into 0-based row (`rows` set) or column indexes of
// `rangeArray`, in selection order, repeats kept. `message` comes in holding
// the caller's prefix ("SumCols ") and leaves as "#Error: " + prefix + "Rows"
// or "Cols", followed by the reason when the answer is false (the caller then
// shows message as its cell's text). `count` is the number of indexes (the
// caller sets -1 before the call). `consecutive` is only ever cleared: when
// the indexes do not run consecutively upward. A value rangeArray with no
// rows (columns) in the selected direction throws #VALUE!.
bool ResolveRowColSelector(bool rows, const xll::CXlOper& rangeArray, const xll::CXlOper& selector, int& count,
                           std::wstring& message, std::vector<int>& indexes, bool& consecutive);
