#include "toolkit/per_thread.h"

#include <new>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace xll::detail {

namespace {

// One thread's objects, by index; destroyed in the reverse order of their
// indexes.
struct ThreadObjects {
    std::vector<std::pair<void*, ThreadObjectDestroy>> objects;
#if defined(_WIN32)
    ThreadObjects* prev = nullptr;
    ThreadObjects* next = nullptr;
#endif
    ThreadObjects() = default;
    ThreadObjects(const ThreadObjects&) = delete;
    ThreadObjects& operator=(const ThreadObjects&) = delete;
    ~ThreadObjects() {
        for (size_t i = objects.size(); i-- > 0;)
            if (objects[i].first) objects[i].second(objects[i].first);
    }
};

std::atomic<size_t> gNextIndex{0};

#if defined(_WIN32)

// The holder of each thread sits in a slot of the system's own thread
// storage, which the runtime does not release, taken on first use; every
// holder is also on one list, so that an unload destroys those of threads
// still running.
std::atomic<DWORD> gSlot{TLS_OUT_OF_INDEXES};
SRWLOCK gLock = SRWLOCK_INIT;
ThreadObjects* gAll = nullptr;

ThreadObjects* Current() {
    const DWORD slot = gSlot.load(std::memory_order_acquire);
    return slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<ThreadObjects*>(TlsGetValue(slot));
}

ThreadObjects& CurrentOrNew() {
    if (ThreadObjects* held = Current()) return *held;
    auto made = std::make_unique<ThreadObjects>();
    AcquireSRWLockExclusive(&gLock);
    DWORD slot = gSlot.load(std::memory_order_relaxed);
    if (slot == TLS_OUT_OF_INDEXES) gSlot.store(slot = TlsAlloc(), std::memory_order_release);
    const bool kept = slot != TLS_OUT_OF_INDEXES && TlsSetValue(slot, made.get());
    if (kept) {
        made->next = gAll;
        if (gAll) gAll->prev = made.get();
        gAll = made.get();
    }
    ReleaseSRWLockExclusive(&gLock);
    if (!kept) throw std::bad_alloc();
    return *made.release();
}

void DestroyThisThreadObjects() {
    ThreadObjects* held = Current();
    if (!held) return;
    AcquireSRWLockExclusive(&gLock);
    TlsSetValue(gSlot.load(std::memory_order_relaxed), nullptr);
    if (held->prev) held->prev->next = held->next;
    else gAll = held->next;
    if (held->next) held->next->prev = held->prev;
    ReleaseSRWLockExclusive(&gLock);
    delete held;
}

// At unload no thread runs the module's code any more: every holder goes,
// with the slot.
void DestroyAllThreadObjects() {
    AcquireSRWLockExclusive(&gLock);
    ThreadObjects* all = std::exchange(gAll, nullptr);
    const DWORD slot = gSlot.exchange(TLS_OUT_OF_INDEXES);
    ReleaseSRWLockExclusive(&gLock);
    while (all) delete std::exchange(all, all->next);
    if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
}

// Called by the loader for this module (a DLL or an executable) when a
// thread ends and when the module is unloaded or the process ends, before
// the runtime's own callbacks (which release its emulated thread storage)
// and before DllMain.
void NTAPI OnThreadOrProcessEnd(PVOID, DWORD reason, PVOID reserved) {
    if (reason == DLL_THREAD_DETACH) {
        DestroyThisThreadObjects();
    } else if (reason == DLL_PROCESS_DETACH) {
        // When the process ends the other threads are gone, holding what
        // they held; only an unload (reserved null) frees theirs.
        if (reserved) DestroyThisThreadObjects();
        else DestroyAllThreadObjects();
    }
}

#else

// glibc runs a thread's thread_local destructors before it releases the
// thread's storage: the holder is one.
thread_local ThreadObjects tObjects;

ThreadObjects* Current() { return &tObjects; }
ThreadObjects& CurrentOrNew() { return tObjects; }

#endif

}  // namespace

size_t NewThreadObjectIndex() { return gNextIndex.fetch_add(1, std::memory_order_relaxed); }

void* FindThreadObject(size_t index) noexcept {
    ThreadObjects* held = Current();
    if (!held || index >= held->objects.size()) return nullptr;
    return held->objects[index].first;
}

void KeepThreadObject(size_t index, void* object, ThreadObjectDestroy destroy) {
    ThreadObjects& held = CurrentOrNew();
    if (index >= held.objects.size()) held.objects.resize(index + 1, {nullptr, nullptr});
    held.objects[index] = {object, destroy};
}

}  // namespace xll::detail

#if defined(_WIN32)
// The loader calls the callbacks listed between the runtime's .CRT$XLA and
// .CRT$XLZ in their sections' order; the runtime's own come from .CRT$XLC on.
extern "C" __attribute__((section(".CRT$XLB"), used))
const PIMAGE_TLS_CALLBACK orvandel_thread_objects_callback = xll::detail::OnThreadOrProcessEnd;
#endif
