/*
 * Checks ordering, capacity, appending and input/output separation of the event queues from a
 * single thread. tagged() hides an identity in the note byte, and tagsOf() reads those identities
 * back in queue order, so a whole ordering compares as one vector. The EventBuffer tests then
 * check that the two queues inside a buffer are filled, cleared and grown independently. Each test
 * builds its own queue or buffer, so the tests can run in any order.
 */
#include "midi/event_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvex::midi {
namespace {

// Tags an event by its note so the order can be read back.
Event tagged(uint8_t tag, int32_t offset) { return NewNoteOn(0, tag, 100, offset); }

// Works on a copy made by AppendAllEvents, which leaves the queue filled, so callers can still
// check Size() afterwards.
std::vector<uint8_t> tagsOf(const EventQueue& queue) {
  std::vector<Event> events;
  queue.AppendAllEvents(events);
  std::vector<uint8_t> tags;
  for (const Event& e : events) tags.push_back(e.Data1);
  return tags;
}

TEST(EventQueue, KeepsOffsetOrderAndArrivalOrderForTies) {
  struct Case {
    std::vector<int32_t> offsets;  // arrival order; tag = position
    std::vector<uint8_t> order;    // tags in queue order
  };
  const Case cases[] = {
      {{30, 10, 30}, {1, 0, 2}},  // A B C -> B A C
      {{}, {}},
      {{5}, {0}},
      {{0, 1, 2, 3}, {0, 1, 2, 3}},
      {{3, 2, 1, 0}, {3, 2, 1, 0}},
      {{7, 7, 7}, {0, 1, 2}},
      {{7, 3, 7, 0, 3, -1}, {5, 3, 1, 4, 0, 2}},
  };
  // In the last case offset 7 arrives as tags 0 and 2, and offset 3 as tags 1 and 4. Sorting by
  // offset while keeping arrival order within a tie gives 5 (-1), 3 (0), 1 and 4 (3), then 0 and 2
  // (7).
  for (const Case& c : cases) {
    EventQueue queue;
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      queue.Add(tagged(static_cast<uint8_t>(i), c.offsets[i]));
    }
    EXPECT_EQ(tagsOf(queue), c.order);
    EXPECT_EQ(queue.Size(), c.offsets.size());
    EXPECT_EQ(queue.IsEmpty(), c.offsets.empty());
  }
}

TEST(EventQueue, ClearKeepsCapacityAndReserveKeepsEvents) {
  EventQueue queue = NewEventQueue();
  EXPECT_GE(queue.Capacity(), 128u);
  for (int i = 0; i < 200; ++i) queue.Add(tagged(1, i));  // grows past 128
  size_t grown = queue.Capacity();
  EXPECT_GE(grown, 200u);
  queue.Clear();
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.Capacity(), grown);

  queue.Add(tagged(9, 4));
  // The queue holds one event here, so growing the storage must carry it over; an empty queue
  // would not show a loss.
  queue.Reserve(grown + 1000);
  EXPECT_GE(queue.Capacity(), grown + 1000);
  EXPECT_EQ(tagsOf(queue), std::vector<uint8_t>{9});
  size_t reserved = queue.Capacity();
  queue.Reserve(10);  // never shrinks
  EXPECT_EQ(queue.Capacity(), reserved);
}

TEST(EventQueue, AppendAddsToWhatIsThere) {
  EventQueue queue;
  queue.Add(tagged(2, 5));
  std::vector<Event> dst{tagged(7, 0)};
  std::vector<Event>& same = queue.AppendAllEvents(dst);
  EXPECT_EQ(&same, &dst);
  ASSERT_EQ(dst.size(), 2u);
  EXPECT_EQ(dst[0].Data1, 7);
  EXPECT_EQ(dst[1].Data1, 2);
  EXPECT_EQ(queue.Size(), 1u) << "appending does not drain the queue";
}

TEST(EventQueue, SysExPayloadSurvivesReordering) {
  EventQueue queue;
  Event sysex;
  sysex.Type = EventType::kSysEx;
  sysex.Offset = 9;
  sysex.SysEx = {0xF0, 1, 2, 0xF7};
  queue.Add(sysex);
  // Offset 3 sorts before 9, so the earlier SysEx event ends up at index 1 and must arrive there
  // with its byte vector intact.
  queue.Add(tagged(1, 3));  // moves the SysEx event up
  std::vector<Event> events;
  queue.AppendAllEvents(events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].SysEx, sysex.SysEx);
}

TEST(EventBuffer, QueuesAreSeparate) {
  EventBuffer buffer = NewEventBuffer();
  EXPECT_GE(buffer.inputQueue.Capacity(), 128u);
  EXPECT_GE(buffer.outputQueue.Capacity(), 128u);

  buffer.AddInputEvent(tagged(1, 0));
  buffer.AddOutputEvent(tagged(2, 0));
  buffer.AddOutputEvent(tagged(3, 0));
  std::vector<Event> in, out;
  EXPECT_EQ(buffer.AppendInputEvents(in).size(), 1u);
  EXPECT_EQ(buffer.AppendOutputEvents(out).size(), 2u);

  // The output queue still holds two events at this point, which shows that clearing one side
  // leaves the other alone.
  buffer.ClearInput();
  EXPECT_TRUE(buffer.inputQueue.IsEmpty());
  EXPECT_EQ(buffer.outputQueue.Size(), 2u);
  buffer.ClearOutput();
  EXPECT_TRUE(buffer.outputQueue.IsEmpty());

  buffer.AddInputEvent(tagged(1, 0));
  buffer.AddOutputEvent(tagged(2, 0));
  buffer.ClearAll();
  EXPECT_TRUE(buffer.inputQueue.IsEmpty());
  EXPECT_TRUE(buffer.outputQueue.IsEmpty());
}

TEST(EventBuffer, ReserveOutputEvents) {
  struct Case {
    int32_t n;
    size_t atLeast;
  };
  const Case cases[] = {{-5, 128}, {0, 128}, {50, 128}, {128, 128}, {1000, 1000}};
  for (const Case& c : cases) {
    EventBuffer buffer;
    buffer.AddOutputEvent(tagged(4, 1));
    size_t before = buffer.outputQueue.Capacity();
    buffer.ReserveOutputEvents(c.n);
    EXPECT_GE(buffer.outputQueue.Capacity(), c.atLeast) << c.n;
    // A request within the current capacity must change nothing. Negative values count as 0 here,
    // because casting -5 straight to size_t would give a huge number and skip the check.
    if (static_cast<size_t>(c.n > 0 ? c.n : 0) <= before) {
      EXPECT_EQ(buffer.outputQueue.Capacity(), before) << c.n;
    }
    EXPECT_EQ(buffer.outputQueue.Size(), 1u);
    EXPECT_EQ(buffer.inputQueue.Capacity(), 128u) << "only the output queue grows";
  }
}

}  // namespace
}  // namespace corvex::midi
