#include "platform/thread_key.h"

#include <pthread.h>

namespace corvex::platform {

namespace {
pthread_key_t native(uintptr_t key) { return static_cast<pthread_key_t>(key); }
}  // namespace

ThreadKey::ThreadKey(ExitCallback atExit) noexcept {
  pthread_key_t key{};
  usable_ = pthread_key_create(&key, atExit) == 0;
  key_ = static_cast<uintptr_t>(key);
}

// pthread_key_delete runs no callback: the threads that hold a value keep
// it, and none of this module's code runs for them again.
ThreadKey::~ThreadKey() {
  if (usable_) pthread_key_delete(native(key_));
  usable_ = false;
}

void* ThreadKey::get() const noexcept { return usable_ ? pthread_getspecific(native(key_)) : nullptr; }

bool ThreadKey::set(void* value) noexcept { return usable_ && pthread_setspecific(native(key_), value) == 0; }

}  // namespace corvex::platform
