// Several writers and readers on one queue pair at once: each queue must
// stay ordered and lose nothing, whatever the interleaving.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "midi/event_queue.h"

namespace corvex::midi {
namespace {

bool sortedByOffset(const std::vector<Event>& events) {
  for (size_t i = 1; i < events.size(); ++i) {
    if (events[i - 1].Offset > events[i].Offset) return false;
  }
  return true;
}

TEST(EventQueueConcurrency, WritersAndReadersContend) {
  EventBuffer buffer;
  constexpr int kWriters = 3;
  constexpr int kPerWriter = 2000;
  std::atomic<int> writersLeft{kWriters};
  std::atomic<bool> unsorted{false};

  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kPerWriter; ++i) {
        Event e = NewNoteOn(static_cast<uint8_t>(w), 60, 100, (i * 7919 + w) % 512);
        buffer.AddInputEvent(e);
        buffer.AddOutputEvent(e);
      }
      writersLeft.fetch_sub(1);
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      std::vector<Event> seen;
      seen.reserve(kWriters * kPerWriter);
      while (writersLeft.load() > 0) {
        seen.clear();
        buffer.AppendInputEvents(seen);
        if (!sortedByOffset(seen)) unsorted.store(true);
        seen.clear();
        buffer.AppendOutputEvents(seen);
        if (!sortedByOffset(seen)) unsorted.store(true);
        (void)buffer.outputQueue.Size();
      }
    });
  }
  // A control thread growing the output queue while the audio side works.
  threads.emplace_back([&] {
    for (int n = 256; n <= 8192; n *= 2) buffer.ReserveOutputEvents(n);
  });
  for (std::thread& t : threads) t.join();

  EXPECT_FALSE(unsorted.load());
  std::vector<Event> in, out;
  buffer.AppendInputEvents(in);
  buffer.AppendOutputEvents(out);
  EXPECT_EQ(in.size(), size_t{kWriters * kPerWriter});
  EXPECT_EQ(out.size(), size_t{kWriters * kPerWriter});
  EXPECT_TRUE(sortedByOffset(in));
  EXPECT_TRUE(sortedByOffset(out));

  // Clearing from one thread while another adds leaves a consistent queue.
  std::thread clearer([&] {
    for (int i = 0; i < 500; ++i) buffer.ClearAll();
  });
  std::thread adder([&] {
    for (int i = 0; i < 500; ++i) buffer.AddInputEvent(NewNoteOn(0, 1, 1, i % 17));
  });
  clearer.join();
  adder.join();
  in.clear();
  buffer.AppendInputEvents(in);
  EXPECT_TRUE(sortedByOffset(in));
  EXPECT_LE(in.size(), 500u);
}

}  // namespace
}  // namespace corvex::midi
