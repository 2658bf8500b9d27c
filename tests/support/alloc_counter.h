// Counts heap allocations made through operator new/malloc-backed new on
// the calling thread while a counter is alive. Link corvex_test_alloc.
#pragma once

namespace corvex::testing {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  long count() const;
};

}  // namespace corvex::testing
