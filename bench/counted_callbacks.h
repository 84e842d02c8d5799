// Counting the callbacks a worksheet call makes into Excel: connect the
// add-in with ConnectCountingCallback, read the count from CallbackCount.
#pragma once

#include <atomic>

#include "standin/excel.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);

namespace bench_support {

inline std::atomic<long>& CallbackCount() {
    static std::atomic<long> count{0};
    return count;
}

inline int XLL_CALL CountingCallback(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result) {
    CallbackCount().fetch_add(1, std::memory_order_relaxed);
    return standin::Excel::Callback(xlfn, count, opers, result);
}

// Hands the add-in the counting callback and starts the count from 0.
inline void ConnectCountingCallback() {
    SetExcel12EntryPt(&CountingCallback);
    CallbackCount() = 0;
}

}  // namespace bench_support
