/*
 * Turns host note events into the framework's record, scaling the velocity from a float to 0..127.
 * Both note kinds keep the host's sample offset, and a false result means the event was of another
 * kind and `out` was not written.
 */
#include "plugin/event_conversion.h"

#include <cmath>

#include "plugin/abi/host_process.h"

namespace corvex::bridge {

uint8_t velocityToMIDI(float v) {
  // In single precision: 1/254 must reach 63.5 x 2^-7 exactly, not just below.
  const float scaled = std::round(v * 127.0f);
  // Both limits are tested before the cast, because converting a float outside the range of
  // uint8_t is undefined; infinity ends at 127.
  if (!(scaled > 0.0f)) return 0;  // also NaN
  if (scaled > 127.0f) return 127;
  return static_cast<uint8_t>(scaled);
}

bool convertEvent(const ::vst3::Event& host, midi::Event* out) {
  switch (iface::getEventType(&host)) {
    case ::vst3::kNoteOnEvent: {
      const ::vst3::NoteOnEvent* on = iface::getNoteOnEvent(&host);
      *out = midi::NewNoteOn(static_cast<uint8_t>(on->channel), static_cast<uint8_t>(on->pitch),
                             velocityToMIDI(on->velocity), host.sampleOffset);
      return true;
    }
    case ::vst3::kNoteOffEvent: {
      const ::vst3::NoteOffEvent* off = iface::getNoteOffEvent(&host);
      // Built in a fresh event and then moved, so nothing from the previous contents of `out`
      // survives.
      midi::Event e;
      e.Type = midi::EventType::kNoteOff;
      e.Channel = static_cast<uint8_t>(off->channel);
      e.Data1 = static_cast<uint8_t>(off->pitch);
      e.Data2 = velocityToMIDI(off->velocity);
      e.Offset = host.sampleOffset;
      *out = std::move(e);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace corvex::bridge
