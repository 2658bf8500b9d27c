// The C runtime's descriptors (msvcrt): binary, so lines end in "\n" alone.
#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace corvex::platform {

int OpenForAppend(const char* path) noexcept {
  // The permission bits matter only when this call creates the file.
  return _open(path, _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool WriteAll(int fd, std::string_view text) noexcept {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    // _write returns an int, so a piece is capped at 1 GiB, a count that still fits: 3 GiB of text
    // takes at least three calls.
    const unsigned chunk = left > 0x40000000 ? 0x40000000u : static_cast<unsigned>(left);
    const int n = _write(fd, p, chunk);
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void CloseFile(int fd) noexcept {
  // Accepts the -1 of a failed open.
  if (fd >= 0) _close(fd);
}

}  // namespace corvex::platform
