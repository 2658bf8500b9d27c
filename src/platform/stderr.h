// Standard error, unbuffered: one system call per message, so messages of
// several threads never interleave, and usable where no stdio may run.
#pragma once

#include <string_view>

namespace corvex::platform {

void WriteStderr(std::string_view text) noexcept;

}  // namespace corvex::platform
