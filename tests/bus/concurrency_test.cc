// The live flag is the one part of the bus model that two threads touch:
// the control thread switches it through activateBus (or a snapshot) while
// the audio thread reads it through the snapshot kept in the bus views.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/bus/configuration.h"

namespace corvex::bus {
namespace {

TEST(BusConcurrency, ToggleThroughSnapshotWhileAnotherThreadReads) {
  auto config = Stereo();
  Info writerView = *config->GetBusInfo(MediaType::kAudio, Direction::kInput, 0);
  Info readerView = *config->GetBusInfo(MediaType::kAudio, Direction::kInput, 0);
  constexpr int kToggles = 20000;
  std::atomic<bool> done{false};

  std::thread reader([&] {
    long seenOff = 0;
    while (!done.load()) {
      if (!readerView.Active()) ++seenOff;
      // Read-only parts of the model are safe to read alongside.
      EXPECT_TRUE(readerView.DefaultActive());
      EXPECT_EQ(config->GetBusCount(MediaType::kAudio, Direction::kInput), 1);
    }
    (void)seenOff;
  });
  std::thread writer([&] {
    for (int i = 0; i < kToggles; ++i) {
      writerView.setActive(i % 2 == 0 ? false : true);
      if (i % 64 == 0) {
        EXPECT_FALSE(config->SetBusActive(MediaType::kAudio, Direction::kInput, 0, i % 128 == 0));
      }
    }
    writerView.setActive(false);
    done.store(true);
  });
  writer.join();
  reader.join();
  EXPECT_FALSE(readerView.Active());
  EXPECT_FALSE(config->GetBusInfo(MediaType::kAudio, Direction::kInput, 0)->IsActive);
}

}  // namespace
}  // namespace corvex::bus
