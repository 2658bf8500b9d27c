// Conversion of the host's note events into the framework's event record.
// [audio thread; pure, allocates nothing] Inline: the process call converts
// every event of every block.
#pragma once

#include <cstdint>

#include "midi/event.h"
#include "plugin/abi/host_process.h"
#include "vst3/abi/events.h"

namespace corvex::bridge {

// v x 127 in single precision, rounded half away from zero and limited to
// 0..127; NaN gives 0. So 1.0 gives 127, 0.5 gives 64 and 1/254 gives 1.
inline uint8_t velocityToMIDI(float v) {
  // In single precision: 1/254 must reach 63.5 x 2^-7 exactly, not just below.
  // Rounded without a library call: in [0.5, 126.5) the truncation and the
  // fraction are exact.
  const float scaled = v * 127.0f;
  if (!(scaled >= 0.5f)) return 0;  // also NaN
  if (scaled >= 126.5f) return 127;
  const auto whole = static_cast<uint8_t>(scaled);
  return static_cast<uint8_t>(whole + (scaled - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

namespace detail {
inline void setNote(midi::Event* out, midi::EventType type, int16_t channel, int16_t pitch, float velocity,
                    int32_t offset) {
  out->SysEx.clear();
  out->Offset = offset;
  out->Bend = 0;
  out->Type = type;
  out->Channel = static_cast<uint8_t>(channel);
  out->Data1 = static_cast<uint8_t>(pitch);
  out->Data2 = velocityToMIDI(velocity);
}
}  // namespace detail

// A note-on or note-off becomes a NoteOn or NoteOff event with the host's
// sample offset (channel and pitch narrowed to 8 bits without a range
// check); every other kind gives false and leaves `out` as it was.
inline bool convertEvent(const ::vst3::Event& host, midi::Event* out) {
  switch (iface::getEventType(&host)) {
    case ::vst3::kNoteOnEvent: {
      const ::vst3::NoteOnEvent* on = iface::getNoteOnEvent(&host);
      detail::setNote(out, midi::EventType::kNoteOn, on->channel, on->pitch, on->velocity, host.sampleOffset);
      return true;
    }
    case ::vst3::kNoteOffEvent: {
      const ::vst3::NoteOffEvent* off = iface::getNoteOffEvent(&host);
      detail::setNote(out, midi::EventType::kNoteOff, off->channel, off->pitch, off->velocity, host.sampleOffset);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace corvex::bridge
