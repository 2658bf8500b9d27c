// An offset-ordered event queue and the input/output pair a context owns.
//
// API (thread / state). A queue has one owner at a time and no lock of its
// own: the thread that holds the context (below) calls everything.
//   EventQueue(capacity = 128)                          [allocates]
//   EventQueue::Add(event)           offset-ordered insert; allocates only
//                                    when full (or for SysEx bytes)
//   EventQueue::AppendAllEvents(dst) appends in queue order; allocates only
//                                    when dst is full
//   EventQueue::Clear()              keeps the capacity
//   EventQueue::Reserve(n)           capacity at least n; allocates
//   EventQueue::Size(), IsEmpty(), Capacity()
//   NewEventQueue() -> EventQueue with room for 128 events
//
//   EventBuffer: inputQueue and outputQueue, 128 each
//   AddInputEvent, AddOutputEvent, AppendInputEvents, AppendOutputEvents,
//   ClearInput, ClearOutput, ClearAll (input, then output), ReserveOutputEvents(n)
//   NewEventBuffer() -> EventBuffer
//
// Ownership. While processing is on the queues are the audio thread's alone
// (the process call fills the input queue per chunk, the processor fills
// the output queue); setup builds them before publishing their context and
// deactivation clears them only while processing is off. A lock would buy
// nothing but lock calls on the audio thread, which strict hosts flag and
// which invert priorities the moment anything else takes them. Within the
// reserved capacity nothing here allocates for note events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "midi/event.h"

namespace corvex::midi {

inline constexpr size_t kDefaultQueueCapacity = 128;

class EventQueue {
 public:
  explicit EventQueue(size_t capacity = kDefaultQueueCapacity);
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Inserts after the last queued event whose Offset is <= the new one's,
  // so the queue stays sorted and equal offsets keep their arrival order.
  // References, not a value: an event record owns a vector, and each copy
  // or move of one costs the audio thread.
  void Add(Event&& event) {
    if (events_.empty() || events_.back().Offset <= event.Offset) {
      events_.push_back(std::move(event));
    } else {
      insertOrdered(std::move(event));
    }
  }
  void Add(const Event& event) { Add(Event(event)); }

  // Appends every queued event, in queue order, to `destination`; returns it.
  std::vector<Event>& AppendAllEvents(std::vector<Event>& destination) const;

  // Empties the queue, releasing the events' payloads; keeps the capacity.
  void Clear() { events_.clear(); }

  // Enlarges the capacity to at least n, keeping the queued events.
  void Reserve(size_t n);

  size_t Size() const { return events_.size(); }
  bool IsEmpty() const { return events_.empty(); }
  size_t Capacity() const { return events_.capacity(); }

 private:
  void insertOrdered(Event&& event);
  std::vector<Event> events_;
};

EventQueue NewEventQueue();

class EventBuffer {
 public:
  EventBuffer() = default;
  EventBuffer(const EventBuffer&) = delete;
  EventBuffer& operator=(const EventBuffer&) = delete;

  void AddInputEvent(Event&& event) { inputQueue.Add(std::move(event)); }
  void AddInputEvent(const Event& event) { inputQueue.Add(event); }
  // The processor-facing way to send an event: offsets are chunk-relative.
  void AddOutputEvent(Event&& event) { outputQueue.Add(std::move(event)); }
  void AddOutputEvent(const Event& event) { outputQueue.Add(event); }
  std::vector<Event>& AppendInputEvents(std::vector<Event>& destination) const {
    return inputQueue.AppendAllEvents(destination);
  }
  std::vector<Event>& AppendOutputEvents(std::vector<Event>& destination) const {
    return outputQueue.AppendAllEvents(destination);
  }
  void ClearInput() { inputQueue.Clear(); }
  void ClearOutput() { outputQueue.Clear(); }
  void ClearAll() {
    inputQueue.Clear();
    outputQueue.Clear();
  }
  // Capacity of the output queue at least n (nothing for n <= capacity).
  void ReserveOutputEvents(int32_t n);

  EventQueue inputQueue;
  EventQueue outputQueue;
};

EventBuffer NewEventBuffer();

}  // namespace corvex::midi
