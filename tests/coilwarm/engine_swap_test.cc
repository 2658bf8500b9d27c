// The engine's hand-over between threads, even when a host calls
// Initialize while a process call runs: every process call works on one
// complete engine, a replaced engine is freed on the main thread once no
// process call holds it, and none outlives the processor. The first test is
// meant for ThreadSanitizer; the second finds a reader that is not counted
// in before it loads the pointer in any build.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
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

// An object whose delete poisons it and keeps its memory, so that a reader
// that still holds a freed one reads the poison instead of undefined memory.
// (g++ takes the class's own new and delete, once inlined, for a mismatch.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
struct canary {
  static constexpr uint64_t kAlive = 0x600DF00D600DF00Dull;
  static constexpr uint64_t kFreed = 0xDEADDEADDEADDEADull;
  std::atomic<uint64_t> mark{kAlive};

  static void* operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void* p) {
    static_cast<canary*>(p)->mark.store(kFreed);
    std::lock_guard lock(graveyardMutex());
    graveyard().push_back(p);
  }
  static std::mutex& graveyardMutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<void*>& graveyard() {
    static std::vector<void*> g;
    return g;
  }
  static void bury() {
    std::lock_guard lock(graveyardMutex());
    for (void* p : graveyard()) ::operator delete(p);
    graveyard().clear();
  }
};

TEST(CoilwarmEngineSwap, NoReaderEverSeesAFreedObject) {
  // Two readers against a publisher replacing the object as fast as it
  // can; each reader checks the mark several times while it holds it.
  constexpr int kPublishes = 200000;
  long badReads = 0, reads = 0;
  {
    corvex::process::Published<canary> published;
    published.Publish(std::make_unique<canary>());
    std::atomic<bool> run{true};
    std::atomic<long> bad{0}, total{0};
    auto reader = [&] {
      long mine = 0, wrong = 0;
      while (run.load(std::memory_order_relaxed)) {
        corvex::process::Published<canary>::Reader r(published);
        for (int k = 0; k < 4; ++k) wrong += r.get()->mark.load(std::memory_order_relaxed) != canary::kAlive;
        ++mine;
      }
      bad.fetch_add(wrong);
      total.fetch_add(mine);
    };
    std::thread a(reader), b(reader);
    for (int i = 0; i < kPublishes; ++i) published.Publish(std::make_unique<canary>());
    run.store(false);
    a.join();
    b.join();
    badReads = bad.load();
    reads = total.load();
  }
  canary::bury();
  EXPECT_EQ(badReads, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 0);
}

}  // namespace
