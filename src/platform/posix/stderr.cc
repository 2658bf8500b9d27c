#include "platform/stderr.h"

#include <unistd.h>

namespace corvex::platform {

void WriteStderr(std::string_view text) noexcept {
  // The loop only finishes a partial write.
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace corvex::platform
