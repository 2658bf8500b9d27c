#include "platform/thread_key.h"

#include <windows.h>

namespace corvex::platform {

namespace {
// One callback per module: the system's callback takes only the value.
ThreadKey::ExitCallback gAtExit = nullptr;
void NTAPI atFiberExit(void* value) {
  if (value != nullptr && gAtExit != nullptr) gAtExit(value);
}
DWORD native(uintptr_t key) { return static_cast<DWORD>(key); }
}  // namespace

ThreadKey::ThreadKey(ExitCallback atExit) noexcept {
  gAtExit = atExit;
  const DWORD key = FlsAlloc(atFiberExit);
  usable_ = key != FLS_OUT_OF_INDEXES;
  key_ = key;
}

// FlsFree runs the callback for every thread that still holds a value,
// here, while the module is still loaded; none runs after.
ThreadKey::~ThreadKey() {
  if (usable_) FlsFree(native(key_));
  usable_ = false;
}

void* ThreadKey::get() const noexcept { return usable_ ? FlsGetValue(native(key_)) : nullptr; }

bool ThreadKey::set(void* value) noexcept { return usable_ && FlsSetValue(native(key_), value) != 0; }

}  // namespace corvex::platform
