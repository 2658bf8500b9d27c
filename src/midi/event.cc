/*
 * Reads, shifts, prints and builds event records as plain values. What Data1 and Data2 mean
 * depends on Type, so the accessors and the printer look at it first. No range is checked here: a
 * channel above 15 is stored and printed as given.
 */
#include "midi/event.h"

#include "base/format.h"

namespace corvex::midi {

std::string String(EventType type) {
  switch (type) {
    case EventType::kNoteOff: return "NoteOff";
    case EventType::kNoteOn: return "NoteOn";
    case EventType::kPolyPressure: return "PolyPressure";
    case EventType::kControlChange: return "ControlChange";
    case EventType::kProgramChange: return "ProgramChange";
    case EventType::kChannelPressure: return "ChannelPressure";
    case EventType::kPitchBend: return "PitchBend";
    case EventType::kSysEx: return "SysEx";
    case EventType::kClock: return "Clock";
    case EventType::kStart: return "Start";
    case EventType::kStop: return "Stop";
    case EventType::kContinue: return "Continue";
    case EventType::kReset: return "Reset";
    case EventType::kActiveSensing: return "ActiveSensing";
  }
  // Reached only by a value outside the enumerators; the switch has no default label, so a
  // compiler can warn when a new enumerator lacks a case.
  return Sprintf("EventType(%d)", static_cast<unsigned>(type));
}

uint8_t Event::Note() const {
  switch (Type) {
    case EventType::kNoteOff:
    case EventType::kNoteOn:
    case EventType::kPolyPressure: return Data1;
    default: return 0;
  }
}

// PolyPressure has a note but gives 0 here, because its Data2 is a pressure.
uint8_t Event::Velocity() const {
  return Type == EventType::kNoteOff || Type == EventType::kNoteOn ? Data2 : 0;
}

Event Event::ShiftOffset(int32_t samples) const {
  // Negative shifts go through the same unsigned sum: offset 10 moved by -4 adds 4294967292 and
  // wraps to 6.
  Event moved = *this;
  // Unsigned addition: a shift past the int32 range wraps instead of being
  // undefined.
  moved.Offset = static_cast<int32_t>(static_cast<uint32_t>(Offset) + static_cast<uint32_t>(samples));
  return moved;
}

std::string Event::String() const {
  std::string fields;
  switch (Type) {
    case EventType::kNoteOff:
    case EventType::kNoteOn:
      fields = Sprintf("ch:%d, note:%d, vel:%d, ", Channel, Data1, Data2);
      break;
    case EventType::kPolyPressure:
      fields = Sprintf("ch:%d, note:%d, pressure:%d, ", Channel, Data1, Data2);
      break;
    case EventType::kControlChange:
      fields = Sprintf("ch:%d, ctrl:%d, val:%d, ", Channel, Data1, Data2);
      break;
    case EventType::kProgramChange:
      fields = Sprintf("ch:%d, prog:%d, ", Channel, Data1);
      break;
    case EventType::kChannelPressure:
      fields = Sprintf("ch:%d, pressure:%d, ", Channel, Data1);
      break;
    case EventType::kPitchBend:
      fields = Sprintf("ch:%d, val:%d, ", Channel, Bend);
      break;
    case EventType::kSysEx:
      fields = Sprintf("bytes:%d, ", SysEx.size());
      break;
    // Types without fields, and unknown ones, print the offset alone, as in "Clock{offset:0}".
    default:
      break;
  }
  // The qualifier is needed: inside this member a plain String finds Event::String, which takes no
  // argument.
  return midi::String(Type) + "{" + fields + Sprintf("offset:%d}", Offset);
}

Event NewNoteOn(uint8_t channel, uint8_t note, uint8_t velocity, int32_t offset) {
  Event event;
  event.Type = EventType::kNoteOn;
  event.Channel = channel;
  event.Data1 = note;
  event.Data2 = velocity;
  event.Offset = offset;
  return event;
}

}  // namespace corvex::midi
