// A pointer per thread, with a callback when a thread that set it exits,
// that the module can give up at unload while those threads live on.
//
// A C++ thread_local with a destructor would do the first half, but its
// destructor is registered with the runtime and runs at thread exit even
// after the module is unloaded (or pins the module in memory until every
// such thread has ended). A key is given up at unload instead: from then on
// no exit callback of this module can run. Threads that ended before that
// have had their callbacks.
//
// Setting a value allocates nothing on the platforms here (an audio
// thread's first process call sets one): POSIX thread keys on Linux and
// macOS, fiber-local storage on Windows (winpthreads' keys allocate on a
// thread's first set).
#pragma once

#include <cstdint>

namespace corvex::platform {

class ThreadKey {
 public:
  using ExitCallback = void (*)(void* value);

  // `atExit` runs on an exiting thread whose value is not null, with that
  // value. Unusable when the system has no key left to give.
  explicit ThreadKey(ExitCallback atExit) noexcept;
  // From here on no callback runs after this returns, on any thread (on
  // Windows the callbacks of the threads still holding a value run here,
  // on this thread).
  ~ThreadKey();
  ThreadKey(const ThreadKey&) = delete;
  ThreadKey& operator=(const ThreadKey&) = delete;

  bool usable() const noexcept { return usable_; }
  // The calling thread's value; null until it sets one. [any thread]
  void* get() const noexcept;
  // False when the value could not be stored. [any thread]
  bool set(void* value) noexcept;

 private:
  uintptr_t key_ = 0;
  bool usable_ = false;
};

}  // namespace corvex::platform
