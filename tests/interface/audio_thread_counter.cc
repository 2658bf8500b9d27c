/*
 * Wraps glibc's allocator and pthread locking calls: a wrapper notes the call, then hands it to
 * glibc, the allocator ones through the __libc_ names and the lock ones through a table of
 * looked-up pointers. An AudioThreadCounter only zeroes two thread-local totals and raises a
 * thread-local flag, so calls from other threads pass through uncounted. A counter therefore has
 * to be created, read and destroyed on the thread it measures. Two process-wide flags record, with
 * or without a counter, that the wrappers are reached.
 */
#include "audio_thread_counter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>

extern "C" {
// Calling these by name keeps dlvsym out of the allocator wrappers: a lookup may itself allocate
// and would come back into malloc before the pointer is known.
void* __libc_malloc(size_t size);
void __libc_free(void* p);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {
// Plain thread-locals of the executable: reading them never allocates.
thread_local bool counting = false;
// The totals belong to the thread, not to a counter object: a second counter on the same thread
// would zero the first one's totals, and its end would stop the counting for both.
thread_local long allocationCalls = 0;
thread_local long lockCalls = 0;
bool mallocSeen = false;
bool lockSeen = false;

// The seen flag is set even while nothing is counted, so callsInterposed() does not depend on a
// live counter.
inline void allocation() {
  mallocSeen = true;
  if (counting) ++allocationCalls;
}
inline void lock() {
  lockSeen = true;
  if (counting) ++lockCalls;
}

// glibc's own functions, looked up by version once: before main, or at the
// first call when a start-up routine locks earlier.
template <class F>
F original(const char* name, const char* version) {
  // RTLD_NEXT searches the objects after this one; a search from the start would find the wrapper
  // in this executable, which would then call itself for ever.
  return reinterpret_cast<F>(dlvsym(RTLD_NEXT, name, version));
}
using Mutex = int (*)(pthread_mutex_t*);
using Rw = int (*)(pthread_rwlock_t*);
using TimedMutex = int (*)(pthread_mutex_t*, const timespec*);
using ClockMutex = int (*)(pthread_mutex_t*, clockid_t, const timespec*);
using TimedRw = int (*)(pthread_rwlock_t*, const timespec*);
using ClockRw = int (*)(pthread_rwlock_t*, clockid_t, const timespec*);
using CondWait = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimed = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
using CondClock = int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);
using CondWake = int (*)(pthread_cond_t*);
// The cast in original() is unchecked, so each pointer type must match the function named beside
// it. dlvsym gives null for a version glibc lacks: the clock variants need 2.30 or later.
struct Originals {
  Mutex mutexLock = original<Mutex>("pthread_mutex_lock", "GLIBC_2.2.5");
  Mutex mutexTry = original<Mutex>("pthread_mutex_trylock", "GLIBC_2.2.5");
  Rw rdLock = original<Rw>("pthread_rwlock_rdlock", "GLIBC_2.2.5");
  Rw wrLock = original<Rw>("pthread_rwlock_wrlock", "GLIBC_2.2.5");
  Rw rdTry = original<Rw>("pthread_rwlock_tryrdlock", "GLIBC_2.2.5");
  Rw wrTry = original<Rw>("pthread_rwlock_trywrlock", "GLIBC_2.2.5");
  TimedMutex mutexTimed = original<TimedMutex>("pthread_mutex_timedlock", "GLIBC_2.2.5");
  ClockMutex mutexClock = original<ClockMutex>("pthread_mutex_clocklock", "GLIBC_2.30");
  TimedRw rdTimed = original<TimedRw>("pthread_rwlock_timedrdlock", "GLIBC_2.2.5");
  TimedRw wrTimed = original<TimedRw>("pthread_rwlock_timedwrlock", "GLIBC_2.2.5");
  ClockRw rdClock = original<ClockRw>("pthread_rwlock_clockrdlock", "GLIBC_2.30");
  ClockRw wrClock = original<ClockRw>("pthread_rwlock_clockwrlock", "GLIBC_2.30");
  // On x86-64 glibc also keeps an older 2.2.5 set of condition functions with another
  // pthread_cond_t layout; wait and wake must come from the same set.
  CondWait wait = original<CondWait>("pthread_cond_wait", "GLIBC_2.3.2");
  CondTimed timedWait = original<CondTimed>("pthread_cond_timedwait", "GLIBC_2.3.2");
  CondClock clockWait = original<CondClock>("pthread_cond_clockwait", "GLIBC_2.30");
  CondWake signal = original<CondWake>("pthread_cond_signal", "GLIBC_2.3.2");
  CondWake broadcast = original<CondWake>("pthread_cond_broadcast", "GLIBC_2.3.2");
};
const Originals& originals() {
  static const Originals o;
  return o;
}
// Without this, the first lock on a counting thread could run the lookups inside the measured
// stretch.
[[maybe_unused]] const Originals& resolvedBeforeMain = originals();
}  // namespace

// Default visibility: the project builds with hidden symbols, and these
// must reach the loader's global scope.
#define CORVEX_EXPORT __attribute__((visibility("default")))

extern "C" {
CORVEX_EXPORT void* malloc(size_t size) {
  allocation();
  return __libc_malloc(size);
}
CORVEX_EXPORT void free(void* p) {
  // Freeing null does no work and is not counted.
  if (p != nullptr && counting) ++allocationCalls;
  __libc_free(p);
}
CORVEX_EXPORT void* calloc(size_t n, size_t size) {
  allocation();
  return __libc_calloc(n, size);
}
CORVEX_EXPORT void* realloc(void* p, size_t size) {
  allocation();
  return __libc_realloc(p, size);
}
CORVEX_EXPORT void* aligned_alloc(size_t alignment, size_t size) {
  allocation();
  return __libc_memalign(alignment, size);
}
CORVEX_EXPORT void* memalign(size_t alignment, size_t size) {
  allocation();
  return __libc_memalign(alignment, size);
}
CORVEX_EXPORT int posix_memalign(void** out, size_t alignment, size_t size) {
  allocation();
  // Alignment must be a multiple of the pointer size and a power of two: with 8-byte pointers 4
  // fails the first test, 24 the second (24 & 23 is 16), and 16 passes. Errors are returned, with
  // *out left unwritten.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr && size != 0) return ENOMEM;
  *out = p;
  return 0;
}

CORVEX_EXPORT int pthread_mutex_lock(pthread_mutex_t* m) {
  lock();
  return originals().mutexLock(m);
}
CORVEX_EXPORT int pthread_mutex_trylock(pthread_mutex_t* m) {
  // Counted before the outcome is known, so a try that finds the mutex taken adds one too.
  lock();
  return originals().mutexTry(m);
}
CORVEX_EXPORT int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* t) {
  lock();
  return originals().mutexTimed(m, t);
}
CORVEX_EXPORT int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t c, const timespec* t) {
  lock();
  return originals().mutexClock(m, c, t);
}
CORVEX_EXPORT int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  lock();
  return originals().rdLock(l);
}
CORVEX_EXPORT int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  lock();
  return originals().wrLock(l);
}
CORVEX_EXPORT int pthread_rwlock_tryrdlock(pthread_rwlock_t* l) {
  lock();
  return originals().rdTry(l);
}
CORVEX_EXPORT int pthread_rwlock_trywrlock(pthread_rwlock_t* l) {
  lock();
  return originals().wrTry(l);
}
CORVEX_EXPORT int pthread_rwlock_timedrdlock(pthread_rwlock_t* l, const timespec* t) {
  lock();
  return originals().rdTimed(l, t);
}
CORVEX_EXPORT int pthread_rwlock_timedwrlock(pthread_rwlock_t* l, const timespec* t) {
  lock();
  return originals().wrTimed(l, t);
}
CORVEX_EXPORT int pthread_rwlock_clockrdlock(pthread_rwlock_t* l, clockid_t c, const timespec* t) {
  lock();
  return originals().rdClock(l, c, t);
}
CORVEX_EXPORT int pthread_rwlock_clockwrlock(pthread_rwlock_t* l, clockid_t c, const timespec* t) {
  lock();
  return originals().wrClock(l, c, t);
}
CORVEX_EXPORT int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  lock();
  return originals().wait(c, m);
}
CORVEX_EXPORT int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* t) {
  lock();
  return originals().timedWait(c, m, t);
}
CORVEX_EXPORT int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const timespec* t) {
  lock();
  return originals().clockWait(c, m, k, t);
}
CORVEX_EXPORT int pthread_cond_signal(pthread_cond_t* c) {
  lock();
  return originals().signal(c);
}
CORVEX_EXPORT int pthread_cond_broadcast(pthread_cond_t* c) {
  lock();
  return originals().broadcast(c);
}
}

namespace corvex::testing {
AudioThreadCounter::AudioThreadCounter() {
  allocationCalls = 0;
  lockCalls = 0;
  counting = true;
}
AudioThreadCounter::~AudioThreadCounter() { counting = false; }
long AudioThreadCounter::allocations() const { return allocationCalls; }
long AudioThreadCounter::locks() const { return lockCalls; }
bool callsInterposed() { return mallocSeen && lockSeen; }
}  // namespace corvex::testing
