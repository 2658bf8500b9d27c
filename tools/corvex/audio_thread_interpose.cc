// The corvex executable's malloc family and pthread mutex/rwlock functions:
// each tells the watch (audio_thread_watch.h) and forwards to the C
// library's. Linked into the executable only, which exports them, so a
// module loaded later binds to these. Left out of sanitizer builds, whose
// runtimes own these names.
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <cstddef>

#include "corvex/audio_thread_watch.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVEX_NO_INTERPOSE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// GCC announces its sanitizers through macros, Clang through __has_feature. The test needs an #if
// of its own, since a preprocessor without __has_feature could not parse it on the #elif line.
#define CORVEX_NO_INTERPOSE 1
#endif
#endif

#ifndef CORVEX_NO_INTERPOSE

namespace w = corvex::cli::watch;

// glibc's own entry points to its allocator, under names it exports for
// exactly this use.
extern "C" {
// The allocator functions below call these directly instead of going through next(): dlsym may
// allocate, and a malloc that needed dlsym to find its target could call itself without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
}

// Visible to the modules the tool loads, whatever the build's default.
#define CORVEX_INTERPOSE __attribute__((visibility("default")))

namespace {

// RTLD_NEXT searches the objects after this one, so it finds the C library's function. A default
// search would find the executable's own export again and the forward would recurse. The result is
// null when no later object defines the name.
template <class Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using Mutex = int (*)(pthread_mutex_t*);
using MutexTimed = int (*)(pthread_mutex_t*, const struct timespec*);
using Rwlock = int (*)(pthread_rwlock_t*);
using RwlockTimed = int (*)(pthread_rwlock_t*, const struct timespec*);

// Resolved at first use; the dynamic loader's own locks do not come here.
#define CORVEX_FORWARD(type, name)                 \
  static type real = nullptr;                      \
  if (real == nullptr) real = next<type>(#name);   \
  if (real == nullptr) return ENOSYS;

// Runs during the executable's static initialization, when this thread has not entered a watched
// call, so whatever PrimeStacks allocates is not counted. Where the interposers are compiled out
// this object goes too, and Installed() stays false.
struct Install {
  Install() {
    w::PrimeStacks();
    w::MarkInstalled();
  }
} install;

}  // namespace

extern "C" {

// The return address is taken here, in the exported function itself, so that it points into
// whoever called malloc. For a C++ new that is the operator new of some runtime, which is why the
// watch also keeps a whole stack.
CORVEX_INTERPOSE void* malloc(size_t n) noexcept {
  w::NoteAllocation("malloc", __builtin_return_address(0));
  return __libc_malloc(n);
}
CORVEX_INTERPOSE void* calloc(size_t count, size_t n) noexcept {
  w::NoteAllocation("calloc", __builtin_return_address(0));
  return __libc_calloc(count, n);
}
CORVEX_INTERPOSE void* realloc(void* p, size_t n) noexcept {
  w::NoteAllocation("realloc", __builtin_return_address(0));
  return __libc_realloc(p, n);
}
CORVEX_INTERPOSE void free(void* p) noexcept {
  // Freeing null does no allocator work, so it is not counted.
  if (p != nullptr) w::NoteAllocation("free", __builtin_return_address(0));
  __libc_free(p);
}
CORVEX_INTERPOSE void* memalign(size_t alignment, size_t n) noexcept {
  w::NoteAllocation("memalign", __builtin_return_address(0));
  return __libc_memalign(alignment, n);
}
CORVEX_INTERPOSE void* aligned_alloc(size_t alignment, size_t n) noexcept {
  w::NoteAllocation("aligned_alloc", __builtin_return_address(0));
  // Goes through memalign as well; the watch still sees the name the caller used.
  return __libc_memalign(alignment, n);
}
CORVEX_INTERPOSE int posix_memalign(void** out, size_t alignment, size_t n) noexcept {
  w::NoteAllocation("posix_memalign", __builtin_return_address(0));
  // The alignment must be a power of two no smaller than a pointer. With 8-byte pointers, 16
  // passes (16 & 15 is 0), 24 fails (24 & 23 is 16), and 0 fails the size test. Errors are
  // returned, not put in errno, and *out is left alone.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, n);
  // A null result for a request of 0 bytes is a success and is stored in *out.
  if (p == nullptr && n != 0) return ENOMEM;
  *out = p;
  return 0;
}
CORVEX_INTERPOSE void* valloc(size_t n) noexcept {
  w::NoteAllocation("valloc", __builtin_return_address(0));
  return __libc_valloc(n);
}
CORVEX_INTERPOSE void* pvalloc(size_t n) noexcept {
  w::NoteAllocation("pvalloc", __builtin_return_address(0));
  return __libc_pvalloc(n);
}

CORVEX_INTERPOSE int pthread_mutex_lock(pthread_mutex_t* m) noexcept {
  // Noted before forwarding, so the call counts whether or not the lock is contended, and a failed
  // try counts too. The last argument picks the counter: false for mutexes and write locks, true
  // for read locks.
  w::NoteLock("pthread_mutex_lock", __builtin_return_address(0), false);
  CORVEX_FORWARD(Mutex, pthread_mutex_lock)
  return real(m);
}
CORVEX_INTERPOSE int pthread_mutex_trylock(pthread_mutex_t* m) noexcept {
  w::NoteLock("pthread_mutex_trylock", __builtin_return_address(0), false);
  CORVEX_FORWARD(Mutex, pthread_mutex_trylock)
  return real(m);
}
CORVEX_INTERPOSE int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) noexcept {
  w::NoteLock("pthread_mutex_timedlock", __builtin_return_address(0), false);
  CORVEX_FORWARD(MutexTimed, pthread_mutex_timedlock)
  return real(m, t);
}
CORVEX_INTERPOSE int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept {
  // Read locks go to the shared counter, because they wait only on a writer.
  w::NoteLock("pthread_rwlock_rdlock", __builtin_return_address(0), true);
  CORVEX_FORWARD(Rwlock, pthread_rwlock_rdlock)
  return real(l);
}
CORVEX_INTERPOSE int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept {
  w::NoteLock("pthread_rwlock_wrlock", __builtin_return_address(0), false);
  CORVEX_FORWARD(Rwlock, pthread_rwlock_wrlock)
  return real(l);
}
CORVEX_INTERPOSE int pthread_rwlock_tryrdlock(pthread_rwlock_t* l) noexcept {
  w::NoteLock("pthread_rwlock_tryrdlock", __builtin_return_address(0), true);
  CORVEX_FORWARD(Rwlock, pthread_rwlock_tryrdlock)
  return real(l);
}
CORVEX_INTERPOSE int pthread_rwlock_trywrlock(pthread_rwlock_t* l) noexcept {
  w::NoteLock("pthread_rwlock_trywrlock", __builtin_return_address(0), false);
  CORVEX_FORWARD(Rwlock, pthread_rwlock_trywrlock)
  return real(l);
}
CORVEX_INTERPOSE int pthread_rwlock_timedrdlock(pthread_rwlock_t* l, const struct timespec* t) noexcept {
  w::NoteLock("pthread_rwlock_timedrdlock", __builtin_return_address(0), true);
  CORVEX_FORWARD(RwlockTimed, pthread_rwlock_timedrdlock)
  return real(l, t);
}
CORVEX_INTERPOSE int pthread_rwlock_timedwrlock(pthread_rwlock_t* l, const struct timespec* t) noexcept {
  w::NoteLock("pthread_rwlock_timedwrlock", __builtin_return_address(0), false);
  CORVEX_FORWARD(RwlockTimed, pthread_rwlock_timedwrlock)
  return real(l, t);
}

}  // extern "C"

#endif  // CORVEX_NO_INTERPOSE
