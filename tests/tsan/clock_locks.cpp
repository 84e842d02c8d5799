// Linked only into the ThreadSanitizer build of the tests, ahead of the C
// library. libstdc++ times the locks of shared_timed_mutex (and timed_mutex)
// on steady_clock through pthread_rwlock_clockrdlock, _clockwrlock and
// pthread_mutex_clocklock, which this toolchain's ThreadSanitizer does not
// intercept: it would never see those acquisitions and would report races on
// everything they guard. These definitions take precedence and forward to
// the timed variants it does intercept, with the same deadline moved to
// CLOCK_REALTIME, so every acquisition is seen and the waits keep their
// length.
#include <pthread.h>
#include <time.h>

namespace {

constexpr long long kNano = 1000000000LL;

timespec OnRealtimeClock(clockid_t clock, const timespec* deadline) {
    if (clock == CLOCK_REALTIME) return *deadline;
    timespec now{}, real{};
    clock_gettime(clock, &now);
    clock_gettime(CLOCK_REALTIME, &real);
    long long left = (static_cast<long long>(deadline->tv_sec) - now.tv_sec) * kNano + (deadline->tv_nsec - now.tv_nsec);
    if (left < 0) left = 0;
    long long ns = real.tv_nsec + left;
    timespec out{};
    out.tv_sec = real.tv_sec + static_cast<time_t>(ns / kNano);
    out.tv_nsec = static_cast<long>(ns % kNano);
    return out;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int pthread_rwlock_clockrdlock(pthread_rwlock_t* lock, clockid_t clock,
                                                                      const timespec* deadline) {
    timespec t = OnRealtimeClock(clock, deadline);
    return pthread_rwlock_timedrdlock(lock, &t);
}

__attribute__((visibility("default"))) int pthread_rwlock_clockwrlock(pthread_rwlock_t* lock, clockid_t clock,
                                                                      const timespec* deadline) {
    timespec t = OnRealtimeClock(clock, deadline);
    return pthread_rwlock_timedwrlock(lock, &t);
}

__attribute__((visibility("default"))) int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock,
                                                                   const timespec* deadline) {
    timespec t = OnRealtimeClock(clock, deadline);
    return pthread_mutex_timedlock(mutex, &t);
}

}  // extern "C"
