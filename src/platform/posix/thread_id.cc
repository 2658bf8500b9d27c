/*
 * Asks the system for the calling thread's number.
 */
#include "platform/thread_id.h"

#if defined(__APPLE__)
#include <pthread.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace corvex::platform {

uint64_t CurrentThreadId() noexcept {
#if defined(__APPLE__)
  uint64_t id = 0;
  // A null thread argument stands for the calling thread.
  pthread_threadid_np(nullptr, &id);
  return id;
#else
  return static_cast<uint64_t>(::syscall(SYS_gettid));
#endif
}

}  // namespace corvex::platform
