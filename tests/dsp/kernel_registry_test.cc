/*
 * Tests how kernels are registered and chosen, then runs the usable ones against
 * Section::ProcessSample and compares samples and final state by bits. Tests of the built-in
 * kernels share the process-wide Global registry and fill it through builtinEntries, so each can
 * run alone or in any order. The priority and threading tests use a local OpRegistry with a
 * placeholder kernel, which keeps their entries out of Global.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "dsp/arch/cpu_features.h"
#include "dsp/arch/kernels.h"
#include "dsp/arch/registry.h"
#include "dsp/filter/biquad/kernels.h"
#include "dsp/filter/biquad/section.h"
#include "tests/dsp/signals.h"

namespace corvex::dsp::arch {
namespace {

// Bits also let NaN results be compared, since a NaN never equals itself as a double.
uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

std::vector<OpEntry> builtinEntries() {
  biquad::RegisterBuiltinKernels();
  return Global.Entries();
}

TEST(KernelRegistry, StartUpRegistersInOrderOnce) {
  biquad::RegisterBuiltinKernels();  // a second call adds nothing
  const std::vector<OpEntry> entries = builtinEntries();
  const struct {
    const char* name;
    int level, priority;
  } want[] = {{"avx2", 3, 20}, {"sse2", 1, 10}, {"generic", 0, 0}};
  // Must be fatal: the loop below indexes want by the registry's size and would read past its end
  // if there were more entries.
  ASSERT_EQ(entries.size(), std::size(want));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].Name, want[i].name);
    EXPECT_EQ(entries[i].SIMDLevel, want[i].level);
    EXPECT_EQ(entries[i].Priority, want[i].priority);
    EXPECT_NE(entries[i].ProcessBlock, nullptr);
  }
}

TEST(KernelRegistry, LookupHonoursTheFeatureMask) {
  builtinEntries();
  const struct {
    CpuFeatures features;
    const char* want;
  } cases[] = {
      {kCpuNone, "generic"},
      {kCpuSSE2, "sse2"},
      {kCpuSSE2 | kCpuAVX2, "avx2"},
      {kCpuAVX2, "generic"},  // AVX2 without SSE2 is no real CPU; stay safe
  };
  for (const auto& c : cases) {
    std::optional<OpEntry> e = Global.Lookup(c.features);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->Name, c.want) << "features " << c.features;
    // Checks the level as well as the name, so a wide kernel registered under another name is
    // still caught.
    if (!(c.features & kCpuAVX2)) {
      EXPECT_LT(e->SIMDLevel, 3) << "a CPU without AVX2 got an AVX2 kernel";
    }
  }
  // This machine: the best kernel its detected features allow.
  std::optional<OpEntry> best = Global.Best();
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->Name, Global.Lookup(DetectCpuFeatures())->Name);
}

// Leaves the samples alone and hands the state back; the registry tests only need a valid function
// pointer.
ProcessBlockFn const kDummy = [](const Coefficients&, double d0, double d1, std::span<double>) {
  return BlockState{d0, d1};
};

TEST(KernelRegistry, PriorityTiesAndTheOutOfDateChoice) {
  OpRegistry r;
  // An empty registry answers with no value, even when the features are plentiful.
  EXPECT_FALSE(r.Lookup(kCpuSSE2 | kCpuAVX2).has_value());
  EXPECT_FALSE(r.Best().has_value());

  r.Register("first", 0, 5, kDummy);
  r.Register("tie", 0, 5, kDummy);        // equal priority: the earlier stays
  r.Register("wide", 7, 99, kDummy);      // a level no CPU reaches
  // "wide" loses despite priority 99, because level rules it out before priority counts. Asking
  // here also makes the registry settle on a choice, without which the next check could not show
  // that Register replaces it.
  EXPECT_EQ(r.Best()->Name, "first");
  r.Register("better", 0, 6, kDummy);     // clears the remembered choice
  EXPECT_EQ(r.Best()->Name, "better");
  EXPECT_EQ(r.Entries().size(), 4u);
}

// The reader ignores its results; the point is that lookups and registrations overlap, which a
// thread sanitizer can check. Priorities rise with i, so each new entry displaces the previous
// best and the last one, k199, must win.
TEST(KernelRegistry, ConcurrentRegisterAndLookup) {
  OpRegistry r;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      (void)r.Lookup(kCpuSSE2);
      (void)r.Best();
      (void)r.Entries();
    }
  });
  for (int i = 0; i < 200; ++i) {
    std::string name = std::to_string(i);
    r.Register(name.insert(0, 1, 'k'), 0, i, kDummy);
  }
  // The reader loops until this is set, and it must be joined before r and stop go out of scope.
  stop.store(true);
  reader.join();
  EXPECT_EQ(r.Best()->Name, "k199");
}

// Every kernel the CPU can run gives exactly the bits of ProcessSample, for
// each length around the unrolling factors and for awkward values.
TEST(Kernels, MatchProcessSampleBitForBit) {
  const int maxLevel = MaxSIMDLevel(DetectCpuFeatures());
  const double inf = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const biquad::Coefficients sets[] = {
      {0.25, 1.0, 0.0, 0.25, 0.0},
      {0.0675, 0.135, 0.0675, -1.1429805025399011, 0.41280159809618877},
      {1.0, -1.8, 0.81, 1.7, 0.72250001},
      {-0.0, 0.0, -0.0, 0.0, -0.0},  // signs of zero must survive
      {1e-300, 3e-310, 1e-308, 0.5, 1e-5},  // subnormal products, no flushing
  };
  const std::vector<double> noise = testing::NoiseDouble(80);
  std::vector<std::vector<double>> signals;
  // Length 0 must return the state it was given, bit for bit.
  for (size_t len : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 63, 64, 65, 80}) {
    signals.emplace_back(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(len));
  }
  // The infinity comes last, so it shows up in the final state too: with B2 = 0, the product 0 *
  // inf is NaN.
  signals.push_back({-0.0, -0.0, 0.0, -0.0, tiny, -tiny, 1e308, -1e308, inf});

  int kernelsRun = 0;
  for (const OpEntry& e : builtinEntries()) {
    if (e.SIMDLevel > maxLevel) {
      std::printf("skipping %s: this CPU lacks it\n", e.Name.c_str());
      continue;
    }
    ++kernelsRun;
    for (const biquad::Coefficients& c : sets) {
      const Coefficients k{c.B0, c.B1, c.B2, c.A1, c.A2};
      // The start value can decide the sign of a zero result: -0.0 + 0.0 is 0.0, but -0.0 + -0.0
      // is -0.0.
      for (const double d0 : {0.0, -0.0, 0.375}) {
        for (const std::vector<double>& x : signals) {
          biquad::Section s(c);
          s.d0 = d0;
          s.d1 = -0.0;
          std::vector<double> want;
          for (double v : x) want.push_back(s.ProcessSample(v));
          // The kernel works in place, so it gets a copy and x stays intact for the next kernel.
          std::vector<double> got = x;
          BlockState st = e.ProcessBlock(k, d0, -0.0, got);
          ASSERT_EQ(got.size(), want.size());
          for (size_t i = 0; i < got.size(); ++i) {
            // Stops at the first mismatch, because the filter feeds its output back and later
            // samples would mostly repeat the same error.
            ASSERT_EQ(bitsOf(got[i]), bitsOf(want[i]))
                << e.Name << " length " << x.size() << " sample " << i;
          }
          EXPECT_EQ(bitsOf(st.d0), bitsOf(s.d0)) << e.Name << " length " << x.size();
          EXPECT_EQ(bitsOf(st.d1), bitsOf(s.d1)) << e.Name << " length " << x.size();
        }
      }
    }
  }
  // Keeps the test from passing when every kernel was skipped and nothing was compared.
  EXPECT_GE(kernelsRun, 1);
}

}  // namespace
}  // namespace corvex::dsp::arch
