// A pointer per thread, with a callback when a thread that set it exits,
// that the module can give up at unload while those threads live on.
//
// A C++ thread_local with a destructor would do the first half, but its
// destructor is registered with the runtime and runs at thread exit even
// after the module is unloaded (or pins the module in memory until every
// such thread has ended). A key is deleted at unload instead: from then on
// no exit callback of this module can run. Threads that ended before that
// have had their callbacks.
//
// POSIX threads on every platform (Linux, macOS, and MinGW-w64's winpthreads); the one
// place to change for a platform without them.
#pragma once

#include <pthread.h>

namespace corvex::platform {

class ThreadKey {
 public:
  using ExitCallback = void (*)(void* value);

  // `atExit` runs on an exiting thread whose value is not null, with that
  // value (set to null before the call). Unusable when the system has no
  // key left to give.
  explicit ThreadKey(ExitCallback atExit) noexcept { usable_ = pthread_key_create(&key_, atExit) == 0; }
  // From here on no callback runs, on any thread.
  ~ThreadKey() {
    if (usable_) pthread_key_delete(key_);
    usable_ = false;
  }
  ThreadKey(const ThreadKey&) = delete;
  ThreadKey& operator=(const ThreadKey&) = delete;

  bool usable() const noexcept { return usable_; }
  // The calling thread's value; null until it sets one. [any thread]
  void* get() const noexcept { return usable_ ? pthread_getspecific(key_) : nullptr; }
  // False when the value could not be stored. [any thread]
  bool set(void* value) noexcept { return usable_ && pthread_setspecific(key_, value) == 0; }

 private:
  pthread_key_t key_{};
  bool usable_ = false;
};

}  // namespace corvex::platform
