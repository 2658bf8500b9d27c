// Renders every edition of the built bundle through the real process call
// (noise, a sweep and a hot signal at 44.1 and 96 kHz, with automation) and
// writes one FNV-1a digest per 4096 output frames of each channel, one per
// line, to the file named by CORVEX_COILWARM_DUMP. scripts/dsp-compare.sh
// runs it in several build folders and requires identical files; without
// the variable it only renders (every build's test run covers it).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coilwarm_render.h"
#include "tests/coilwarm/reference/transformer_reference.h"

namespace {

using namespace corvex::testing::coilwarm_render;
using corvex::testing::BundleFixture;

uint64_t fnv1a(const float* data, size_t n) {
  uint64_t h = 14695981039346656037ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n * sizeof(float); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

TEST(CoilwarmDump, EveryEditionRenders) {
  using namespace coilwarm::testing;
  const char* path = std::getenv("CORVEX_COILWARM_DUMP");
  FILE* file = path != nullptr ? std::fopen(path, "w") : nullptr;
  ASSERT_TRUE(path == nullptr || file != nullptr) << path;
  BundleFixture bundle(COILWARM_BUNDLE);
  for (double rate : {44100.0, 96000.0}) {
    const size_t second = static_cast<size_t>(rate);
    const stereo in = join(join(noise(second), sweep(second)), hot(second / 2));
    for (int e = 0; e < 5; ++e) {
      const auto points = automation(e, in.size(), 512, coilwarm_reference::dcDefaultNormalized(),
                                     coilwarm_reference::dampingDefaultNormalized(e), 11u + e);
      const stereo out = render(bundle, e, rate, 512, in, points);
      for (size_t start = 0; start < out.size(); start += 4096) {
        const size_t n = std::min<size_t>(4096, out.size() - start);
        if (file != nullptr) {
          std::fprintf(file, "%s %.0f %zu %016" PRIx64 " %016" PRIx64 "\n", kClassNames[e], rate,
                       start, fnv1a(out.left.data() + start, n), fnv1a(out.right.data() + start, n));
        }
      }
    }
  }
  if (file != nullptr) std::fclose(file);
}

}  // namespace
