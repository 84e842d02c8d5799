// Objects a thread keeps for itself between calls (buffers that keep their
// room, match results, the value an entry point hands back to Excel), held
// for each thread in one holder and destroyed when the thread ends, before
// anything of the thread's storage is released.
//
// This replaces `thread_local` for any type with a destructor: in the
// Windows build, the runtime's emulated thread storage frees a thread's
// block before it runs the destructors of its `thread_local` objects, which
// then write into freed heap memory. The holder is reached through the
// system's own thread slot there and destroyed from the module's
// thread-detach notification (and, for every thread, at unload); on Linux,
// where the C library orders these right, by a `thread_local` destructor.
// A value without a destructor (a number, a flag, a pointer) may still be
// `thread_local`, declared through XLL_THREAD_LOCAL, which refuses any other
// type at compile time; scripts/check-thread-locals.sh refuses a bare
// `thread_local` anywhere else. The module itself keeps even such values
// here: a `thread_local` of the Windows build lives in the runtime's
// emulated storage, whose block (with the thread library's record of the
// thread) stays behind when the module is unloaded while the thread runs on,
// as Excel's threads do.
//
//   constinit xll::PerThread<std::u32string> tBuffer;   // a namespace or function-local static
//   std::u32string& buffer = *tBuffer;                   // this thread's, made on first use
//   XLL_THREAD_LOCAL(int32_t) tCount = 0;
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

#define XLL_THREAD_LOCAL(...)                                                                       \
    static_assert(std::is_trivially_destructible_v<__VA_ARGS__>,                                     \
                  "a thread_local with a destructor is destroyed after its storage is freed in the " \
                  "Windows build: keep it in an xll::PerThread");                                    \
    thread_local __VA_ARGS__

namespace xll {

namespace detail {

using ThreadObjectDestroy = void (*)(void*);

// A new index for one PerThread declaration.
size_t NewThreadObjectIndex();
// The calling thread's object of that index, or null when it has none yet.
void* FindThreadObject(size_t index) noexcept;
// Gives the calling thread's holder an object of that index to own.
void KeepThreadObject(size_t index, void* object, ThreadObjectDestroy destroy);

}  // namespace detail

// One object of type T for each thread that asks for it, value-initialised
// on its first use on that thread. The declaration itself is trivially
// destructible and holds only the index of its objects.
template <class T>
class PerThread {
public:
    constexpr PerThread() = default;
    PerThread(const PerThread&) = delete;
    PerThread& operator=(const PerThread&) = delete;

    T& Get() const {
        const size_t index = Index();
        if (void* found = detail::FindThreadObject(index)) return *static_cast<T*>(found);
        auto made = std::make_unique<T>();
        detail::KeepThreadObject(index, made.get(), [](void* p) { delete static_cast<T*>(p); });
        return *made.release();
    }
    // This thread's object, or null where no memory is left to make it: for
    // the C exports and hooks, from which no exception may leave.
    T* TryGet() const noexcept {
        try {
            return &Get();
        } catch (...) {
            return nullptr;
        }
    }
    T& operator*() const { return Get(); }
    T* operator->() const { return &Get(); }

private:
    size_t Index() const {
        size_t held = index_.load(std::memory_order_acquire);
        if (held) return held - 1;
        size_t fresh = detail::NewThreadObjectIndex() + 1;
        // Two threads may race for the first index; one wins, the other's is unused.
        if (index_.compare_exchange_strong(held, fresh, std::memory_order_acq_rel)) return fresh - 1;
        return held - 1;
    }

    mutable std::atomic<size_t> index_{0};  // the index plus one; 0 until first used
};

}  // namespace xll
