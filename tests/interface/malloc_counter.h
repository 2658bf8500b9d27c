// Counts every malloc-family call the calling thread makes while a
// MallocCounter lives, including those of modules loaded with dlopen: the
// test executable defines malloc and friends itself, forwarding to glibc,
// and the loader binds the modules' calls to these definitions. Only for
// builds without sanitizers (they bring their own allocator).
#pragma once

namespace corvex::testing {

class MallocCounter {
 public:
  MallocCounter();
  ~MallocCounter();
  MallocCounter(const MallocCounter&) = delete;
  MallocCounter& operator=(const MallocCounter&) = delete;
  long count() const;
};

// True once this executable's malloc has been called: the interposition
// works (a test that sees false counts nothing and must not pass).
bool mallocInterposed();

}  // namespace corvex::testing
