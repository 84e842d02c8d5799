// The used rows of a reference's sheet, and the rows of a tall reference that
// hold data, so that functions reading whole columns stop where the data of
// those columns stops, with the same answer on every thread.
#pragma once

#include "toolkit/xloper.h"

// References taller than this many rows are cut to the rows holding data.
inline constexpr int kClipRowThreshold = 100000;

// First and last used rows (0-based) of the sheet `reference` lies on. Known
// only for references, from Excel 12 on, and only from the per-sheet cache
// or, on Excel's main thread, from Excel's object model (then cached until
// the cache is emptied or found out of date). A sheet Excel could not answer
// for (a macro sheet) is remembered as such and not asked about again until
// the cache is emptied. False when unknown.
bool GetUsedRowBounds(const xll::CXlOper& reference, int& firstRow, int& lastRow);

// The rows of a reference (of `rows` rows in its first area) worth reading:
// above 100000 rows, from its top down to the last row holding a value in
// its own columns (at least one); otherwise all of them. The sheet's used
// rows only shorten the search: cached ones are trusted only when Excel finds
// no value below them in these columns (on the main thread they are then
// asked for again). The answer does not depend on the thread or the cache;
// when Excel cannot count the cells, the reference keeps every row.
int ClipRowsToUsedRange(const xll::CXlOper& reference, int rows);
