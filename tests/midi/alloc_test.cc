// Within the reserved capacity the queues never touch the heap: the process
// call fills and drains them on the audio thread.
#include <gtest/gtest.h>

#include <vector>

#include "midi/event_queue.h"
#include "tests/support/alloc_counter.h"

namespace corvex::midi {
namespace {

Event tagged(uint8_t tag, int32_t offset) { return NewNoteOn(0, tag, 100, offset); }

TEST(EventQueue, NoAllocationWithinTheReservedCapacity) {
  EventBuffer buffer;
  buffer.ReserveOutputEvents(256);
  std::vector<Event> out;
  out.reserve(256);
  const Event reversed[] = {tagged(1, 90), tagged(2, 10), tagged(3, 50)};
  {
    testing::AllocationCounter allocations;
    for (int block = 0; block < 4; ++block) {
      for (int i = 0; i < 40; ++i) {
        for (const Event& e : reversed) {
          buffer.AddInputEvent(e);  // inserts in the middle too
          buffer.AddOutputEvent(e.ShiftOffset(i));
        }
      }
      out.clear();
      buffer.AppendOutputEvents(out);
      EXPECT_EQ(out.size(), 120u);
      EXPECT_FALSE(buffer.inputQueue.IsEmpty());
      buffer.ClearAll();
    }
    EXPECT_EQ(allocations.count(), 0);
  }
}

}  // namespace
}  // namespace corvex::midi
