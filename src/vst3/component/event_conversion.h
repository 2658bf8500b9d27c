// Conversion of the host's note events into the framework's note records.
// [audio thread; pure, allocates nothing] Inline: the process call converts
// every event of every block.
#pragma once

#include <cstdint>

#include "midi/event.h"
#include "vst3/objects/host_process.h"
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

// A converted host note: what its event record holds, without the record's
// owned vector, so a block's notes cost no construction until read.
struct hostNote {
  int32_t offset = 0;
  midi::EventType type = midi::EventType::kNoteOff;
  uint8_t channel = 0;
  uint8_t pitch = 0;
  uint8_t velocity = 0;

  // The event record, `shift` samples earlier (wrapping at the int32 range).
  midi::Event toEvent(int64_t shift) const {
    midi::Event e;
    e.Offset = static_cast<int32_t>(static_cast<uint32_t>(offset) - static_cast<uint32_t>(shift));
    e.Type = type;
    e.Channel = channel;
    e.Data1 = pitch;
    e.Data2 = velocity;
    return e;
  }
};

// A note-on or note-off becomes a NoteOn or NoteOff note with the host's
// sample offset (channel and pitch narrowed to 8 bits without a range
// check); every other kind gives false and leaves `out` as it was.
inline bool convertEvent(const ::vst3::Event& host, hostNote* out) {
  switch (iface::getEventType(&host)) {
    case ::vst3::kNoteOnEvent: {
      const ::vst3::NoteOnEvent* on = iface::getNoteOnEvent(&host);
      *out = {host.sampleOffset, midi::EventType::kNoteOn, static_cast<uint8_t>(on->channel),
              static_cast<uint8_t>(on->pitch), velocityToMIDI(on->velocity)};
      return true;
    }
    case ::vst3::kNoteOffEvent: {
      const ::vst3::NoteOffEvent* off = iface::getNoteOffEvent(&host);
      *out = {host.sampleOffset, midi::EventType::kNoteOff, static_cast<uint8_t>(off->channel),
              static_cast<uint8_t>(off->pitch), velocityToMIDI(off->velocity)};
      return true;
    }
    default:
      return false;
  }
}

}  // namespace corvex::bridge
