// A stand-in for the system's run-loop library, for uitimer tests on a
// machine without one: a shared library exporting the functions uitimer
// loads by name, over a clock and a main loop that only the test moves.
#pragma once

#include <deque>

extern "C" {

struct FakeTimer {
  double fireDate = 0;  // next fire, on the fake clock
  double interval = 0;
  void (*callout)(void* timer, void* info) = nullptr;
  void* info = nullptr;
  const void* mode = nullptr;  // set when added to the main loop
  int invalidated = 0;
  int released = 0;
};

struct FakeRunLoopState {
  double now = 0;
  bool failCreate = false;  // CFRunLoopTimerCreate gives null
  int poolPushes = 0;
  int poolDepth = 0;
  std::deque<FakeTimer> timers;  // every timer created, in order
};

FakeRunLoopState* fakeRunLoopState();
// The value uitimer must pass as the run-loop mode.
const void* fakeRunLoopCommonModes();
// Moves the clock on and fires every added, valid timer that fell due.
void fakeRunLoopAdvance(double seconds);
}
