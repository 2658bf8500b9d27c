// Addresses only: symbol names would need the debug-help library, which a
// module must not pull into a host. Each address is given with the module
// it lies in and its offset there, enough to resolve it with addr2line.
#include "platform/backtrace.h"

#include <windows.h>

#include <cstdint>

#include <cstdio>

namespace corvex::platform {

int CaptureBacktrace(void** frames, int max) noexcept {
  return RtlCaptureStackBackTrace(0, static_cast<DWORD>(max), frames, nullptr);
}

std::string DescribeBacktrace(void* const* frames, int depth) {
  std::string out;
  for (int i = 0; i < depth; ++i) {
    if (i) out += '\n';
    out += "\t";
    const auto address = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i]));
    char line[MAX_PATH + 40];
    HMODULE module = nullptr;
    char name[MAX_PATH] = {};
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(frames[i]), &module) &&
        GetModuleFileNameA(module, name, sizeof name) > 0) {
      std::snprintf(line, sizeof line, "%s+0x%llx", name,
                    address - static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(module)));
    } else {
      std::snprintf(line, sizeof line, "0x%llx", address);
    }
    out += line;
  }
  return out;
}

}  // namespace corvex::platform
