// The hand-over window of the smoother, made exact: the advancer has taken
// its target and is about to lower the smoothing flag when a setter
// publishes a new one. The hook (compiled into this test's copy of
// smoother.cc) plays the setter at that instant, so the case the
// concurrency test meets only by chance happens on every run: the new
// target must still be reached.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "framework/param/smoother.h"

namespace corvex::param {

std::function<void(Smoother&)> windowSetter;

void smootherWindowHook(Smoother& s) {
  if (auto setter = std::exchange(windowSetter, nullptr)) setter(s);
}

namespace {

TEST(SmootherWindow, ATargetPublishedAsTheFlagDropsIsStillReached) {
  // Rows: the advancer arriving at a ramp's end, taking a target at once
  // (no smoothing time), and settling an unchanged target.
  const struct {
    const char* name;
    double rateMs;
    double first;
  } rows[] = {{"ramp ends", 0.5, 4.0}, {"rate 0", 0.0, 4.0}, {"unchanged target", 0.5, 1.0}};
  for (const auto& row : rows) {
    for (bool process : {false, true}) {
      SCOPED_TRACE(::testing::Message() << row.name << (process ? ", Process" : ", Next"));
      Smoother s(SmoothingType::Linear, row.rateMs, 1.0);
      s.SetSampleRate(48000);
      s.SetTarget(row.first);
      windowSetter = [](Smoother& smoother) { smoother.SetTarget(9.0); };
      double out[64];
      for (int i = 0; i < 200 && s.Value() != 9.0; ++i) {
        if (process) {
          s.Process(out, 64);
        } else {
          s.Next();
        }
      }
      EXPECT_EQ(windowSetter, nullptr) << "the window was met";
      EXPECT_EQ(s.Value(), 9.0);
      EXPECT_FALSE(s.IsSmoothing());
    }
  }
}

}  // namespace
}  // namespace corvex::param
