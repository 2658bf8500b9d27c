/*
 * Replaces the run loop timer and autorelease pool functions with fakes driven by a clock that a
 * test moves by hand. Creating a timer and adding it to the main loop records it in one shared
 * state; fakeRunLoopAdvance then fires what is due, and the state lets a test check the calls
 * made.
 */
#include "fake_run_loop.h"

namespace {
FakeRunLoopState state;
// Only the addresses of this and the next variable matter, as identities.
int mainLoop;
int commonModesTag;

struct timerContext {
  long version;
  void* info;
  const void* (*retain)(const void*);
  void (*release)(const void*);
  const void* (*copyDescription)(const void*);
};
}  // namespace

extern "C" {

__attribute__((visibility("default"))) FakeRunLoopState* fakeRunLoopState() { return &state; }
__attribute__((visibility("default"))) const void* fakeRunLoopCommonModes() { return &commonModesTag; }

__attribute__((visibility("default"))) void fakeRunLoopAdvance(double seconds) {
  state.now += seconds;
  // Passes repeat until nothing is due, so a timer catches up: first due at 0.25 with interval
  // 0.25, it fires four times when the clock goes from 0 to 1.
  for (bool fired = true; fired;) {
    fired = false;
    for (FakeTimer& t : state.timers) {
      if (t.mode == nullptr || t.invalidated != 0 || t.fireDate > state.now) continue;
      t.fireDate += t.interval;
      t.callout(&t, t.info);
      fired = true;
    }
  }
}

// The functions and the constant uitimer resolves.
__attribute__((visibility("default"))) extern const void* const kCFRunLoopCommonModes = &commonModesTag;

__attribute__((visibility("default"))) double CFAbsoluteTimeGetCurrent() { return state.now; }
__attribute__((visibility("default"))) void* CFRunLoopGetMain() { return &mainLoop; }
__attribute__((visibility("default"))) void* CFRunLoopTimerCreate(const void*, double fireDate, double interval,
                                                                  unsigned long, long,
                                                                  void (*callout)(void*, void*),
                                                                  timerContext* context) {
  if (state.failCreate) return nullptr;
  FakeTimer& t = state.timers.emplace_back();
  t.fireDate = fireDate;
  t.interval = interval;
  t.callout = callout;
  t.info = context->info;
  return &t;
}
__attribute__((visibility("default"))) void CFRunLoopAddTimer(void* loop, void* timer, const void* mode) {
  // On another loop the mode stays null and the timer does not fire.
  if (loop == &mainLoop) static_cast<FakeTimer*>(timer)->mode = mode;
}
__attribute__((visibility("default"))) void CFRunLoopTimerInvalidate(void* timer) {
  // Counted, so a test can tell one call from two.
  ++static_cast<FakeTimer*>(timer)->invalidated;
}
__attribute__((visibility("default"))) void CFRelease(const void* object) {
  ++static_cast<FakeTimer*>(const_cast<void*>(object))->released;
}
__attribute__((visibility("default"))) void* objc_autoreleasePoolPush() {
  ++state.poolPushes;
  ++state.poolDepth;
  return &state;
}
__attribute__((visibility("default"))) void objc_autoreleasePoolPop(void*) { --state.poolDepth; }

}  // extern "C"
