/*
 * Runs a resolver at most once between resets and keeps its outcome, with thrown exceptions turned
 * into errors, under one mutex.
 */
#include "ui/uitimer/load_once.h"

#include <exception>

#include "base/format.h"

namespace corvex::uitimer {

Error LoadOnce::Load() {
  // Held while resolving, so a concurrent first caller waits for the outcome; the resolver must
  // not call Load itself.
  std::lock_guard lock(mu_);
  if (tried_) return outcome_;
  tried_ = true;
  try {
    outcome_ = resolve_(loader_);
  } catch (const std::exception& e) {
    outcome_ = Errorf("uitimer: loading %v: %v", what_, e.what());
  } catch (...) {
    if (std::current_exception() == nullptr) throw;  // thread cancellation passes on
    outcome_ = Errorf("uitimer: loading %v: %v", what_, "unknown fault");
  }
  return outcome_;
}

void LoadOnce::Reset(Loader loader, void (*forget)()) {
  std::lock_guard lock(mu_);
  loader_ = std::move(loader);
  forget();
  tried_ = false;
  outcome_ = Error();
}

}  // namespace corvex::uitimer
