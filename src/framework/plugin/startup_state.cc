#include "framework/plugin/startup_state.h"

#include <unistd.h>

#include <atomic>
#include <string>

namespace corvex::plugin {

namespace {
std::atomic<bool> failed{false};
}

void failStartup(const Error& err) {
  if (failed.exchange(true)) return;
  std::string line = "corvex: " + err.Message() + "\n";
  ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  (void)written;
}

bool startupFailed() { return failed.load(std::memory_order_acquire); }

void resetStartupStateForTesting() { failed.store(false); }

}  // namespace corvex::plugin
