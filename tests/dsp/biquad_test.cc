/*
 * Checks the single-sample filter step three ways: against hand-derived impulse values, against a
 * plain difference equation, and against its own output after Reset. ProcessSample carries d0 and
 * d1 from one call to the next, so samples must be fed in order, and each run starts from a fresh
 * or reset Section.
 */
#include "dsp/filter/biquad/section.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/dsp/signals.h"

namespace corvex::dsp::biquad {
namespace {

// Comparing as integers tells 0.0 from -0.0, which == on doubles calls equal.
uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// (c + z^-1) / (1 + c z^-1) fed 1, 0, 0: c, 1 - c^2, -c (1 - c^2); d1 stays 0.
TEST(Section, FirstOrderAllpassImpulse) {
  for (double c : {0.25, 0.014750364515525822, -0.7}) {
    Section s(Coefficients{c, 1.0, 0.0, c, 0.0});
    const double oneMinusC2 = 1.0 - c * c;
    // For c = 0.25 these are 0.25, 0.9375 and -0.234375.
    const double want[] = {c, oneMinusC2, -(c * oneMinusC2)};
    const double in[] = {1.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(bitsOf(s.ProcessSample(in[i])), bitsOf(want[i])) << c << " " << i;
      EXPECT_EQ(bitsOf(s.d1), bitsOf(0.0)) << c << " " << i;
    }
  }
}

// y[n] = B0 x[n] + B1 x[n-1] + B2 x[n-2] - A1 y[n-1] - A2 y[n-2], evaluated
// directly in long double over the history, agrees with the transposed form.
TEST(Section, MatchesTheDifferenceEquation) {
  const Coefficients c{0.0675, 0.135, 0.0675, -1.1429805025399011, 0.41280159809618877};
  Section s(c);
  const std::vector<double> x = testing::NoiseDouble(500);
  std::vector<long double> y;
  for (size_t n = 0; n < x.size(); ++n) {
    // The test n >= back comes first because n - back is unsigned and would wrap; samples before
    // the start count as zero.
    auto xs = [&](size_t back) -> long double { return n >= back ? x[n - back] : 0.0L; };
    auto ys = [&](size_t back) -> long double { return n >= back ? y[n - back] : 0.0L; };
    long double want = c.B0 * xs(0) + c.B1 * xs(1) + c.B2 * xs(2) - c.A1 * ys(1) - c.A2 * ys(2);
    // Later steps feed back this long double value, not the section's output, so the section's
    // rounding never enters the reference.
    y.push_back(want);
    EXPECT_NEAR(s.ProcessSample(x[n]), static_cast<double>(want), 1e-13) << n;
  }
}

TEST(Section, ResetReproducesAndCoefficientChangesKeepState) {
  Section s(Coefficients{0.98, -1.96, 0.98, -1.9596, 0.9604});
  const std::vector<double> x = testing::NoiseDouble(64);
  std::vector<uint64_t> first;
  for (double v : x) first.push_back(bitsOf(s.ProcessSample(v)));
  const double d0 = s.d0, d1 = s.d1;
  s.coefficients = Coefficients{1.0, 0.0, 0.0, 0.0, 0.0};
  EXPECT_EQ(s.d0, d0);
  EXPECT_EQ(s.d1, d1);
  // Put back before Reset, so the A2 check below shows that Reset leaves the coefficients alone.
  s.coefficients = Coefficients{0.98, -1.96, 0.98, -1.9596, 0.9604};
  s.Reset();
  EXPECT_EQ(s.d0, 0.0);
  EXPECT_EQ(s.d1, 0.0);
  EXPECT_EQ(s.coefficients.A2, 0.9604);
  std::vector<uint64_t> again;
  for (double v : x) again.push_back(bitsOf(s.ProcessSample(v)));
  EXPECT_EQ(again, first);
}

}  // namespace
}  // namespace corvex::dsp::biquad
