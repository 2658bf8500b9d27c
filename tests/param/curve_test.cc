/*
 * Checks the mapping between plain and normalized values for stepped, linear and logarithmic
 * parameters, and then the stored value built on top of it. The curve tests call Normalize and
 * Denormalize directly, with limits, infinities and NaN as inputs. The value tests go through the
 * setters, which treat bad input differently: Normalize turns NaN into 0, whereas SetNormalized
 * and SetPlain keep the previous value for NaN and infinities.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/crmath/crmath.h"
#include "framework/param/builder.h"

namespace corvex::param {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

ParameterPtr logParam(double min, double max, double factor) {
  return New(1, "Freq").Range(min, max).Logarithmic(factor).Build();
}

// The maximum is derived from the step count, so plain values lie exactly 1 apart, as validation
// demands of stepped parameters.
ParameterPtr stepped(double min, int32_t steps) {
  return New(1, "Mode").Range(min, min + steps).Steps(steps).Build();
}

TEST(Curve, SteppedNormalizeDividesByStepCountWithoutSnapping) {
  auto p = stepped(0, 3);
  EXPECT_DOUBLE_EQ(p->Normalize(2), 2.0 / 3.0);
  // 2.4 / 3 = 0.8; snapping to the nearest step first would have given 2/3.
  EXPECT_DOUBLE_EQ(p->Normalize(2.4), 0.8);
  EXPECT_EQ(p->Normalize(-1), 0.0);
  EXPECT_EQ(p->Normalize(7), 1.0);
  EXPECT_EQ(p->Normalize(kInf), 1.0);
  EXPECT_EQ(p->Normalize(-kInf), 0.0);
  EXPECT_EQ(p->Normalize(kNaN), 0.0);
}

TEST(Curve, SteppedDenormalizeRoundsHalvesAwayFromZero) {
  struct Case {
    double min;
    int32_t steps;
    double normalized;
    double plain;
  };
  // Rounding applies to the step index, before the minimum is added. For minimum -2 with 4 steps,
  // 0.375 is index 1.5, which rounds to 2 and gives 0. Rounding the plain value -0.5 away from
  // zero would give -1 instead.
  const Case cases[] = {
      {0, 3, 0.5, 2},     // 1.5 rounds up
      {0, 5, 0.5, 3},     // 2.5 rounds away from zero, not to even
      {-2, 4, 0.5, 0},    // offset range
      {-2, 4, 0.375, 0},  // 1.5 steps above -2
      {0, 3, 0.0, 0},
      {0, 3, 1.0, 3},
      {0, 3, -5.0, 0},    // limited to [0, 1]
      {0, 3, 9.0, 3},
      {10, 2, kNaN, 10},  // NaN gives the plain value at 0
  };
  for (const Case& c : cases) {
    auto p = stepped(c.min, c.steps);
    EXPECT_EQ(p->Denormalize(c.normalized), c.plain)
        << "min " << c.min << " steps " << c.steps << " n " << c.normalized;
  }
}

TEST(Curve, LinearMapsRangeAndLimits) {
  auto p = New(1, "Gain").Range(-24, 24).Build();
  EXPECT_EQ(p->Normalize(0), 0.5);
  EXPECT_EQ(p->Normalize(-24), 0.0);
  EXPECT_EQ(p->Normalize(24), 1.0);
  EXPECT_EQ(p->Normalize(100), 1.0);
  EXPECT_EQ(p->Normalize(kInf), 1.0);
  EXPECT_EQ(p->Normalize(-kInf), 0.0);
  EXPECT_EQ(p->Normalize(kNaN), 0.0);
  EXPECT_EQ(p->Denormalize(0.25), -12.0);
  EXPECT_EQ(p->Denormalize(kNaN), -24.0);
  EXPECT_EQ(p->Denormalize(-1), -24.0);
  EXPECT_EQ(p->Denormalize(2), 24.0);
}

TEST(Curve, EmptyOrInvalidRangeNormalizesToZero) {
  // Comparisons with NaN are false, so a range with a NaN limit has to be caught as well as the
  // equal and reversed ones. Build() is used because these ranges fail validation.
  for (auto [min, max] : {std::pair{1.0, 1.0}, {5.0, 1.0}, {kNaN, 1.0}, {0.0, kNaN}}) {
    auto p = New(1, "Broken").Range(min, max).Build();
    EXPECT_EQ(p->Normalize(0.5), 0.0) << min << ".." << max;
    EXPECT_EQ(p->Normalize(3), 0.0) << min << ".." << max;
  }
}

struct LogRange {
  double min;
  double max;
  double factor;
};
// 20 Hz..20 kHz, the DC filter (1..100 Hz) and the damping filter (10..16 kHz).
const LogRange kLogRanges[] = {{20, 20000, 1000}, {1, 100, 100}, {10, 16, 2}, {0.001, 1, 1e6}};

TEST(Curve, LogarithmicEndPointsAreExact) {
  for (const LogRange& r : kLogRanges) {
    auto p = logParam(r.min, r.max, r.factor);
    // Compared without tolerance: the end points must not pick up rounding errors from the
    // logarithm and exponential.
    EXPECT_EQ(p->Denormalize(0), r.min);
    EXPECT_EQ(p->Denormalize(1), r.max);
    EXPECT_EQ(p->Denormalize(-3), r.min);
    EXPECT_EQ(p->Denormalize(3), r.max);
    EXPECT_EQ(p->Denormalize(kNaN), r.min);
    EXPECT_EQ(p->Normalize(r.min), 0.0);
    EXPECT_EQ(p->Normalize(r.max), 1.0);
    EXPECT_EQ(p->Normalize(kInf), 1.0);
    EXPECT_EQ(p->Normalize(-kInf), 0.0);
    EXPECT_EQ(p->Normalize(kNaN), 0.0);
  }
}

TEST(Curve, LogarithmicIsMonotoneInsideRangeAndInverts) {
  for (const LogRange& r : kLogRanges) {
    auto p = logParam(r.min, r.max, r.factor);
    double previous = r.min;
    for (int i = 1; i <= 1000; ++i) {
      double n = i / 1000.0;
      double plain = p->Denormalize(n);
      // Equal neighbors are allowed, since rounding may map two close inputs to one value, but a
      // step backwards is not.
      ASSERT_GE(plain, previous) << r.min << ".." << r.max << " n " << n;
      ASSERT_LE(plain, r.max);
      EXPECT_NEAR(p->Normalize(plain), n, 1e-12) << r.min << ".." << r.max << " n " << n;
      previous = plain;
    }
  }
}

TEST(Curve, LogarithmicMatchesClosedForm) {
  auto dc = logParam(1, 100, 100);
  // normalized = log1p(f t) / log1p(f), t = 11/99 for plain 12.
  EXPECT_DOUBLE_EQ(dc->Normalize(12), corvex::crmath::log1p(100 * (11.0 / 99.0)) / corvex::crmath::log1p(100.0));
  EXPECT_NEAR(dc->Normalize(12), 0.54, 0.005);
  // By hand: expm1(0.5 * log1p(100)) is sqrt(101) - 1, about 9.05. Divided by 100, times 99, plus
  // 1, that is about 9.96, inside the bounds below.
  double half = dc->Denormalize(0.5);
  EXPECT_LT(half, 10.0);
  EXPECT_GT(half, 9.9);
  EXPECT_DOUBLE_EQ(half, (corvex::crmath::expm1(0.5 * corvex::crmath::log1p(100.0)) / 100) * 99 + 1);

  auto damping = logParam(10, 16, 2);
  EXPECT_DOUBLE_EQ(damping->Normalize(12), corvex::crmath::log1p(2.0 / 3.0) / corvex::crmath::log1p(2.0));
}

TEST(Curve, TinyFactorBehavesLinearly) {
  // Adding 1e-20 to 1 gives exactly 1 in a double, so a formula using log(1 + f) would divide 0 by
  // 0. With log1p the ratio stays 0.25 for a quarter of the range.
  auto p = logParam(0, 10, 1e-20);
  EXPECT_EQ(p->Normalize(2.5), 0.25);
  EXPECT_EQ(p->Denormalize(0.25), 2.5);
  EXPECT_EQ(p->Denormalize(1), 10.0);
}

TEST(Value, SetNormalizedIgnoresNonFiniteAndLimits) {
  auto p = New(1, "Mix").Default(0.25).Build();
  ASSERT_EQ(p->GetNormalized(), 0.25);
  for (double bad : {kNaN, kInf, -kInf}) {
    p->SetNormalized(bad);
    EXPECT_EQ(p->GetNormalized(), 0.25) << bad;
    p->SetPlain(bad);
    EXPECT_EQ(p->GetNormalized(), 0.25) << bad;
  }
  struct Case {
    double in;
    double stored;
  };
  for (Case c : {Case{1.5, 1.0}, {-0.2, 0.0}, {0.75, 0.75}, {1e300, 1.0}, {-0.0, 0.0}}) {
    p->SetNormalized(c.in);
    EXPECT_EQ(p->GetNormalized(), c.stored) << c.in;
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit needs its own check; storing -0.0
    // must yield positive zero.
    EXPECT_FALSE(std::signbit(p->GetNormalized())) << c.in;
  }
  p->SetValue(0.5);
  EXPECT_EQ(p->GetValue(), 0.5);
}

TEST(Value, PlainGoesThroughTheCurve) {
  auto dc = logParam(1, 100, 100);
  dc->SetPlain(12);
  EXPECT_EQ(dc->GetNormalized(), dc->Normalize(12));
  // The parameter stores the normalized value, and the plain one is computed back from it. The
  // round trip may therefore miss 12 by a rounding error, which is why the next check has a
  // tolerance.
  EXPECT_EQ(dc->GetPlain(), dc->Denormalize(dc->Normalize(12)));
  EXPECT_NEAR(dc->GetPlainValue(), 12, 1e-12);
  // 1000 lies above the maximum of 100, so it is limited to normalized 1 and reads back as exactly
  // 100. Unlike infinity, a finite value out of range is not ignored.
  dc->SetPlainValue(1000);
  EXPECT_EQ(dc->GetNormalized(), 1.0);
  EXPECT_EQ(dc->GetPlain(), 100.0);
}

}  // namespace
}  // namespace corvex::param
