/*
 * Implements a run loop on a simulated clock. The registration functions in the vtable keep one
 * timer list under a mutex, and advance() steps the clock from one due time to the next, calling
 * the handler each time. Ticks run with the mutex free, so a handler may register or unregister
 * timers from inside its own tick.
 */
#include "hostlib/run_loop.h"

#include <algorithm>

#include "vst3/abi/iids.h"

namespace corvex::hostlib {

RunLoop::RunLoop() {
  static const ::vst3::IRunLoopVtbl vtbl = {query, addRef, release, registerEventHandler, unregisterEventHandler,
                                            registerTimer, unregisterTimer};
  face_ = {{&vtbl}, this};
}

// self is the address of face, the first member of Face, and so also the address of the Face; face
// must stay first for this cast to hold.
RunLoop* RunLoop::of(void* self) { return static_cast<Face*>(self)->owner; }

::vst3::tresult RunLoop::query(void* self, const uint8_t* iid, void** out) {
  if (out == nullptr) return ::vst3::kInvalidArgument;
  *out = nullptr;
  if (!::vst3::kFUnknownIID.matches(iid) && !::vst3::kIRunLoopIID.matches(iid)) return ::vst3::kNoInterface;
  *out = self;
  addRef(self);
  return ::vst3::kResultOk;
}
// The returned count includes one for the owner: from references_ 0, addRef answers 2 and the
// matching release answers 1.
uint32_t RunLoop::addRef(void* self) { return static_cast<uint32_t>(++of(self)->references_ + 1); }
uint32_t RunLoop::release(void* self) { return static_cast<uint32_t>(--of(self)->references_ + 1); }

::vst3::tresult RunLoop::registerEventHandler(void*, ::vst3::IEventHandler*, ::vst3::FileDescriptor) {
  return ::vst3::kNotImplemented;
}
::vst3::tresult RunLoop::unregisterEventHandler(void*, ::vst3::IEventHandler*) { return ::vst3::kNotImplemented; }

::vst3::tresult RunLoop::registerTimer(void* self, ::vst3::ITimerHandler* handler, ::vst3::TimerInterval ms) {
  if (handler == nullptr || ms == 0) return ::vst3::kInvalidArgument;
  RunLoop* loop = of(self);
  ::vst3::addRef(handler);
  std::lock_guard lock(loop->mu_);
  // The first tick comes one full interval after registration: at clock 100 with 16 ms it is due
  // at 116.
  loop->timers_.push_back({handler, ms, loop->now_ + ms});
  return ::vst3::kResultOk;
}

::vst3::tresult RunLoop::unregisterTimer(void* self, ::vst3::ITimerHandler* handler) {
  RunLoop* loop = of(self);
  {
    std::lock_guard lock(loop->mu_);
    auto it = std::find_if(loop->timers_.begin(), loop->timers_.end(),
                           [&](const Timer& t) { return t.handler == handler; });
    if (it == loop->timers_.end()) return ::vst3::kResultFalse;
    loop->timers_.erase(it);
  }
  // The handler's release balances the addRef in registerTimer and comes after the lock is
  // dropped, since it may run the handler's destructor.
  ++loop->unregistrations_;
  ::vst3::release(handler);
  return ::vst3::kResultOk;
}

void RunLoop::advance(uint64_t milliseconds) {
  uint64_t until;
  {
    std::lock_guard lock(mu_);
    until = now_ + milliseconds;
  }
  for (;;) {
    ::vst3::ITimerHandler* next = nullptr;
    {
      std::lock_guard lock(mu_);
      Timer* earliest = nullptr;
      for (Timer& t : timers_) {
        // The strict comparison lets the timer registered first win when two are due at once.
        if (t.due <= until && (earliest == nullptr || t.due < earliest->due)) earliest = &t;
      }
      if (earliest == nullptr) {
        now_ = until;
        return;
      }
      now_ = earliest->due;
      // The next due time counts from the last one, not from the target: advance(40) on a fresh 16
      // ms timer ticks at 16 and 32 and leaves 48 due.
      earliest->due += earliest->interval;
      next = earliest->handler;
      ::vst3::addRef(next);  // the tick may unregister it
    }
    next->vtbl->onTimer(next);
    ::vst3::release(next);
  }
}

size_t RunLoop::timerCount() const {
  std::lock_guard lock(mu_);
  return timers_.size();
}

std::vector<uint64_t> RunLoop::intervals() const {
  std::lock_guard lock(mu_);
  std::vector<uint64_t> out;
  for (const Timer& t : timers_) out.push_back(t.interval);
  return out;
}

}  // namespace corvex::hostlib
