// uitimer: argument checks, the one-time load with the system loader (which
// fails on Linux) and with loaders that fail, and the timer's logic over the
// stand-in run loop: identifiers, first fire and repeat, a stop that acts
// once, and a faulting callback.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "fake_run_loop.h"
#include "tests/support/stderr_capture.h"
#include "ui/uitimer/uitimer.h"

namespace {

using namespace std::chrono_literals;
using corvex::Error;
using corvex::testing::StderrCapture;
namespace uitimer = corvex::uitimer;

// The system loader with its library opens counted.
struct countingLoader {
  int opens = 0;
  // The returned loader differs from inner just in its open, which captures this counter by
  // address, so the counter must outlive the use of the loader. inner is captured by value and
  // stays valid after the call.
  uitimer::Loader wrap(uitimer::Loader inner) {
    uitimer::Loader l = inner;
    l.open = [this, inner](const std::string& path, void** lib) {
      ++opens;
      return inner.open(path, lib);
    };
    return l;
  }
};

// Every library path leads to the stand-in.
uitimer::Loader standIn() {
  // Replaces open and keeps the system loader's symbol function, so names are still resolved the
  // normal way, against the handle that dlopen gave. A null handle becomes an error here instead
  // of surfacing later as a missing symbol.
  uitimer::Loader l = uitimer::SystemLoader();
  l.open = [](const std::string&, void** lib) -> Error {
    *lib = dlopen(FAKE_RUN_LOOP, RTLD_NOW | RTLD_GLOBAL);
    return *lib ? Error() : Error::New("stand-in not found");
  };
  return l;
}

// "YYYY/MM/DD hh:mm:ss" followed by `rest`.
bool stampedLine(const std::string& line, const std::string& rest) {
  // A 'd' stands for one digit and any other character for itself, 19 places in all. The length is
  // compared first, which keeps line.compare and the indexing below inside the string.
  const std::string shape = "dddd/dd/dd dd:dd:dd";
  if (line.size() != shape.size() + rest.size() || line.compare(shape.size(), rest.size(), rest) != 0) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    // The conditional covers both kinds of place: not a digit where one is due, or a different
    // separator. The cast is needed because isdigit is undefined for a negative char.
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i]) return false;
  }
  return true;
}

class StandIn : public ::testing::Test {
 protected:
  // The clock starts at 100, not 0, so that an absolute fire date (101.5) can't be confused with a
  // plain interval (1.5). Resetting the loader drops a load outcome kept from an earlier test.
  void SetUp() override {
    *fakeRunLoopState() = FakeRunLoopState{};
    fakeRunLoopState()->now = 100;
    uitimer::ResetForTesting(standIn());
  }
  // Bound before SetUp runs, yet still good afterwards: SetUp assigns into the existing state
  // object and does not replace it.
  FakeRunLoopState& fake = *fakeRunLoopState();
};

TEST(Uitimer, AnIntervalAboveZeroAndACallbackAreNeededBeforeAnyLoad) {
  countingLoader counter;
  uitimer::ResetForTesting(counter.wrap(uitimer::SystemLoader()));
  struct Case {
    std::chrono::nanoseconds interval;
    bool callback;
  } cases[] = {{0ns, true}, {-1ns, true}, {-2s, true}, {16ms, false}};
  // Three cases have a bad interval with a good callback, the last a good interval with an empty
  // callback. They share one message, and the open count after the loop shows that the arguments
  // are checked before the loader is touched.
  for (const Case& c : cases) {
    uitimer::Started s = uitimer::Start(c.interval, c.callback ? uitimer::Callback([] {}) : uitimer::Callback());
    EXPECT_EQ(s.err.Message(), "uitimer: invalid interval or callback") << c.interval.count();
    EXPECT_FALSE(s.stop);
  }
  EXPECT_EQ(counter.opens, 0);
  uitimer::ResetForTesting(uitimer::SystemLoader());  // the counter goes out of scope
}

TEST(Uitimer, TheSystemLoaderFailsClearlyOnLinuxAndTheOutcomeIsKept) {
  countingLoader counter;
  uitimer::ResetForTesting(counter.wrap(uitimer::SystemLoader()));
  uitimer::Started first = uitimer::Start(16ms, [] {});
  ASSERT_TRUE(first.err);
  // rfind with position 0 can match only at the start, so this is a prefix test. What follows the
  // colon is the loader's own text and is not compared.
  EXPECT_EQ(first.err.Message().rfind(
                "uitimer: cannot load /System/Library/Frameworks/CoreFoundation.framework/CoreFoundation: ", 0),
            0u)
      << first.err.Message();
  uitimer::Started second = uitimer::Start(16ms, [] {});
  EXPECT_TRUE(second.err.SameNode(first.err)) << "the first outcome, for every later call";
  EXPECT_EQ(counter.opens, 1);
  // The installed loader still points at the local counter, so it has to be replaced before the
  // counter is destroyed.
  uitimer::ResetForTesting(uitimer::SystemLoader());
}

TEST(Uitimer, LoaderFailuresReachTheCaller) {
  struct Case {
    const char* what;
    uitimer::Loader loader;
    std::string message;
  };
  uitimer::Loader missing = standIn();
  // Fails for one name and resolves the others, so the result does not depend on where that name
  // comes in the load order.
  missing.symbol = [](void* lib, const char* name, void** out) -> Error {
    if (std::string(name) == "CFRelease") return Error::New("no CFRelease here");
    *out = dlsym(lib, name);
    return Error();
  };
  uitimer::Loader throwing = standIn();
  throwing.symbol = [](void*, const char*, void**) -> Error { throw std::runtime_error("resolver broke"); };
  Case cases[] = {
      {"a missing symbol: the loader's error unchanged", missing, "no CFRelease here"},
      {"a fault while resolving", throwing, "uitimer: loading CoreFoundation: resolver broke"},
  };
  for (Case& c : cases) {
    // A load outcome is kept for later calls, so without this reset the second case would get the
    // first one's error.
    uitimer::ResetForTesting(c.loader);
    EXPECT_EQ(uitimer::Start(16ms, [] {}).err.Message(), c.message) << c.what;
  }
}

TEST_F(StandIn, FirstFireAndRepeatFollowTheInterval) {
  int fires = 0, other = 0;
  uitimer::Started a = uitimer::Start(1500ms, [&] { ++fires; });
  uitimer::Started b = uitimer::Start(250ms, [&] { ++other; });
  ASSERT_FALSE(a.err);
  ASSERT_FALSE(b.err);
  ASSERT_EQ(fake.timers.size(), 2u);
  const FakeTimer& t = fake.timers[0];
  EXPECT_EQ(t.fireDate, 101.5) << "one interval after the call";
  EXPECT_EQ(t.interval, 1.5);
  EXPECT_EQ(t.mode, fakeRunLoopCommonModes()) << "added to the main loop in the common modes";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(fake.timers[1].info), reinterpret_cast<uintptr_t>(t.info) + 1)
      << "identifiers count up";
  // The clock goes 100, 101.4, 101.5, 103. The 1.5 s timer is due at 101.5 and 103, so it fires
  // twice; the 0.25 s timer fires 3 / 0.25 = 12 times. Together that makes the 14 pool pushes
  // expected below.
  fakeRunLoopAdvance(1.4);
  EXPECT_EQ(fires, 0);
  fakeRunLoopAdvance(0.1);
  EXPECT_EQ(fires, 1);
  fakeRunLoopAdvance(1.5);
  EXPECT_EQ(fires, 2);
  EXPECT_EQ(other, 12);
  EXPECT_EQ(fake.poolPushes, 14) << "each tick inside its own pool";
  EXPECT_EQ(fake.poolDepth, 0);
  a.stop();
  b.stop();
}

TEST_F(StandIn, StopActsOnceAndLaterTicksFindNothing) {
  int fires = 0;
  uitimer::Started s = uitimer::Start(10ms, [&] { ++fires; });
  ASSERT_FALSE(s.err);
  s.stop();
  s.stop();
  FakeTimer& t = fake.timers[0];
  EXPECT_EQ(t.invalidated, 1);
  EXPECT_EQ(t.released, 1);
  // Calls the callout by hand, past the fake's own check for invalidated timers. info carries an
  // identifier, so a late tick has to look its callback up and finds none.
  t.callout(&t, t.info);  // a tick already queued before the stop
  EXPECT_EQ(fires, 0);
}

TEST_F(StandIn, AFaultingCallbackIsLoggedAndTheTimerKeepsRunning) {
  int fires = 0;
  uitimer::Started s = uitimer::Start(1s, [&] {
    ++fires;
    throw std::runtime_error("boom");
  });
  ASSERT_FALSE(s.err);
  StderrCapture capture;
  fakeRunLoopAdvance(1);
  fakeRunLoopAdvance(1);
  std::string logged = capture.take();
  std::istringstream lines(logged);
  int count = 0;
  // A fault that logged an extra line, such as a stack trace, would fail both the shape check and
  // the count.
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_TRUE(stampedLine(line, " uitimer: panic in tick: boom")) << line;
  }
  EXPECT_EQ(count, 2) << "one line per fault";
  EXPECT_EQ(logged.back(), '\n');
  EXPECT_EQ(fires, 2) << "still running after the fault";
  // Depth 0 means the pool was popped even though the callback left by an exception.
  EXPECT_EQ(fake.poolDepth, 0);
  s.stop();
}

TEST_F(StandIn, AFailedTimerCreationIsAnError) {
  fake.failCreate = true;
  uitimer::Started s = uitimer::Start(10ms, [] {});
  EXPECT_EQ(s.err.Message(), "uitimer: CFRunLoopTimerCreate failed");
  EXPECT_FALSE(s.stop);
}

// A callback's captures are destroyed outside the timer lock: one whose
// destructor stops another timer (as an editor's does) must not deadlock.
// A hang here fails by the test's time limit.
TEST_F(StandIn, ACallbackWhoseCapturesStopAnotherTimerOnDestruction) {
  int fires = 0;
  uitimer::Started other = uitimer::Start(10ms, [&] { ++fires; });
  ASSERT_FALSE(other.err);
  struct stopsOnDestruction {
    uitimer::Stop stop;
    ~stopsOnDestruction() {
      // stop is empty until the test assigns it, and calling an empty function would throw from a
      // destructor.
      if (stop) stop();
    }
  };
  auto capture = std::make_shared<stopsOnDestruction>();
  capture->stop = other.stop;
  // Moving the pointer in leaves the callback as the holder of the capture, so s.stop() below
  // destroys it and its destructor then stops the other timer, from within the first stop.
  uitimer::Started s = uitimer::Start(10ms, [held = std::move(capture)] {});
  ASSERT_FALSE(s.err);
  s.stop();
  EXPECT_EQ(fake.timers[0].invalidated, 1) << "the capture's stop ran";
  // Two 10 ms intervals pass, enough for the other timer to have fired had it still been valid.
  fakeRunLoopAdvance(0.02);
  EXPECT_EQ(fires, 0);
}

}  // namespace
