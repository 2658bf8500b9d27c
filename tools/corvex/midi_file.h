// A Standard MIDI File read for its notes: formats 0 and 1 (one track, or
// tracks played together), ticks per quarter note or SMPTE time, the tempo
// map (every Set Tempo event of every track) honoured. Running status,
// SysEx and meta events are read and passed over; format 2 (independent
// sequences) is refused. Every length is checked against the bytes there:
// a damaged file is an error naming the track and byte, never a read past
// its end.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"

namespace corvex::cli {

struct MidiNote {
  double onSeconds = 0, offSeconds = 0;  // off >= on
  int channel = 0;                       // 0 to 15
  int pitch = 60;                        // 0 to 127
  int velocity = 64;                     // 1 to 127
};

// The notes of `bytes`, by their note-on time. A note-on of velocity 0 is a
// note-off; a note-off ends the earliest sounding note of its channel and
// pitch; a note still sounding at its track's end stops there.
Error ReadMidiFile(std::string_view bytes, std::vector<MidiNote>* out);

}  // namespace corvex::cli
