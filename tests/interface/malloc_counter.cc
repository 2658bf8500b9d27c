/*
 * Stands in for the malloc family: each allocating call passes through note() and then goes on to
 * glibc's own allocator. The tally and its switch are thread-local, so a MallocCounter counts only
 * the thread that built it and must be read there. note() sets interposed even while no counter is
 * running.
 */
#include "malloc_counter.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* p);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {
// Plain thread-locals of the executable: reading them never allocates.
thread_local bool counting = false;
thread_local long calls = 0;
bool interposed = false;

inline void note() {
  interposed = true;
  if (counting) ++calls;
}
}  // namespace

// Default visibility: the project builds with hidden symbols, and these
// must reach the loader's global scope.
#define CORVEX_EXPORT __attribute__((visibility("default")))

extern "C" {
CORVEX_EXPORT void* malloc(size_t size) {
  note();
  return __libc_malloc(size);
}
// Forwards without note(), so frees do not enter the count.
CORVEX_EXPORT void free(void* p) { __libc_free(p); }
CORVEX_EXPORT void* calloc(size_t n, size_t size) {
  note();
  return __libc_calloc(n, size);
}
CORVEX_EXPORT void* realloc(void* p, size_t size) {
  note();
  return __libc_realloc(p, size);
}
CORVEX_EXPORT void* aligned_alloc(size_t alignment, size_t size) {
  note();
  return __libc_memalign(alignment, size);
}
CORVEX_EXPORT void* memalign(size_t alignment, size_t size) {
  note();
  return __libc_memalign(alignment, size);
}
CORVEX_EXPORT int posix_memalign(void** out, size_t alignment, size_t size) {
  note();
  // Errors are returned and *out is left alone. With 8-byte pointers, 24 is a multiple of 8, but
  // 24 & 23 is 16, so it is no power of two and gives EINVAL.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr && size != 0) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace corvex::testing {
MallocCounter::MallocCounter() {
  calls = 0;
  counting = true;
}
MallocCounter::~MallocCounter() { counting = false; }
long MallocCounter::count() const { return calls; }
bool mallocInterposed() { return interposed; }
}  // namespace corvex::testing
