// Instances created and released on several threads while another thread
// looks handles up and calls through them. Run under ThreadSanitizer and
// AddressSanitizer: a reader must never touch freed memory.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fake_component.h"
#include "vst3/bridge/bridge.h"
#include "vst3/bridge/handle_table.h"
#include "vst3/bridge/reclaim.h"
#include "product/product.h"

void corvexProductStartup() {}

namespace {

using corvex::testing::registerFake;

TEST(HandleTableStress, ReadersNeverSeeFreedWrappers) {
  constexpr int kWriters = 3;
  constexpr int kRounds = 400;
  std::atomic<bool> done{false};
  std::atomic<uint64_t> highest{0};
  std::atomic<long> reads{0};
  std::atomic<int> destroyed{0};

  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        corvex::testing::FakeComponent* fake = nullptr;
        uint64_t id = registerFake(&fake);
        fake->destroyed = &destroyed;
        uint64_t seen = highest.load();
        while (seen < id && !highest.compare_exchange_weak(seen, id)) {
        }
        if (i % 3 == 0) std::this_thread::yield();
        // Each writer's first component stays until a reader has called
        // through one, so the test never depends on timing for a read.
        while (i == 0 && reads.load() == 0) std::this_thread::yield();
        BridgeReleaseComponent(id);
      }
    });
  }
  auto reader = [&] {
    while (!done.load()) {
      uint64_t top = highest.load();
      for (uint64_t id = top > 8 ? top - 8 : 1; id <= top; ++id) {
        // Through the bridge, as a host's audio thread would.
        if (BridgeAudioGetLatencySamples(id) == 7u) reads.fetch_add(1, std::memory_order_relaxed);
        BridgeAudioProcess(id, nullptr);
      }
    }
  };
  std::thread r1(reader), r2(reader);
  for (auto& t : writers) t.join();
  done = true;
  r1.join();
  r2.join();

  corvex::bridge::reclaim();
  EXPECT_EQ(destroyed.load(), kWriters * kRounds) << "every released component is freed";
  EXPECT_EQ(corvex::bridge::pendingRetired(), 0u);
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
