// Trace and log files written a line at a time: opened for appending, not
// inherited by child processes, each write one system call (so lines of
// several threads or instances do not interleave).
#pragma once

#include <string_view>

namespace corvex::platform {

// A descriptor, or -1 if the file cannot be opened (made if missing).
int OpenForAppend(const char* path) noexcept;

// Writes all of `text`; false if the system refused.
bool WriteAll(int fd, std::string_view text) noexcept;

void CloseFile(int fd) noexcept;

}  // namespace corvex::platform
