#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "dsp/filter/hilbert/design.h"
#include "dsp/resample/downsampler.h"
#include "dsp/resample/upsampler.h"
#include "tests/dsp/signals.h"

namespace corvex::dsp::resample {
namespace {

uint32_t bitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(Resamplers, ConstructorsWrapDesignErrorsAndReturnNoObject) {
  const struct {
    int n;
    double transition;
    const char* cause;
  } cases[] = {
      {0, 0.25, "hilbert: number of coefficients must be >= 1: 0"},
      {-1, std::numeric_limits<double>::quiet_NaN(),
       "hilbert: number of coefficients must be >= 1: -1"},
      {6, 0.5, "hilbert: transition must be finite and in (0, 0.5): 0.5"},
  };
  for (const auto& c : cases) {
    auto [up, upErr] = NewAllpassUpsampler2x32(c.n, c.transition);
    auto [down, downErr] = NewAllpassDownsampler2x32(c.n, c.transition);
    EXPECT_EQ(up, nullptr);
    EXPECT_EQ(down, nullptr);
    for (const Error& err : {upErr, downErr}) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Message(), std::string("resample: allpass design: ") + c.cause);
      ASSERT_EQ(err.Causes().size(), 1u);
      EXPECT_EQ(err.Causes()[0].Message(), c.cause);
    }
  }
}

TEST(Resamplers, CoefficientThatRoundsToOneIsUnstable) {
  // A very narrow transition pushes the top coefficients to within half a
  // float ulp of 1.
  const int n = 16;
  const double transition = 1e-12;
  auto [designed, designErr] = hilbert::DesignCoefficients(n, transition);
  ASSERT_FALSE(designErr);
  int firstUnstable = -1;
  for (int i = 0; i < n; ++i) {
    if (static_cast<float>(designed[i]) >= 1.0f) {
      firstUnstable = i;
      break;
    }
  }
  ASSERT_GE(firstUnstable, 0) << "test design no longer reaches 1 at float precision";
  ASSERT_LT(designed[firstUnstable], 1.0);  // stable in double, not in float

  auto [up, upErr] = NewAllpassUpsampler2x32(n, transition);
  auto [down, downErr] = NewAllpassDownsampler2x32(n, transition);
  EXPECT_EQ(up, nullptr);
  EXPECT_EQ(down, nullptr);
  const std::string want = "resample: allpass coefficient " + std::to_string(firstUnstable) +
                           " is unstable at float32 precision: 1";
  EXPECT_EQ(upErr.Message(), want);
  EXPECT_EQ(downErr.Message(), want);
}

TEST(Resamplers, StagesHoldTheFloatRoundedDesignInIndexOrder) {
  for (double transition : {0.49, 0.24}) {
    auto [designed, err] = hilbert::DesignCoefficients(6, transition);
    ASSERT_FALSE(err);
    auto [up, upErr] = NewAllpassUpsampler2x32(6, transition);
    auto [down, downErr] = NewAllpassDownsampler2x32(6, transition);
    ASSERT_FALSE(upErr);
    ASSERT_FALSE(downErr);
    ASSERT_EQ(up->Stages().size(), 6u);
    ASSERT_EQ(down->Stages().size(), 6u);
    int differsFromDouble = 0;
    for (size_t i = 0; i < 6; ++i) {
      const double want = static_cast<double>(static_cast<float>(designed[i]));
      EXPECT_EQ(up->Stages()[i].coefficient, want) << transition << " " << i;
      EXPECT_EQ(down->Stages()[i].coefficient, want) << transition << " " << i;
      EXPECT_EQ(up->Stages()[i].previousInput, 0.0f);
      EXPECT_EQ(up->Stages()[i].previousOutput, 0.0f);
      if (want != designed[i]) ++differsFromDouble;
    }
    EXPECT_GT(differsFromDouble, 0) << "the stage must not hold the designed double";
  }
}

// A one-stage branch with coefficient c, fed 1, 0, 0: c, then 1 - c^2, then
// -c (1 - c^2), each rounded to float after its double arithmetic.
TEST(Resamplers, SingleStageImpulse) {
  auto [up, err] = NewAllpassUpsampler2x32(1, 0.25);
  ASSERT_FALSE(err);
  const double c = up->Stages()[0].coefficient;
  const float y0 = static_cast<float>(c);
  const float y1 = static_cast<float>(1.0 - c * c);
  const float y2 = static_cast<float>(-c * static_cast<double>(y1));
  const float inputs[] = {1.0f, 0.0f, 0.0f};
  const float wantFirst[] = {y0, y1, y2};
  for (int i = 0; i < 3; ++i) {
    auto [first, second] = up->ProcessSample(inputs[i]);
    EXPECT_EQ(bitsOf(first), bitsOf(wantFirst[i])) << i;
    EXPECT_EQ(bitsOf(second), bitsOf(inputs[i])) << i << ": the empty odd branch passes through";
  }

  // Downsampler: the even branch takes the later sample, the odd (empty)
  // branch returns the earlier one unchanged; out = float(0.5 * (a + b)).
  auto [down, downErr] = NewAllpassDownsampler2x32(1, 0.25);
  ASSERT_FALSE(downErr);
  const struct {
    float first, second, want;
  } steps[] = {
      {0.25f, 1.0f, static_cast<float>(0.5 * (static_cast<double>(y0) + 0.25))},
      {-0.5f, 0.0f, static_cast<float>(0.5 * (static_cast<double>(y1) - 0.5))},
      {0.0f, 0.0f, static_cast<float>(0.5 * static_cast<double>(y2))},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(bitsOf(down->ProcessSample(s.first, s.second)), bitsOf(s.want));
  }
}

// The branches by parity: with n = 3 the even branch is stages 0 then 2 and
// the odd branch stage 1. The first output of a cascade fed an impulse is the
// product of its coefficients, rounded after each stage.
TEST(Resamplers, BranchesAreSplitByIndexParity) {
  auto [up, err] = NewAllpassUpsampler2x32(3, 0.1);
  ASSERT_FALSE(err);
  const double c0 = up->Stages()[0].coefficient;
  const double c1 = up->Stages()[1].coefficient;
  const double c2 = up->Stages()[2].coefficient;
  auto [first, second] = up->ProcessSample(1.0f);
  const float even = static_cast<float>(static_cast<double>(static_cast<float>(c0)) * c2);
  EXPECT_EQ(bitsOf(first), bitsOf(even));
  EXPECT_EQ(bitsOf(second), bitsOf(static_cast<float>(c1)));

  auto [down, downErr] = NewAllpassDownsampler2x32(3, 0.1);
  ASSERT_FALSE(downErr);
  // Impulse as the later sample: only the even branch sees it.
  float out = down->ProcessSample(0.0f, 1.0f);
  EXPECT_EQ(bitsOf(out), bitsOf(static_cast<float>(0.5 * static_cast<double>(even))));
}

// Both outputs of the upsampler and the downsampler's output settle to 1 for
// a constant 1: every allpass has unit gain at DC.
TEST(Resamplers, UnitGainAtDC) {
  for (double transition : {0.49, 0.24}) {
    auto [up, upErr] = NewAllpassUpsampler2x32(6, transition);
    auto [down, downErr] = NewAllpassDownsampler2x32(6, transition);
    ASSERT_FALSE(upErr);
    ASSERT_FALSE(downErr);
    float a = 0, b = 0, y = 0;
    for (int i = 0; i < 4000; ++i) {
      std::tie(a, b) = up->ProcessSample(1.0f);
      y = down->ProcessSample(1.0f, 1.0f);
    }
    EXPECT_NEAR(a, 1.0f, 1e-6f);
    EXPECT_NEAR(b, 1.0f, 1e-6f);
    EXPECT_NEAR(y, 1.0f, 1e-6f);
  }
}

TEST(Resamplers, ResetReproducesTheSameBits) {
  const std::vector<float> noise = testing::NoiseFloat(300);
  auto upMade = NewAllpassUpsampler2x32(6, 0.49);
  auto downMade = NewAllpassDownsampler2x32(6, 0.24);
  ASSERT_FALSE(upMade.second);
  ASSERT_FALSE(downMade.second);
  AllpassUpsampler2x32* up = upMade.first.get();
  AllpassDownsampler2x32* down = downMade.first.get();
  auto run = [&] {
    std::vector<uint32_t> out;
    for (float x : noise) {
      auto [a, b] = up->ProcessSample(x);
      out.push_back(bitsOf(a));
      out.push_back(bitsOf(b));
      out.push_back(bitsOf(down->ProcessSample(a, b)));
    }
    return out;
  };
  const std::vector<uint32_t> firstRun = run();
  up->Reset();
  down->Reset();
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(up->Stages()[i].previousInput, 0.0f);
    EXPECT_EQ(down->Stages()[i].previousOutput, 0.0f);
  }
  EXPECT_EQ(run(), firstRun);
}

// A plain cascade written out from the definition: one first-order allpass
// per coefficient (rounded to single precision), even and odd chains in
// ascending order, each stage computing in double and rounding once.
struct cascade {
  struct stage {
    double c;
    float x1 = 0.0f, y1 = 0.0f;
  };
  std::vector<stage> even, odd;
  explicit cascade(const std::vector<double>& coefficients) {
    for (size_t i = 0; i < coefficients.size(); ++i) {
      stage s{static_cast<double>(static_cast<float>(coefficients[i]))};
      (i % 2 == 0 ? even : odd).push_back(s);
    }
  }
  static float run(std::vector<stage>& chain, float x) {
    for (stage& s : chain) {
      const float y = static_cast<float>((static_cast<double>(x) - static_cast<double>(s.y1)) * s.c +
                                         static_cast<double>(s.x1));
      s.x1 = x;
      s.y1 = y;
      x = y;
    }
    return x;
  }
};

// Every sample of both resamplers equals the hand-written cascade bit for
// bit, over noise, so a change in stage order, routing or rounding made in
// every build still fails here.
TEST(Resamplers, BothMatchAPlainCascadeBitForBit) {
  const std::vector<float> noise = testing::NoiseFloat(96);
  for (auto [n, transition] : {std::pair{1, 0.1}, {2, 0.24}, {5, 0.05}, {6, 0.49}, {12, 0.01}}) {
    SCOPED_TRACE(::testing::Message() << "n " << n << " transition " << transition);
    auto [coefficients, err] = hilbert::DesignCoefficients(n, transition);
    ASSERT_FALSE(err);
    auto [up, upErr] = NewAllpassUpsampler2x32(n, transition);
    auto [down, downErr] = NewAllpassDownsampler2x32(n, transition);
    ASSERT_TRUE(up && down);
    cascade upRef(coefficients), downRef(coefficients);
    for (size_t i = 0; i + 1 < noise.size(); i += 2) {
      auto [first, second] = up->ProcessSample(noise[i]);
      EXPECT_EQ(bitsOf(first), bitsOf(cascade::run(upRef.even, noise[i]))) << i;
      EXPECT_EQ(bitsOf(second), bitsOf(cascade::run(upRef.odd, noise[i]))) << i;
      const float a = cascade::run(downRef.even, noise[i + 1]);
      const float b = cascade::run(downRef.odd, noise[i]);
      const float want = static_cast<float>(0.5 * (static_cast<double>(a) + static_cast<double>(b)));
      EXPECT_EQ(bitsOf(down->ProcessSample(noise[i], noise[i + 1])), bitsOf(want)) << i;
    }
  }
}

}  // namespace
}  // namespace corvex::dsp::resample
