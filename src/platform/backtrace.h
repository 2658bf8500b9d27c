// The calling thread's stack, captured cheaply and described on demand.
#pragma once

#include <string>

namespace corvex::platform {

// Fills `frames` with up to `max` return addresses, innermost first; returns
// how many.
int CaptureBacktrace(void** frames, int max) noexcept;

// One line per frame, each starting with a tab (symbol names where the
// platform has them, addresses otherwise).
std::string DescribeBacktrace(void* const* frames, int depth);

}  // namespace corvex::platform
