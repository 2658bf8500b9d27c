/*
 * Turns note text or MIDI data into notes measured in samples, then deals them out as events for
 * successive blocks. ReadNoteFile picks the source and passes a notes file to ParseNotes, or
 * converts the seconds from ReadMidiFile itself; both routes round alike and keep off above on.
 * NoteSchedule splits the notes into on and off events, sorts them once and walks them with a
 * cursor, so blocks must be asked for in rising order.
 */
#include "corvex/notes.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/format.h"
#include "corvex/file_io.h"
#include "corvex/midi_file.h"
#include "corvex/parameter_value.h"
#include "corvex/time_text.h"

namespace corvex::cli {

int NoteNumber(std::string_view text) {
  if (text.empty()) return -1;
  if (text[0] >= '0' && text[0] <= '9') {
    int n = 0;
    for (char c : text) {
      // Testing at each digit also prevents overflow: n is at most 127 before the step, so at most
      // 1279 after it. "1280" stops at 128.
      if (c < '0' || c > '9' || (n = n * 10 + (c - '0')) > 127) return -1;
    }
    return n;
  }
  static constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A to G above C
  // Setting this bit turns a capital letter into its small one, so "c4" and "C4" are the same.
  const char letter = static_cast<char>(text[0] | 0x20);
  if (letter < 'a' || letter > 'g') return -1;
  int n = kSteps[letter - 'a'];
  size_t i = 1;
  // The first letter is already taken, so a 'b' here can only be a flat: "Bb2" is 36 + 10 = 46,
  // while "b2" is 47.
  if (i < text.size() && text[i] == '#') n += 1, ++i;
  else if (i < text.size() && text[i] == 'b') n -= 1, ++i;
  std::string_view octave = text.substr(i);
  bool negative = false;
  if (!octave.empty() && octave[0] == '-') negative = true, octave.remove_prefix(1);
  if (octave.size() != 1 || octave[0] < '0' || octave[0] > '9') return -1;
  const int o = (octave[0] - '0') * (negative ? -1 : 1);
  const int number = (o + 1) * 12 + n;  // C4 = 60
  // The octave belongs to the letter, before the sharp or flat: "Cb4" is 59. "C-1" is 0 and "G9"
  // is 127, but "G#9" would be 128 and is refused.
  return number >= 0 && number <= 127 ? number : -1;
}

namespace {
constexpr double kLatestSample = 9e15;  // an int64_t sample count, with room to spare

// The next blank-separated word of `line`, taken off it.
std::string_view word(std::string_view* line) {
  std::string_view s = TrimBlanks(*line);
  size_t i = 0;
  while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
  *line = s.substr(i);
  return s.substr(0, i);
}
}  // namespace

Error ParseNotes(std::string_view text, const std::string& fileName, double sampleRate, std::vector<Note>* out) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<Note> notes;
  for (int lineNumber = 1; !text.empty(); ++lineNumber) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = TrimBlanks(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const std::string& why) { return Errorf("%s:%d: %s", fileName, lineNumber, why); };
    const std::string_view time = word(&line), name = word(&line), velocity = word(&line), length = word(&line);
    // Words missing from the line come back empty, so testing the last one covers the others;
    // anything left over is a fifth word.
    if (length.empty() || !TrimBlanks(line).empty()) return fail("expected TIME NOTE VELOCITY LENGTH");
    const std::optional<double> at = ParseTime(time), lasts = ParseTime(length);
    if (!at || !std::isfinite(*at) || *at < 0) return fail(Sprintf("time %q is not a time at or after 0", time));
    const int pitch = NoteNumber(name);
    if (pitch < 0) return fail(Sprintf("note %q is not a note name (C4, F#3, Bb2) or a number from 0 to 127", name));
    const int v = NoteNumber(velocity);  // the same digits: a whole number to 127
    // NoteNumber also takes names, so "C4" would pass as 60 without the digit test.
    if (v < 1 || (velocity[0] < '0' || velocity[0] > '9')) {
      return fail(Sprintf("velocity %q is not a whole number from 1 to 127", velocity));
    }
    if (!lasts || !std::isfinite(*lasts) || *lasts <= 0) return fail(Sprintf("length %q is not a time above 0", length));
    // Tested while still a double, because converting a value outside int64_t's range is
    // undefined.
    if ((*at + *lasts) * sampleRate > kLatestSample) return fail(Sprintf("time %q and length %q end too late", time, length));
    Note n;
    n.on = static_cast<int64_t>(std::nearbyint(*at * sampleRate));
    // The end is rounded from the summed time, not from the length alone, which avoids adding two
    // rounding errors. A note at 1 s lasting 0.00001 s at 48000 Hz rounds to 48000 at both ends,
    // so off becomes 48001.
    n.off = std::max(n.on + 1, static_cast<int64_t>(std::nearbyint((*at + *lasts) * sampleRate)));
    n.pitch = static_cast<int16_t>(pitch);
    n.velocity = static_cast<float>(v / 127.0);
    notes.push_back(n);
  }
  *out = std::move(notes);
  return Error();
}

Error ReadNoteFile(const std::string& notesFile, const std::string& midiFile, double sampleRate, std::vector<Note>* out) {
  out->clear();
  const std::string& path = notesFile.empty() ? midiFile : notesFile;
  if (path.empty()) return Error();
  const char* option = notesFile.empty() ? "--midi" : "--notes";
  std::string text;
  if (Error err = ReadWholeFile(path, &text)) return Errorf("%s: %w", option, err);
  if (!notesFile.empty()) return ParseNotes(text, path, sampleRate, out);
  std::vector<MidiNote> midi;
  if (Error err = ReadMidiFile(text, &midi)) return Errorf("--midi %q: %w", path, err);
  for (const MidiNote& m : midi) {
    // Checking the end is enough, since a MidiNote's on time is no later than its off time.
    if (m.offSeconds * sampleRate > kLatestSample) {
      return Errorf("--midi %q: a note ends at %v s, too late to render", path, m.offSeconds);
    }
    Note n;
    n.on = static_cast<int64_t>(std::nearbyint(m.onSeconds * sampleRate));
    n.off = std::max(n.on + 1, static_cast<int64_t>(std::nearbyint(m.offSeconds * sampleRate)));
    n.channel = static_cast<int16_t>(m.channel);
    n.pitch = static_cast<int16_t>(m.pitch);
    n.velocity = static_cast<float>(m.velocity / 127.0);
    out->push_back(n);
  }
  return Error();
}

NoteSchedule::NoteSchedule(const std::vector<Note>& notes) : notes_(notes) {
  // The events point into the schedule's own copy, so the caller's vector may go away, but notes_
  // must not change size afterwards.
  for (const Note& n : notes_) {
    events_.push_back({n.on, true, &n});
    events_.push_back({n.off, false, &n});
  }
  std::stable_sort(events_.begin(), events_.end(), [](const Timed& a, const Timed& b) {
    // With the note-off first, a pitch repeated without a gap ends before it is struck again. A
    // note's own events cannot swap, because off > on.
    return a.sample != b.sample ? a.sample < b.sample : (!a.on && b.on);
  });
}

hostlib::EventList& NoteSchedule::Block(int64_t start, int32_t length) {
  list_.Clear();
  // The cursor stays where the last block stopped. For start 512 and length 256, an event at 700
  // gets offset 188, and one at 768 waits for the next block. An event the blocks have skipped
  // past is given at offset 0.
  for (; next_ < events_.size() && events_[next_].sample < start + length; ++next_) {
    const Timed& t = events_[next_];
    const int32_t offset = static_cast<int32_t>(std::max<int64_t>(t.sample - start, 0));
    if (t.on) {
      list_.AddNoteOn(offset, t.note->channel, t.note->pitch, t.note->velocity);
    } else {
      list_.AddNoteOff(offset, t.note->channel, t.note->pitch, 0.0f);
    }
  }
  // This is the schedule's own list, cleared and refilled by the next call.
  return list_;
}

}  // namespace corvex::cli
