// The reader-writer lock with time limits that the stores share, freed with
// the module.
//
// In the Windows build std::shared_timed_mutex is a lock of the runtime's
// thread library, made on first use; its destructor does nothing, so each
// unload of the module would leave the lock behind (with the condition,
// mutexes and semaphores inside it). This one frees it at destruction.
#pragma once

#include <shared_mutex>

#if defined(_WIN32)
#include <pthread.h>
#endif

namespace xll {

class SharedTimedMutex : public std::shared_timed_mutex {
public:
    SharedTimedMutex() = default;
#if defined(_WIN32)
    // The runtime's lock holds nothing but the thread library's, which is
    // therefore at its address.
    static_assert(sizeof(std::shared_timed_mutex) == sizeof(pthread_rwlock_t));
    ~SharedTimedMutex() { pthread_rwlock_destroy(reinterpret_cast<pthread_rwlock_t*>(this)); }
#endif
};

}  // namespace xll
