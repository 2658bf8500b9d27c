// Rendering a signal through a Coilwarm edition of the built bundle, the
// way a host does (setup, activation, one process call per block with
// sample-accurate automation), and the automation scripts the renders use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "instance_fixture.h"
#include "tests/coilwarm/signals.h"

namespace corvex::testing::coilwarm_render {

using ::coilwarm::testing::stereo;

inline const char* const kClassNames[5] = {
    "Coilwarm (Oct 2011 x86)", "Coilwarm (Oct 2011 x64)", "Coilwarm (Retained x86)",
    "Coilwarm (Retained x64)", "Coilwarm (Isolating Transformer)"};

inline bool hasDamping(int edition) { return edition >= 2; }

// One automation point at an absolute frame.
struct point {
  size_t frame;
  uint32_t id;
  double value;
};

// About one DC point per block (and one damping point every other block
// where the edition has damping) at pseudo-random offsets, with values
// that include the ends and the defaults. Sorted by frame.
inline std::vector<point> automation(int edition, size_t frames, size_t block, double dcDefault,
                                     double dampingDefault, uint32_t seed = 2024u) {
  std::vector<point> out;
  uint32_t s = seed;
  auto next = [&s] {
    s = (s * 1664525u) + 1013904223u;
    return s >> 8;
  };
  auto value = [&](double def) {
    switch (next() % 8) {
      case 0: return 0.0;
      case 1: return 1.0;
      case 2: return def;
      default: return static_cast<double>(next() % 1000001) / 1e6;
    }
  };
  for (size_t start = 0; start < frames; start += block) {
    const size_t n = std::min(block, frames - start);
    if (next() % 4 != 0) out.push_back({start + next() % n, 0, value(dcDefault)});
    if (hasDamping(edition) && next() % 2 == 0) out.push_back({start + next() % n, 1, value(dampingDefault)});
  }
  std::stable_sort(out.begin(), out.end(), [](const point& a, const point& b) { return a.frame < b.frame; });
  return out;
}

// Renders `in` through a fresh instance of `edition` at `rate`, `block`
// frames per process call (the last one shorter), with `points` delivered
// in the blocks that hold them.
inline stereo render(const BundleFixture& bundle, int edition, double rate, size_t block,
                     const stereo& in, const std::vector<point>& points) {
  using namespace ::vst3;
  stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
  Faces f = bundle.create(bundle.classNamed(kClassNames[edition]));
  ProcessSetup setup{kRealtime, kSample32, static_cast<int32_t>(block), rate};
  EXPECT_EQ(f.c()->vtbl->initialize(f.component, nullptr), kResultOk);
  EXPECT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
  EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
  EXPECT_EQ(f.audio->vtbl->setProcessing(f.audio, 1), kResultOk);
  hostlib::ProcessBlock data({2}, {2}, static_cast<int32_t>(block));
  size_t next = 0;
  for (size_t start = 0; start < in.size(); start += block) {
    const size_t n = std::min(block, in.size() - start);
    data.data()->numSamples = static_cast<int32_t>(n);
    std::copy_n(in.left.begin() + start, n, data.samples(0, 0, 0).begin());
    std::copy_n(in.right.begin() + start, n, data.samples(0, 0, 1).begin());
    hostlib::ParameterChanges changes;
    hostlib::ParamValueQueue* queues[2] = {nullptr, nullptr};
    for (; next < points.size() && points[next].frame < start + n; ++next) {
      const point& p = points[next];
      if (queues[p.id] == nullptr) queues[p.id] = &changes.AddQueue(p.id);
      queues[p.id]->AddPoint(static_cast<int32_t>(p.frame - start), p.value);
    }
    data.data()->inputParameterChanges = changes.face();
    EXPECT_EQ(f.audio->vtbl->process(f.audio, data.data()), kResultOk);
    std::copy_n(data.samples(1, 0, 0).begin(), n, out.left.begin() + start);
    std::copy_n(data.samples(1, 0, 1).begin(), n, out.right.begin() + start);
  }
  EXPECT_EQ(f.audio->vtbl->setProcessing(f.audio, 0), kResultOk);
  EXPECT_EQ(f.c()->vtbl->setActive(f.component, 0), kResultOk);
  EXPECT_EQ(f.c()->vtbl->terminate(f.component), kResultOk);
  BundleFixture::release(f);
  return out;
}

}  // namespace corvex::testing::coilwarm_render
