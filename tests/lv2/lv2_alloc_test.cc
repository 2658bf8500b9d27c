// The LV2 run allocates, frees and locks nothing, from the first run on:
// every control port moving at every run, blocks cut at the host's maximum.
// Counted at malloc and the pthread locks across the whole call.
#include <gtest/gtest.h>

#include <vector>

#include "lv2_host.h"
#include "tests/interface/audio_thread_counter.h"

namespace {

using corvex::testing::AudioThreadCounter;
using corvex::testing::Lv2Features;
using corvex::testing::Lv2Module;

TEST(Lv2AudioThread, RunAllocatesNothingAndTakesNoLock) {
  Lv2Module module(COILWARM_LV2_BINARY);
  Lv2Features features(256);
  for (const char* slug : {"oct-2011-x86", "retained-x64", "isolating"}) {
    SCOPED_TRACE(slug);
    const LV2_Descriptor* d = module.descriptor(std::string("https://www.quillmere.example/lv2/coilwarm/") + slug);
    ASSERT_NE(d, nullptr);
    LV2_Handle h = d->instantiate(d, 48000, "", features.features());
    ASSERT_NE(h, nullptr);
    std::vector<float> in(1024, 0.25f), out(1024);
    float dc = 12, damping = 10;
    d->connect_port(h, 0, in.data());
    d->connect_port(h, 1, in.data());
    d->connect_port(h, 2, out.data());
    d->connect_port(h, 3, out.data());
    d->connect_port(h, 4, &dc);
    if (std::string(slug) != "oct-2011-x86") d->connect_port(h, 5, &damping);
    d->activate(h);
    long allocations = 0, locks = 0;
    for (int block = 0; block < 8; ++block) {
      dc = 2.0f + static_cast<float>(block);
      damping = 10.5f + static_cast<float>(block) * 0.5f;
      AudioThreadCounter counter;
      d->run(h, 1024);
      allocations += counter.allocations();
      locks += counter.locks();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    d->deactivate(h);
    d->cleanup(h);
  }
  EXPECT_TRUE(corvex::testing::callsInterposed());
}

}  // namespace
