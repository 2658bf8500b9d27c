// uitimer: periodic callbacks on the system's main run loop, for editors
// whose host offers no run loop of its own.
//
// The run-loop and autorelease-pool functions are looked up by name at run
// time, once per process, through a Loader (loader.h); the outcome of that
// first load, failure included, holds for every later Start. Where the
// system has no such library (Linux), Start fails with the loader's error.
// On Windows the same interface is a Win32 timer on a hidden window of the
// module's own, its USER32 functions loaded the same way (uitimer_windows.cc).
//
//   auto [stop, err] = uitimer::Start(std::chrono::milliseconds(16), [] { ... });
//   ...
//   stop();  // acts once; later calls do nothing
#pragma once

#include <chrono>
#include <functional>

#include "base/error.h"
#include "ui/uitimer/loader.h"

namespace corvex::uitimer {

using Callback = std::function<void()>;
using Stop = std::function<void()>;

struct Started {
  Stop stop;  // empty on error
  Error err;
};

// Starts a repeating timer whose first fire is one interval from now.
// The callback runs on the main thread; a fault it raises is logged and the
// timer keeps running. [main thread]
Started Start(std::chrono::nanoseconds interval, Callback callback);

// Tests only: uses `loader` from now on and forgets any earlier load, so
// one process can try a failing and a working loader in turn. Call while
// no timer runs.
void ResetForTesting(Loader loader);

}  // namespace corvex::uitimer
