/*
 * Runs kernel registration and the product's start-up once, and keeps an exception as a recorded
 * failure that moduleUsable reports.
 */
#include "lv2/startup.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "base/error.h"
#include "dsp/filter/biquad/kernels.h"
#include "framework/plugin/startup_state.h"

namespace corvex::lv2 {

namespace {

std::once_flag startupOnce;
std::atomic<bool> startupDone{false};

// Lets no exception out: call_once would then count the run as not done and repeat it on the next
// call.
void runStartup() {
  try {
    dsp::biquad::RegisterBuiltinKernels();
    corvexProductStartup();
  } catch (const std::exception& e) {
    plugin::failStartup(Error::New(e.what()));
  } catch (...) {
    plugin::failStartup(Error::New("module start-up failed"));
  }
}

}  // namespace

bool moduleUsable() {
  if (!startupDone.load(std::memory_order_acquire)) {
    std::call_once(startupOnce, runStartup);
    startupDone.store(true, std::memory_order_release);
  }
  return !plugin::startupFailed();
}

}  // namespace corvex::lv2
