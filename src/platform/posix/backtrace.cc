// glibc and macOS both have execinfo's backtrace.
#include "platform/backtrace.h"

#include <execinfo.h>

#include <cstdint>
#include <cstdlib>

#include <cstdio>

namespace corvex::platform {

int CaptureBacktrace(void** frames, int max) noexcept { return backtrace(frames, max); }

std::string DescribeBacktrace(void* const* frames, int depth) {
  std::string out;
  // The array and its strings are one malloc'd block, so the single free below releases
  // everything; on null the raw addresses are printed instead.
  char** symbols = backtrace_symbols(frames, depth);
  for (int i = 0; i < depth; ++i) {
    // Newlines only separate frames: the text ends without one, and depth 0 gives an empty string.
    if (i) out += '\n';
    out += "\t";
    if (symbols) {
      out += symbols[i];
    } else {
      char address[32];
      std::snprintf(address, sizeof address, "0x%llx",
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i])));
      out += address;
    }
  }
  std::free(symbols);
  return out;
}

}  // namespace corvex::platform
