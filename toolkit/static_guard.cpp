// The guards of function-local statics in the Windows build (the argument
// descriptions, the tables made on first use), taking the place of the
// static runtime's. The runtime's guards go through a recursive mutex and a
// once-call of its thread library, made on first use and never freed: the
// thread library then keeps a record for the loading thread and a slot of
// the system's thread storage, which every unload of the module would leave
// behind. These use a lock and a condition of the system's own that need
// neither making nor freeing.
//
// A guard is 64 bits: its first byte is set once the object is made (the
// compiler's own code reads it before calling in here), its second while a
// thread is making it.
#if defined(_WIN32)
#include <windows.h>

#include <cstdint>

namespace {

SRWLOCK gGuardLock = SRWLOCK_INIT;
CONDITION_VARIABLE gGuardDone = CONDITION_VARIABLE_INIT;

unsigned char* Done(uint64_t* guard) { return reinterpret_cast<unsigned char*>(guard); }
unsigned char* Pending(uint64_t* guard) { return reinterpret_cast<unsigned char*>(guard) + 1; }

// Ends the making of the object, made or not, and wakes the threads waiting for it.
void EndMaking(uint64_t* guard, bool made) {
    AcquireSRWLockExclusive(&gGuardLock);
    if (made) __atomic_store_n(Done(guard), 1, __ATOMIC_RELEASE);
    *Pending(guard) = 0;
    ReleaseSRWLockExclusive(&gGuardLock);
    WakeAllConditionVariable(&gGuardDone);
}

}  // namespace

// 1 when the caller is to make the object, 0 when it is made.
extern "C" int __cxa_guard_acquire(uint64_t* guard) {
    if (__atomic_load_n(Done(guard), __ATOMIC_ACQUIRE)) return 0;
    AcquireSRWLockExclusive(&gGuardLock);
    int make = 0;
    for (;;) {
        if (*Done(guard)) break;
        if (!*Pending(guard)) {
            *Pending(guard) = 1;
            make = 1;
            break;
        }
        SleepConditionVariableSRW(&gGuardDone, &gGuardLock, INFINITE, 0);
    }
    ReleaseSRWLockExclusive(&gGuardLock);
    return make;
}

extern "C" void __cxa_guard_release(uint64_t* guard) { EndMaking(guard, true); }

// The object's constructor threw: another call will try again.
extern "C" void __cxa_guard_abort(uint64_t* guard) { EndMaking(guard, false); }

#endif
