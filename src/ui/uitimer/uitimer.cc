// uitimer: the run-loop timer and its one-time loading of the system
// functions. Declarations of the system records are our own; only the
// functions named in `symbols` are called.
#include "ui/uitimer/uitimer.h"

#include <atomic>
#include <memory>

#include "ui/uitimer/callbacks.h"
#include "ui/uitimer/load_once.h"

namespace corvex::uitimer {

namespace {

using CFAbsoluteTime = double;
using CFIndex = long;
using CFOptionFlags = unsigned long;
using TimerCallout = void (*)(void* timer, void* info);

// Passed by pointer to CFRunLoopTimerCreate, so field order and types must match Core Foundation's
// own record.
struct CFRunLoopTimerContext {
  CFIndex version;
  void* info;
  const void* (*retain)(const void*);
  void (*release)(const void*);
  const void* (*copyDescription)(const void*);
};

constexpr const char* kCoreFoundationPath = "/System/Library/Frameworks/CoreFoundation.framework/CoreFoundation";
constexpr const char* kObjcPath = "/usr/lib/libobjc.A.dylib";

// Each pointer's signature must match the system function it is resolved to: the slots are filled
// through void** casts, which the compiler cannot check.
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

// The loaded entry points, written once by the load and only read afterwards.
entryPoints cf{};
const void* commonModes = nullptr;

// Called by the run loop on the main thread with the timer's identifier.
void callout(void* /*timer*/, void* info) {
  // Objects autoreleased during the tick are freed when it ends, not when the host's own pool is
  // next drained.
  void* pool = cf.poolPush();
  // If Fire rethrows, the poolPop below is skipped, so the lambda pops the pool first; the pool is
  // popped once on either path.
  Fire(reinterpret_cast<uintptr_t>(info), [](void* p) { cf.poolPop(p); }, pool);
  cf.poolPop(pool);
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
  // The slots point into cf itself, so it is emptied before the loop writes to it; assigning here
  // keeps those addresses valid.
  cf = entryPoints{};
  for (auto& s : symbols) {
    if (Error err = loader.symbol(s.library, s.name, s.slot)) {
      // All or nothing: a failure at the last symbol also drops those already resolved.
      cf = entryPoints{};
      return err;
    }
  }
  void* modes = nullptr;
  if (Error err = loader.symbol(coreFoundation, "kCFRunLoopCommonModes", &modes)) {
    cf = entryPoints{};
    return err;
  }
  // The symbol is a variable holding the mode string's reference, so its address is read through
  // once to get the mode.
  commonModes = *static_cast<const void* const*>(modes);
  return Error();
}

LoadOnce& once() {
  static LoadOnce load(resolveAll, "CoreFoundation");
  return load;
}

}  // namespace

Started Start(std::chrono::nanoseconds interval, Callback callback) {
  if (interval.count() <= 0 || !callback) return {Stop(), Error::New("uitimer: invalid interval or callback")};
  if (Error err = once().Load()) return {Stop(), err};

  const uintptr_t id = Remember(std::move(callback));
  // Whole seconds and the rest are converted apart: 1.5 s gives 1 + 500000000 / 1e9, and 16 ms
  // gives 0 + 16000000 / 1e9 = 0.016.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(interval);
  const double seconds =
      static_cast<double>(whole.count()) + static_cast<double>((interval - whole).count()) / 1e9;
  // info carries the identifier as a plain number, not a pointer to an object, so there is nothing
  // to retain or release.
  CFRunLoopTimerContext context{0, reinterpret_cast<void*>(id), nullptr, nullptr, nullptr};
  void* timer = cf.cfTimerCreate(nullptr, cf.cfAbsoluteTime() + seconds, seconds, 0, 0, callout, &context);
  if (timer == nullptr) {
    Forget(id);
    return {Stop(), Error::New("uitimer: CFRunLoopTimerCreate failed")};
  }
  cf.cfRunLoopAddTimer(cf.cfRunLoopGetMain(), timer, commonModes);

  // Copies of the Stop share this flag, so whichever is called first ends the timer and the others
  // return at once.
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  Stop stop = [id, timer, stopped] {
    if (stopped->exchange(true)) return;
    // Forgetting first means no later tick finds the callback; the release then gives back the
    // reference from cfTimerCreate.
    Forget(id);
    cf.cfTimerInvalidate(timer);
    cf.cfRelease(timer);
  };
  return {std::move(stop), Error()};
}

void ResetForTesting(Loader loader) {
  once().Reset(std::move(loader), [] {
    cf = entryPoints{};
    commonModes = nullptr;
  });
}

}  // namespace corvex::uitimer
