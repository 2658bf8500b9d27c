// Testplug.lv2 through its binary interface: MIDI atoms in at their frames
// and notes back out, the latency port, the map the event ports need, and
// the program parameter inside the state blob as on the VST 3 face.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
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
  alignas(8) uint8_t bytes[16384];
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

// One events instance at 48 kHz with its audio and control ports connected.
struct EventsPlug {
  const LV2_Descriptor* d;
  LV2_Handle h;
  std::vector<float> in, out;
  float controls[4] = {0, 0, 0, 0}, latency = 0;
  EventsPlug(const LV2_Descriptor* descriptor, Lv2Features& features, size_t frames)
      : d(descriptor), h(d->instantiate(d, 48000, "", features.features())), in(frames, 0.5f), out(frames) {
    if (h == nullptr) return;
    for (uint32_t p = 0; p < 2; ++p) d->connect_port(h, p, in.data());
    for (uint32_t p = 2; p < 4; ++p) d->connect_port(h, p, out.data());
    for (uint32_t p = 0; p < 4; ++p) d->connect_port(h, 4 + p, &controls[p]);
    d->connect_port(h, kLatency, &latency);
    d->activate(h);
  }
  ~EventsPlug() {
    if (h == nullptr) return;
    d->deactivate(h);
    d->cleanup(h);
  }
};

struct seenNote {
  int64_t frame;
  uint8_t status, note;
};
std::vector<seenNote> notesOf(const LV2_Atom_Sequence* seq) {
  std::vector<seenNote> notes;
  LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
    const auto* m = reinterpret_cast<const uint8_t*>(ev + 1);
    notes.push_back({ev->time.frames, m[0], m[1]});
  }
  return notes;
}

// Every note of the input sequence reaches the processor at its frame,
// however many one run holds: more than a chunk's queue in one run, in one
// chunk and on one frame, and one exactly on a chunk boundary, once.
TEST(TestplugLv2, EveryInputNoteArrivesOnceAtItsFrame) {
  Lv2Module module(TESTPLUG_LV2_BINARY);
  const LV2_Descriptor* d = module.descriptor(kBase + "events");
  ASSERT_NE(d, nullptr);
  struct notePlan {
    const char* name;
    int32_t maxBlock;
    uint32_t frames;
    std::vector<int64_t> ons, offs;  // frames
  };
  std::vector<int64_t> spread, late, sameFrame(140, 5), boundary = {127, 128};
  for (int64_t i = 0; i < 150; ++i) spread.push_back(i * 20);
  for (int64_t i = 0; i < 150; ++i) late.push_back(4000 + i * 20);
  const notePlan plans[] = {
      {"150 ons and 150 offs in a run of 8192", 0, 8192, spread, late},
      {"140 on one frame", 0, 64, sameFrame, {}},
      {"on a chunk boundary", 128, 300, boundary, {}},
      {"a run of no samples", 0, 0, sameFrame, {}},
  };
  for (const notePlan& plan : plans) {
    SCOPED_TRACE(plan.name);
    Lv2Features features(plan.maxBlock);
    const LV2_URID midiEvent = features.urid(LV2_MIDI__MidiEvent), sequence = features.urid(LV2_ATOM__Sequence);
    EventsPlug p(d, features, std::max<uint32_t>(plan.frames, 1));
    ASSERT_NE(p.h, nullptr);
    Sequence input, output;
    input.clear(sequence, 0);
    input.seq()->atom.size = sizeof(LV2_Atom_Sequence_Body);
    // In time order, as the atom rules ask: ons and offs merged.
    std::vector<std::pair<int64_t, uint8_t>> events;
    for (int64_t f : plan.ons) events.push_back({f, 0x90});
    for (int64_t f : plan.offs) events.push_back({f, 0x80});
    std::stable_sort(events.begin(), events.end(), [](auto& x, auto& y) { return x.first < y.first; });
    for (size_t i = 0; i < events.size(); ++i) {
      input.note(midiEvent, events[i].first, events[i].second, static_cast<uint8_t>(i % 100), 64);
    }
    output.clear(sequence, sizeof output.bytes - sizeof(LV2_Atom));
    d->connect_port(p.h, kEventsIn, input.seq());
    d->connect_port(p.h, kEventsOut, output.seq());
    d->run(p.h, plan.frames);
    const std::vector<seenNote> notes = notesOf(output.seq());
    ASSERT_EQ(notes.size(), events.size());
    for (size_t i = 0; i < notes.size(); ++i) {
      // A run of no samples has its notes at frame 0.
      EXPECT_EQ(notes[i].frame, plan.frames == 0 ? 0 : events[i].first) << i;
      EXPECT_EQ(notes[i].status, events[i].second) << i;
      EXPECT_EQ(notes[i].note, static_cast<uint8_t>(i % 100 + 12)) << i;
    }
  }
}

// An output buffer of any capacity: nothing is written past it, what fits
// is well formed, what does not is dropped and counted.
TEST(TestplugLv2, OutputNotesNeverPassTheHostsCapacity) {
  Lv2Module module(TESTPLUG_LV2_BINARY);
  const LV2_Descriptor* d = module.descriptor(kBase + "events");
  ASSERT_NE(d, nullptr);
  constexpr uint32_t kEventBytes = 24;  // 16 bytes of header, 3 of MIDI, padded to 8
  for (const uint32_t capacity : {0u, 4u, 7u, 8u, 12u, 31u, 32u, 33u, 55u, 56u, 57u, 100u, 252u}) {
    SCOPED_TRACE(capacity);
    Lv2Features features;
    const LV2_URID midiEvent = features.urid(LV2_MIDI__MidiEvent), sequence = features.urid(LV2_ATOM__Sequence);
    testing::internal::CaptureStderr();
    {
      EventsPlug p(d, features, 256);
      ASSERT_NE(p.h, nullptr);
      Sequence input;
      input.clear(sequence, 0);
      input.seq()->atom.size = sizeof(LV2_Atom_Sequence_Body);
      for (int i = 0; i < 10; ++i) input.note(midiEvent, i * 10, 0x90, static_cast<uint8_t>(60 + i), 90);
      // Exactly the atom header and the capacity, on the heap: ASan sees a byte past it.
      auto* buffer = static_cast<LV2_Atom_Sequence*>(::operator new(sizeof(LV2_Atom) + capacity));
      buffer->atom.type = sequence;
      buffer->atom.size = capacity;
      d->connect_port(p.h, kEventsIn, input.seq());
      d->connect_port(p.h, kEventsOut, buffer);
      d->run(p.h, 256);
      EXPECT_LE(buffer->atom.size, capacity);
      const uint32_t fits = capacity < 8 ? 0 : std::min<uint32_t>(10, (capacity - 8) / kEventBytes);
      if (capacity >= 8) {
        EXPECT_EQ(buffer->atom.size, 8 + fits * kEventBytes);
        const std::vector<seenNote> notes = notesOf(buffer);
        ASSERT_EQ(notes.size(), fits);
        for (uint32_t i = 0; i < fits; ++i) EXPECT_EQ(notes[i].note, 72 + i);
      } else {
        EXPECT_EQ(buffer->atom.size, 0u);
      }
      d->deactivate(p.h);
      const std::string report = testing::internal::GetCapturedStderr();
      if (fits < 10) {
        EXPECT_NE(report.find(std::to_string(10 - fits) + " output notes dropped"), std::string::npos) << report;
      } else {
        EXPECT_EQ(report, "");
      }
      d->activate(p.h);
      ::operator delete(buffer);
      d->connect_port(p.h, kEventsOut, nullptr);
    }
  }
}

// Control ports at NaN or an infinity change nothing, in the state or the
// sound, and the same value after one is no change either.
TEST(TestplugLv2, ControlPortsThatAreNoNumberChangeNothing) {
  Lv2Module module(TESTPLUG_LV2_BINARY);
  Lv2Features features;
  const LV2_Descriptor* d = module.descriptor(kBase + "events");
  ASSERT_NE(d, nullptr);
  EventsPlug p(d, features, 64);
  ASSERT_NE(p.h, nullptr);
  const auto* state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
  p.controls[0] = -6.0f;
  d->run(p.h, 64);
  Lv2State before;
  ASSERT_EQ(state->save(p.h, Lv2State::store, &before, 0, nullptr), LV2_STATE_SUCCESS);
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()}) {
    for (float& c : p.controls) c = bad;
    d->run(p.h, 64);
    Lv2State after;
    ASSERT_EQ(state->save(p.h, Lv2State::store, &after, 0, nullptr), LV2_STATE_SUCCESS);
    EXPECT_EQ(after.properties.at(0).value, before.properties.at(0).value);
  }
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

// One "levels" instance at 48 kHz, input 1.0 on both channels.
struct LevelsPlug {
  const LV2_Descriptor* d;
  LV2_Handle h;
  std::vector<float> in = std::vector<float>(64, 1.0f), out = std::vector<float>(64);
  float level = 1.0f, trim = 0.0f, latency = -1.0f;
  LevelsPlug(const LV2_Descriptor* descriptor, Lv2Features& features, double rate = 48000)
      : d(descriptor), h(d->instantiate(d, rate, "", features.features())) {
    if (h == nullptr) return;
    for (uint32_t p = 0; p < 2; ++p) d->connect_port(h, p, in.data());
    for (uint32_t p = 2; p < 4; ++p) d->connect_port(h, p, out.data());
    d->connect_port(h, 4, &level);
    d->connect_port(h, 5, &trim);
    d->connect_port(h, 7, &latency);  // after "2nd Stage", left unconnected
    d->activate(h);
  }
  ~LevelsPlug() {
    if (h == nullptr) return;
    d->deactivate(h);
    d->cleanup(h);
  }
  const LV2_State_Interface* state() const {
    return static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
  }
  std::vector<uint8_t> blob() const {
    Lv2State s;
    EXPECT_EQ(state()->save(h, Lv2State::store, &s, 0, nullptr), LV2_STATE_SUCCESS);
    return s.properties.at(0).value;
  }
  float run() {
    d->run(h, 64);
    return out[0];
  }
};

// A preset's program property chooses the program, which sets what no port
// holds (out = in * Level + Trim + the program's offset); its ports then agree. A
// restore without a blob returns every parameter, hidden and program ones
// included, and the custom state to a fresh instance's.
TEST(TestplugLv2, APresetChoosesItsProgramAndNoBlobResets) {
  Lv2Module module(TESTPLUG_LV2_BINARY);
  Lv2Features features;
  const LV2_Descriptor* d = module.descriptor(kBase + "levels");
  ASSERT_NE(d, nullptr);
  const LV2_URID programKey = features.urid((kBase + "levels#program").c_str());
  const LV2_URID atomInt = features.urid(LV2_ATOM__Int);
  LevelsPlug fresh(d, features);
  ASSERT_NE(fresh.h, nullptr);
  EXPECT_EQ(fresh.run(), 1.0f);
  const float expected[] = {1.0f, 0.5f + 0.125f, 0.25f + 0.5f};
  const float levels[] = {1.0f, 0.5f, 0.25f};
  for (int32_t program : {2, 1, 0}) {
    SCOPED_TRACE(program);
    LevelsPlug p(d, features);
    Lv2State preset;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&program);
    preset.properties.push_back({programKey, atomInt, 0, std::vector<uint8_t>(bytes, bytes + sizeof program)});
    ASSERT_EQ(p.state()->restore(p.h, Lv2State::retrieve, &preset, 0, nullptr), LV2_STATE_SUCCESS);
    p.level = levels[program];  // the preset's port value, written by the host
    EXPECT_EQ(p.run(), expected[program]);
  }

  LevelsPlug p(d, features);
  Lv2State hot;
  const int32_t program = 2;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&program);
  hot.properties.push_back({programKey, atomInt, 0, std::vector<uint8_t>(bytes, bytes + sizeof program)});
  ASSERT_EQ(p.state()->restore(p.h, Lv2State::retrieve, &hot, 0, nullptr), LV2_STATE_SUCCESS);
  p.level = 0.25f;
  p.trim = 0.5f;
  p.run();
  ASSERT_NE(p.blob(), fresh.blob());
  Lv2State none;
  ASSERT_EQ(p.state()->restore(p.h, Lv2State::retrieve, &none, 0, nullptr), LV2_STATE_SUCCESS);
  EXPECT_EQ(p.blob(), fresh.blob());
  p.level = 1.0f;
  p.trim = 0.0f;
  EXPECT_EQ(p.run(), 1.0f);
  EXPECT_EQ(p.blob(), fresh.blob());
}

// The latency port follows the rate the instance was set up at.
TEST(TestplugLv2, TheLatencyPortReportsTheLatencyAtTheInstancesRate) {
  Lv2Module module(TESTPLUG_LV2_BINARY);
  Lv2Features features;
  const LV2_Descriptor* d = module.descriptor(kBase + "levels");
  ASSERT_NE(d, nullptr);
  for (const double rate : {44100.0, 96000.0}) {
    LevelsPlug p(d, features, rate);
    ASSERT_NE(p.h, nullptr);
    p.run();
    EXPECT_EQ(p.latency, static_cast<float>(static_cast<int32_t>(rate / 1000)));
  }
}

// A blob whose custom section the class has no loader for: the values are
// applied (and the restore says it was not whole), and the ports are
// compared with them as after a full restore.
TEST(TestplugLv2, ARestoreWithoutACustomLoaderResyncsThePorts) {
  Lv2Module module(TESTPLUG_LV2_BINARY);
  Lv2Features features;
  const LV2_Descriptor* d = module.descriptor(kBase + "events");
  ASSERT_NE(d, nullptr);
  const auto* state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
  EventsPlug a(d, features, 64);
  a.controls[0] = -6.0f;
  d->run(a.h, 64);
  Lv2State saved;
  ASSERT_EQ(state->save(a.h, Lv2State::store, &saved, 0, nullptr), LV2_STATE_SUCCESS);
  // Marker 1, length 1, one byte: a custom section after the records.
  std::vector<uint8_t> blob = saved.properties.at(0).value;
  ASSERT_EQ(blob.size(), 14u + 12u * 4u + 4u);  // four parameter records, then the marker
  blob[blob.size() - 4] = 1;
  const uint8_t custom[] = {1, 0, 0, 0, 0, 0, 0, 0, 0x2A};
  blob.insert(blob.end(), custom, custom + sizeof custom);
  Lv2State withCustom = saved;
  withCustom.properties[0].value = blob;

  EventsPlug b(d, features, 64);
  d->run(b.h, 64);
  EXPECT_NE(state->restore(b.h, Lv2State::retrieve, &withCustom, 0, nullptr), LV2_STATE_SUCCESS);
  b.controls[0] = -6.0f;  // the host writes the port as saved: agrees, no change
  d->run(b.h, 64);
  Lv2State after;
  ASSERT_EQ(state->save(b.h, Lv2State::store, &after, 0, nullptr), LV2_STATE_SUCCESS);
  EXPECT_EQ(after.properties.at(0).value, saved.properties.at(0).value);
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
