#include "dsp/arch/static_rw_lock.h"

#include <cerrno>
#include <system_error>

namespace corvex::dsp::arch {

namespace {
void check(int result, const char* what) {
  if (result != 0) throw std::system_error(result, std::generic_category(), what);
}
}  // namespace

void StaticRWLock::lock() { check(pthread_rwlock_wrlock(&rw_), "kernel registry: write lock"); }

void StaticRWLock::unlock() { pthread_rwlock_unlock(&rw_); }

void StaticRWLock::lock_shared() {
  int result;
  // EAGAIN: the system's count of readers is full for the moment.
  while ((result = pthread_rwlock_rdlock(&rw_)) == EAGAIN) {
  }
  check(result, "kernel registry: read lock");
}

void StaticRWLock::unlock_shared() { pthread_rwlock_unlock(&rw_); }

}  // namespace corvex::dsp::arch
