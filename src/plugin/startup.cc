/*
 * Runs start-up once per module, normally from the load-time constructor. Exceptions become a
 * recorded failure, which moduleUsable reports to its callers.
 */
#include "plugin/startup.h"

#include <mutex>

#include "base/error.h"
#include "dsp/filter/biquad/kernels.h"
#include "framework/plugin/startup_state.h"

namespace corvex::bridge {

namespace {

// Constant-initialized, so it is ready even when a constructor runs before this file's dynamic
// initialization.
std::once_flag startupOnce;

// The framework's own initialisation, then the product's.
void runStartup() {
  // Nothing may escape: call_once would leave the flag unset and run start-up again on the next
  // call.
  try {
    dsp::biquad::RegisterBuiltinKernels();
    corvexProductStartup();
  } catch (const std::exception& e) {
    plugin::failStartup(Error::New(e.what()));
  } catch (...) {
    plugin::failStartup(Error::New("module start-up failed"));
  }
}

__attribute__((constructor)) void onModuleLoad() { waitForStartup(); }

}  // namespace

void waitForStartup() { std::call_once(startupOnce, runStartup); }

bool moduleUsable() {
  waitForStartup();
  return !plugin::startupFailed();
}

}  // namespace corvex::bridge
