// Counts heap allocations made through operator new/malloc-backed new on
// the calling thread while a counter is alive, and can make them fail.
// Link corvex_test_alloc.
#pragma once

namespace corvex::testing {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  long count() const;
};

// While on, every operator new on the calling thread throws std::bad_alloc
// (the nothrow forms return null).
void FailAllocations(bool on);

}  // namespace corvex::testing
