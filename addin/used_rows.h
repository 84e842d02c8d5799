// The used rows of a reference's sheet, so that functions reading whole
// columns can stop where the sheet's data stops.
#pragma once

#include "toolkit/xloper.h"

// First and last used rows (0-based) of the sheet `reference` lies on. Known
// only for references, from Excel 12 on, and only from the per-sheet cache
// or, on Excel's main thread, from Excel's object model (then cached until
// the cache is emptied). False when unknown; the caller then reads the
// reference in full.
bool GetUsedRowBounds(const xll::CXlOper& reference, int& firstRow, int& lastRow);
