/*
 * Keeps events sorted by offset in a vector whose storage is reserved ahead of use.
 */
#include "midi/event_queue.h"

#include <utility>

namespace corvex::midi {

EventQueue::EventQueue(size_t capacity) { events_.reserve(capacity); }

void EventQueue::insertOrdered(Event&& event) {
  // Search from the end: events mostly arrive in offset order, so this is
  // usually zero steps.
  size_t pos = events_.size();
  while (pos > 0 && events_[pos - 1].Offset > event.Offset) --pos;
  // The search stops at an equal offset, so a new 5 among 0, 5, 5, 9 goes in at index 3 and only
  // the 9 moves up.
  events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(event));
}

std::vector<Event>& EventQueue::AppendAllEvents(std::vector<Event>& destination) const {
  destination.insert(destination.end(), events_.begin(), events_.end());
  return destination;
}

void EventQueue::Reserve(size_t n) {
  if (events_.capacity() < n) events_.reserve(n);
}

EventQueue NewEventQueue() { return EventQueue(kDefaultQueueCapacity); }

void EventBuffer::ReserveOutputEvents(int32_t n) {
  // Tested before the cast, which would turn -1 into a huge size.
  if (n > 0) outputQueue.Reserve(static_cast<size_t>(n));
}

EventBuffer NewEventBuffer() { return EventBuffer(); }

}  // namespace corvex::midi
