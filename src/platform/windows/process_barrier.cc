#include "platform/process_barrier.h"

#include <windows.h>

namespace corvex::platform {

// Every processor running a thread of the process flushes its write buffer
// (an interprocessor interrupt each): the barrier, on every Windows.
bool EnableProcessBarrier() noexcept { return true; }

void ProcessBarrier() noexcept { FlushProcessWriteBuffers(); }

}  // namespace corvex::platform
