// The Windows UI timer: ticks arrive through this thread's message loop, no
// callback runs after stop (even with a WM_TIMER already queued), stop works
// from inside the callback, and a fault in a tick is logged and contained.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>

#include "base/format.h"
#include "ui/uitimer/uitimer.h"

namespace {

using namespace std::chrono_literals;
namespace uitimer = corvex::uitimer;

// Runs this thread's message loop for `span`, or until `done` says so.
void pump(std::chrono::milliseconds span, const std::function<bool()>& done = [] { return false; }) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end && !done()) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(1);
  }
}

TEST(WindowsUiTimer, TicksThroughTheMessageLoopUntilStopped) {
  int ticks = 0;
  uitimer::Started t = uitimer::Start(10ms, [&] { ++ticks; });
  ASSERT_FALSE(t.err) << t.err.Message();
  pump(5s, [&] { return ticks >= 3; });
  EXPECT_GE(ticks, 3);
  // A tick queued before the stop is dropped: wait past an interval first.
  Sleep(30);
  t.stop();
  const int atStop = ticks;
  pump(100ms);
  EXPECT_EQ(ticks, atStop);
  t.stop();  // a second stop does nothing
}

TEST(WindowsUiTimer, StopFromInsideTheCallback) {
  int ticks = 0;
  uitimer::Stop stop;
  uitimer::Started t = uitimer::Start(5ms, [&] {
    ++ticks;
    stop();
  });
  ASSERT_FALSE(t.err) << t.err.Message();
  stop = t.stop;
  pump(2s, [&] { return ticks > 0; });
  pump(100ms);
  EXPECT_EQ(ticks, 1);
}

TEST(WindowsUiTimer, AFaultInATickIsContainedAndTheTimerGoesOn) {
  int ticks = 0;
  uitimer::Started t = uitimer::Start(5ms, [&] {
    if (++ticks == 1) throw std::runtime_error("boom");
  });
  ASSERT_FALSE(t.err) << t.err.Message();
  pump(5s, [&] { return ticks >= 2; });
  EXPECT_GE(ticks, 2);
  t.stop();
}

TEST(WindowsUiTimer, RefusesABadIntervalOrCallback) {
  EXPECT_EQ(uitimer::Start(0ms, [] {}).err.Message(), "uitimer: invalid interval or callback");
  EXPECT_EQ(uitimer::Start(10ms, uitimer::Callback()).err.Message(), "uitimer: invalid interval or callback");
}

TEST(WindowsUiTimer, AFailingLoaderFailsEveryStart) {
  uitimer::Loader failing;
  failing.open = [](const std::string& path, void**) { return corvex::Errorf("no %s here", path); };
  failing.symbol = [](void*, const char*, void**) { return corvex::Error::New("unreachable"); };
  uitimer::ResetForTesting(failing);
  EXPECT_EQ(uitimer::Start(10ms, [] {}).err.Message(), "no user32.dll here");
  EXPECT_EQ(uitimer::Start(10ms, [] {}).err.Message(), "no user32.dll here");
  uitimer::ResetForTesting(uitimer::SystemLoader());
  uitimer::Started t = uitimer::Start(10ms, [] {});
  EXPECT_FALSE(t.err) << t.err.Message();
  t.stop();
}

}  // namespace
