// Remembered match positions: a lookup that is recalculated usually finds
// its key where it found it last time, so it remembers the position per
// calling cell, per row (or column) of the calling cell, or per named
// memory, and checks that position first on the next call.
//
// The text keys are an external format (sheets and VBA read and write them):
//   BookSheetCell    [Book1.xlsx]Sheet1!R5C7
//   BookSheetRowCol  [Book1.xlsx]Sheet1!R5 (vertical), [Book1.xlsx]Sheet1!C7 (horizontal)
//   RowCol           no text: the 0-based row (vertical) or column (horizontal)
//   NamedMemory      [Book1.xlsx]!RPrices4 (vertical), Prices4 (horizontal)
#pragma once

#include <string>

#include "toolkit/xloper.h"

enum MemoryType : int {
    NoMemory = 0,
    BookSheetCell = 1,
    BookSheetRowCol = 2,
    RowCol = 3,
    NamedMemory = 4,
};

// The memory of one calling range for one orientation. Recall forms the key
// of a cell of the calling range and answers the position remembered for it;
// Store writes a fresh position under the key of the latest recall. The
// sheet text is asked of Excel once, at the first recall that needs it.
class MatchPositionMemory {
public:
    MatchPositionMemory(int kind, const xll::CXlOper& caller, std::wstring memoryName, bool vertical);

    // The position remembered for the cell `offset` rows below (vertical) or
    // columns right of (horizontal) the caller's top-left cell, or -1. A cell
    // beyond the sheet's last row or column has no memory: -1, and the next
    // Store writes nothing.
    int Recall(int offset);
    // Remembers `position` for the cell of the latest Recall (the writers'
    // time-out is not reported).
    void Store(int position);

    // The key text and line number of the latest Recall (as the free
    // functions below hand them back).
    const std::wstring& Key() const { return key_; }
    int Line() const { return line_; }
    // False when the latest Recall found no key (kind 0, or a cell beyond
    // the sheet).
    bool HasKey() const { return canStore_; }

private:
    const std::wstring& SheetText();

    int kind_;
    const xll::CXlOper& caller_;
    std::wstring name_;
    bool vertical_;
    bool sheetKnown_ = false;
    std::wstring sheet_;
    std::wstring key_;
    int line_ = -1;
    bool canStore_ = false;
};

// The recall of one cell, handing back the key text (kinds 1, 2 and 4) and
// the line number (kinds 3 and 4) for the store after a fresh hit; key and
// line are left as they were for kind 0. For a cell beyond the sheet the key
// is emptied and the line set to -1, so that the store writes nothing.
int RecallVerticalMatchPosition(int kind, const xll::CXlOper& caller, int offset, std::wstring& key, int& line,
                                const std::wstring& memoryName);
int RecallHorizontalMatchPosition(int kind, const xll::CXlOper& caller, int offset, std::wstring& key, int& line,
                                  const std::wstring& memoryName);
// The store after a fresh hit at `position`, with the key or line of the
// recall (nothing for an empty key or a negative line).
void StoreMatchPosition(int kind, bool vertical, const std::wstring& key, int line, int position);
