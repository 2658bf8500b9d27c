// Counts what the calling thread asks of the allocator and of the pthread
// locks while an AudioThreadCounter lives, including the calls of modules
// loaded with dlopen: the test executable defines malloc and friends and
// the pthread mutex, reader-writer lock and condition-variable functions
// itself, forwarding to glibc, and the loader binds the modules' calls to
// these definitions. Only for builds without sanitizers (they bring their
// own allocator and intercept the locks).
#pragma once

namespace corvex::testing {

class AudioThreadCounter {
 public:
  AudioThreadCounter();
  ~AudioThreadCounter();
  AudioThreadCounter(const AudioThreadCounter&) = delete;
  AudioThreadCounter& operator=(const AudioThreadCounter&) = delete;
  // malloc, calloc, realloc, the aligned allocators, and free of non-null.
  long allocations() const;
  // Every lock, try-lock, timed lock, condition wait and wake.
  long locks() const;
};

// True once this executable's malloc and pthread_mutex_lock have been
// called: the interposition works (a test that sees false counts nothing
// and must not pass).
bool callsInterposed();

}  // namespace corvex::testing
