// C helpers that read the host's automation queues, event lists and bus
// buffers of one process call, each safe against a null object, a null
// table and a null entry. The process call reaches these host objects only
// through them. [audio thread; none allocates or locks]
#pragma once

#include <cstdint>

#include "vst3/abi/audio_processor.h"
#include "vst3/abi/events.h"
#include "vst3/abi/parameter_changes.h"

namespace corvex::iface {

// IParameterChanges::getParameterCount; 0 when missing.
int32_t getParameterChangeCount(::vst3::IParameterChanges* changes);
// IParameterChanges::getParameterData; null when missing.
::vst3::IParamValueQueue* getParameterData(::vst3::IParameterChanges* changes, int32_t index);
// IParamValueQueue::getParameterId; 0 when missing.
uint32_t getParameterId(::vst3::IParamValueQueue* queue);
// IParamValueQueue::getPointCount; 0 when missing.
int32_t getPointCount(::vst3::IParamValueQueue* queue);
// IParamValueQueue::getPoint. The host writes the offset directly; the value
// goes through a local and is copied out only on kResultOk. kResultFalse when
// the queue, its method or a destination is missing.
::vst3::tresult getPoint(::vst3::IParamValueQueue* queue, int32_t index, int32_t* sampleOffset, double* value);
// getPoint for every point of one queue: the queue's table is looked at
// once, when the reader is made; each call then answers as getPoint does.
class pointReader {
 public:
  explicit pointReader(::vst3::IParamValueQueue* queue)
      : queue_(queue),
        getPoint_(queue != nullptr && queue->vtbl != nullptr ? queue->vtbl->getPoint : nullptr) {}
  ::vst3::tresult operator()(int32_t index, int32_t* sampleOffset, double* value) const {
    if (getPoint_ == nullptr || sampleOffset == nullptr || value == nullptr) return ::vst3::kResultFalse;
    double local = 0.0;
    const ::vst3::tresult r = getPoint_(queue_, index, sampleOffset, &local);
    if (r == ::vst3::kResultOk) *value = local;
    return r;
  }

 private:
  ::vst3::IParamValueQueue* queue_;
  ::vst3::tresult (*getPoint_)(void* self, int32_t index, int32_t* sampleOffset, ::vst3::ParamValue* value);
};
// The bus's 32-bit channel pointers (may be null).
float** getChannelBuffers32(const ::vst3::AudioBusBuffers* bus);

// IEventList::getEventCount; 0 when missing.
int32_t getEventCount(::vst3::IEventList* list);
// IEventList::getEvent into `destination`; kResultFalse when the list, its
// method or the destination is missing.
::vst3::tresult getEvent(::vst3::IEventList* list, int32_t index, ::vst3::Event* destination);
// getEvent for every event of one list: the list's table is looked at once,
// when the reader is made; each call then answers as getEvent does.
class eventReader {
 public:
  explicit eventReader(::vst3::IEventList* list)
      : list_(list), getEvent_(list != nullptr && list->vtbl != nullptr ? list->vtbl->getEvent : nullptr) {}
  ::vst3::tresult operator()(int32_t index, ::vst3::Event* destination) const {
    if (getEvent_ == nullptr || destination == nullptr) return ::vst3::kResultFalse;
    return getEvent_(list_, index, destination);
  }

 private:
  ::vst3::IEventList* list_;
  ::vst3::tresult (*getEvent_)(void* self, int32_t index, ::vst3::Event* e);
};
inline uint16_t getEventType(const ::vst3::Event* event) { return event->type; }
// The payload (byte 24) read as a note-on or note-off.
inline const ::vst3::NoteOnEvent* getNoteOnEvent(const ::vst3::Event* event) { return &event->noteOn; }
inline const ::vst3::NoteOffEvent* getNoteOffEvent(const ::vst3::Event* event) { return &event->noteOff; }
// Builds a note event on bus 0 (note ID -1, velocity v/127) and passes it to
// IEventList::addEvent; nothing when the list's table or method is missing.
// The host's result is not looked at.
void addOutputNote(::vst3::IEventList* list, int32_t sampleOffset, int16_t channel, int16_t pitch, uint8_t velocity,
                   bool noteOn);

}  // namespace corvex::iface
