// Conversion of the host's note events into the framework's event record.
// [audio thread; pure, allocates nothing]
#pragma once

#include <cstdint>

#include "midi/event.h"
#include "vst3/abi/events.h"

namespace corvex::bridge {

// v x 127 in single precision, rounded half away from zero and limited to
// 0..127; NaN gives 0. So 1.0 gives 127, 0.5 gives 64 and 1/254 gives 1.
uint8_t velocityToMIDI(float v);

// A note-on or note-off becomes a NoteOn or NoteOff event with the host's
// sample offset (channel and pitch narrowed to 8 bits without a range
// check); every other kind gives false and leaves `out` as it was.
bool convertEvent(const ::vst3::Event& host, midi::Event* out);

}  // namespace corvex::bridge
