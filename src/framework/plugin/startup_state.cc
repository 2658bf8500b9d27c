/*
 * Keeps the start-up failure as one atomic flag, readable without a lock.
 */
#include "framework/plugin/startup_state.h"

#include <atomic>
#include <string>

#include "platform/stderr.h"

namespace corvex::plugin {

namespace {
std::atomic<bool> failed{false};
}

void failStartup(const Error& err) {
  // exchange returns the old value, so only the first failure is written; later messages are
  // dropped.
  if (failed.exchange(true)) return;
  std::string line = "corvex: " + err.Message() + "\n";
  platform::WriteStderr(line);
}

bool startupFailed() { return failed.load(std::memory_order_acquire); }

void resetStartupStateForTesting() { failed.store(false); }

}  // namespace corvex::plugin
