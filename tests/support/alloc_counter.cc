/*
 * Replaces the program's global operator new and delete with versions over malloc and free. The
 * new forms meet in one function, which consults per-thread state to count the request and to
 * decide whether it fails, so other threads are unaffected. Counting comes first, so refused
 * requests are counted too.
 */
#include "tests/support/alloc_counter.h"

#include <cstdlib>
#include <new>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
thread_local long* counter = nullptr;
thread_local long allocationCount = 0;
thread_local bool failing = false;

void* allocate(std::size_t size) {
  if (counter) ++*counter;
  if (failing) throw std::bad_alloc();
  // malloc(0) may return null, which would pass for exhausted memory, so an empty request takes
  // one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace corvex::testing {
AllocationCounter::AllocationCounter() {
  allocationCount = 0;
  counter = &allocationCount;
}
AllocationCounter::~AllocationCounter() { counter = nullptr; }
long AllocationCounter::count() const { return allocationCount; }
void FailAllocations(bool on) { failing = on; }
}  // namespace corvex::testing

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
