// The running timers' callbacks, shared by every platform's timer source.
// A timer is known by the identifier Remember gives; the system hands that
// identifier back at each tick, and Fire finds the callback by it, so a tick
// already queued when its timer stopped finds nothing and does nothing.
#pragma once

#include <cstdint>

#include "ui/uitimer/uitimer.h"

namespace corvex::uitimer {

// Keeps `callback` and returns its identifier (never 0). [main thread]
uintptr_t Remember(Callback callback);

// Drops the callback of `id`, if still kept. Its captures are destroyed
// after the table's lock is released: their destructors may stop other
// timers. [main thread]
void Forget(uintptr_t id);

// Runs the callback of `id`, if still kept. A fault it raises is logged
// with the time and swallowed; a thread's forced unwinding passes on after
// `beforeRethrow` ran. [main thread]
void Fire(uintptr_t id, void (*beforeRethrow)(void* context) = nullptr, void* context = nullptr);

}  // namespace corvex::uitimer
