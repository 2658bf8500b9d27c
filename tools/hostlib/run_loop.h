// A host's IRunLoop driven by the test: time moves only when advance() is
// called, and every timer that falls due then fires on the calling thread,
// as a host's UI loop would fire it.
//
//   hostlib::RunLoop loop;
//   hostlib::PlugFrame frame(&loop);      // the frame offers the loop
//   view->vtbl->setFrame(view, frame.face());
//   ... the editor starts a 16 ms timer ...
//   loop.advance(32);                     // two ticks
//
// Registered timers are held (one reference each) until unregistered.
// Reference counts are only counted; the object lives as long as the test
// keeps it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "vst3/abi/run_loop.h"

namespace corvex::hostlib {

class RunLoop {
 public:
  RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  ::vst3::IRunLoop* face() { return &face_.face; }
  int32_t references() const { return references_.load(); }

  // Moves the clock on by `milliseconds` and fires each timer as often as
  // it fell due, earliest first.
  void advance(uint64_t milliseconds);

  size_t timerCount() const;
  std::vector<uint64_t> intervals() const;  // of the registered timers, oldest first
  int32_t unregistrations() const { return unregistrations_.load(); }

 private:
  struct Face {
    ::vst3::IRunLoop face;
    RunLoop* owner;
  };
  struct Timer {
    ::vst3::ITimerHandler* handler;
    uint64_t interval;
    uint64_t due;
  };
  static RunLoop* of(void* self);
  static ::vst3::tresult query(void* self, const uint8_t* iid, void** out);
  static uint32_t addRef(void* self);
  static uint32_t release(void* self);
  static ::vst3::tresult registerEventHandler(void*, ::vst3::IEventHandler*, ::vst3::FileDescriptor);
  static ::vst3::tresult unregisterEventHandler(void*, ::vst3::IEventHandler*);
  static ::vst3::tresult registerTimer(void* self, ::vst3::ITimerHandler* handler, ::vst3::TimerInterval ms);
  static ::vst3::tresult unregisterTimer(void* self, ::vst3::ITimerHandler* handler);

  Face face_;
  std::atomic<int32_t> references_{0};
  std::atomic<int32_t> unregistrations_{0};
  mutable std::mutex mu_;
  uint64_t now_ = 0;
  std::vector<Timer> timers_;
};

}  // namespace corvex::hostlib
