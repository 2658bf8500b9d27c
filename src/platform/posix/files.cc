/*
 * Appends text to files through raw descriptors, with no buffer in between.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

namespace corvex::platform {

int OpenForAppend(const char* path) noexcept { return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644); }

bool WriteAll(int fd, std::string_view text) noexcept {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // A partial write loops for the rest; a failure may leave part of the text written.
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void CloseFile(int fd) noexcept {
  if (fd >= 0) ::close(fd);
}

}  // namespace corvex::platform
