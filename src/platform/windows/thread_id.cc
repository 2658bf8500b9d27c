/*
 * Gives the calling thread's Windows id, widened from 32 to 64 bits.
 */
#include "platform/thread_id.h"

#include <windows.h>

namespace corvex::platform {

uint64_t CurrentThreadId() noexcept { return GetCurrentThreadId(); }

}  // namespace corvex::platform
