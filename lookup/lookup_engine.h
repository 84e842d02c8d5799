// The advanced lookup engine behind AVLOOKUP2, AMATCH2 and their variants:
// finds each row of Lookup_Values (a key of one or more columns) in the
// lookup columns of Lookup_Table and answers, per key, the cells of the
// answer columns in the row found, or the row's relative position.
//
// Per key it chooses between Excel's VLOOKUP (a simple single-key lookup),
// Excel's MATCH (the first lookup column of unsorted and single-column sorted
// lookups), the position remembered by an earlier call, its own bisection
// and a forward scan, and it remembers fresh hits for the next calculation.
// A table that is not a reference is searched element by element without
// calling Excel.
#pragma once

#include "toolkit/xloper.h"

// Engine results; the result value carries everything the cell shows.
enum LookupEngineResult : int {
    kLookupDone = 0,
    kLookupNoCaller = -1,    // #N/A (no calling cell), or an invalid memory kind (#VALUE!)
    kLookupBadArgument = -2, // #VALUE!: a bad argument, selector, Excel call or unreadable cell
};

// Position: 0 default, -1 always first, -2 always last, -3 all matches, n >= 1
// the Nth. ReturnPositions non-zero answers positions instead of cells;
// CaseSensitive non-zero compares texts case-sensitively.
int RunAdvancedLookup(xll::CXlOper& result, const xll::CXlOper& lookupValues, const xll::CXlOper& lookupTable,
                      const xll::CXlOper& answerColumns, const xll::CXlOper& sorted, const xll::CXlOper& exactMatch,
                      const xll::CXlOper& lookupColumns, const xll::CXlOper& memTypeName, int position,
                      int returnPositions, int caseSensitive);

// The same for a table that is not a reference (an array or a single value).
int RunAdvancedLookupOnArray(xll::CXlOper& result, const xll::CXlOper& lookupValues, const xll::CXlOper& lookupTable,
                             const xll::CXlOper& answerColumns, const xll::CXlOper& sorted,
                             const xll::CXlOper& exactMatch, const xll::CXlOper& lookupColumns,
                             const xll::CXlOper& memTypeName, int position, int returnPositions, int caseSensitive);
