/*
 * Forwards single calls to the host's parameter queues and event lists, checking the object, its
 * table and the entry before the call. A missing piece reads as an empty one: no changes, points
 * or events, or a null queue, so a loop over the count does not run. Nothing is kept between
 * calls. The note sender is the one function that builds data: it fills an event on the stack,
 * which exists only until the host's call returns.
 */
#include "vst3/objects/host_process.h"

#include <cstring>

namespace corvex::iface {

int32_t getParameterChangeCount(::vst3::IParameterChanges* changes) {
  if (changes == nullptr || changes->vtbl == nullptr || changes->vtbl->getParameterCount == nullptr) return 0;
  return changes->vtbl->getParameterCount(changes);
}

::vst3::IParamValueQueue* getParameterData(::vst3::IParameterChanges* changes, int32_t index) {
  if (changes == nullptr || changes->vtbl == nullptr || changes->vtbl->getParameterData == nullptr) return nullptr;
  return changes->vtbl->getParameterData(changes, index);
}

// 0 can also be a real parameter ID, so the result alone does not show that the queue was missing.
uint32_t getParameterId(::vst3::IParamValueQueue* queue) {
  if (queue == nullptr || queue->vtbl == nullptr || queue->vtbl->getParameterId == nullptr) return 0;
  return queue->vtbl->getParameterId(queue);
}

int32_t getPointCount(::vst3::IParamValueQueue* queue) {
  if (queue == nullptr || queue->vtbl == nullptr || queue->vtbl->getPointCount == nullptr) return 0;
  return queue->vtbl->getPointCount(queue);
}

::vst3::tresult getPoint(::vst3::IParamValueQueue* queue, int32_t index, int32_t* sampleOffset, double* value) {
  if (queue == nullptr || queue->vtbl == nullptr || queue->vtbl->getPoint == nullptr) return ::vst3::kResultFalse;
  if (sampleOffset == nullptr || value == nullptr) return ::vst3::kResultFalse;
  double local = 0.0;
  ::vst3::tresult r = queue->vtbl->getPoint(queue, index, sampleOffset, &local);
  // On another result the caller's value keeps what it had, though the host may already have
  // written sampleOffset.
  if (r == ::vst3::kResultOk) *value = local;
  return r;
}

float** getChannelBuffers32(const ::vst3::AudioBusBuffers* bus) { return bus ? bus->channelBuffers32 : nullptr; }

int32_t getEventCount(::vst3::IEventList* list) {
  if (list == nullptr || list->vtbl == nullptr || list->vtbl->getEventCount == nullptr) return 0;
  return list->vtbl->getEventCount(list);
}

::vst3::tresult getEvent(::vst3::IEventList* list, int32_t index, ::vst3::Event* destination) {
  if (list == nullptr || destination == nullptr || list->vtbl == nullptr || list->vtbl->getEvent == nullptr) {
    return ::vst3::kResultFalse;
  }
  return list->vtbl->getEvent(list, index, destination);
}

void addOutputNote(::vst3::IEventList* list, int32_t sampleOffset, int16_t channel, int16_t pitch, uint8_t velocity,
                   bool noteOn) {
  if (list == nullptr || list->vtbl == nullptr || list->vtbl->addEvent == nullptr) return;
  ::vst3::Event e;
  std::memset(&e, 0, sizeof e);  // every byte not set below is 0
  e.sampleOffset = sampleOffset;
  // The divisor is a double because integer division would turn 64 / 127 into 0: 127 gives 1.0, 64
  // about 0.504.
  const float v = static_cast<float>(velocity / 127.0);
  // Each branch fills the payload that its type tells the receiver to read.
  if (noteOn) {
    e.type = ::vst3::kNoteOnEvent;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = v;
    e.noteOn.noteId = -1;
  } else {
    e.type = ::vst3::kNoteOffEvent;
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = v;
    e.noteOff.noteId = -1;
  }
  (void)list->vtbl->addEvent(list, &e);
}

}  // namespace corvex::iface
