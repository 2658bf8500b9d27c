// Event and IEventList: note events passed with each process call.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

// Event::type
inline constexpr uint16_t kNoteOnEvent = 0;
inline constexpr uint16_t kNoteOffEvent = 1;

struct NoteOnEvent {
  int16_t channel;
  int16_t pitch;
  float tuning;
  float velocity;
  int32_t length;
  int32_t noteId;
};
static_assert(sizeof(NoteOnEvent) == 20);
static_assert(offsetof(NoteOnEvent, channel) == 0);
static_assert(offsetof(NoteOnEvent, pitch) == 2);
static_assert(offsetof(NoteOnEvent, tuning) == 4);
static_assert(offsetof(NoteOnEvent, velocity) == 8);
static_assert(offsetof(NoteOnEvent, length) == 12);
static_assert(offsetof(NoteOnEvent, noteId) == 16);

struct NoteOffEvent {
  int16_t channel;
  int16_t pitch;
  float velocity;
  int32_t noteId;
  float tuning;
};
static_assert(sizeof(NoteOffEvent) == 16);
static_assert(offsetof(NoteOffEvent, channel) == 0);
static_assert(offsetof(NoteOffEvent, pitch) == 2);
static_assert(offsetof(NoteOffEvent, velocity) == 4);
static_assert(offsetof(NoteOffEvent, noteId) == 8);
static_assert(offsetof(NoteOffEvent, tuning) == 12);

struct Event {
  int32_t busIndex;
  int32_t sampleOffset;
  double ppqPosition;
  uint16_t flags;
  uint16_t type;  // kNoteOnEvent, kNoteOffEvent, or a kind we do not read
  // The payload of `type`, at offset 24: the published union holds kinds with
  // pointers (8-byte aligned), and without `alignas(8)` on `raw` ours would
  // start at 20. `raw` spans all 24 bytes, so copying an Event carries the
  // payloads of kinds we do not declare, too.
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    alignas(8) uint8_t raw[24];
  };
};
static_assert(sizeof(Event) == 48);
static_assert(offsetof(Event, busIndex) == 0);
static_assert(offsetof(Event, sampleOffset) == 4);
static_assert(offsetof(Event, ppqPosition) == 8);
static_assert(offsetof(Event, flags) == 16);
static_assert(offsetof(Event, type) == 18);
static_assert(offsetof(Event, noteOn) == 24);
static_assert(offsetof(Event, noteOff) == 24);
static_assert(offsetof(Event, raw) == 24);

struct IEventListVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  int32_t (*getEventCount)(void* self);
  tresult (*getEvent)(void* self, int32_t index, Event* e);
  tresult (*addEvent)(void* self, Event* e);
};
static_assert(offsetof(IEventListVtbl, getEventCount) == 3 * sizeof(void*));
static_assert(offsetof(IEventListVtbl, getEvent) == 4 * sizeof(void*));
static_assert(offsetof(IEventListVtbl, addEvent) == 5 * sizeof(void*));
static_assert(sizeof(IEventListVtbl) == 6 * sizeof(void*));

struct IEventList {
  const IEventListVtbl* vtbl;
};

}  // namespace vst3
