#include "product/module_startup.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "base/error.h"
#include "dsp/filter/biquad/kernels.h"
#include "framework/plugin/startup_state.h"

namespace corvex::product {

namespace {

std::once_flag startupOnce;
// Set once start-up has run, so that the entries that follow (the audio
// thread's process calls among them) pass with one load instead of
// call_once, which touches thread-local storage on every call.
std::atomic<bool> startupDone{false};

// The framework's own initialisation, then the product's.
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

void RunModuleStartup() {
  if (startupDone.load(std::memory_order_acquire)) return;
  std::call_once(startupOnce, runStartup);
  startupDone.store(true, std::memory_order_release);
}

bool ModuleUsable() {
  RunModuleStartup();
  return !plugin::startupFailed();
}

}  // namespace corvex::product
