#include "addin/used_rows.h"

#include <algorithm>

#include "addin/app.h"
#include "memory/stores.h"
#include "toolkit/host.h"
#include "toolkit/platform.h"

namespace {

bool OnMainThread() { return xll::platform::CurrentThreadId() == MainThreadId; }

// The reference's "[Book]Sheet", or false when it names no sheet Excel's
// object model can find.
bool BookSheetOf(const xll::CXlOper& reference, std::wstring& bookSheet) {
    try {
        bookSheet = reference.GetSheetName();
    } catch (const xll::CXlRuntimeException&) {
        return false;
    }
    return !bookSheet.empty() && bookSheet[0] == L'[' && bookSheet.find(L']') != std::wstring::npos;
}

// Asks Excel's object model (main thread only) and caches the answer, or
// that there is none.
bool AskExcel(const std::wstring& bookSheet, int& firstRow, int& lastRow) {
    // One question at a time, within the same deadline as a store write.
    std::unique_lock asking(UsedRangeLock, std::chrono::steady_clock::now() + kStoreWriteWait);
    if (!asking.owns_lock()) return false;
    firstRow = lastRow = 0;
    int row = 0, count = 0;
    if (!xll::platform::QueryUsedRows(bookSheet, row, count)) {
        StoreUsedTopBottom(bookSheet, kUsedRowsUnknown);  // not asked about on every call
        return false;
    }
    firstRow = row - 1;  // the object model counts rows from 1
    lastRow = firstRow + count - 1;
    StoreUsedTopBottom(bookSheet, {firstRow, lastRow});  // not cached when StoreLock is busy
    return true;
}

// Where known bounds came from.
enum class Source { None, Cache, Excel };

// `fresh`: ask Excel even when the sheet is cached (main thread only).
Source UsedRowBounds(const xll::CXlOper& reference, int& firstRow, int& lastRow, bool fresh) {
    if (!reference.IsRef() || ExcelVersion < 12) return Source::None;
    std::wstring bookSheet;
    if (!BookSheetOf(reference, bookSheet)) return Source::None;
    UsedRows cached;
    if (!fresh && FindUsedTopBottom(bookSheet, cached)) {
        if (cached == kUsedRowsUnknown) return Source::None;
        firstRow = cached.first;
        lastRow = cached.second;
        return Source::Cache;
    }
    // Only Excel's main thread may talk to Excel's object model.
    return OnMainThread() && AskExcel(bookSheet, firstRow, lastRow) ? Source::Excel : Source::None;
}

// Excel's COUNTA of rows from..to-1 of the reference's first area: how many
// of their cells hold a value (empty texts and errors included); -1 when
// Excel does not answer.
double CountValues(const xll::CXlOper& reference, int from, int to) {
    XLREF12 area = reference.FirstArea();
    area.rwLast = area.rwFirst + to - 1;
    area.rwFirst += from;
    const xll::CXlOper rows = reference.SameSheetRef(area);
    xll::CXlOper count;
    if (xll::XlCallExcel(count, xlfCounta, {&rows}) != xlretSuccess || !count.IsNum()) return -1;
    return count.Num();
}

}  // namespace

bool GetUsedRowBounds(const xll::CXlOper& reference, int& firstRow, int& lastRow) {
    return UsedRowBounds(reference, firstRow, lastRow, false) != Source::None;
}

int ClipRowsToUsedRange(const xll::CXlOper& reference, int rows) {
    if (rows <= kClipRowThreshold || !reference.IsRef()) return rows;
    const int top = static_cast<int>(reference.FirstArea().rwFirst);

    // Rows end.. are known to hold no value in these columns. The sheet's
    // used rows say where to start looking once Excel confirms that nothing
    // lies below them: cached bounds miss the rows a sheet gained since. The
    // main thread then asks Excel again.
    int end = rows, firstUsed = 0, lastUsed = 0;
    const auto emptyBelowUsedRows = [&] {
        const int cut = std::clamp(lastUsed - top + 1, 0, rows);
        if (cut < rows && CountValues(reference, cut, rows) != 0) return false;
        end = cut;
        return true;
    };
    const Source source = UsedRowBounds(reference, firstUsed, lastUsed, false);
    if (source != Source::None && !emptyBelowUsedRows() && source == Source::Cache && OnMainThread() &&
        UsedRowBounds(reference, firstUsed, lastUsed, true) != Source::None)
        emptyBelowUsedRows();
    if (end == 0) return 1;

    // Usually the used rows end in data of these columns; otherwise halve the
    // rows that may hold the last value until one row is left.
    const double inLastRow = CountValues(reference, end - 1, end);
    if (inLastRow < 0) return rows;
    if (inLastRow > 0) return end;
    int lo = 0, hi = end - 1;  // rows hi..end-1 hold no value; the last value lies above hi
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const double n = CountValues(reference, mid, hi);
        if (n < 0) return rows;
        if (n == 0) hi = mid;
        else lo = mid + 1;
    }
    return std::max(hi, 1);
}
