#include "platform/process_barrier.h"

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace corvex::platform {

#if defined(__linux__)

namespace {
long membarrier(int cmd) { return syscall(__NR_membarrier, cmd, 0, 0); }
}  // namespace

// The private expedited command (Linux 4.14) interrupts only the cores that
// run this process's threads, and must be registered once first. Kernels
// without it, or sandboxes that refuse the call, answer an error here.
bool EnableProcessBarrier() noexcept {
  const long supported = membarrier(MEMBARRIER_CMD_QUERY);
  if (supported < 0 || (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
  return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

void ProcessBarrier() noexcept { membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED); }

#else

// No such call on this system: readers keep their full fences.
bool EnableProcessBarrier() noexcept { return false; }
void ProcessBarrier() noexcept {}

#endif

}  // namespace corvex::platform
