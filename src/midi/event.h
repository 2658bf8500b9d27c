// The framework's MIDI-style event record.
//
// API (thread / state): all pure value operations, any thread.
//   enum class EventType : uint8                 NoteOff 0 ... ActiveSensing 13
//   String(EventType) -> "NoteOn", or "EventType(200)" for unknown values  [allocates]
//   Event::Note(), Event::Velocity()            0 for types without them
//   Event::ShiftOffset(samples) -> moved copy   [allocates only for a SysEx payload]
//   Event::String() -> "NoteOn{ch:2, note:60, vel:64, offset:10}"         [allocates]
//   NewNoteOn(channel, note, velocity, offset) -> Event
//
// Only note events travel between host and processor; the record can still
// describe the whole channel-voice and system vocabulary. A note event has
// an empty SysEx payload, so copying one never allocates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvex::midi {

enum class EventType : uint8_t {
  kNoteOff = 0,
  kNoteOn = 1,
  kPolyPressure = 2,
  kControlChange = 3,
  kProgramChange = 4,
  kChannelPressure = 5,
  kPitchBend = 6,
  kSysEx = 7,
  kClock = 8,
  kStart = 9,
  kStop = 10,
  kContinue = 11,
  kReset = 12,
  kActiveSensing = 13,
};

// The type's name ("NoteOff" ... "ActiveSensing"), or "EventType(%d)".
std::string String(EventType type);

struct Event {
  std::vector<uint8_t> SysEx;  // payload of a SysEx event; empty otherwise
  int32_t Offset = 0;          // samples from the start of its block or chunk
  int16_t Bend = 0;            // PitchBend value
  EventType Type = EventType::kNoteOff;
  uint8_t Channel = 0;         // 0 to 15 for valid events
  uint8_t Data1 = 0;           // note, controller, program or pressure
  uint8_t Data2 = 0;           // velocity, pressure or controller value

  // Data1 for NoteOff, NoteOn and PolyPressure, else 0.
  uint8_t Note() const;
  // Data2 for NoteOff and NoteOn, else 0.
  uint8_t Velocity() const;
  // A copy moved in time by `samples` (wraps at the int32 range).
  Event ShiftOffset(int32_t samples) const;
  // Type name, "{", the type's fields, "offset:%d}".
  std::string String() const;
};

Event NewNoteOn(uint8_t channel, uint8_t note, uint8_t velocity, int32_t offset);

}  // namespace corvex::midi
