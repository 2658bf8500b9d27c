// An offset-ordered event queue and the input/output pair a context owns.
//
// API (thread / state): every operation takes the queue's own reader-writer
// lock, so any thread may call it; no operation holds two queue locks.
//   EventQueue(capacity = 128)                          [any; allocates]
//   EventQueue::Add(event)           writer  offset-ordered insert; allocates
//                                            only when full (or for SysEx bytes)
//   EventQueue::AppendAllEvents(dst) reader  appends in queue order; allocates
//                                            only when dst is full
//   EventQueue::Clear()              writer  keeps the capacity
//   EventQueue::Reserve(n)           writer  capacity at least n; allocates
//   EventQueue::Size(), IsEmpty(), Capacity()  reader
//   NewEventQueue() -> EventQueue with room for 128 events
//
//   EventBuffer: inputQueue and outputQueue, 128 each
//   AddInputEvent, AddOutputEvent, AppendInputEvents, AppendOutputEvents,
//   ClearInput, ClearOutput, ClearAll (input, then output), ReserveOutputEvents(n)
//   NewEventBuffer() -> EventBuffer
//
// The queues live on the audio thread (the process call fills the input
// queue per chunk, the processor fills the output queue); the control thread
// only clears them on deactivation, never while a block runs, so the locks
// are uncontended in practice. An empty queue is cleared, read and sized
// without its lock (an atomic count), so a block without events takes none. Within the reserved capacity nothing here
// allocates for note events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <shared_mutex>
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
  void Add(Event event);

  // Appends every queued event, in queue order, to `destination`; returns it.
  std::vector<Event>& AppendAllEvents(std::vector<Event>& destination) const;

  // Empties the queue, releasing the events' payloads; keeps the capacity.
  void Clear();

  // Enlarges the capacity to at least n, keeping the queued events.
  void Reserve(size_t n);

  size_t Size() const;
  bool IsEmpty() const;
  size_t Capacity() const;

 private:
  mutable std::shared_mutex mu_;
  std::vector<Event> events_;
  std::atomic<size_t> count_{0};  // events_.size(), written under mu_
};

EventQueue NewEventQueue();

class EventBuffer {
 public:
  EventBuffer() = default;
  EventBuffer(const EventBuffer&) = delete;
  EventBuffer& operator=(const EventBuffer&) = delete;

  void AddInputEvent(Event event) { inputQueue.Add(std::move(event)); }
  // The processor-facing way to send an event: offsets are chunk-relative.
  void AddOutputEvent(Event event) { outputQueue.Add(std::move(event)); }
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
