// Test helpers around StoreLock: a thread that holds it until released, and
// a watch on the Excel callback that counts the calls by function and those
// made while anyone holds it (the add-in must never ask Excel anything under
// the store lock).
#pragma once

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "memory/stores.h"
#include "standin/excel.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);

namespace store_lock_support {

// Holds StoreLock (shared or exclusive) on its own thread until released.
class LockHolder {
public:
    explicit LockHolder(bool exclusive) {
        thread_ = std::thread([this, exclusive] {
            if (exclusive) StoreLock.lock();
            else StoreLock.lock_shared();
            held_.set_value();
            release_.get_future().wait();
            if (exclusive) StoreLock.unlock();
            else StoreLock.unlock_shared();
        });
        held_.get_future().wait();
    }
    ~LockHolder() { Release(); }
    void Release() {
        if (!thread_.joinable()) return;
        release_.set_value();
        thread_.join();
    }

private:
    std::promise<void> held_, release_;
    std::thread thread_;
};

// While alive, routes the add-in's callbacks through a counter, which also
// checks StoreLock on each call.
class CallbackWatch {
public:
    CallbackWatch() {
        std::lock_guard lock(mutex_);
        calls_.clear();
        underLock_ = 0;
        SetExcel12EntryPt(&Watch);
    }
    ~CallbackWatch() { SetExcel12EntryPt(&standin::Excel::Callback); }
    int Calls() const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& [fn, count] : calls_) n += count;
        return n;
    }
    // Calls of one function or command (xlfMatch, xlCoerce...).
    int CallsOf(int xlfn) const {
        std::lock_guard lock(mutex_);
        auto it = calls_.find(xlfn);
        return it == calls_.end() ? 0 : it->second;
    }
    int CallsUnderLock() const { return underLock_; }

private:
    static int XLL_CALL Watch(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result) {
        {
            std::lock_guard lock(mutex_);
            ++calls_[xlfn];
        }
        // Asked from another thread, so that a lock the caller holds counts too.
        const bool held = std::async(std::launch::async, [] {
                              if (!StoreLock.try_lock()) return true;
                              StoreLock.unlock();
                              return false;
                          }).get();
        if (held) ++underLock_;
        return standin::Excel::Callback(xlfn, count, opers, result);
    }
    static inline std::mutex mutex_;
    static inline std::map<int, int> calls_;
    static inline std::atomic<int> underLock_{0};
};

}  // namespace store_lock_support
