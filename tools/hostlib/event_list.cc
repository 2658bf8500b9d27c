/*
 * Backs the event list interface with a vector that the host can also fill and read directly.
 * Host-side adders and the plug-in's table calls append to the same vector, so list order is the
 * order of insertion, with no sorting by sample offset.
 */
#include "hostlib/event_list.h"

#include <cstring>

#include "vst3/abi/iids.h"

namespace corvex::hostlib {

EventList::EventList() {
  static const ::vst3::IEventListVtbl vtbl = {query, addRef, release, getEventCount, getEvent, addEvent};
  face_ = {{&vtbl}, this};
  events_.reserve(1024);
}

EventList& EventList::AddNoteOn(int32_t sampleOffset, int16_t channel, int16_t pitch, float velocity) {
  ::vst3::Event e;
  // The zero fill supplies bus 0 and clears the fields not assigned below.
  std::memset(&e, 0, sizeof e);
  e.sampleOffset = sampleOffset;
  e.type = ::vst3::kNoteOnEvent;
  e.noteOn.channel = channel;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = velocity;
  e.noteOn.noteId = -1;
  return Add(e);
}

EventList& EventList::AddNoteOff(int32_t sampleOffset, int16_t channel, int16_t pitch, float velocity) {
  ::vst3::Event e;
  std::memset(&e, 0, sizeof e);
  e.sampleOffset = sampleOffset;
  e.type = ::vst3::kNoteOffEvent;
  e.noteOff.channel = channel;
  e.noteOff.pitch = pitch;
  e.noteOff.velocity = velocity;
  e.noteOff.noteId = -1;
  return Add(e);
}

EventList& EventList::Add(const ::vst3::Event& event) {
  events_.push_back(event);
  return *this;
}

::vst3::tresult EventList::query(void* self, const uint8_t* iid, void** out) {
  if (out == nullptr) return ::vst3::kInvalidArgument;
  *out = nullptr;
  if (!::vst3::kFUnknownIID.matches(iid) && !::vst3::kIEventListIID.matches(iid)) return ::vst3::kNoInterface;
  *out = self;
  return ::vst3::kResultOk;
}

int32_t EventList::getEventCount(void* self) { return static_cast<int32_t>(of(self)->events_.size()); }

::vst3::tresult EventList::getEvent(void* self, int32_t index, ::vst3::Event* e) {
  const auto& events = of(self)->events_;
  // With 3 events, indexes 0 to 2 succeed; -1 and 3 are refused and leave *e untouched.
  if (e == nullptr || index < 0 || static_cast<size_t>(index) >= events.size()) return ::vst3::kInvalidArgument;
  *e = events[index];
  return ::vst3::kResultOk;
}

::vst3::tresult EventList::addEvent(void* self, ::vst3::Event* e) {
  if (e == nullptr) return ::vst3::kInvalidArgument;
  // The struct is copied, so the caller may reuse its own. Growth past the reserved room moves the
  // storage and invalidates references to elements of events().
  of(self)->events_.push_back(*e);
  return ::vst3::kResultOk;
}

}  // namespace corvex::hostlib
