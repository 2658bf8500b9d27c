/*
 * Drives a smoother from both of its sides: setters publish a target, and Next or Process moves
 * the value towards it one sample at a time. Many cases use a ramp of ten samples, so that steps
 * can be worked out by hand and the landing sample is known. Inexact steps on the way are compared
 * with a tolerance, but the landing is compared exactly, because a ramp has to end on its target
 * and lower the smoothing flag there. The last test feeds the smoother through a parameter.
 */
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "framework/param/builder.h"
#include "framework/param/smoother.h"

namespace corvex::param {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 10 ms at 1 kHz: ten samples per ramp.
Smoother* tenSampleSmoother(std::unique_ptr<Smoother>& holder, SmoothingType type, double from) {
  // The holder owns the smoother, so the returned pointer is good only while the holder keeps it.
  holder = std::make_unique<Smoother>(type, 10.0, from);
  holder->SetSampleRate(1000);
  return holder.get();
}

TEST(Smoother, LinearRampTakesRateAndLandsExactly) {
  std::unique_ptr<Smoother> h;
  Smoother* s = tenSampleSmoother(h, SmoothingType::Linear, 0);
  EXPECT_FALSE(s->IsSmoothing());
  s->SetTarget(1);
  EXPECT_TRUE(s->IsSmoothing());
  EXPECT_EQ(s->Target(), 1.0);
  EXPECT_EQ(s->Value(), 0.0);  // nothing moves before the advancer runs
  for (int i = 1; i <= 9; ++i) {
    double v = s->Next();
    EXPECT_NEAR(v, i / 10.0, 1e-12) << i;
    EXPECT_LT(v, 1.0);
    EXPECT_TRUE(s->IsSmoothing());
  }
  // The tenth sample must be 1.0 itself, not a sum of ten rounded tenths.
  EXPECT_EQ(s->Next(), 1.0);
  EXPECT_FALSE(s->IsSmoothing());
  EXPECT_EQ(s->Value(), 1.0);
  EXPECT_EQ(s->Next(), 1.0);
}

TEST(Smoother, LogarithmicRampHasEqualRatios) {
  std::unique_ptr<Smoother> h;
  Smoother* s = tenSampleSmoother(h, SmoothingType::Logarithmic, 100);
  s->SetTarget(10000);
  std::vector<double> v{100};
  for (int i = 0; i < 10; ++i) v.push_back(s->Next());
  for (int i = 1; i <= 9; ++i) {
    // From 100 to 10000 is a factor of 100 over ten samples, so one step multiplies by 100^(1/10)
    // = 10^0.2, about 1.585.
    EXPECT_NEAR(v[i] / v[i - 1], std::pow(10.0, 0.2), 1e-12) << i;
  }
  // Halfway in ratio is 100 * 10 = 1000; a linear ramp would be at 5050 here.
  EXPECT_NEAR(v[5], 1000, 1e-9);
  EXPECT_EQ(v[10], 10000.0);
  EXPECT_FALSE(s->IsSmoothing());
  // Downwards too.
  s->SetTarget(100);
  for (int i = 0; i < 9; ++i) EXPECT_GT(s->Next(), 100.0);
  EXPECT_EQ(s->Next(), 100.0);
}

TEST(Smoother, LogarithmicFallsBackToLinearAcrossZero) {
  // Across zero, or to or from it, there is no ratio: a linear ramp.
  struct Case {
    double from, to, first;
  };
  // The first sample gives the linear step away: 1 to -1 moves by -2 / 10 and reaches 0.8.
  for (const Case& c : {Case{1, -1, 0.8}, Case{1, 0, 0.9}, Case{0, 1, 0.1}}) {
    std::unique_ptr<Smoother> h;
    Smoother* s = tenSampleSmoother(h, SmoothingType::Logarithmic, c.from);
    s->SetTarget(c.to);
    EXPECT_NEAR(s->Next(), c.first, 1e-12) << c.from << " to " << c.to;
    for (int i = 0; i < 8; ++i) s->Next();
    EXPECT_EQ(s->Next(), c.to) << c.from << " to " << c.to;
  }
}

TEST(Smoother, RateFollowsSampleRate) {
  struct Case {
    double rateMs;
    double sampleRate;
    int samples;
  };
  // The length is milliseconds times rate / 1000, in whole samples and at least one: 1 ms at 44100
  // Hz is 44.1 and takes 44, while 0.01 ms at 1000 Hz is 0.01 and takes 1.
  for (Case c : {Case{10, 48000, 480}, {1, 44100, 44}, {0.01, 1000, 1}, {0, 48000, 1}, {5, 96000, 480}}) {
    Smoother s(SmoothingType::Linear, c.rateMs, 0);
    s.SetSampleRate(c.sampleRate);
    s.SetTarget(1);
    // Counts the samples before the landing one, hence the n + 1 below. The cap in the loop keeps
    // a ramp that never lands from hanging the test.
    int n = 0;
    while (s.Next() != 1.0 && n < 1000000) ++n;
    EXPECT_EQ(n + 1, c.samples) << c.rateMs << " ms at " << c.sampleRate;
  }
}

TEST(Smoother, IgnoresBadInput) {
  Smoother s(SmoothingType::Linear, 10, 2);
  for (double bad : {kNaN, kInf, -kInf}) {
    s.SetTarget(bad);
    EXPECT_EQ(s.Target(), 2.0);
    EXPECT_FALSE(s.IsSmoothing());
    s.SetRate(bad);
    s.SetThreshold(bad);
    s.Reset(bad);
  }
  // Setters ignore a negative and keep the old setting, so the rate stays 10. The constructor has
  // no old setting to keep and falls back to 0.
  s.SetRate(-1);
  s.SetThreshold(-1);
  EXPECT_EQ(s.Rate(), 10.0);
  EXPECT_EQ(s.Threshold(), 0.0);
  EXPECT_EQ(s.Value(), 2.0);
  Smoother negative(SmoothingType::Linear, -5, kNaN);
  EXPECT_EQ(negative.Rate(), 0.0);
  EXPECT_EQ(negative.Value(), 0.0);
}

TEST(Smoother, RateZeroSwitchesSmoothingOff) {
  Smoother s(SmoothingType::Linear, 10, 2);
  s.SetRate(0);
  EXPECT_EQ(s.Rate(), 0.0);
  s.SetTarget(5);
  EXPECT_EQ(s.Next(), 5.0) << "the next sample is on the target";
  EXPECT_FALSE(s.IsSmoothing());
  s.SetRate(10);
  s.SetTarget(6);
  // Only the direction is checked, because this smoother was given no sample rate and the test
  // does not rely on a ramp length.
  EXPECT_LT(s.Next(), 6.0) << "and a rate again ramps";
}

TEST(Smoother, ThresholdZeroTakesEveryTargetAgain) {
  Smoother s(SmoothingType::Linear, 10, 0);
  s.SetThreshold(0.5);
  s.SetThreshold(0);
  EXPECT_EQ(s.Threshold(), 0.0);
  s.SetTarget(0.25);
  EXPECT_EQ(s.Target(), 0.25) << "a change below the old threshold is accepted";
}

TEST(Smoother, UnchangedTargetRaisesTheFlagOnce) {
  Smoother s(SmoothingType::Linear, 10, 3);
  s.SetTarget(3);  // a fresh smoother's zero threshold accepts every call
  EXPECT_TRUE(s.IsSmoothing());
  // The value is already on its target, so a single advance settles it and lowers the flag.
  EXPECT_EQ(s.Next(), 3.0);
  EXPECT_FALSE(s.IsSmoothing());
}

TEST(Smoother, ThresholdIgnoresSmallChangesAndSnaps) {
  std::unique_ptr<Smoother> h;
  Smoother* s = tenSampleSmoother(h, SmoothingType::Linear, 0);
  s->SetThreshold(0.5);
  s->SetTarget(0.4);  // closer than the threshold to the target 0
  EXPECT_EQ(s->Target(), 0.0);
  EXPECT_FALSE(s->IsSmoothing());
  s->SetTarget(10);  // steps of 1: 1..9 stay below 9.5, the tenth lands
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(s->Next(), i);
  EXPECT_EQ(s->Next(), 10.0);

  s->SetThreshold(1);
  s->SetTarget(12.5);  // steps of 0.25; 11.5 is within 1 of the target
  // Quarters are exact in binary, so plain equality holds. The sixth step would give 11.5, exactly
  // 1 from the target, and a distance equal to the threshold already snaps; the ramp ends after
  // six samples instead of ten.
  for (double expected : {10.25, 10.5, 10.75, 11.0, 11.25}) EXPECT_EQ(s->Next(), expected);
  EXPECT_EQ(s->Next(), 12.5);
  EXPECT_FALSE(s->IsSmoothing());

  s->SetTarget(20);  // steps of 0.75
  EXPECT_EQ(s->Next(), 13.25);
  s->SetTarget(13.5);  // far from the old target, but within 1 of the value: taken at once
  EXPECT_EQ(s->Next(), 13.5);
  EXPECT_FALSE(s->IsSmoothing());
}

TEST(Smoother, RetargetStartsFromCurrentWithoutJumping) {
  std::unique_ptr<Smoother> h;
  Smoother* s = tenSampleSmoother(h, SmoothingType::Linear, 0);
  s->SetTarget(1);
  for (int i = 0; i < 5; ++i) s->Next();
  double at = s->Value();
  EXPECT_NEAR(at, 0.5, 1e-12);
  s->SetTarget(0);
  double first = s->Next();
  // The step is a tenth of the distance left, 0.05, so the first sample is 0.45. It is not the old
  // ramp's step of 0.1.
  EXPECT_NEAR(first, at - at / 10, 1e-12);  // a new ten-sample ramp from 0.5
  for (int i = 0; i < 8; ++i) EXPECT_GT(s->Next(), 0.0);
  EXPECT_EQ(s->Next(), 0.0);
}

TEST(Smoother, NeverOvershootsRandomTargets) {
  for (SmoothingType type : {SmoothingType::Linear, SmoothingType::Logarithmic}) {
    std::mt19937 rng(7);
    // Targets stay above zero, so the logarithmic pass keeps its ratios and never falls back to a
    // linear ramp.
    std::uniform_real_distribution<double> target(0.001, 1000);
    std::uniform_int_distribution<int> hold(1, 700);
    // 3.3 ms at 44100 Hz is about 146 samples, while a target is held for 1 to 700. Some ramps are
    // therefore cut off midway and others finish and rest on the target.
    Smoother s(type, 3.3, 1);
    s.SetSampleRate(44100);
    double from = 1;
    for (int round = 0; round < 200; ++round) {
      double to = target(rng);
      s.SetTarget(to);
      double lo = std::min(from, to), hi = std::max(from, to);
      double previous = from;
      int samples = hold(rng);
      for (int i = 0; i < samples; ++i) {
        double v = s.Next();
        ASSERT_GE(v, lo);
        ASSERT_LE(v, hi);
        ASSERT_TRUE(to >= from ? v >= previous : v <= previous);  // monotone
        previous = v;
      }
      // Takes the value actually reached, not the target, since the ramp may have been cut short;
      // the next round's bounds start there.
      from = s.Value();
    }
  }
}

TEST(Smoother, ProcessGivesTheSameValuesAsNext) {
  for (SmoothingType type : {SmoothingType::Linear, SmoothingType::Logarithmic}) {
    Smoother a(type, 2, 50);
    Smoother b(type, 2, 50);
    a.SetSampleRate(48000);
    b.SetSampleRate(48000);
    std::vector<double> block(64);
    // The repeated 5000 covers a target equal to the current value.
    const double targets[] = {5000, 5000, 20, 7, 7000};
    for (double t : targets) {
      a.SetTarget(t);
      b.SetTarget(t);
      // A ramp is 2 ms at 48000 Hz, 96 samples. It ends midway through the second block of 64, so
      // the blocks cover a full ramp, a landing inside a block and a flat stretch.
      for (int blocks = 0; blocks < 3; ++blocks) {
        b.Process(block.data(), static_cast<int32_t>(block.size()));
        for (double v : block) ASSERT_EQ(a.Next(), v);
      }
      EXPECT_EQ(a.IsSmoothing(), b.IsSmoothing());
      EXPECT_EQ(a.Value(), b.Value());
    }
    b.Process(block.data(), 0);  // an empty block does nothing
  }
}

TEST(Smoother, ResetJumps) {
  std::unique_ptr<Smoother> h;
  Smoother* s = tenSampleSmoother(h, SmoothingType::Linear, 0);
  s->SetTarget(1);
  s->Next();
  // Resets in mid-ramp: value and target both move to 5, so nothing of the old ramp towards 1 is
  // left to run.
  s->Reset(5);
  EXPECT_FALSE(s->IsSmoothing());
  EXPECT_EQ(s->Target(), 5.0);
  EXPECT_EQ(s->Value(), 5.0);
  EXPECT_EQ(s->Next(), 5.0);
}

TEST(Smoother, AttachedToAParameter) {
  auto p = New(1, "Freq").Range(20, 20000).Default(1000).Logarithmic(1000).Build();
  EXPECT_EQ(p->Smoother(), nullptr);
  // Without a smoother both calls give the plain value, so callers need not ask whether smoothing
  // is on.
  EXPECT_EQ(p->SmoothedValue(), p->GetPlain());
  EXPECT_EQ(p->Advance(), p->GetPlain());

  Smoother* s = p->EnableSmoothing(SmoothingType::Logarithmic, 10);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(p->Smoother(), s);
  EXPECT_EQ(s->Type(), SmoothingType::Logarithmic);
  // The smoother starts at the parameter's present value, so switching it on causes no ramp by
  // itself.
  EXPECT_EQ(s->Value(), p->GetPlain());
  s->SetSampleRate(1000);

  p->SetNormalized(1);
  EXPECT_EQ(s->Target(), 20000.0);  // the smoother works in the plain domain
  double v = p->Advance();
  EXPECT_GT(v, 1000.0);
  EXPECT_LT(v, 20000.0);
  EXPECT_EQ(p->SmoothedValue(), v);
  // With the Advance above these make ten samples, the full 10 ms at 1000 Hz.
  for (int i = 0; i < 9; ++i) p->Advance();
  EXPECT_EQ(p->SmoothedValue(), 20000.0);

  p->SetNormalized(kNaN);  // ignored: no target either
  EXPECT_FALSE(s->IsSmoothing());

  p->DisableSmoothing();
  EXPECT_EQ(p->Smoother(), nullptr);
  p->SetNormalized(0);
  EXPECT_EQ(s->Target(), 20000.0);  // no longer fed, but still alive
  // The smoothed value is the plain one again at once, 20 for position 0, with no ramp down from
  // 20000.
  EXPECT_EQ(p->SmoothedValue(), 20.0);
}

}  // namespace
}  // namespace corvex::param
