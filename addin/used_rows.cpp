#include "addin/used_rows.h"

#include "addin/app.h"
#include "memory/stores.h"
#include "toolkit/platform.h"

bool GetUsedRowBounds(const xll::CXlOper& reference, int& firstRow, int& lastRow) {
    if (!reference.IsRef() || ExcelVersion < 12) return false;

    std::wstring bookSheet;
    try {
        bookSheet = reference.GetSheetName();
    } catch (const xll::CXlRuntimeException&) {
        return false;
    }
    // Only a "[Book]Sheet" text names a sheet Excel's object model can find.
    if (bookSheet.empty() || bookSheet[0] != L'[' || bookSheet.find(L']') == std::wstring::npos) return false;

    UsedRows cached;
    if (FindUsedTopBottom(bookSheet, cached)) {
        firstRow = cached.first;
        lastRow = cached.second;
        return true;
    }

    // Only Excel's main thread may talk to Excel's object model.
    if (xll::platform::CurrentThreadId() != MainThreadId) return false;

    // One question at a time, within the same deadline as a store write.
    std::unique_lock asking(UsedRangeLock, std::chrono::steady_clock::now() + kStoreWriteWait);
    if (!asking.owns_lock()) return false;
    firstRow = lastRow = 0;
    int row = 0, count = 0;
    if (!xll::platform::QueryUsedRows(bookSheet, row, count)) return false;
    firstRow = row - 1;  // the object model counts rows from 1
    lastRow = firstRow + count - 1;
    StoreUsedTopBottom(bookSheet, {firstRow, lastRow});  // not cached when StoreLock is busy
    return true;
}
