// Test helpers around StoreLock: a thread that holds it until released, and
// a watch on the Excel callback that counts the calls made while anyone
// holds it (the add-in must never ask Excel anything under the store lock).
#pragma once

#include <atomic>
#include <future>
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

// While alive, routes the add-in's callbacks through a check of StoreLock.
class CallbackLockWatch {
public:
    CallbackLockWatch() {
        calls_ = 0;
        underLock_ = 0;
        SetExcel12EntryPt(&Watch);
    }
    ~CallbackLockWatch() { SetExcel12EntryPt(&standin::Excel::Callback); }
    int Calls() const { return calls_; }
    int CallsUnderLock() const { return underLock_; }

private:
    static int XLL_CALL Watch(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result) {
        ++calls_;
        // Asked from another thread, so that a lock the caller holds counts too.
        const bool held = std::async(std::launch::async, [] {
                              if (!StoreLock.try_lock()) return true;
                              StoreLock.unlock();
                              return false;
                          }).get();
        if (held) ++underLock_;
        return standin::Excel::Callback(xlfn, count, opers, result);
    }
    static inline std::atomic<int> calls_{0}, underLock_{0};
};

}  // namespace store_lock_support
