// A host's event list (IEventList) for one process call: the input list the
// host fills with note events, or the output list the plug-in adds to.
//
//   hostlib::EventList in;
//   in.AddNoteOn(10, 2, 60, 0.5f);
//   data.inputEvents = in.face();
//
// Reference counts are only counted. Room for 1024 events is reserved, so
// within that getEvent and addEvent allocate nothing. Not thread-safe: fill
// it before the call, read it after.
#pragma once

#include <cstdint>
#include <vector>

#include "vst3/abi/events.h"

namespace corvex::hostlib {

class EventList {
 public:
  EventList();
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  ::vst3::IEventList* face() { return &face_.face; }
  // Note events as a host sends them (bus 0, note ID -1).
  EventList& AddNoteOn(int32_t sampleOffset, int16_t channel, int16_t pitch, float velocity);
  EventList& AddNoteOff(int32_t sampleOffset, int16_t channel, int16_t pitch, float velocity);
  EventList& Add(const ::vst3::Event& event);
  // The events in list order (what the plug-in added, for an output list).
  const std::vector<::vst3::Event>& events() const { return events_; }
  void Clear() { events_.clear(); }

 private:
  struct Face {
    ::vst3::IEventList face;
    EventList* owner;
  };
  static EventList* of(void* self) { return static_cast<Face*>(self)->owner; }
  static ::vst3::tresult query(void* self, const uint8_t* iid, void** out);
  static uint32_t addRef(void*) { return 1; }
  static uint32_t release(void*) { return 1; }
  static int32_t getEventCount(void* self);
  static ::vst3::tresult getEvent(void* self, int32_t index, ::vst3::Event* e);
  static ::vst3::tresult addEvent(void* self, ::vst3::Event* e);

  Face face_;
  std::vector<::vst3::Event> events_;
};

}  // namespace corvex::hostlib
