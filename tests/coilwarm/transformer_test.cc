// The signal engine: its block paths against each other, silence and
// impulses per mode, the frequency mapping, reconfiguration and the exact
// settling of a quiet modeX86 engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "base/crmath/crmath.h"
#include "frequencies.h"
#include "signals.h"
#include "tests/coilwarm/reference/transformer_reference.h"
#include "transformer.h"

namespace {

using namespace coilwarm;
using coilwarm::testing::stereo;

constexpr int kEditions = 5;

std::unique_ptr<transformer> engineFor(int edition, double rate) {
  auto [engine, err] = newTransformer(rate, editions[edition]);
  EXPECT_FALSE(err) << err.Message();
  return std::move(engine);
}

uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The first index at which two outputs differ, for the failure message.
size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (bits(a[i]) != bits(b[i])) return i;
  }
  return std::min(a.size(), b.size());
}

enum class path { scalar, twoLane, twoLaneInPlace, scheduled, scheduledInPlace };

// Runs `in` through `engine` in blocks of varying length, changing the
// frequencies every few blocks; returns the output.
stereo run(transformer& engine, const stereo& in, path p, bool settle = false) {
  stereo out = in;
  size_t pos = 0;
  for (int block = 0; pos < in.size(); ++block) {
    const size_t n = std::min<size_t>(in.size() - pos, 1 + (block * 97) % 613);
    const double dc = (block / 5) % 2 == 0 ? 12.0 : 1.0 + (block % 7) * 14.0;
    const double damping = 10000.0 + (block / 3 % 4) * 2000.0;
    engine.configure(block % 4 != 3, dc, damping);
    const float* inL = in.left.data() + pos;
    const float* inR = in.right.data() + pos;
    float* outL = out.left.data() + pos;
    float* outR = out.right.data() + pos;
    switch (p) {
      case path::scalar:
        engine.processScalar(inL, inR, outL, outR, n);
        break;
      case path::twoLane:
        engine.processTwoLane(inL, inR, outL, outR, n);
        break;
      case path::twoLaneInPlace:  // `out` starts as a copy of `in`
        engine.processTwoLane(outL, outR, outL, outR, n);
        break;
      case path::scheduled:
        engine.processScheduled(inL, inR, outL, outR, n);
        break;
      case path::scheduledInPlace:
        engine.processScheduled(outL, outR, outL, outR, n);
        break;
    }
    if (settle) engine.settleQuietState();
    pos += n;
  }
  return out;
}

stereo programme(size_t quarter) {
  using namespace coilwarm::testing;
  return join(join(join(noise(quarter), sweep(quarter)), hot(quarter)), silence(quarter));
}

TEST(TransformerPaths, EveryPathAndInPlaceGiveTheScalarBits) {
  // Blocks of 1 to 613 frames: shorter and longer than every pipeline.
  const stereo in = programme(6000);
  for (int e = 0; e < kEditions; ++e) {
    for (double rate : {44100.0, 96000.0}) {
      auto reference = engineFor(e, rate);
      const stereo scalar = run(*reference, in, path::scalar);
      for (path p : {path::twoLane, path::twoLaneInPlace, path::scheduled, path::scheduledInPlace}) {
        SCOPED_TRACE(::testing::Message() << "edition " << e << " rate " << rate << " path "
                                          << static_cast<int>(p));
        auto engine = engineFor(e, rate);
        const stereo other = run(*engine, in, p);
        EXPECT_TRUE(sameBits(scalar.left, other.left)) << firstDifference(scalar.left, other.left);
        EXPECT_TRUE(sameBits(scalar.right, other.right)) << firstDifference(scalar.right, other.right);
      }
    }
  }
}

TEST(TransformerSilence, EachModeSettlesAsTheModelSays) {
  const stereo in = coilwarm::testing::silence(4000);
  const float halfOffset = static_cast<float>(0.5 * constants::kOffset);
  for (int e = 0; e < kEditions; ++e) {
    SCOPED_TRACE(::testing::Message() << "edition " << e);
    auto engine = engineFor(e, 48000.0);
    engine->configure(false, 12.0, 12000.0);
    stereo out = in;
    engine->processTwoLane(in.left.data(), in.right.data(), out.left.data(), out.right.data(),
                           in.size());
    for (const std::vector<float>* ch : {&out.left, &out.right}) {
      switch (editions[e].mode) {
        case processingMode::modeX86:
          for (size_t i = 0; i < 3; ++i) EXPECT_EQ(bits((*ch)[i]), 0u) << i;
          for (size_t i = 3; i < ch->size(); ++i) ASSERT_EQ((*ch)[i], halfOffset) << i;
          break;
        case processingMode::modeX64:
          EXPECT_NEAR(ch->back(), -0.01, 1e-4);
          EXPECT_EQ((*ch)[ch->size() - 2], ch->back()) << "constant";
          break;
        case processingMode::modeIsolating:
          // Two neighbours of -0.01f, alternating, from about sample 73 on.
          for (size_t i = 80; i < ch->size(); ++i) {
            ASSERT_TRUE(bits((*ch)[i]) == 0xBC23D709u || bits((*ch)[i]) == 0xBC23D70Bu) << i;
            ASSERT_NE(bits((*ch)[i]), bits((*ch)[i - 1])) << "alternates at " << i;
          }
          break;
      }
    }
  }
}

TEST(TransformerImpulse, ModeX86DelaysByThreeSamplesAndHalves) {
  // The response to a small impulse, over the response to silence: nothing
  // for three samples, then the chain's first value at half level.
  const size_t n = 64;
  stereo impulse = coilwarm::testing::silence(n), quiet = impulse;
  impulse.left[0] = 1e-3f;
  auto a = engineFor(0, 48000.0), b = engineFor(0, 48000.0);
  const stereo withImpulse = run(*a, impulse, path::scalar);
  const stereo without = run(*b, quiet, path::scalar);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(withImpulse.left[i], without.left[i]) << i;
  const double first = withImpulse.left[3] - without.left[3];
  EXPECT_GT(std::fabs(first), 0.0);
  // In the small-signal limit the chain up to the allpass branch passes the
  // impulse at about 0.967 * (0.5 + 0.5 * 0.5) * 0.99, times the product of
  // the three first allpass taps, and the output halves it.
  EXPECT_LT(std::fabs(first), 0.5 * 1e-3);
}

TEST(TransformerFrequencies, EndPointsAndDefaultSnaps) {
  const double dcDefault = corvex::crmath::log1p(100.0 * 11.0 / 99.0) / corvex::crmath::log1p(100.0);
  EXPECT_EQ(dcFrequency(0.0, dcDefault), 1.0);
  EXPECT_EQ(dcFrequency(1.0, dcDefault), 100.0);
  EXPECT_EQ(dcFrequency(dcDefault, dcDefault), 12.0);
  // Values that round to the same single-precision number snap too.
  EXPECT_EQ(dcFrequency(std::nextafter(dcDefault, 1.0), dcDefault), 12.0);
  EXPECT_EQ(dcFrequency(dcDefault + 1e-9, dcDefault), 12.0);
  EXPECT_NE(dcFrequency(dcDefault + 1e-6, dcDefault), 12.0);
  // The curve alone lands just below 12.
  EXPECT_LT(toSingle(1 + 99 * unitRange(dcDefault, 100)), 12.0);
  EXPECT_GT(toSingle(1 + 99 * unitRange(dcDefault, 100)), 11.99);
  for (double k : {2.0, 100.0}) {
    EXPECT_EQ(unitRange(0.0, k), 0.0);
    EXPECT_NEAR(unitRange(1.0, k), 1.0, 1e-7);
  }
  EXPECT_EQ(unitRange(0.3, 100), unitRange(static_cast<float>(0.3), 100)) << "input rounded first";

  const double isolatingDefault = corvex::crmath::log1p(2.0 / 3.0) / corvex::crmath::log1p(2.0);
  const struct {
    int edition;
    double d;
    bool edited;
    bool assigned;
    double frequency;
  } cases[] = {
      {2, 0.0, false, false, 12000.0},  // never touched: the fixed 12 kHz
      {3, 0.0, false, false, 12000.0},
      {2, 0.0, true, true, 10000.0},
      {3, 1.0, false, true, 16000.0},   // moved off 0: assigned without an edit mark
      {2, 0.0, true, true, 10000.0},
      {4, 0.0, false, true, 10000.0},
      {4, 1.0, false, true, 16000.0},
      {4, isolatingDefault, false, true, 12000.0},
      {4, std::nextafter(isolatingDefault, 0.0), false, true, 12000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "edition " << c.edition << " d " << c.d);
    const double def = c.edition == 4 ? isolatingDefault : 0.0;
    const dampingSetting s = dampingFrequency(editions[c.edition], c.d, def, c.edited);
    EXPECT_EQ(s.assigned, c.assigned);
    EXPECT_EQ(s.frequency, c.frequency);
  }
  // In editions 2 and 3 the same value comes from the curve (which lands
  // on 12000 at single precision anyway).
  EXPECT_NEAR(dampingFrequency(editions[2], isolatingDefault, 0.0, true).frequency, 12000.0, 0.01);
}

firstOrder configured(bool highPass, double rate, double f) {
  firstOrder s;
  s.configure(highPass, rate, f);
  return s;
}

void expectCoefficients(const firstOrder& actual, const firstOrder& expected) {
  EXPECT_EQ(actual.gain, expected.gain);
  EXPECT_EQ(actual.pole, expected.pole);
}

TEST(TransformerConfigure, DetuneAssignmentAndChangesOnly) {
  auto engine = engineFor(2, 48000.0);
  engine->configure(false, 12.0, 12000.0);
  const auto& ch = engine->channels;
  expectCoefficients(ch[0].high, configured(true, 48000, 12.0));
  expectCoefficients(ch[1].high, configured(true, 48000, toSingle(1.02 * 12.0)));
  expectCoefficients(ch[0].low, configured(false, 48000, 12000.0));
  expectCoefficients(ch[1].low, configured(false, 48000, 12000.0));  // unassigned: no detune
  EXPECT_EQ(engine->reconfigurations(), 1);

  engine->configure(false, 12.0, 12000.0);
  EXPECT_EQ(engine->reconfigurations(), 1) << "nothing changed";
  engine->configure(true, 12.0, 12000.0);
  EXPECT_EQ(engine->reconfigurations(), 2) << "the assignment alone changed";
  expectCoefficients(ch[1].low, configured(false, 48000, toSingle(0.98 * 12000.0)));
  engine->configure(true, 12.0, 12000.0);
  EXPECT_EQ(engine->reconfigurations(), 2) << "assigned, and nothing changed";

  engine->configure(true, 12.0, 10000.0);
  expectCoefficients(ch[0].low, configured(false, 48000, 10000.0));
  expectCoefficients(ch[1].low, configured(false, 48000, toSingle(0.98 * 10000.0)));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  engine->configure(true, nan, 10000.0);
  engine->configure(true, nan, 10000.0);
  EXPECT_EQ(engine->reconfigurations(), 5) << "NaN never matches";

  // The filter memories survive reconfiguration.
  engine->channels[0].high.state = 0.25;
  engine->configure(true, 50.0, 10000.0);
  EXPECT_EQ(engine->channels[0].high.state, 0.25);
}

TEST(TransformerConfigure, FirstOrderLimitsAndTheQuarterRateLowPass) {
  // At or above 0.499999 of the rate the section sits at 0.499999.
  expectCoefficients(configured(false, 48000, 0.6 * 48000), configured(false, 48000, 0.499999 * 48000));
  expectCoefficients(configured(true, 48000, 1e9), configured(true, 48000, 0.499999 * 48000));
  EXPECT_NE(configured(false, 48000, 0.49 * 48000).pole, configured(false, 48000, 0.5 * 48000).pole);
  EXPECT_LT(configured(false, 48000, 1e9).pole, 0.0);
  EXPECT_GE(configured(false, 48000, 1e9).pole, -1.0);

  const firstOrder quarter = configured(false, 48000, 12000);
  EXPECT_NEAR(quarter.gain, 0.5, 1e-15);
  EXPECT_NEAR(quarter.pole, 0.0, 1e-15);
  // A tiny frequency keeps the pole strictly inside the unit circle: from
  // rates of about 5e16 Hz on, (1 - t) / (1 + t) rounds to 1 and the pole
  // is the largest double below 1; below that it is its own value.
  EXPECT_LT(configured(true, 3.4e38, 1.0).pole, 1.0);
  const double largestBelowOne = std::nextafter(1.0, 0.0);
  EXPECT_EQ(configured(true, 1e17, 1.0).pole, largestBelowOne);
  EXPECT_EQ(configured(false, 1e17, 1.0).pole, largestBelowOne);
  EXPECT_LT(configured(true, 1e16, 1.0).pole, largestBelowOne);
}

TEST(TransformerConfigure, GainAndPoleAreTheReferenceModelsBits) {
  // The damping range, where a differently written low-pass gain (such as
  // t / (1 + t)) is one ulp off for about a third of the frequencies, and
  // the DC range; at the common rates and the two where 16 kHz damping
  // meets the 0.499999 cap (32 and 22.05 kHz).
  int lowPassChecked = 0;
  for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0}) {
    for (double f = 10000.0; f <= 16000.0; f += 37.0) {
      SCOPED_TRACE(::testing::Message() << "low-pass " << f << " Hz at " << rate);
      const firstOrder ours = configured(false, rate, toSingle(f));
      const auto model = coilwarm_reference::firstOrderCoefficients(false, rate, toSingle(f));
      ASSERT_EQ(std::memcmp(&ours.gain, &model.gain, sizeof(double)), 0) << ours.gain << " vs " << model.gain;
      ASSERT_EQ(std::memcmp(&ours.pole, &model.pole, sizeof(double)), 0) << ours.pole << " vs " << model.pole;
      ++lowPassChecked;
    }
    for (double f = 1.0; f <= 102.0; f += 0.73) {
      SCOPED_TRACE(::testing::Message() << "high-pass " << f << " Hz at " << rate);
      const firstOrder ours = configured(true, rate, toSingle(f));
      const auto model = coilwarm_reference::firstOrderCoefficients(true, rate, toSingle(f));
      ASSERT_EQ(std::memcmp(&ours.gain, &model.gain, sizeof(double)), 0);
      ASSERT_EQ(std::memcmp(&ours.pole, &model.pole, sizeof(double)), 0);
    }
  }
  EXPECT_GT(lowPassChecked, 900);
}

TEST(TransformerQuiet, SettlingAfterALongSilenceChangesNoBit) {
  // Signal, a silence long enough for the DC filter to reach the subnormal
  // range (about 9 s at 48 kHz), then the smallest inputs there are, then
  // signal again: an engine that settles its quiet state after every block
  // and one that never does give the same bits.
  using namespace coilwarm::testing;
  stereo tiny = silence(256);
  const float smallest = std::numeric_limits<float>::denorm_min();
  for (size_t i = 0; i < tiny.size(); ++i) {
    tiny.left[i] = i % 3 == 0 ? smallest : 0.0f;
    tiny.right[i] = i % 5 == 0 ? -std::numeric_limits<float>::min() : 0.0f;
  }
  const stereo in = join(join(join(noise(4800), silence(48000 * 12)), tiny), noise(4800, 99u));
  for (int e : {0, 2}) {
    SCOPED_TRACE(::testing::Message() << "edition " << e);
    auto settling = engineFor(e, 48000.0), plain = engineFor(e, 48000.0);
    const stereo a = run(*settling, in, path::twoLane, true);
    const stereo b = run(*plain, in, path::scalar, false);
    EXPECT_TRUE(sameBits(a.left, b.left)) << firstDifference(a.left, b.left);
    EXPECT_TRUE(sameBits(a.right, b.right)) << firstDifference(a.right, b.right);
    // The unsettled engine really was subnormal when the silence ended.
    auto probe = engineFor(e, 48000.0);
    const stereo head = join(noise(4800), silence(48000 * 12));
    run(*probe, head, path::scalar, false);
    const double state = probe->channels[0].high.state;
    EXPECT_NE(state, 0.0);
    EXPECT_LT(std::fabs(state), std::numeric_limits<double>::min());
    EXPECT_TRUE(probe->settleQuietState());
  }
}

TEST(TransformerQuiet, OnlyModeX86EverSettles) {
  for (int e : {1, 3, 4}) {
    auto engine = engineFor(e, 48000.0);
    engine->channels[0].high.state = 1e-310;
    EXPECT_FALSE(engine->settleQuietState());
    EXPECT_EQ(engine->channels[0].high.state, 1e-310);
  }
  auto engine = engineFor(0, 48000.0);
  engine->channels[0].high.state = 1e-310;
  engine->channels[1].low.state = 1e-300;  // one normal memory: nothing is touched
  EXPECT_FALSE(engine->settleQuietState());
  EXPECT_EQ(engine->channels[0].high.state, 1e-310);
  engine->channels[1].low.state = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(engine->settleQuietState());
  engine->channels[1].low.state = -1e-320;
  EXPECT_TRUE(engine->settleQuietState());
  EXPECT_EQ(engine->channels[0].high.state, 0.0);
  EXPECT_EQ(engine->channels[1].low.state, 0.0);
  EXPECT_FALSE(engine->settleQuietState()) << "already exact zeros";
}

TEST(TransformerQuiet, ANormalOddBranchMemoryKeepsTheEngineAsItIs) {
  // Subnormal first-order states everywhere, one normal memory in a section
  // of the odd upsampling branch (the one modeX86 runs): nothing settles.
  for (int section = 0; section < 3; ++section) {
    for (bool inD1 : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "section " << section << (inD1 ? " d1" : " d0"));
      auto engine = engineFor(0, 48000.0);
      for (transformerChannel& c : engine->channels) {
        c.high.state = 1e-310;
        c.low.state = -2e-315;
      }
      corvex::dsp::biquad::Section& s = engine->channels[1].up.branches[1][section];
      (inD1 ? s.d1 : s.d0) = 1e-200;
      EXPECT_FALSE(engine->settleQuietState());
      EXPECT_EQ((inD1 ? s.d1 : s.d0), 1e-200);
      EXPECT_EQ(engine->channels[0].high.state, 1e-310);
      EXPECT_EQ(engine->channels[1].low.state, -2e-315);
    }
  }
}

// --- recovery from non-finite memories ---------------------------------------

// Calls f on every memory of an engine (double& or float&), in a fixed order.
template <typename Engine, typename F>
void forEachMemory(Engine& t, F f) {
  for (auto& c : t.channels) {
    f(c.high.state);
    f(c.low.state);
    for (auto& d : c.delay) f(d);
    for (auto* pair : {&c.up, &c.down}) {
      for (auto& branch : pair->branches) {
        for (auto& s : branch) {
          f(s.d0);
          f(s.d1);
        }
      }
    }
    if (c.cascade) {
      for (auto* stages : {&c.cascade->up1->Stages(), &c.cascade->up2->Stages(), &c.cascade->down1->Stages(),
                           &c.cascade->down2->Stages()}) {
        for (size_t i = 0; i < stages->size(); ++i) {
          f((*stages)[i].previousInput);
          f((*stages)[i].previousOutput);
        }
      }
    }
  }
}

std::vector<double> memories(const transformer& t) {
  std::vector<double> m;
  forEachMemory(t, [&m](const auto& v) { m.push_back(v); });
  return m;
}

bool allFinite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

TEST(TransformerRecovery, OneBadSampleIsGoneAfterItsBlockInEveryMode) {
  // Per mode, a NaN, an infinity or a sample too large for a single-
  // precision rounding in the middle of the second block: that block's
  // output is the engine's own, and the third block is exactly what a new
  // engine makes of it. Blocks of 20 frames run the two-lane path, of 512
  // the scheduled one.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (int e : {0, 1, 4}) {
    for (float bad : {nan, inf, -inf, 1e30f}) {
      for (size_t n : {size_t{20}, size_t{512}}) {
        SCOPED_TRACE(::testing::Message() << "edition " << e << " bad " << bad << " block " << n);
        const bool overflows = bad == 1e30f;
        // 1e30 overflows only where the shaper runs in single precision.
        const bool leavesNonFinite = !overflows || editions[e].mode == processingMode::modeIsolating;
        const stereo first = coilwarm::testing::noise(n, 1u);
        stereo second = coilwarm::testing::noise(n, 2u);
        second.left[n / 2] = bad;
        const stereo third = coilwarm::testing::noise(n, 3u);

        auto engine = engineFor(e, 48000.0), unrecovered = engineFor(e, 48000.0),
             fresh = engineFor(e, 48000.0);
        for (transformer* t : {engine.get(), unrecovered.get(), fresh.get()}) t->configure(true, 12.0, 12000.0);
        auto block = [n](transformer& t, const stereo& in) {
          stereo out = in;
          t.process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), n);
          return out;
        };
        block(*engine, first);
        block(*unrecovered, first);
        EXPECT_FALSE(engine->recoverNonFinite()) << "finite memories are left alone";
        const stereo bad2 = block(*engine, second);
        const stereo plain2 = block(*unrecovered, second);
        EXPECT_TRUE(sameBits(bad2.left, plain2.left));
        EXPECT_TRUE(sameBits(bad2.right, plain2.right));
        const std::vector<double> before = memories(*engine);
        EXPECT_EQ(allFinite(before), !leavesNonFinite);
        EXPECT_EQ(engine->recoverNonFinite(), leavesNonFinite);
        if (!leavesNonFinite) {
          // Huge but finite: kept bit for bit, as finite memories always are.
          EXPECT_EQ(std::memcmp(before.data(), memories(*engine).data(), before.size() * sizeof(double)), 0);
          continue;
        }
        EXPECT_EQ(memories(*engine), memories(*fresh));
        const stereo recovered = block(*engine, third);
        const stereo clean = block(*fresh, third);
        EXPECT_TRUE(sameBits(recovered.left, clean.left)) << firstDifference(recovered.left, clean.left);
        EXPECT_TRUE(sameBits(recovered.right, clean.right)) << firstDifference(recovered.right, clean.right);
        const stereo stuck = block(*unrecovered, third);
        EXPECT_FALSE(std::isfinite(stuck.left.back()) && std::isfinite(stuck.right.back()))
            << "without recovery the engine stays broken";
        // The coefficients stay.
        EXPECT_EQ(engine->channels[1].low.gain, fresh->channels[1].low.gain);
        EXPECT_EQ(engine->reconfigurations(), 1);
      }
    }
  }
}

TEST(TransformerRecovery, EveryMemoryIsWatched) {
  // Any one memory of either channel non-finite: every memory back to zero.
  // Huge finite memories: nothing is touched.
  for (int e : {0, 1, 4}) {
    const size_t count = memories(*engineFor(e, 48000.0)).size();
    for (size_t k = 0; k < count; ++k) {
      for (double bad : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(::testing::Message() << "edition " << e << " memory " << k << " " << bad);
        auto engine = engineFor(e, 48000.0);
        size_t i = 0;
        forEachMemory(*engine, [&](auto& v) {
          using T = std::remove_reference_t<decltype(v)>;
          v = static_cast<T>(i++ == k ? bad : 0.25);
        });
        EXPECT_TRUE(engine->recoverNonFinite());
        for (double v : memories(*engine)) ASSERT_EQ(v, 0.0);
      }
    }
    auto engine = engineFor(e, 48000.0);
    forEachMemory(*engine, [](auto& v) { v = std::numeric_limits<std::remove_reference_t<decltype(v)>>::max(); });
    const std::vector<double> before = memories(*engine);
    EXPECT_FALSE(engine->recoverNonFinite());
    EXPECT_EQ(memories(*engine), before);
  }
}

TEST(TransformerRecovery, AnyNonFiniteOutputSampleResetsTheMemories) {
  // Finite memories (a quarter each) and one bad output sample in either
  // channel, at the first, a middle or the last frame: every memory back
  // to zero. All output finite: nothing is touched.
  constexpr size_t n = 40;
  const float bads[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()};
  for (int e : {0, 1, 4}) {
    auto quarter = [](auto& v) { v = static_cast<std::remove_reference_t<decltype(v)>>(0.25); };
    std::vector<float> left(n, 0.5f), right(n, -0.5f);
    auto engine = engineFor(e, 48000.0);
    forEachMemory(*engine, quarter);
    const std::vector<double> before = memories(*engine);
    EXPECT_FALSE(engine->recoverNonFinite(left.data(), right.data(), n));
    EXPECT_EQ(memories(*engine), before);
    for (bool inRight : {false, true}) {
      for (size_t at : {size_t{0}, n / 2, n - 1}) {
        for (float bad : bads) {
          SCOPED_TRACE(::testing::Message() << "edition " << e << (inRight ? " right " : " left ") << at << " " << bad);
          std::vector<float> l = left, r = right;
          (inRight ? r : l)[at] = bad;
          forEachMemory(*engine, quarter);
          EXPECT_TRUE(engine->recoverNonFinite(l.data(), r.data(), n));
          for (double v : memories(*engine)) ASSERT_EQ(v, 0.0);
        }
      }
    }
  }
}

TEST(TransformerShape, TinyInputsGiveExactlyTheOffset) {
  // The fact the quiet settling rests on.
  for (double y : {0.0, -0.0, 1e-300, -1e-300, 4.9e-324, 2.2e-308, 1e-19}) {
    EXPECT_EQ(shape(y), constants::kOffset) << y;
  }
  EXPECT_NE(shape(1e-17), constants::kOffset);
}

}  // namespace
