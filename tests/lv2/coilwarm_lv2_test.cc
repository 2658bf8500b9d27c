// Coilwarm.lv2 through its binary interface, loaded as a host loads it:
// control ports become parameter changes only when they move, the state is
// the VST 3 face's blob and a refused one changes nothing, the ports win over
// a restored state, in-place buffers and long runs give the same audio, and
// state calls from another thread may overlap run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "lv2_host.h"

namespace {

using corvex::testing::Lv2Features;
using corvex::testing::Lv2Module;
using corvex::testing::Lv2State;

const std::string kBase = "https://www.quillmere.example/lv2/coilwarm/";
constexpr uint32_t kInL = 0, kInR = 1, kOutL = 2, kOutR = 3, kDC = 4, kDamping = 5;

// One instance with its own buffers and control values.
struct Plug {
  const LV2_Descriptor* d;
  LV2_Handle h = nullptr;
  std::vector<float> inL, inR, outL, outR;
  float dc = 12.0f, damping = 10.0f;

  Plug(const LV2_Descriptor* descriptor, Lv2Features& f, double rate, size_t frames, bool damped)
      : d(descriptor), inL(frames), inR(frames), outL(frames), outR(frames) {
    h = d->instantiate(d, rate, "", f.features());
    if (h == nullptr) return;
    for (size_t i = 0; i < frames; ++i) {
      inL[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
      inR[i] = 0.25f * std::cos(0.013f * static_cast<float>(i));
    }
    d->connect_port(h, kInL, inL.data());
    d->connect_port(h, kInR, inR.data());
    d->connect_port(h, kOutL, outL.data());
    d->connect_port(h, kOutR, outR.data());
    d->connect_port(h, kDC, &dc);
    if (damped) d->connect_port(h, kDamping, &damping);
    d->activate(h);
  }
  ~Plug() {
    if (h == nullptr) return;
    d->deactivate(h);
    d->cleanup(h);
  }
  const LV2_State_Interface* state() const {
    return static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
  }
  Lv2State save(const LV2_Feature* const* features = nullptr) const {
    Lv2State s;
    EXPECT_EQ(state()->save(h, Lv2State::store, &s, 0, features), LV2_STATE_SUCCESS);
    return s;
  }
};

class CoilwarmLv2 : public ::testing::Test {
 protected:
  Lv2Module module{COILWARM_LV2_BINARY};
  Lv2Features features;
  const LV2_Descriptor* edition(const char* slug) {
    const LV2_Descriptor* d = module.descriptor(kBase + slug);
    EXPECT_NE(d, nullptr) << slug;
    return d;
  }
};

TEST_F(CoilwarmLv2, EveryEditionIsListedAndInstantiates) {
  ASSERT_TRUE(module.loaded());
  for (const char* slug : {"oct-2011-x86", "oct-2011-x64", "retained-x86", "retained-x64", "isolating"}) {
    const LV2_Descriptor* d = edition(slug);
    ASSERT_NE(d, nullptr);
    Plug p(d, features, 44100, 256, true);
    ASSERT_NE(p.h, nullptr) << slug;
    d->run(p.h, 256);
  }
  // A rate the processor refuses gives no instance.
  const LV2_Descriptor* d = edition("isolating");
  EXPECT_EQ(d->instantiate(d, -1.0, "", features.features()), nullptr);
}

// The state blob holds the normalized values the ports were turned into, and
// a port that did not move since the last run changes nothing (an
// untouched damping control stays unassigned).
TEST_F(CoilwarmLv2, PortsBecomeChangesOnlyWhenTheyMove) {
  const LV2_Descriptor* d = edition("retained-x64");
  Plug fresh(d, features, 48000, 64, true);
  fresh.damping = 0.0f;  // the port's default: unassigned
  fresh.d->run(fresh.h, 64);
  const Lv2State untouched = fresh.save();
  ASSERT_EQ(untouched.properties.size(), 1u);
  EXPECT_EQ(untouched.properties[0].type, features.urid(LV2_ATOM__Chunk));
  EXPECT_EQ(untouched.properties[0].key, features.urid((kBase + "retained-x64#state").c_str()));
  const std::vector<uint8_t>& blob = untouched.properties[0].value;
  ASSERT_GE(blob.size(), 6u);
  EXPECT_EQ(std::string(blob.begin(), blob.begin() + 6), "CORVEX");
  // The last byte is the damping-edited flag of the custom section.
  EXPECT_EQ(blob.back(), 0);

  Plug moved(d, features, 48000, 64, true);
  moved.damping = 13.25f;
  moved.d->run(moved.h, 64);
  const Lv2State edited = moved.save();
  EXPECT_EQ(edited.properties[0].value.back(), 1);
  EXPECT_NE(edited.properties[0].value, blob);
}

// Restore, then the host writes the ports it saved: a port that agrees with
// the state leaves the restored value exactly, one that differs wins.
TEST_F(CoilwarmLv2, PortsWinOverARestoredStateOnlyWhereTheyDiffer) {
  const LV2_Descriptor* d = edition("isolating");
  Plug a(d, features, 48000, 64, true);
  a.dc = 37.5f;
  a.d->run(a.h, 64);
  const Lv2State saved = a.save();

  Plug b(d, features, 48000, 64, true);
  b.d->run(b.h, 64);
  ASSERT_EQ(b.state()->restore(b.h, Lv2State::retrieve, const_cast<Lv2State*>(&saved), 0, nullptr),
            LV2_STATE_SUCCESS);
  b.dc = 37.5f;  // as saved: the state's value stays
  b.d->run(b.h, 64);
  EXPECT_EQ(b.save().properties[0].value, saved.properties[0].value);

  Plug c(d, features, 48000, 64, true);
  c.d->run(c.h, 64);
  ASSERT_EQ(c.state()->restore(c.h, Lv2State::retrieve, const_cast<Lv2State*>(&saved), 0, nullptr),
            LV2_STATE_SUCCESS);
  // c's port still says 12 Hz, which differs from the restored 37.5: the port wins.
  c.d->run(c.h, 64);
  Plug reference(d, features, 48000, 64, true);
  reference.d->run(reference.h, 64);
  EXPECT_EQ(c.save().properties[0].value, reference.save().properties[0].value);
}

TEST_F(CoilwarmLv2, ARefusedStateLeavesTheInstanceUnchanged) {
  const LV2_Descriptor* d = edition("retained-x86");
  Plug p(d, features, 48000, 64, true);
  p.dc = 50.0f;
  p.d->run(p.h, 64);
  const Lv2State before = p.save();
  struct bad {
    const char* name;
    Lv2State state;
  } cases[] = {{"truncated", before}, {"wrong magic", before}, {"bad custom section", before},
               {"wrong type", before}};
  cases[0].state.properties[0].value.resize(10);
  cases[1].state.properties[0].value[0] = 'X';
  cases[2].state.properties[0].value.back() = 7;
  cases[3].state.properties[0].type = features.urid(LV2_ATOM__String);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(p.state()->restore(p.h, Lv2State::retrieve, &c.state, 0, nullptr), LV2_STATE_SUCCESS);
    EXPECT_EQ(p.save().properties[0].value, before.properties[0].value);
  }
}

// A restore with no blob (a host's reset, a preset of ports alone) gives a
// fresh instance's state and sound: the damping edit of the retained
// editions is undone too.
TEST_F(CoilwarmLv2, ARestoreWithNoBlobResetsToTheDefaults) {
  for (const char* slug : {"retained-x86", "isolating"}) {
    SCOPED_TRACE(slug);
    const LV2_Descriptor* d = edition(slug);
    Plug fresh(d, features, 48000, 4096, false);
    fresh.d->run(fresh.h, 4096);
    Plug p(d, features, 48000, 4096, true);
    p.dc = 50.0f;
    p.damping = 14.0f;
    p.d->run(p.h, 4096);
    ASSERT_NE(p.save().properties[0].value, fresh.save().properties[0].value);
    Lv2State empty;
    ASSERT_EQ(p.state()->restore(p.h, Lv2State::retrieve, &empty, 0, nullptr), LV2_STATE_SUCCESS);
    EXPECT_EQ(p.save().properties[0].value, fresh.save().properties[0].value);
    // The host then writes the ports at their defaults (as a reset does): still the fresh sound.
    p.dc = 12.0f;
    p.damping = std::string(slug) == "isolating" ? 12.0f : 0.0f;
    for (Plug* x : {&p, &fresh}) {
      x->d->deactivate(x->h);
      x->d->activate(x->h);
    }
    p.d->run(p.h, 4096);
    fresh.d->run(fresh.h, 4096);
    EXPECT_EQ(p.outL, fresh.outL);
    EXPECT_EQ(p.save().properties[0].value, fresh.save().properties[0].value);
  }
}

// Without a map at instantiation, state calls use the one passed to them.
TEST_F(CoilwarmLv2, StateUsesTheMapOfTheCallWithoutOneAtInstantiation) {
  Lv2Features none(0, false);
  const LV2_Descriptor* d = edition("oct-2011-x64");
  Plug p(d, none, 48000, 64, false);
  ASSERT_NE(p.h, nullptr);
  Lv2State s;
  EXPECT_EQ(p.state()->save(p.h, Lv2State::store, &s, 0, nullptr), LV2_STATE_ERR_NO_FEATURE);
  EXPECT_EQ(p.save(features.features()).properties.size(), 1u);
}

// One long run against blocks of the host's stated maximum, and outputs
// written over the inputs: the same samples.
TEST_F(CoilwarmLv2, InPlaceBuffersAndLongRunsGiveTheSameAudio) {
  const LV2_Descriptor* d = edition("retained-x64");
  constexpr size_t n = 10000;  // beyond the default block length
  Plug whole(d, features, 96000, n, true);
  whole.damping = 12.5f;
  whole.d->run(whole.h, n);

  Lv2Features small(512);
  Plug blocks(d, small, 96000, n, true);
  blocks.damping = 12.5f;
  blocks.d->run(blocks.h, n);
  EXPECT_EQ(blocks.outL, whole.outL);
  EXPECT_EQ(blocks.outR, whole.outR);

  Plug inPlace(d, features, 96000, n, true);
  inPlace.damping = 12.5f;
  inPlace.d->connect_port(inPlace.h, kOutL, inPlace.inL.data());
  inPlace.d->connect_port(inPlace.h, kOutR, inPlace.inR.data());
  inPlace.d->run(inPlace.h, n);
  EXPECT_EQ(inPlace.inL, whole.outL);
  EXPECT_EQ(inPlace.inR, whole.outR);
}

// Instantiate, activate, run with moving ports while another thread saves
// and restores, deactivate, clean up, in a loop (ASan, TSan in CI).
TEST_F(CoilwarmLv2, StateFromAnotherThreadWhileRunning) {
  const LV2_Descriptor* d = edition("retained-x64");
  for (int round = 0; round < 4; ++round) {
    Plug p(d, features, 48000, 128, true);
    ASSERT_NE(p.h, nullptr);
    const Lv2State start = p.save(features.features());
    std::atomic<bool> stop{false};
    std::thread control([&] {
      while (!stop.load()) {
        Lv2State s;
        p.state()->save(p.h, Lv2State::store, &s, 0, nullptr);
        p.state()->restore(p.h, Lv2State::retrieve, const_cast<Lv2State*>(&start), 0, nullptr);
      }
    });
    for (int block = 0; block < 200; ++block) {
      p.dc = 1.0f + static_cast<float>(block % 100);
      p.damping = 10.0f + static_cast<float>(block % 7);
      p.d->run(p.h, 128);
    }
    stop.store(true);
    control.join();
    for (float x : p.outL) ASSERT_TRUE(std::isfinite(x));
  }
}

}  // namespace
