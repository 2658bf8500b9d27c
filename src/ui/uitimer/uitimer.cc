// uitimer: the run-loop timer and its one-time loading of the system
// functions. Declarations of the system records are our own; only the
// functions named in `symbols` are called.
#include "ui/uitimer/uitimer.h"

#include <atomic>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/format.h"
#include "platform/local_time.h"
#include "platform/stderr.h"

namespace corvex::uitimer {

namespace {

using CFAbsoluteTime = double;
using CFIndex = long;
using CFOptionFlags = unsigned long;
using TimerCallout = void (*)(void* timer, void* info);

struct CFRunLoopTimerContext {
  CFIndex version;
  void* info;
  const void* (*retain)(const void*);
  void (*release)(const void*);
  const void* (*copyDescription)(const void*);
};

constexpr const char* kCoreFoundationPath = "/System/Library/Frameworks/CoreFoundation.framework/CoreFoundation";
constexpr const char* kObjcPath = "/usr/lib/libobjc.A.dylib";

struct entryPoints {
  void* (*cfTimerCreate)(const void* allocator, CFAbsoluteTime fireDate, double interval, CFOptionFlags flags,
                         CFIndex order, TimerCallout callout, CFRunLoopTimerContext* context);
  CFAbsoluteTime (*cfAbsoluteTime)();
  void* (*cfRunLoopGetMain)();
  void (*cfRunLoopAddTimer)(void* runLoop, void* timer, const void* mode);
  void (*cfTimerInvalidate)(void* timer);
  void (*cfRelease)(const void* object);
  void* (*poolPush)();
  void (*poolPop)(void* pool);
};

// Process-wide state. `ticks` and `nextID` under `mu`; the loaded entry
// points are written once under `loadMu` and only read afterwards.
std::mutex mu;
std::unordered_map<uintptr_t, std::shared_ptr<const Callback>> ticks;
uintptr_t nextID = 0;

std::mutex loadMu;
bool cfOnce = false;  // the load was tried
Error cfErr;          // its outcome
entryPoints cf{};
const void* commonModes = nullptr;
Loader* currentLoader() {
  static Loader loader = SystemLoader();
  return &loader;
}

void logTickFault(const std::string& fault) {
  std::time_t now = std::time(nullptr);
  const std::tm local = platform::LocalTime(now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::string line = Sprintf("%s uitimer: panic in tick: %s\n", stamp, fault);
  platform::WriteStderr(line);
}

// Called by the run loop on the main thread with the timer's identifier.
void callout(void* /*timer*/, void* info) {
  void* pool = cf.poolPush();
  std::shared_ptr<const Callback> callback;
  {
    std::lock_guard lock(mu);
    auto it = ticks.find(reinterpret_cast<uintptr_t>(info));
    if (it != ticks.end()) callback = it->second;
  }
  try {
    if (callback) (*callback)();
  } catch (const std::exception& e) {
    logTickFault(e.what());
  } catch (...) {
    if (std::current_exception() == nullptr) {  // thread cancellation passes on
      cf.poolPop(pool);
      throw;
    }
    logTickFault("unknown fault");
  }
  cf.poolPop(pool);
}

// Drops the timer's callback. Its captures are destroyed after unlocking:
// their destructors may stop other timers.
void forget(uintptr_t id) {
  std::shared_ptr<const Callback> gone;
  std::lock_guard lock(mu);
  auto it = ticks.find(id);
  if (it == ticks.end()) return;
  gone = std::move(it->second);
  ticks.erase(it);
}

Error resolveAll(Loader& loader) {
  void* coreFoundation = nullptr;
  void* objc = nullptr;
  if (Error err = loader.open(kCoreFoundationPath, &coreFoundation)) return err;
  if (Error err = loader.open(kObjcPath, &objc)) return err;
  struct {
    void* library;
    const char* name;
    void** slot;
  } symbols[] = {
      {coreFoundation, "CFRunLoopTimerCreate", reinterpret_cast<void**>(&cf.cfTimerCreate)},
      {coreFoundation, "CFAbsoluteTimeGetCurrent", reinterpret_cast<void**>(&cf.cfAbsoluteTime)},
      {coreFoundation, "CFRunLoopGetMain", reinterpret_cast<void**>(&cf.cfRunLoopGetMain)},
      {coreFoundation, "CFRunLoopAddTimer", reinterpret_cast<void**>(&cf.cfRunLoopAddTimer)},
      {coreFoundation, "CFRunLoopTimerInvalidate", reinterpret_cast<void**>(&cf.cfTimerInvalidate)},
      {coreFoundation, "CFRelease", reinterpret_cast<void**>(&cf.cfRelease)},
      {objc, "objc_autoreleasePoolPush", reinterpret_cast<void**>(&cf.poolPush)},
      {objc, "objc_autoreleasePoolPop", reinterpret_cast<void**>(&cf.poolPop)},
  };
  cf = entryPoints{};
  for (auto& s : symbols) {
    if (Error err = loader.symbol(s.library, s.name, s.slot)) {
      cf = entryPoints{};
      return err;
    }
  }
  void* modes = nullptr;
  if (Error err = loader.symbol(coreFoundation, "kCFRunLoopCommonModes", &modes)) {
    cf = entryPoints{};
    return err;
  }
  commonModes = *static_cast<const void* const*>(modes);
  return Error();
}

// Loads the system functions on the first call; every call returns the
// outcome of that first one.
Error load() {
  std::lock_guard lock(loadMu);
  if (cfOnce) return cfErr;
  cfOnce = true;
  try {
    cfErr = resolveAll(*currentLoader());
  } catch (const std::exception& e) {
    cfErr = Errorf("uitimer: loading CoreFoundation: %v", e.what());
  } catch (...) {
    if (std::current_exception() == nullptr) throw;
    cfErr = Errorf("uitimer: loading CoreFoundation: %v", "unknown fault");
  }
  return cfErr;
}

}  // namespace

Started Start(std::chrono::nanoseconds interval, Callback callback) {
  if (interval.count() <= 0 || !callback) return {Stop(), Error::New("uitimer: invalid interval or callback")};
  if (Error err = load()) return {Stop(), err};

  uintptr_t id;
  {
    std::lock_guard lock(mu);
    id = ++nextID;
    ticks[id] = std::make_shared<const Callback>(std::move(callback));
  }
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(interval);
  const double seconds =
      static_cast<double>(whole.count()) + static_cast<double>((interval - whole).count()) / 1e9;
  CFRunLoopTimerContext context{0, reinterpret_cast<void*>(id), nullptr, nullptr, nullptr};
  void* timer = cf.cfTimerCreate(nullptr, cf.cfAbsoluteTime() + seconds, seconds, 0, 0, callout, &context);
  if (timer == nullptr) {
    forget(id);
    return {Stop(), Error::New("uitimer: CFRunLoopTimerCreate failed")};
  }
  cf.cfRunLoopAddTimer(cf.cfRunLoopGetMain(), timer, commonModes);

  auto stopped = std::make_shared<std::atomic<bool>>(false);
  Stop stop = [id, timer, stopped] {
    if (stopped->exchange(true)) return;
    forget(id);
    cf.cfTimerInvalidate(timer);
    cf.cfRelease(timer);
  };
  return {std::move(stop), Error()};
}

void ResetForTesting(Loader loader) {
  std::lock_guard lock(loadMu);
  *currentLoader() = std::move(loader);
  cfOnce = false;
  cfErr = Error();
  cf = entryPoints{};
  commonModes = nullptr;
}

}  // namespace corvex::uitimer
