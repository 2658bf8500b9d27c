// Run-time checks of the interface declarations: identifier byte order and
// the record layouts that static_assert cannot reach (union payloads seen
// through the bytes a host writes).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/events.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/funknown.h"
#include "vst3/abi/iids.h"
#include "vst3/abi/midi_mapping.h"
#include "vst3/abi/parameter_changes.h"
#include "vst3/abi/plug_view.h"
#include "vst3/abi/plugin_base.h"
#include "vst3/abi/run_loop.h"
#include "vst3/abi/stream.h"
#include "vst3/abi/types.h"
#include "vst3/abi/unit_info.h"

namespace vst3 {
namespace {

// Copies the 16 bytes into a vector, so that a failed comparison compares by content and prints
// both sides.
std::vector<uint8_t> bytesOf(const Uid& u) { return {u.bytes, u.bytes + 16}; }

// Identifiers are stored with the most significant byte of each word first. IComponent's first
// word, 0xE831FF31, must lie in memory as E8 31 FF 31; a little-endian layout would give 31 FF 31
// E8, and a host comparing raw bytes would not recognise the interface.
TEST(InterfaceIds, BigEndianWords) {
  struct Case {
    const char* name;
    const Uid& iid;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"FUnknown", kFUnknownIID,
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x46}},
      {"IComponent", kIComponentIID,
       {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78,
        0x02}},
      {"IPluginFactory", kIPluginFactoryIID,
       {0x7A, 0x4D, 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F, 0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF,
        0x9F}},
      {"IParamValueQueue", kIParamValueQueueIID,
       {0x01, 0x26, 0x3A, 0x18, 0xED, 0x07, 0x4F, 0x6F, 0x98, 0xC9, 0xD3, 0x56, 0x46, 0x86, 0xF9,
        0xBA}},
  };
  for (const Case& c : cases) EXPECT_EQ(bytesOf(c.iid), c.bytes) << c.name;
}

// A copy-pasted identifier would make queryInterface answer for the wrong
// interface.
TEST(InterfaceIds, AllDistinct) {
  // The list is kept by hand: a new identifier is covered once it is added here.
  const Uid* all[] = {
      &kFUnknownIID,          &kIPluginBaseIID,        &kIPluginFactoryIID,
      &kIPluginFactory2IID,   &kIPluginFactory3IID,    &kIComponentIID,
      &kIAudioProcessorIID,   &kIProcessContextRequirementsIID,
      &kIEditControllerIID,   &kIEditController2IID,   &kIComponentHandlerIID,
      &kIComponentHandler2IID, &kIConnectionPointIID,  &kIMidiMappingIID,
      &kIUnitInfoIID,         &kIBStreamIID,           &kIEventListIID,
      &kIParameterChangesIID, &kIParamValueQueueIID,   &kIHostApplicationIID,
      &kIPlugViewIID,         &kIPlugFrameIID,         &kIPlugViewContentScaleSupportIID,
      &kIRunLoopIID,          &kITimerHandlerIID,      &kIEventHandlerIID,
  };
  const size_t n = sizeof all / sizeof all[0];
  for (size_t i = 0; i < n; ++i) {
    // Starting at i + 1 compares each pair once and skips comparing an identifier with itself. The
    // indexes in the message are positions in the list above.
    for (size_t j = i + 1; j < n; ++j) EXPECT_FALSE(*all[i] == *all[j]) << i << " and " << j;
  }
}

TEST(InterfaceIds, MatchesComparesAllSixteenBytes) {
  uint8_t raw[16];
  std::memcpy(raw, kIComponentIID.bytes, 16);
  EXPECT_TRUE(kIComponentIID.matches(raw));
  // Flips one bit in the last byte, so a comparison that stopped short of byte 15 would still say
  // yes. A null pointer must answer false without being read.
  raw[15] ^= 1;
  EXPECT_FALSE(kIComponentIID.matches(raw));
  EXPECT_FALSE(kIComponentIID.matches(nullptr));
}

// Writes `value` at byte `offset` of `buf`, as a host built against the
// published layout would.
template <class T>
void poke(void* buf, size_t offset, T value) {
  // memcpy works at any alignment, which a cast pointer into a byte array would not. T fixes how
  // many bytes are written, so callers name it explicitly; offset plus that size must stay inside
  // the buffer.
  std::memcpy(static_cast<uint8_t*>(buf) + offset, &value, sizeof value);
}

// The kind is at byte 18 and the payload starts at 24. The fields hold different values, so two
// swapped fields can't pass, and the fractions are exact in binary, so plain equality is enough.
TEST(EventLayout, NoteOnPayloadAtTwentyFour) {
  uint8_t bytes[sizeof(Event)] = {};
  poke<uint16_t>(bytes, 18, kNoteOnEvent);
  poke<int16_t>(bytes, 24 + 0, 3);        // channel
  poke<int16_t>(bytes, 24 + 2, 60);       // pitch
  poke<float>(bytes, 24 + 4, -0.5f);      // tuning
  poke<float>(bytes, 24 + 8, 0.75f);      // velocity
  poke<int32_t>(bytes, 24 + 12, 480);     // length
  poke<int32_t>(bytes, 24 + 16, 77);      // noteId
  Event e;
  // Copying the bytes into a real Event avoids reading the array through a pointer of another
  // type.
  std::memcpy(&e, bytes, sizeof e);
  EXPECT_EQ(e.type, kNoteOnEvent);
  EXPECT_EQ(e.noteOn.channel, 3);
  EXPECT_EQ(e.noteOn.pitch, 60);
  EXPECT_EQ(e.noteOn.tuning, -0.5f);
  EXPECT_EQ(e.noteOn.velocity, 0.75f);
  EXPECT_EQ(e.noteOn.length, 480);
  EXPECT_EQ(e.noteOn.noteId, 77);
}

// The note-off payload is not a prefix of the note-on one: byte 28 holds velocity here but tuning
// there, and noteId is at 32 instead of 40. The header fields before the payload are checked here
// too.
TEST(EventLayout, NoteOffPayloadAtTwentyFour) {
  uint8_t bytes[sizeof(Event)] = {};
  poke<int32_t>(bytes, 0, 1);           // busIndex
  poke<int32_t>(bytes, 4, 31);          // sampleOffset
  poke<double>(bytes, 8, 2.25);         // ppqPosition
  poke<uint16_t>(bytes, 16, 1);         // flags
  poke<uint16_t>(bytes, 18, kNoteOffEvent);
  poke<int16_t>(bytes, 24 + 0, 15);     // channel
  poke<int16_t>(bytes, 24 + 2, 127);    // pitch
  poke<float>(bytes, 24 + 4, 0.25f);    // velocity
  poke<int32_t>(bytes, 24 + 8, -1);     // noteId
  poke<float>(bytes, 24 + 12, 12.5f);   // tuning
  Event e;
  std::memcpy(&e, bytes, sizeof e);
  EXPECT_EQ(e.busIndex, 1);
  EXPECT_EQ(e.sampleOffset, 31);
  EXPECT_EQ(e.ppqPosition, 2.25);
  EXPECT_EQ(e.flags, 1);
  EXPECT_EQ(e.type, kNoteOffEvent);
  EXPECT_EQ(e.noteOff.channel, 15);
  EXPECT_EQ(e.noteOff.pitch, 127);
  EXPECT_EQ(e.noteOff.velocity, 0.25f);
  EXPECT_EQ(e.noteOff.noteId, -1);
  EXPECT_EQ(e.noteOff.tuning, 12.5f);
}

// Copying an Event keeps all 24 payload bytes, also for kinds we do not read.
TEST(EventLayout, CopyKeepsWholePayload) {
  Event a;
  std::memset(&a, 0, sizeof a);
  // A kind for which this test uses no named payload, so the bytes can be reached just through
  // raw. They run from 0xA0 to 0xB7, all different, so a lost or moved byte shows.
  a.type = 9;
  for (int i = 0; i < 24; ++i) a.raw[i] = static_cast<uint8_t>(0xA0 + i);
  Event b = a;
  // Compares from byte 24 of the whole record and not through raw, the place where the payload has
  // to be for a host.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&b) + 24,
                        reinterpret_cast<const uint8_t*>(&a) + 24, 24),
            0);
}

TEST(AudioBusBuffersLayout, OneSlotForBothSampleSizes) {
  float left32[1] = {0.5f};
  float* channels32[1] = {left32};
  uint8_t bytes[sizeof(AudioBusBuffers)] = {};
  poke<int32_t>(bytes, 0, 1);
  // The top bit is set to show that the mask is read as a full 64-bit value. It starts at byte 8,
  // leaving a gap after the 4-byte channel count.
  poke<uint64_t>(bytes, 8, uint64_t{1} << 63);
  poke<float**>(bytes, 16, channels32);
  AudioBusBuffers b;
  std::memcpy(&b, bytes, sizeof b);
  EXPECT_EQ(b.numChannels, 1);
  EXPECT_EQ(b.silenceFlags, uint64_t{1} << 63);
  EXPECT_EQ(b.channelBuffers32, channels32);
  EXPECT_EQ(b.channelBuffers32[0][0], 0.5f);
  // The 32-bit and 64-bit channel pointers share the slot at byte 16. Which of the two names may
  // be dereferenced depends on the sample size agreed elsewhere.
  EXPECT_EQ(static_cast<void*>(b.channelBuffers64), static_cast<void*>(channels32));
}

// The two nested records must start at bytes 88 and 96, and the field after them at 104. A change
// in the size or alignment of either would move what follows, and the distinct values would then
// land in the wrong fields.
TEST(ProcessContextLayout, NestedRecords) {
  uint8_t bytes[sizeof(ProcessContext)] = {};
  poke<uint8_t>(bytes, 88, 5);          // chord.keyNote
  poke<uint8_t>(bytes, 89, 7);          // chord.rootNote
  poke<int16_t>(bytes, 90, 0x0891);     // chord.chordMask
  poke<uint32_t>(bytes, 96, 25);        // frameRate.framesPerSecond
  poke<uint32_t>(bytes, 100, 2);        // frameRate.flags
  poke<int32_t>(bytes, 104, -12);       // samplesToNextClock
  ProcessContext c;
  std::memcpy(&c, bytes, sizeof c);
  EXPECT_EQ(c.chord.keyNote, 5);
  EXPECT_EQ(c.chord.rootNote, 7);
  EXPECT_EQ(c.chord.chordMask, 0x0891);
  EXPECT_EQ(c.frameRate.framesPerSecond, 25u);
  EXPECT_EQ(c.frameRate.flags, 2u);
  EXPECT_EQ(c.samplesToNextClock, -12);
}

// These numbers cross the binary boundary to the host, so changing one is wrong even if the code
// here is changed to match. kStereo is the two lowest speaker bits, 1 | 2 = 3.
TEST(Constants, PublishedValues) {
  EXPECT_EQ(kStereo, 3u);
  EXPECT_EQ(kMono, uint64_t{1} << 19);
  EXPECT_EQ(kContTimeValid, 1u << 17);
  EXPECT_EQ(kChordValid, 1u << 18);
  EXPECT_EQ(kIsProgramChange, 1 << 15);
  EXPECT_EQ(kIsBypass, 1 << 16);
  EXPECT_EQ(kNoInterface, -1);
}

}  // namespace
}  // namespace vst3
