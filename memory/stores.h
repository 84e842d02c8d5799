// The add-in's process-wide stores: remembered match positions (by text key,
// by row and by column), SETMEM values and the used-row bounds of sheets.
// They outlive single worksheet calls and are shared by every calculation
// thread, so all of them sit behind one reader-writer lock, StoreLock:
//   - reads take it shared and wait as long as it takes;
//   - a write of one position takes it exclusively within 0.1 s, or writes
//     nothing (a position not remembered is only a missed shortcut); a
//     SETMEM value, which must not be lost, waits for it;
//   - emptying a whole store waits at most 0.2 s and answers 1, or -1.
// UsedRangeLock serialises asking Excel for a sheet's used range; it is
// always taken before StoreLock, never while StoreLock is held.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include <boost/unordered_map.hpp>

#include "toolkit/shared_timed_mutex.h"
#include "toolkit/xloper.h"

// First and last used row of a sheet, both 0-based.
using UsedRows = std::pair<int32_t, int32_t>;

extern xll::SharedTimedMutex StoreLock;
extern xll::SharedTimedMutex UsedRangeLock;

// Text keys compare exactly, letter case included.
extern boost::unordered_map<std::wstring, int32_t> RowIDStringStore;
extern boost::unordered_map<int32_t, int32_t> RowIDLongStore;
extern boost::unordered_map<int32_t, int32_t> ColIDLongStore;
// SETMEM values, shared so that a reader copies one out after releasing the
// lock and a writer frees the value it replaced after releasing it.
extern boost::unordered_map<std::wstring, std::shared_ptr<const xll::CXlOper>> SetMemStore;
// "[Book]Sheet" -> used rows.
extern boost::unordered_map<std::wstring, UsedRows> UsedTopBottomCache;
// The entry of a sheet Excel's object model could not answer for (a macro
// sheet): not asked about again until the cache is emptied.
inline constexpr UsedRows kUsedRowsUnknown{-1, -1};

inline constexpr std::chrono::milliseconds kStoreWriteWait{100};
inline constexpr std::chrono::milliseconds kStoreEmptyWait{200};

// Runs `read` with StoreLock held shared and answers what it answers.
template <class Fn>
auto WithSharedStore(Fn&& read) {
    std::shared_lock lock(StoreLock);
    return read();
}

// Runs `write` with StoreLock held exclusively, if the lock is had within
// 0.1 s; false (nothing written) otherwise.
template <class Fn>
bool TryWriteStore(Fn&& write) {
    std::unique_lock lock(StoreLock, std::chrono::steady_clock::now() + kStoreWriteWait);
    if (!lock.owns_lock()) return false;
    write();
    return true;
}

// Runs `write` with StoreLock held exclusively, waiting as long as it takes:
// for writes that must not be lost (they do no more than swap an entry, so
// the wait is short).
template <class Fn>
void WriteStore(Fn&& write) {
    std::unique_lock lock(StoreLock);
    write();
}

// Empties a whole store: 1, or -1 (the store unchanged) when StoreLock is
// not had within 0.2 s or anything fails.
template <class Store>
int DestroyStore(Store& store) noexcept {
    try {
        std::unique_lock lock(StoreLock, kStoreEmptyWait);
        if (!lock.owns_lock()) return -1;
        store.clear();
        return 1;
    } catch (...) {
        return -1;
    }
}

// Writers: true when written, false when StoreLock was not had in time.
bool StoreRowIDString(const std::wstring& key, int position);
bool StoreRowIDLong(int id, int position);
bool StoreColIDLong(int id, int position);

// Readers: the stored position, or -1 when there is none.
int LookupRowIDString(const std::wstring& key);
int LookupRowIDLong(int id);
int LookupColIDLong(int id);

// The used-range cache: a sheet's cached bounds, and their insertion (false
// when StoreLock was not had in time).
bool FindUsedTopBottom(const std::wstring& bookSheet, UsedRows& rows);
bool StoreUsedTopBottom(const std::wstring& bookSheet, UsedRows rows);
