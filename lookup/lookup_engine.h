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
//
// The regular-expression lookups run the same engine with another search:
// each key cell is a regular expression that a table text must match as a
// whole (other pairs match when they are the same type and value); there is
// no sort order, and Not_Found is shown for a key without a match. On a
// reference table a pattern that is literal text is looked for by Excel's
// MATCH (each row it proposes tested by the pattern); any other pattern is
// tested on each row of the first lookup column, read in one call.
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

// The regular-expression lookups: `regExp` holds one pattern per lookup
// column in each key row; `notFound` (any single value; omitted: #N/A) is
// shown for a key row without a match. The other arguments as above.
int RunRegexLookup(xll::CXlOper& result, const xll::CXlOper& regExp, const xll::CXlOper& lookupTable,
                   const xll::CXlOper& answerColumns, const xll::CXlOper& notFound, const xll::CXlOper& lookupColumns,
                   const xll::CXlOper& memTypeName, int position, int returnPositions, int caseSensitive);
int RunRegexLookupOnArray(xll::CXlOper& result, const xll::CXlOper& regExp, const xll::CXlOper& lookupTable,
                          const xll::CXlOper& answerColumns, const xll::CXlOper& notFound,
                          const xll::CXlOper& lookupColumns, const xll::CXlOper& memTypeName, int position,
                          int returnPositions, int caseSensitive);
