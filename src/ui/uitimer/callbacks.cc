/*
 * Maps timer identifiers to callbacks and runs them so that no callback executes or is destroyed
 * while the table's lock is held. Shared pointers make this work: the table holds one reference,
 * and a running tick holds another. The mutex is not recursive, so a callback can start or stop
 * timers only because of this.
 */
#include "ui/uitimer/callbacks.h"

#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/format.h"
#include "platform/local_time.h"
#include "platform/stderr.h"

namespace corvex::uitimer {

namespace {

std::mutex mu;  // guards `ticks` and `nextID`
std::unordered_map<uintptr_t, std::shared_ptr<const Callback>> ticks;
uintptr_t nextID = 0;

void logTickFault(const std::string& fault) {
  const std::tm local = platform::LocalTime(std::time(nullptr));
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  platform::WriteStderr(Sprintf("%s uitimer: panic in tick: %s\n", stamp, fault));
}

}  // namespace

uintptr_t Remember(Callback callback) {
  std::lock_guard lock(mu);
  // Counting up from 1 without reuse keeps a late tick from reaching a newer timer's callback.
  const uintptr_t id = ++nextID;
  ticks[id] = std::make_shared<const Callback>(std::move(callback));
  return id;
}

void Forget(uintptr_t id) {
  // Locals are destroyed in reverse order, so this must stay declared above the lock guard.
  std::shared_ptr<const Callback> gone;
  std::lock_guard lock(mu);
  auto it = ticks.find(id);
  if (it == ticks.end()) return;
  gone = std::move(it->second);
  ticks.erase(it);
}

void Fire(uintptr_t id, void (*beforeRethrow)(void* context), void* context) {
  std::shared_ptr<const Callback> callback;
  {
    std::lock_guard lock(mu);
    auto it = ticks.find(id);
    if (it != ticks.end()) callback = it->second;
  }
  try {
    if (callback) (*callback)();
  } catch (const std::exception& e) {
    logTickFault(e.what());
  } catch (...) {
    if (std::current_exception() == nullptr) {  // thread cancellation passes on
      if (beforeRethrow != nullptr) beforeRethrow(context);
      throw;
    }
    logTickFault("unknown fault");
  }
}

}  // namespace corvex::uitimer
