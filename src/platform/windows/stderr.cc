/*
 * Writes straight to the standard error handle, silently giving up without one.
 */
#include "platform/stderr.h"

#include <windows.h>

namespace corvex::platform {

void WriteStderr(std::string_view text) noexcept {
  HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    // WriteFile counts in 32 bits, so each piece is at most 256 MiB.
    const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
    if (!WriteFile(out, p, chunk, &written, nullptr) || written == 0) return;
    p += written;
    left -= written;
  }
}

}  // namespace corvex::platform
