/*
 * Turns the bytes of a Standard MIDI File into notes timed in seconds. The work has two stages:
 * every track is first read into shared lists of notes and tempo changes, still in ticks, and only
 * then are ticks converted. The order matters because a tempo change in one track also governs the
 * notes of the others. The list of changes becomes a map of segments with constant speed, through
 * which each note's start and end are looked up.
 */
#include "corvex/midi_file.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>

#include "base/format.h"

namespace corvex::cli {
namespace {

// A note in ticks, before the tempo map turns it into seconds.
struct TickNote {
  // Both count from the start of the track; off equals on until the note's end is found.
  uint64_t on = 0, off = 0;
  int channel = 0, pitch = 0, velocity = 0;
};

// A cursor over the bytes of one track. base_ is the track's offset in the whole file, so that
// where() gives file positions for messages.
class Reader {
 public:
  Reader(std::string_view bytes, size_t base) : bytes_(bytes), base_(base) {}
  bool done() const { return at_ >= bytes_.size(); }
  size_t where() const { return base_ + at_; }
  bool byte(uint8_t* b) {
    if (at_ >= bytes_.size()) return false;
    *b = static_cast<uint8_t>(bytes_[at_++]);
    return true;
  }
  // A variable-length quantity: at most four bytes, seven bits each.
  bool quantity(uint32_t* v) {
    *v = 0;
    // The high bit marks that another byte follows: 81 48 gives (1 << 7) + 72 = 200. A fourth byte
    // with that bit still set is an error.
    for (int i = 0; i < 4; ++i) {
      uint8_t b = 0;
      if (!byte(&b)) return false;
      *v = (*v << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }
  bool skip(uint32_t n) {
    // Compared with what is left, not by adding to at_, so a huge length cannot overflow.
    if (n > bytes_.size() - at_) return false;
    at_ += n;
    return true;
  }
  // Does not check n: the caller must compare it with left() first, or the cursor would pass the
  // end.
  std::string_view take(uint32_t n) {
    const std::string_view s = bytes_.substr(at_, n);
    at_ += n;
    return s;
  }
  size_t left() const { return bytes_.size() - at_; }

 private:
  std::string_view bytes_;
  size_t base_;
  size_t at_ = 0;
};

// The cast keeps bytes from 0x80 up from being sign-extended over the higher bits. 01 E0 gives
// 480.
uint32_t bigEndian(std::string_view s) {
  uint32_t v = 0;
  for (char c : s) v = (v << 8) | static_cast<uint8_t>(c);
  return v;
}

// One track's notes and tempo changes (tick, microseconds per quarter note).
Error readTrack(std::string_view bytes, size_t base, int track, std::vector<TickNote>* notes,
                std::vector<std::pair<uint64_t, uint32_t>>* tempos) {
  // Appends to lists shared by all tracks. A track ends at its end event or, without one, at its
  // last byte.
  Reader r(bytes, base);
  uint64_t tick = 0;
  uint8_t status = 0;
  std::map<std::pair<int, int>, std::deque<size_t>> sounding;  // (channel, pitch): indexes into *notes, oldest first
  auto damaged = [&](const char* what) { return Errorf("track %d: %s at byte %d", track, what, r.where()); };
  bool ended = false;
  while (!r.done() && !ended) {
    uint32_t delta = 0;
    if (!r.quantity(&delta)) return damaged("a delta time cut short or longer than four bytes");
    tick += delta;
    uint8_t b = 0;
    if (!r.byte(&b)) return damaged("an event missing after its delta time");
    if (b >= 0x80) {
      // Meta and SysEx events leave the stored status alone, so a channel message after them may
      // still omit its own.
      if (b < 0xF0) status = b;  // running status holds for channel messages only
    } else {
      if (status == 0) return damaged("a data byte with no status before it");
    }
    const uint8_t s = b >= 0x80 ? b : status;
    if (s == 0xFF) {
      uint8_t type = 0;
      uint32_t length = 0;
      // The comparison with left() is what makes the take below valid.
      if (!r.byte(&type) || !r.quantity(&length) || length > r.left()) return damaged("a meta event cut short");
      const std::string_view data = r.take(length);
      if (type == 0x51 && length == 3) {
        const uint32_t tempo = bigEndian(data);
        if (tempo == 0) return damaged("a tempo of 0 microseconds per quarter note");
        tempos->emplace_back(tick, tempo);
      }
      if (type == 0x2F) ended = true;
      continue;
    }
    if (s == 0xF0 || s == 0xF7) {
      uint32_t length = 0;
      if (!r.quantity(&length) || !r.skip(length)) return damaged("a SysEx event cut short");
      continue;
    }
    if (s >= 0xF0) return damaged("a system message that does not belong in a file");
    uint8_t d1 = 0, d2 = 0;
    // Under running status the byte already read is the first data byte: after 90 3C 40, a delta
    // and 3E 40 start a second note on the same channel.
    if (b >= 0x80) {
      if (!r.byte(&d1)) return damaged("a channel message cut short");
    } else {
      d1 = b;
    }
    const uint8_t kind = s & 0xF0;
    // Program change and channel pressure carry a single data byte.
    if (kind != 0xC0 && kind != 0xD0 && !r.byte(&d2)) return damaged("a channel message cut short");
    if (d1 > 127 || d2 > 127) return damaged("a data byte above 127");
    const int channel = s & 0x0F;
    if (kind == 0x90 && d2 > 0) {
      // An index is kept, not a pointer, because notes may reallocate as it grows.
      sounding[{channel, d1}].push_back(notes->size());
      notes->push_back({tick, tick, channel, d1, d2});
    } else if (kind == 0x80 || kind == 0x90) {
      // A note-on with velocity 0 also lands here as a note-off. It ends the oldest sounding note
      // of that channel and pitch; with none sounding it is ignored.
      auto it = sounding.find({channel, d1});
      if (it != sounding.end() && !it->second.empty()) {
        (*notes)[it->second.front()].off = tick;
        it->second.pop_front();
      }
    }
  }
  // Notes never switched off end at the last tick reached in the track.
  for (auto& [key, open] : sounding) {
    for (size_t i : open) (*notes)[i].off = tick;
  }
  return Error();
}

}  // namespace

Error ReadMidiFile(std::string_view bytes, std::vector<MidiNote>* out) {
  if (bytes.size() < 14 || bytes.substr(0, 4) != "MThd") return Error::New("not a Standard MIDI File (no MThd header)");
  const uint32_t headerLength = bigEndian(bytes.substr(4, 4));
  // A header longer than six bytes is accepted, and its extra bytes are skipped when the chunks
  // begin. The size check above keeps the subtraction from wrapping.
  if (headerLength < 6 || headerLength > bytes.size() - 8) return Error::New("the MThd header is cut short");
  const uint32_t format = bigEndian(bytes.substr(8, 2));
  const uint32_t tracks = bigEndian(bytes.substr(10, 2));
  const uint32_t division = bigEndian(bytes.substr(12, 2));
  if (format > 1) {
    return Errorf("format %d: only formats 0 and 1 are played (format 2 holds independent sequences)", format);
  }
  if (division == 0) return Error::New("a division of 0 ticks per quarter note");
  // SMPTE time: frames per second (negative, in the high byte) and ticks per frame.
  double secondsPerTick = 0;
  if (division & 0x8000) {
    // The high byte is a negative count: E7 28 means 25 frames of 40 ticks, or 0.001 seconds per
    // tick.
    const int fps = -static_cast<int8_t>(division >> 8);
    const int perFrame = static_cast<int>(division & 0xFF);
    if (fps <= 0 || perFrame == 0) return Error::New("an SMPTE division without frames or ticks");
    secondsPerTick = 1.0 / ((fps == 29 ? 29.97 : fps) * perFrame);
  }
  std::vector<TickNote> notes;
  std::vector<std::pair<uint64_t, uint32_t>> tempos;
  size_t at = 8 + headerLength;
  uint32_t seen = 0;
  // Reading stops once the promised number of tracks is found, so anything after them is not
  // looked at.
  while (at + 8 <= bytes.size() && seen < tracks) {
    const std::string_view id = bytes.substr(at, 4);
    const uint32_t length = bigEndian(bytes.substr(at + 4, 4));
    if (length > bytes.size() - at - 8) return Errorf("chunk at byte %d runs past the end of the file", at);
    if (id == "MTrk") {
      if (Error err = readTrack(bytes.substr(at + 8, length), at + 8, static_cast<int>(seen + 1), &notes, &tempos)) {
        return err;
      }
      ++seen;
    }
    at += 8 + length;  // other chunks are passed over
  }
  if (seen < tracks) return Errorf("the header names %d tracks and the file holds %d", tracks, seen);

  // The tempo map: 120 BPM until the first change; seconds at each change.
  std::stable_sort(tempos.begin(), tempos.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // From tick on, time runs at perTick; seconds is the time already passed there.
  struct Segment {
    uint64_t tick;
    double seconds, perTick;
  };
  // The first segment starts at tick 0, so every lookup finds one. With a division of 480 it runs
  // at 0.5 / 480 seconds per tick.
  std::vector<Segment> map = {{0, 0, secondsPerTick > 0 ? secondsPerTick : 500000e-6 / division}};
  // SMPTE ticks have a fixed length, so tempo changes do not apply to them.
  if (secondsPerTick == 0) {
    for (const auto& [tick, tempo] : tempos) {
      const Segment& last = map.back();
      // At division 480, a change at tick 960 starts at 1.0 second; with a tempo of 600000, tick
      // 1440 then falls at 1.0 + 480 * 0.00125 = 1.6.
      const double seconds = last.seconds + static_cast<double>(tick - last.tick) * last.perTick;
      const double perTick = tempo * 1e-6 / division;
      // Changes at the same tick replace one another, and the stable sort lets the last one read
      // win. One at tick 0 replaces the default.
      if (tick == last.tick) map.back().perTick = perTick;
      else map.push_back({tick, seconds, perTick});
    }
  }
  auto secondsAt = [&](uint64_t tick) {
    // Finds the first segment that starts after the tick; the one before it holds the tick.
    auto it = std::upper_bound(map.begin(), map.end(), tick, [](uint64_t t, const Segment& s) { return t < s.tick; });
    const Segment& s = *(it - 1);
    return s.seconds + static_cast<double>(tick - s.tick) * s.perTick;
  };
  // Notes that start together stay in the order they were read, track by track.
  std::stable_sort(notes.begin(), notes.end(), [](const TickNote& a, const TickNote& b) { return a.on < b.on; });
  // Cleared only now, so a failed read leaves the caller's list as it was.
  out->clear();
  for (const TickNote& n : notes) out->push_back({secondsAt(n.on), secondsAt(n.off), n.channel, n.pitch, n.velocity});
  return Error();
}

}  // namespace corvex::cli
