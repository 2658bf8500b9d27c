// Every edition through the real process call against the plain reference
// model in the test tree, bit for bit: noise, a sweep and a hot signal at
// 22.05, 32, 44.1, 48 and 96 kHz (at the two lowest, damping frequencies
// reach the first-order sections' cap of 0.499999 of the rate), with the
// DC parameter (and damping where there is one) automated at pseudo-random
// sample offsets. The reference sees the same automation as the chunks the
// process call cuts: each change takes effect at its sample.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "coilwarm_render.h"
#include "tests/coilwarm/reference/transformer_reference.h"

namespace {

using namespace corvex::testing::coilwarm_render;
using corvex::testing::BundleFixture;

stereo referenceRender(int edition, double rate, const stereo& in, const std::vector<point>& points) {
  coilwarm_reference::Reference ref(edition, rate);
  stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
  double dc = coilwarm_reference::dcDefaultNormalized();
  double damping = coilwarm_reference::dampingDefaultNormalized(edition);
  bool edited = false;
  size_t a = 0, next = 0;
  auto run = [&](size_t b) {
    if (a < b) {
      ref.processBlock(dc, damping, edited, in.left.data() + a, in.right.data() + a,
                       out.left.data() + a, out.right.data() + a, b - a);
    }
    a = b;
  };
  // The chunks of one block end at the block's end; the reference keeps its
  // memories across, so only the change points cut it.
  for (; next < points.size(); ++next) {
    run(points[next].frame);
    const point& p = points[next];
    if (p.id == 0) dc = p.value;
    if (p.id == 1) {
      damping = p.value;
      edited = edited || edition == 2 || edition == 3;  // unassigned until touched
    }
  }
  run(in.size());
  return out;
}

size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return i;
  }
  return a.size();
}

TEST(CoilwarmReference, EveryEditionMatchesBitForBit) {
  using namespace coilwarm::testing;
  BundleFixture bundle(COILWARM_BUNDLE);
  for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 96000.0}) {
    const size_t second = static_cast<size_t>(rate);
    const stereo in = join(join(noise(second / 2), sweep(second / 2)), hot(second / 4));
    for (int e = 0; e < 5; ++e) {
      SCOPED_TRACE(::testing::Message() << kClassNames[e] << " at " << rate);
      const std::vector<point> points =
          automation(e, in.size(), 512, coilwarm_reference::dcDefaultNormalized(),
                     coilwarm_reference::dampingDefaultNormalized(e), 7u + e);
      const stereo plugin = render(bundle, e, rate, 512, in, points);
      const stereo reference = referenceRender(e, rate, in, points);
      const size_t left = firstDifference(plugin.left, reference.left);
      const size_t right = firstDifference(plugin.right, reference.right);
      EXPECT_EQ(left, in.size()) << "left differs first at " << left << ": " << plugin.left[left]
                                 << " vs " << reference.left[left];
      EXPECT_EQ(right, in.size()) << "right differs first at " << right;
    }
  }
}

TEST(CoilwarmReference, TheQuietTailMatchesBitForBit) {
  // A signal, 12 s of silence (modeX86's memories reach the subnormal range
  // after about 9 s, and the processor then settles them to zero), the
  // smallest inputs there are, then a signal again: still the reference's
  // bits, which never settles anything.
  using namespace coilwarm::testing;
  stereo tiny = silence(512);
  for (size_t i = 0; i < tiny.size(); i += 3) {
    tiny.left[i] = std::numeric_limits<float>::denorm_min();
    tiny.right[i] = -std::numeric_limits<float>::denorm_min() * static_cast<float>(i % 7);
  }
  const stereo in = join(join(join(noise(4800), silence(48000 * 12)), tiny), noise(4800, 5u));
  BundleFixture bundle(COILWARM_BUNDLE);
  for (int e : {0, 2}) {
    SCOPED_TRACE(kClassNames[e]);
    const stereo plugin = render(bundle, e, 48000.0, 512, in, {});
    const stereo reference = referenceRender(e, 48000.0, in, {});
    EXPECT_EQ(firstDifference(plugin.left, reference.left), in.size());
    EXPECT_EQ(firstDifference(plugin.right, reference.right), in.size());
  }
}

TEST(CoilwarmReference, AHugeFiniteSampleEndsWithTheFirstNonFiniteBlock) {
  // Through the process call, every edition, blocks of 20 (two-lane path)
  // and 512 (scheduled): one huge finite sample, and the block after the
  // first one holding a non-finite sample is a new instance's first block
  // of the same input; nothing non-finite after it. The double-precision
  // editions overflow only in their output rounding.
  using namespace coilwarm::testing;
  BundleFixture bundle(COILWARM_BUNDLE);
  constexpr size_t kBlocks = 6;
  for (int e = 0; e < 5; ++e) {
    for (float bad : {1e20f, 1e38f, -1e38f, std::numeric_limits<float>::max()}) {
      for (size_t n : {size_t{20}, size_t{512}}) {
        SCOPED_TRACE(::testing::Message() << kClassNames[e] << " bad " << bad << " block " << n);
        stereo in = noise(kBlocks * n, 11u);
        in.right[n + 7] = bad;
        const stereo out = render(bundle, e, 48000.0, n, in, {});
        auto nonFinite = [&](size_t b) {
          for (size_t i = b * n; i < (b + 1) * n; ++i) {
            if (!std::isfinite(out.left[i]) || !std::isfinite(out.right[i])) return true;
          }
          return false;
        };
        size_t first = 1;
        while (first < kBlocks && !nonFinite(first)) ++first;
        if (e != 4) {
          EXPECT_LT(first, kBlocks - 1) << "overflows in the single-precision rounding";
        }
        if (first >= kBlocks - 1) continue;
        const size_t next = (first + 1) * n;
        const stereo slice{{in.left.begin() + next, in.left.begin() + next + n},
                           {in.right.begin() + next, in.right.begin() + next + n}};
        const stereo fresh = render(bundle, e, 48000.0, n, slice, {});
        EXPECT_TRUE(std::equal(fresh.left.begin(), fresh.left.end(), out.left.begin() + next));
        EXPECT_TRUE(std::equal(fresh.right.begin(), fresh.right.end(), out.right.begin() + next));
        for (size_t b = first + 1; b < kBlocks; ++b) EXPECT_FALSE(nonFinite(b)) << "block " << b;
      }
    }
  }
}

}  // namespace
