// The engine's hand-over between threads, even when a host calls
// Initialize while a process call runs: every process call works on one
// complete engine, a replaced engine is freed on the main thread once no
// process call holds it, and none outlives the processor. Meant for
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "framework/param/registry.h"
#include "framework/process/context.h"
#include "processor.h"

namespace {

TEST(CoilwarmEngineSwap, InitializeDuringProcessing) {
  for (uint8_t e : {0, 1, 4}) {
    SCOPED_TRACE(static_cast<int>(e));
    auto p = coilwarm::newProcessor(e);
    ASSERT_FALSE(p->Initialize(48000.0, 64));
    std::atomic<bool> run{true};
    std::atomic<long> blocks{0}, nonFinite{0};
    std::thread audio([&] {
      auto ctx = corvex::process::NewContext(64, p->GetParameters());
      std::vector<float> l(64), r(64), ol(64), or_(64);
      ctx->Input = {corvex::process::ChannelView(l), corvex::process::ChannelView(r)};
      ctx->Output = {corvex::process::ChannelView(ol), corvex::process::ChannelView(or_)};
      for (long i = 0; run.load() || i < 10; ++i) {
        for (size_t s = 0; s < 64; ++s) {
          l[s] = static_cast<float>((s + i) % 17) / 17.0f - 0.5f;
          r[s] = -l[s];
        }
        p->ProcessAudio(*ctx);
        for (float v : ol) nonFinite.fetch_add(std::isfinite(v) ? 0 : 1);
        blocks.fetch_add(1);
      }
    });
    corvex::param::Parameter* dc = p->GetParameters()->Get(0);
    for (int i = 0; i < 300; ++i) {
      ASSERT_FALSE(p->Initialize(i % 2 ? 44100.0 : 96000.0, 64));
      dc->SetNormalized((i % 7) / 6.0);
      p->ControllerParameterChanged(0, 0.5);
      if (i % 50 == 0) {
        const long seen = blocks.load();
        while (blocks.load() < seen + 2) std::this_thread::yield();
      }
    }
    run.store(false);
    audio.join();
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_GT(blocks.load(), 10);
    // With no process call running, the next replacement frees every
    // engine replaced before.
    ASSERT_FALSE(p->Initialize(48000.0, 64));
    EXPECT_EQ(p->retiredEngines(), 0u);
  }
}

}  // namespace
