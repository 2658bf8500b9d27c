// A reader-writer lock that is constant-initialised, for objects declared
// constinit (the kernel registry exists before any static initialiser runs).
//
// std::shared_mutex cannot serve there: its constructor is constexpr in
// libstdc++ but not in libc++. PTHREAD_RWLOCK_INITIALIZER is a constant on
// every POSIX system we build for, and a lock made from it needs no
// destruction, so it also stays usable while other statics are destroyed.
//
// Meets the SharedMutex requirements used by std::unique_lock and
// std::shared_lock. A lock that the system refuses throws std::system_error,
// as std::shared_mutex does.
#pragma once

#include <pthread.h>

namespace corvex::dsp::arch {

class StaticRWLock {
 public:
  constexpr StaticRWLock() = default;
  StaticRWLock(const StaticRWLock&) = delete;
  StaticRWLock& operator=(const StaticRWLock&) = delete;

  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

 private:
  pthread_rwlock_t rw_ = PTHREAD_RWLOCK_INITIALIZER;
};

}  // namespace corvex::dsp::arch
