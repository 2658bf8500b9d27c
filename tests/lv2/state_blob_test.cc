// One state for both faces: for every Coilwarm edition the LV2 state
// property holds exactly the VST 3 component state after the same values,
// and each face restores the other's blob.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "hostlib/session.h"
#include "lv2_host.h"

namespace {

using corvex::hostlib::Bundle;
using corvex::hostlib::Session;
using corvex::testing::Lv2Features;
using corvex::testing::Lv2Module;
using corvex::testing::Lv2State;

struct edition {
  const char* slug;
  const char* name;
  bool damping;
};
const edition kEditions[] = {{"oct-2011-x86", "Coilwarm (Oct 2011 x86)", false},
                             {"oct-2011-x64", "Coilwarm (Oct 2011 x64)", false},
                             {"retained-x86", "Coilwarm (Retained x86)", true},
                             {"retained-x64", "Coilwarm (Retained x64)", true},
                             {"isolating", "Coilwarm (Isolating Transformer)", true}};

// A VST 3 session of the edition's class, or null.
std::unique_ptr<Session> openEdition(Bundle& bundle, const edition& e) {
  std::vector<corvex::hostlib::ClassInfo> classes;
  EXPECT_FALSE(corvex::hostlib::GetClasses(bundle.factory(), &classes));
  std::unique_ptr<Session> s;
  for (const auto& c : classes) {
    if (c.name == e.name) {
      EXPECT_FALSE(Session::Open(bundle.factory(), c.cid, &s));
    }
  }
  return s;
}

// The VST 3 state after one block that sets the values (none when `set` is false).
std::vector<uint8_t> vst3State(Bundle& bundle, const edition& e, bool set, const std::vector<uint8_t>* load = nullptr) {
  std::unique_ptr<Session> s = openEdition(bundle, e);
  if (!s) return {};
  if (load) {
    EXPECT_FALSE(s->SetState(*load));
  }
  EXPECT_FALSE(s->Start(48000, 64));
  corvex::hostlib::ProcessBlock block({2}, {2}, 64);
  corvex::hostlib::ParameterChanges changes;
  if (set) {
    double dc = 0, damping = 0;
    EXPECT_FALSE(s->ParseValue(0, "37.5", &dc));
    changes.AddQueue(0).AddPoint(0, dc);
    if (e.damping) {
      EXPECT_FALSE(s->ParseValue(1, "13.25", &damping));
      changes.AddQueue(1).AddPoint(0, damping);
    }
    block.data()->inputParameterChanges = changes.face();
  }
  EXPECT_FALSE(s->Process(block.data()));
  EXPECT_FALSE(s->Stop());
  std::vector<uint8_t> blob;
  EXPECT_FALSE(s->GetState(&blob));
  return blob;
}

// The LV2 state after one run with the ports at the values (or the defaults).
std::vector<uint8_t> lv2State(const LV2_Descriptor* d, Lv2Features& features, const edition& e, bool set,
                              const Lv2State* load = nullptr) {
  LV2_Handle h = d->instantiate(d, 48000, "", features.features());
  if (h == nullptr) return {};
  std::vector<float> in(64, 0.1f), out(64);
  // The damping port's default: 12 kHz, or unassigned (0) in the retained editions.
  float dc = set ? 37.5f : 12.0f, damping = set ? 13.25f : (std::string(e.slug) == "isolating" ? 12.0f : 0.0f);
  for (uint32_t p = 0; p < 2; ++p) d->connect_port(h, p, in.data());
  for (uint32_t p = 2; p < 4; ++p) d->connect_port(h, p, out.data());
  d->connect_port(h, 4, &dc);
  if (e.damping) d->connect_port(h, 5, &damping);
  d->activate(h);
  const auto* state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
  if (load) {
    EXPECT_EQ(state->restore(h, Lv2State::retrieve, const_cast<Lv2State*>(load), 0, nullptr), LV2_STATE_SUCCESS);
  }
  d->run(h, 64);
  Lv2State saved;
  EXPECT_EQ(state->save(h, Lv2State::store, &saved, 0, nullptr), LV2_STATE_SUCCESS);
  d->deactivate(h);
  d->cleanup(h);
  return saved.properties.empty() ? std::vector<uint8_t>{} : saved.properties[0].value;
}

TEST(Lv2StateBlob, BothFacesSaveAndLoadTheSameBlob) {
  std::unique_ptr<Bundle> bundle;
  ASSERT_FALSE(Bundle::Open(COILWARM_BUNDLE, &bundle));
  Lv2Module module(COILWARM_LV2_BINARY);
  Lv2Features features;
  for (const edition& e : kEditions) {
    SCOPED_TRACE(e.slug);
    const LV2_Descriptor* d = module.descriptor(std::string("https://www.quillmere.example/lv2/coilwarm/") + e.slug);
    ASSERT_NE(d, nullptr);
    for (const bool set : {false, true}) {
      SCOPED_TRACE(set ? "values set" : "defaults");
      const std::vector<uint8_t> vst3 = vst3State(*bundle, e, set);
      ASSERT_FALSE(vst3.empty());
      EXPECT_EQ(lv2State(d, features, e, set), vst3);

      // The VST 3 blob restored into the LV2 face (ports agreeing with it),
      // and the LV2 blob into the VST 3 face (no further change): unchanged.
      Lv2State fromVst3;
      fromVst3.properties.push_back({features.urid((std::string(d->URI) + "#state").c_str()),
                                     features.urid(LV2_ATOM__Chunk), 0, vst3});
      EXPECT_EQ(lv2State(d, features, e, set, &fromVst3), vst3);
      EXPECT_EQ(vst3State(*bundle, e, false, &vst3), vst3);
    }
  }
}

// The retained editions' damping through both faces: every sound the VST 3
// face reaches has a port value, and a port value sounds as the same plain
// value set through VST 3. 0 (and anything below 10 kHz) is unassigned, as
// a fresh VST 3 instance; 10 is an assigned 10 kHz. NaN in between is no
// edit.
constexpr size_t kFrames = 2048;

std::vector<float> vst3Sound(Bundle& bundle, const edition& e, const char* damping) {
  std::unique_ptr<Session> s = openEdition(bundle, e);
  if (!s) return {};
  EXPECT_FALSE(s->Start(48000, static_cast<int32_t>(kFrames)));
  corvex::hostlib::ProcessBlock block({2}, {2}, static_cast<int32_t>(kFrames));
  for (int ch = 0; ch < 2; ++ch) {
    for (size_t i = 0; i < kFrames; ++i) block.samples(0, 0, ch)[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
  }
  corvex::hostlib::ParameterChanges changes;
  if (damping != nullptr) {
    double value = 0;
    EXPECT_FALSE(s->ParseValue(1, damping, &value));
    changes.AddQueue(1).AddPoint(0, value);
    block.data()->inputParameterChanges = changes.face();
  }
  EXPECT_FALSE(s->Process(block.data()));
  EXPECT_FALSE(s->Stop());
  return block.samples(1, 0, 0);
}

// Runs of kFrames with the damping port at each value in turn; the last run's left output.
std::vector<float> lv2Sound(const LV2_Descriptor* d, Lv2Features& features, std::vector<float> ports,
                            bool* edited = nullptr) {
  LV2_Handle h = d->instantiate(d, 48000, "", features.features());
  if (h == nullptr) return {};
  std::vector<float> in(kFrames), outL(kFrames), outR(kFrames);
  for (size_t i = 0; i < kFrames; ++i) in[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
  float dc = 12.0f, damping = 0.0f;
  for (uint32_t p = 0; p < 2; ++p) d->connect_port(h, p, in.data());
  d->connect_port(h, 2, outL.data());
  d->connect_port(h, 3, outR.data());
  d->connect_port(h, 4, &dc);
  d->connect_port(h, 5, &damping);
  for (const float v : ports) {
    d->deactivate(h);  // each run from a fresh engine, as the VST 3 reference
    d->activate(h);
    damping = v;
    d->run(h, kFrames);
  }
  if (edited != nullptr) {
    const auto* state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
    Lv2State saved;
    EXPECT_EQ(state->save(h, Lv2State::store, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    *edited = saved.properties.at(0).value.back() == 1;
  }
  d->deactivate(h);
  d->cleanup(h);
  return outL;
}

TEST(Lv2StateBlob, EveryDampingSoundHasAPortValue) {
  std::unique_ptr<Bundle> bundle;
  ASSERT_FALSE(Bundle::Open(COILWARM_BUNDLE, &bundle));
  Lv2Module module(COILWARM_LV2_BINARY);
  Lv2Features features;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const edition& e : {kEditions[2], kEditions[3]}) {
    SCOPED_TRACE(e.slug);
    const LV2_Descriptor* d = module.descriptor(std::string("https://www.quillmere.example/lv2/coilwarm/") + e.slug);
    ASSERT_NE(d, nullptr);
    const std::vector<float> unassigned = vst3Sound(*bundle, e, nullptr), at10 = vst3Sound(*bundle, e, "10"),
                             at13 = vst3Sound(*bundle, e, "13");
    ASSERT_NE(unassigned, at10);
    struct walk {
      const char* name;
      std::vector<float> ports;
      const std::vector<float>& sound;
      bool edited;
    } walks[] = {
        {"default", {0.0f}, unassigned, false},
        {"10 kHz", {10.0f}, at10, true},
        {"13 kHz", {13.0f}, at13, true},
        {"10 kHz, then back below the range", {10.0f, 0.0f}, unassigned, false},
        {"below the range", {13.0f, 4.0f}, unassigned, false},
        {"NaN, then the default again", {nan, 0.0f}, unassigned, false},
        {"10 kHz, NaN, 10 kHz", {10.0f, nan, 10.0f}, at10, true},
    };
    for (const walk& w : walks) {
      SCOPED_TRACE(w.name);
      bool edited = false;
      EXPECT_EQ(lv2Sound(d, features, w.ports, &edited), w.sound);
      EXPECT_EQ(edited, w.edited);
    }
  }
}

}  // namespace
