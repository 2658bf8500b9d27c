// The LV2 run allocates, frees and locks nothing, from the first run on,
// for every class whose Turtle claims lv2:hardRTCapable: every control port
// moving within its range at every run, notes in and out, blocks cut at the
// host's maximum. Counted at malloc and the pthread locks across the whole
// call. The claims are read from the generated Turtle itself, so a class
// claimed there and not proven here fails.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include "lv2_host.h"
#include "tests/interface/audio_thread_counter.h"

namespace {

using corvex::testing::AudioThreadCounter;
using corvex::testing::Lv2Features;
using corvex::testing::Lv2Module;

// The kind decides what countRuns connects: a shared buffer for audio, one float for control and
// latency, an event sequence for atom ports.
enum class kind { audio, control, latency, eventsIn, eventsOut };
struct port {
  kind k;
  float min = 0, max = 1;
};
struct described {
  std::string uri;
  bool hardRT = false;
  std::vector<port> ports;
};

// The key carries its trailing space, so the number starts right after it: "lv2:maximum 16.0 ;"
// gives 16, as stof stops at the space. A key with no number behind it throws.
float number(const std::string& block, const std::string& key, float otherwise) {
  const size_t at = block.find(key);
  return at == std::string::npos ? otherwise : std::stof(block.substr(at + key.size()));
}

// The classes of one bundle as our own Turtle writer lays them out: one
// file per class, its ports in index order.
std::vector<described> classesOf(const std::string& bundle) {
  std::vector<described> out;
  DIR* dir = opendir(bundle.c_str());
  if (dir == nullptr) return out;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() < 4 || name.substr(name.size() - 4) != ".ttl" || name == "manifest.ttl" || name == "presets.ttl") {
      continue;
    }
    std::ifstream f(bundle + "/" + name);
    std::stringstream text;
    text << f.rdbuf();
    const std::string t = text.str();
    const size_t plugin = t.find(">\n  a lv2:Plugin");
    if (plugin == std::string::npos) continue;
    described c;
    // The match at plugin starts on the '>' that closes the URI, so the nearest '<' before it
    // opens the URI: in "<urn:a>" they sit at 6 and 0, and substr(1, 5) gives "urn:a".
    c.uri = t.substr(t.rfind('<', plugin) + 1, plugin - t.rfind('<', plugin) - 1);
    c.hardRT = t.find("lv2:hardRTCapable", plugin) != std::string::npos;
    // The first port block has to start with an lv2: type; later ones may have any prefix, so a
    // port whose first type is atom: is found too.
    for (size_t at = t.find("    a lv2:", plugin); at != std::string::npos; at = t.find("    a ", at + 1)) {
      const size_t end = t.find("  ]", at);
      const std::string block = t.substr(at, end - at);
      port p{kind::audio};
      // The order matters: audio and atom ports may be outputs as well, so they are picked out
      // before a remaining lv2:OutputPort is taken for the latency port.
      if (block.find("lv2:AudioPort") != std::string::npos) {
        p.k = kind::audio;
      } else if (block.find("atom:AtomPort") != std::string::npos) {
        p.k = block.find("lv2:InputPort") != std::string::npos ? kind::eventsIn : kind::eventsOut;
      } else if (block.find("lv2:OutputPort") != std::string::npos) {
        p.k = kind::latency;
      } else {
        p.k = kind::control;
        p.min = number(block, "lv2:minimum ", 0);
        p.max = number(block, "lv2:maximum ", 1);
      }
      c.ports.push_back(p);
    }
    out.push_back(std::move(c));
  }
  closedir(dir);
  return out;
}

struct Sequence {
  alignas(8) uint8_t bytes[8192];
  LV2_Atom_Sequence* seq() { return reinterpret_cast<LV2_Atom_Sequence*>(bytes); }
};

void countRuns(const std::string& binary, const described& c, long* allocations, long* locks) {
  Lv2Module module(binary);
  // A quarter of the 1024 frames passed to run, so one call spans four blocks of the stated
  // maximum.
  Lv2Features features(256);
  const LV2_Descriptor* d = module.descriptor(c.uri);
  ASSERT_NE(d, nullptr);
  LV2_Handle h = d->instantiate(d, 48000, "", features.features());
  ASSERT_NE(h, nullptr);
  const LV2_URID midi = features.urid(LV2_MIDI__MidiEvent), sequence = features.urid(LV2_ATOM__Sequence);
  std::vector<float> audio(1024, 0.25f), controls(c.ports.size());
  std::vector<std::vector<float>> outputs;
  Sequence in, out;
  for (uint32_t i = 0; i < c.ports.size(); ++i) {
    switch (c.ports[i].k) {
      case kind::audio: d->connect_port(h, i, audio.data()); break;
      case kind::control:
      case kind::latency: d->connect_port(h, i, &controls[i]); break;
      case kind::eventsIn: d->connect_port(h, i, in.seq()); break;
      case kind::eventsOut: d->connect_port(h, i, out.seq()); break;
    }
  }
  d->activate(h);
  for (int block = 0; block < 8; ++block) {
    for (size_t i = 0; i < c.ports.size(); ++i) {
      if (c.ports[i].k == kind::control) {
        // Steps through none, a third, two thirds and all of the range, then starts again: a port
        // from 0 to 16 gets 0, 5.33, 10.67, 16, then 0.
        controls[i] = c.ports[i].min + (c.ports[i].max - c.ports[i].min) * static_cast<float>(block % 4) / 3.0f;
      }
    }
    in.seq()->atom = {static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body)), sequence};
    in.seq()->body = {0, 0};
    for (int n = 0; n < 40; ++n) {
      struct {
        LV2_Atom_Event head;
        uint8_t msg[3];
      } ev{};
      // Times rise from 0 to 975, in order and inside the 1024 frames, with events in each stretch
      // of 256.
      ev.head.time.frames = n * 25;
      ev.head.body = {3, midi};
      ev.msg[0] = n % 2 ? 0x80 : 0x90;
      ev.msg[1] = static_cast<uint8_t>(40 + n);
      ev.msg[2] = 100;
      lv2_atom_sequence_append_event(in.seq(), sizeof in.bytes - sizeof(LV2_Atom), &ev.head);
    }
    // An output sequence goes in with its capacity as the size. The plugin overwrites that with
    // what it wrote, so it is set again before each run.
    out.seq()->atom = {static_cast<uint32_t>(sizeof out.bytes - sizeof(LV2_Atom)), sequence};
    // Made only once the ports are filled, one per run, so that instantiating, activating and
    // building the events stay out of the counts.
    AudioThreadCounter counter;
    d->run(h, 1024);
    *allocations += counter.allocations();
    *locks += counter.locks();
  }
  d->deactivate(h);
  d->cleanup(h);
}

TEST(Lv2AudioThread, EveryClassClaimedRealTimeAllocatesNothingAndTakesNoLock) {
  struct bundle {
    std::string dir, binary;
    size_t claims;  // how many classes it claims: a lost claim shows here
  } bundles[] = {{COILWARM_LV2_BUNDLE, COILWARM_LV2_BINARY, 5}, {TESTPLUG_LV2_BUNDLE, TESTPLUG_LV2_BINARY, 3}};
  for (const bundle& b : bundles) {
    size_t claimed = 0;
    for (const described& c : classesOf(b.dir)) {
      if (!c.hardRT) continue;
      SCOPED_TRACE(c.uri);
      ++claimed;
      long allocations = 0, locks = 0;
      countRuns(b.binary, c, &allocations, &locks);
      EXPECT_EQ(allocations, 0);
      EXPECT_EQ(locks, 0);
    }
    // Also fails when the directory cannot be opened or the text no longer matches the parser,
    // where the loop above would check nothing.
    EXPECT_EQ(claimed, b.claims) << b.dir;
  }
  // Zero counts prove something only if the counted calls really pass through the counter.
  EXPECT_TRUE(corvex::testing::callsInterposed());
}

}  // namespace
