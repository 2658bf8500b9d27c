// Testplug.lv2 through its binary interface: MIDI atoms in at their frames
// and notes back out, the latency port, the map the event ports need, and
// the program parameter inside the state blob as on the VST 3 face.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include "lv2_host.h"

namespace {

using corvex::testing::Lv2Features;
using corvex::testing::Lv2Module;
using corvex::testing::Lv2State;

const std::string kBase = "https://corvex.quillmere.example/lv2/testplug/";
// events: audio 0-3, Gain 4, Mode 5, Phase Invert 6, Odd Unit 7, latency 8... as the Turtle says
constexpr uint32_t kLatency = 8, kEventsIn = 9, kEventsOut = 10;

struct Sequence {
  alignas(8) uint8_t bytes[4096];
  LV2_Atom_Sequence* seq() { return reinterpret_cast<LV2_Atom_Sequence*>(bytes); }
  void clear(LV2_URID sequence, uint32_t capacity) {
    seq()->atom.type = sequence;
    seq()->atom.size = capacity;
    seq()->body.unit = 0;
    seq()->body.pad = 0;
  }
  void note(LV2_URID midiEvent, int64_t frame, uint8_t status, uint8_t note, uint8_t velocity) {
    struct {
      LV2_Atom_Event head;
      uint8_t msg[3];
    } ev{};
    ev.head.time.frames = frame;
    ev.head.body.type = midiEvent;
    ev.head.body.size = 3;
    ev.msg[0] = status;
    ev.msg[1] = note;
    ev.msg[2] = velocity;
    lv2_atom_sequence_append_event(seq(), sizeof bytes - sizeof(LV2_Atom), &ev.head);
  }
};

TEST(TestplugLv2, NotesTravelAtTheirFramesAndLatencyIsReported) {
  Lv2Module module(TESTPLUG_LV2_BINARY);
  Lv2Features features(128);
  const LV2_Descriptor* d = module.descriptor(kBase + "events");
  ASSERT_NE(d, nullptr);
  Lv2Features noMap(0, false);
  EXPECT_EQ(d->instantiate(d, 48000, "", noMap.features()), nullptr);

  LV2_Handle h = d->instantiate(d, 48000, "", features.features());
  ASSERT_NE(h, nullptr);
  std::vector<float> in(300, 0.5f), out(300);
  float controls[4] = {0, 0, 0, 0}, latency = -1;
  for (uint32_t p = 0; p < 2; ++p) d->connect_port(h, p, in.data());
  for (uint32_t p = 2; p < 4; ++p) d->connect_port(h, p, out.data());
  for (uint32_t p = 0; p < 4; ++p) d->connect_port(h, 4 + p, &controls[p]);
  d->connect_port(h, kLatency, &latency);
  Sequence input, output;
  const LV2_URID midi = features.urid(LV2_MIDI__MidiEvent), sequence = features.urid(LV2_ATOM__Sequence);
  input.clear(sequence, 0);
  input.seq()->atom.size = sizeof(LV2_Atom_Sequence_Body);
  input.note(midi, 10, 0x90, 60, 100);
  input.note(midi, 200, 0x91, 64, 0);  // note on of velocity 0: a note off
  input.note(midi, 250, 0xB0, 7, 100);  // a controller: not a note, not passed on
  output.clear(sequence, sizeof output.bytes - sizeof(LV2_Atom));
  d->connect_port(h, kEventsIn, input.seq());
  d->connect_port(h, kEventsOut, output.seq());
  d->activate(h);
  d->run(h, 300);  // cut into blocks of 128: the notes keep their frames

  EXPECT_EQ(latency, 64.0f);
  EXPECT_EQ(out, in);
  struct seen {
    int64_t frame;
    uint8_t status, note, velocity;
  };
  std::vector<seen> notes;
  LV2_ATOM_SEQUENCE_FOREACH(output.seq(), ev) {
    ASSERT_EQ(ev->body.type, midi);
    const auto* m = reinterpret_cast<const uint8_t*>(ev + 1);
    notes.push_back({ev->time.frames, m[0], m[1], m[2]});
  }
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].frame, 10);
  EXPECT_EQ(notes[0].status, 0x90);
  EXPECT_EQ(notes[0].note, 72);
  EXPECT_EQ(notes[1].frame, 200);
  EXPECT_EQ(notes[1].status, 0x81);
  EXPECT_EQ(notes[1].note, 76);
  d->deactivate(h);
  d->cleanup(h);
}

// The blob counts the program parameter too (parameter count 2: Gain and
// Program), exactly as the VST 3 face saves it.
TEST(TestplugLv2, TheProgramParameterIsInTheState) {
  Lv2Module module(TESTPLUG_LV2_BINARY);
  Lv2Features features;
  const LV2_Descriptor* d = module.descriptor(kBase + "programs");
  ASSERT_NE(d, nullptr);
  LV2_Handle h = d->instantiate(d, 48000, "", features.features());
  ASSERT_NE(h, nullptr);
  const auto* state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
  Lv2State s;
  ASSERT_EQ(state->save(h, Lv2State::store, &s, 0, nullptr), LV2_STATE_SUCCESS);
  const std::vector<uint8_t>& blob = s.properties.at(0).value;
  ASSERT_GE(blob.size(), 14u);
  int32_t count = 0;
  std::memcpy(&count, blob.data() + 10, sizeof count);
  EXPECT_EQ(count, 2);
  d->cleanup(h);
}

// Instantiate, activate, run with moving ports and notes while another
// thread saves and restores, deactivate, clean up, in a loop (ASan, TSan).
TEST(TestplugLv2, NotesAndStateFromAnotherThreadWhileRunning) {
  Lv2Module module(TESTPLUG_LV2_BINARY);
  Lv2Features features(64);
  const LV2_Descriptor* d = module.descriptor(kBase + "events");
  ASSERT_NE(d, nullptr);
  const auto* state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
  const LV2_URID midi = features.urid(LV2_MIDI__MidiEvent), sequence = features.urid(LV2_ATOM__Sequence);
  for (int round = 0; round < 4; ++round) {
    LV2_Handle h = d->instantiate(d, 44100, "", features.features());
    ASSERT_NE(h, nullptr);
    std::vector<float> in(256, 0.5f), out(256);
    float controls[4] = {0, 0, 0, 0}, latency = 0;
    for (uint32_t p = 0; p < 2; ++p) d->connect_port(h, p, in.data());
    for (uint32_t p = 2; p < 4; ++p) d->connect_port(h, p, out.data());
    for (uint32_t p = 0; p < 4; ++p) d->connect_port(h, 4 + p, &controls[p]);
    d->connect_port(h, kLatency, &latency);
    Sequence input, output;
    d->connect_port(h, kEventsIn, input.seq());
    d->connect_port(h, kEventsOut, output.seq());
    d->activate(h);
    Lv2State start;
    ASSERT_EQ(state->save(h, Lv2State::store, &start, 0, nullptr), LV2_STATE_SUCCESS);
    std::atomic<bool> stop{false};
    std::thread control([&] {
      while (!stop.load()) {
        Lv2State s;
        state->save(h, Lv2State::store, &s, 0, nullptr);
        state->restore(h, Lv2State::retrieve, &start, 0, nullptr);
      }
    });
    int notes = 0;
    for (int block = 0; block < 200; ++block) {
      controls[0] = static_cast<float>(block % 30) - 24.0f;
      controls[1] = static_cast<float>(block % 3);
      controls[2] = static_cast<float>(block % 2);
      input.clear(sequence, 0);
      input.seq()->atom.size = sizeof(LV2_Atom_Sequence_Body);
      input.note(midi, block % 256, 0x90, static_cast<uint8_t>(block % 100), 90);
      input.note(midi, 255, 0x80, static_cast<uint8_t>(block % 100), 0);
      output.clear(sequence, sizeof output.bytes - sizeof(LV2_Atom));
      d->run(h, 256);
      LV2_ATOM_SEQUENCE_FOREACH(output.seq(), ev) { ++notes; }
    }
    stop.store(true);
    control.join();
    EXPECT_EQ(notes, 400);
    d->deactivate(h);
    d->cleanup(h);
  }
}

}  // namespace
