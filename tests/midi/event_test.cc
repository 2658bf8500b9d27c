/*
 * Pins down how an Event reads as text and how its raw bytes are interpreted for each type. make()
 * sets the common fields directly, so a test can pair a type with bytes that have no meaning for
 * it and check that they are ignored. The remaining tests cover the note-on constructor and the
 * shifting of offsets.
 */
#include "midi/event.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace corvex::midi {
namespace {

// Bend and SysEx keep their defaults; tests that need them set them on the returned event.
Event make(EventType type, uint8_t channel, uint8_t data1, uint8_t data2, int32_t offset) {
  Event e;
  e.Type = type;
  e.Channel = channel;
  e.Data1 = data1;
  e.Data2 = data2;
  e.Offset = offset;
  return e;
}

TEST(EventType, Names) {
  const char* names[] = {"NoteOff",       "NoteOn",          "PolyPressure", "ControlChange",
                         "ProgramChange", "ChannelPressure", "PitchBend",    "SysEx",
                         "Clock",         "Start",           "Stop",         "Continue",
                         "Reset",         "ActiveSensing"};
  // The position in names is the enumerator's numeric value, so reordering or inserting an
  // enumerator breaks this loop. Value 14 is the first without a name and falls back to the
  // numbered form.
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(String(static_cast<EventType>(i)), names[i]);
  }
  EXPECT_EQ(String(static_cast<EventType>(14)), "EventType(14)");
  EXPECT_EQ(String(static_cast<EventType>(200)), "EventType(200)");
  EXPECT_EQ(String(static_cast<EventType>(255)), "EventType(255)");
}

TEST(Event, TextForm) {
  Event bend = make(EventType::kPitchBend, 3, 0, 0, 7);
  bend.Bend = -8192;
  Event sysex = make(EventType::kSysEx, 0, 0, 0, 0);
  sysex.SysEx = {0xF0, 0x7E, 0xF7};
  struct Case {
    Event event;
    const char* text;
  };
  // Some events carry bytes their type does not use, to prove that they stay out of the text: the
  // 88 in ProgramChange and ChannelPressure, and the channel and data bytes 1, 2, 3 in
  // ActiveSensing.
  const Case cases[] = {
      {NewNoteOn(2, 60, 64, 10), "NoteOn{ch:2, note:60, vel:64, offset:10}"},
      {make(EventType::kNoteOff, 0, 64, 0, 0), "NoteOff{ch:0, note:64, vel:0, offset:0}"},
      {NewNoteOn(0, 64, 0, 0), "NoteOn{ch:0, note:64, vel:0, offset:0}"},
      {make(EventType::kPolyPressure, 1, 60, 99, 4), "PolyPressure{ch:1, note:60, pressure:99, offset:4}"},
      {make(EventType::kControlChange, 15, 7, 127, 2), "ControlChange{ch:15, ctrl:7, val:127, offset:2}"},
      {make(EventType::kProgramChange, 9, 5, 88, 1), "ProgramChange{ch:9, prog:5, offset:1}"},
      {make(EventType::kChannelPressure, 4, 33, 88, 0), "ChannelPressure{ch:4, pressure:33, offset:0}"},
      {bend, "PitchBend{ch:3, val:-8192, offset:7}"},
      {sysex, "SysEx{bytes:3, offset:0}"},
      {make(EventType::kClock, 0, 0, 0, 5), "Clock{offset:5}"},
      {make(EventType::kActiveSensing, 1, 2, 3, -4), "ActiveSensing{offset:-4}"},
      {make(static_cast<EventType>(200), 0, 0, 0, 0), "EventType(200){offset:0}"},
      // Out-of-range bytes are printed as they are.
      {make(EventType::kNoteOn, 255, 200, 255, 0), "NoteOn{ch:255, note:200, vel:255, offset:0}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.event.String(), c.text);
}

TEST(Event, NoteAndVelocityDependOnTheType) {
  struct Case {
    EventType type;
    uint8_t note, velocity;
  };
  const Case cases[] = {
      {EventType::kNoteOff, 60, 90},      {EventType::kNoteOn, 60, 90},
      {EventType::kPolyPressure, 60, 0},  {EventType::kControlChange, 0, 0},
      {EventType::kProgramChange, 0, 0},  {EventType::kChannelPressure, 0, 0},
      {EventType::kPitchBend, 0, 0},      {EventType::kSysEx, 0, 0},
      {EventType::kClock, 0, 0},          {static_cast<EventType>(99), 0, 0},
  };
  for (const Case& c : cases) {
    // The bytes are 60 and 90 for each type, so a 0 can only come from the accessor looking at the
    // type. PolyPressure has a note, but its second byte is a pressure, hence velocity 0.
    Event e = make(c.type, 1, 60, 90, 0);
    EXPECT_EQ(e.Note(), c.note) << String(c.type);
    EXPECT_EQ(e.Velocity(), c.velocity) << String(c.type);
  }
}

TEST(Event, NewNoteOnLeavesTheRestZero) {
  Event e = NewNoteOn(5, 61, 100, 33);
  EXPECT_EQ(e.Type, EventType::kNoteOn);
  EXPECT_EQ(e.Channel, 5);
  EXPECT_EQ(e.Data1, 61);
  EXPECT_EQ(e.Data2, 100);
  EXPECT_EQ(e.Offset, 33);
  EXPECT_EQ(e.Bend, 0);
  EXPECT_TRUE(e.SysEx.empty());
}

TEST(Event, ShiftOffset) {
  struct Case {
    int32_t offset, shift, want;
  };
  // The last case goes one past the largest int32_t and must wrap to the smallest. Plain signed
  // addition would be undefined behavior in C++ there.
  const Case cases[] = {
      {150, -100, 50},
      {0, 120, 120},
      {10, 0, 10},
      {std::numeric_limits<int32_t>::max(), 1, std::numeric_limits<int32_t>::min()},
  };
  for (const Case& c : cases) {
    Event e = NewNoteOn(1, 2, 3, c.offset);
    // The result is a new event; e is checked again below to show that the shift did not touch it.
    Event moved = e.ShiftOffset(c.shift);
    EXPECT_EQ(moved.Offset, c.want);
    EXPECT_EQ(e.Offset, c.offset) << "the original stays";
    EXPECT_EQ(moved.Data1, 2);
  }
}

}  // namespace
}  // namespace corvex::midi
