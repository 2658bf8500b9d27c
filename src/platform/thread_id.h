// The system's identifier of the calling thread (the one debuggers and
// traces show), cheap enough for every call.
#pragma once

#include <cstdint>

namespace corvex::platform {

uint64_t CurrentThreadId() noexcept;

}  // namespace corvex::platform
