// Notes for an instrument's render: read from a notes file or a Standard
// MIDI File, and handed to the plug-in block by block at their exact
// samples.
//
// A notes file has one note per line, `TIME NOTE VELOCITY LENGTH`: TIME and
// LENGTH in seconds or as m:ss.fff (time_text.h), NOTE a MIDI number (0 to
// 127) or a name ("C4" is 60, "F#3", "Bb2"; sharps '#', flats 'b', octaves
// -1 to 9), VELOCITY 1 to 127. A leading UTF-8 byte-order mark, blank lines
// and lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "hostlib/event_list.h"

namespace corvex::cli {

struct Note {
  int64_t on = 0, off = 0;  // samples from the start of the render; off > on
  int16_t channel = 0;
  int16_t pitch = 60;
  float velocity = 1;  // 0 to 1
};

// A note name or number as a MIDI note number, or -1.
int NoteNumber(std::string_view text);

// Errors name the file and line ("FILE:3: ...").
Error ParseNotes(std::string_view text, const std::string& fileName, double sampleRate, std::vector<Note>* out);

// The notes of --notes FILE or --midi FILE (at most one is not empty), in
// file order; none without either. Errors name the option.
Error ReadNoteFile(const std::string& notesFile, const std::string& midiFile, double sampleRate, std::vector<Note>* out);

// The note-ons and note-offs of a render in time order, given out per block.
class NoteSchedule {
 public:
  explicit NoteSchedule(const std::vector<Note>& notes);
  bool empty() const { return events_.empty(); }
  // The events in [start, start + length) at their offsets in the block
  // (a note-off before a note-on at the same sample).
  hostlib::EventList& Block(int64_t start, int32_t length);

 private:
  struct Timed {
    int64_t sample;
    bool on;
    const Note* note;
  };
  std::vector<Note> notes_;
  std::vector<Timed> events_;
  size_t next_ = 0;
  hostlib::EventList list_;
};

}  // namespace corvex::cli
