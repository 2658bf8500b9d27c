#include "midi/event_queue.h"

#include <mutex>
#include <utility>

namespace corvex::midi {

EventQueue::EventQueue(size_t capacity) { events_.reserve(capacity); }

void EventQueue::Add(Event event) {
  std::unique_lock lock(mu_);
  // Search from the end: events mostly arrive in offset order, so this is
  // usually zero steps.
  size_t pos = events_.size();
  while (pos > 0 && events_[pos - 1].Offset > event.Offset) --pos;
  events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(event));
  count_.store(events_.size());
}

std::vector<Event>& EventQueue::AppendAllEvents(std::vector<Event>& destination) const {
  if (count_.load() == 0) return destination;  // as if read before any concurrent Add
  std::shared_lock lock(mu_);
  destination.insert(destination.end(), events_.begin(), events_.end());
  return destination;
}

void EventQueue::Clear() {
  if (count_.load() == 0) return;
  std::unique_lock lock(mu_);
  events_.clear();
  count_.store(0);
}

void EventQueue::Reserve(size_t n) {
  std::unique_lock lock(mu_);
  if (events_.capacity() < n) events_.reserve(n);
}

size_t EventQueue::Size() const { return count_.load(); }

bool EventQueue::IsEmpty() const { return Size() == 0; }

size_t EventQueue::Capacity() const {
  std::shared_lock lock(mu_);
  return events_.capacity();
}

EventQueue NewEventQueue() { return EventQueue(kDefaultQueueCapacity); }

void EventBuffer::ReserveOutputEvents(int32_t n) {
  if (n > 0) outputQueue.Reserve(static_cast<size_t>(n));
}

EventBuffer NewEventBuffer() { return EventBuffer(); }

}  // namespace corvex::midi
