// A render host for comparing builds across platforms: renders every
// edition through the built bundle at 44.1 and 96 kHz, three ways (the
// defaults, values set at the start, and sample-accurate automation in
// the middle of blocks), and writes each output as raw interleaved float32
// to the folder named by CORVEX_COILWARM_RENDER_DIR, as
// EDITION-RATE-SCENARIO.f32 (EDITION 0..4).
//
// The automation scripts are written beside them as points-EDITION-RATE.txt
// (frame, parameter, value in hexadecimal floating point) by the first run
// and read back by every later run into the same folder: the defaults in
// them come from this machine's C library, and a build on another platform
// must be given the same input bits. scripts/windows-check.sh runs the Linux
// build, then the Windows build under Wine, then compares.
// Without the variable it renders and writes nothing.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/format.h"
#include "coilwarm_render.h"
#include "tests/coilwarm/reference/transformer_reference.h"

namespace {

using namespace corvex::testing::coilwarm_render;
using corvex::testing::BundleFixture;
using coilwarm::testing::stereo;
using corvex::Sprintf;

std::vector<point> loadOrSavePoints(const std::string& path, const std::vector<point>& made) {
  if (FILE* in = std::fopen(path.c_str(), "r")) {
    std::vector<point> read;
    size_t frame = 0;
    unsigned id = 0;
    double value = 0;
    while (std::fscanf(in, "%zu %u %la", &frame, &id, &value) == 3) read.push_back({frame, id, value});
    std::fclose(in);
    return read;
  }
  if (FILE* out = std::fopen(path.c_str(), "w")) {
    for (const point& p : made) std::fprintf(out, "%zu %u %a\n", p.frame, static_cast<unsigned>(p.id), p.value);
    std::fclose(out);
  }
  return made;
}

bool writeInterleaved(const std::string& path, const stereo& s) {
  std::vector<float> frames(2 * s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    frames[2 * i] = s.left[i];
    frames[2 * i + 1] = s.right[i];
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = std::fwrite(frames.data(), sizeof(float), frames.size(), out) == frames.size();
  return std::fclose(out) == 0 && ok;
}

TEST(CoilwarmRenderHost, EveryEditionTwoRatesThreeWays) {
  using namespace coilwarm::testing;
  const char* dir = std::getenv("CORVEX_COILWARM_RENDER_DIR");
  BundleFixture bundle(COILWARM_BUNDLE);
  for (double rate : {44100.0, 96000.0}) {
    const size_t second = static_cast<size_t>(rate);
    const stereo in = join(join(noise(second / 2), sweep(second / 2)), hot(second / 4));
    for (int e = 0; e < 5; ++e) {
      const std::string stem = dir ? std::string(dir) + "/" + std::to_string(e) + "-" + Sprintf("%.0f", rate) : "";
      const std::vector<point> none;
      std::vector<point> set = {{0, 0, 0.25}};
      if (hasDamping(e)) set.push_back({0, 1, 0.75});
      std::vector<point> automated = automation(e, in.size(), 512, coilwarm_reference::dcDefaultNormalized(),
                                                coilwarm_reference::dampingDefaultNormalized(e), 31u + e);
      if (dir) automated = loadOrSavePoints(std::string(dir) + "/points-" + std::to_string(e) + "-" +
                                                Sprintf("%.0f", rate) + ".txt",
                                            automated);
      const struct {
        const char* name;
        const std::vector<point>& points;
      } scenarios[] = {{"defaults", none}, {"set", set}, {"automation", automated}};
      for (const auto& s : scenarios) {
        SCOPED_TRACE(Sprintf("%s %.0f Hz %s", kClassNames[e], rate, s.name));
        const stereo out = render(bundle, e, rate, 512, in, s.points);
        if (dir) {
          ASSERT_TRUE(writeInterleaved(stem + "-" + s.name + ".f32", out)) << stem;
        }
      }
    }
  }
}

}  // namespace
