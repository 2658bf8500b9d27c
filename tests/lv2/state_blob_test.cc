// One state for both faces: for every Coilwarm edition the LV2 state
// property holds exactly the VST 3 component state after the same values,
// and each face restores the other's blob.
#include <gtest/gtest.h>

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

// The VST 3 state after one block that sets the values (none when `set` is false).
std::vector<uint8_t> vst3State(Bundle& bundle, const edition& e, bool set, const std::vector<uint8_t>* load = nullptr) {
  std::vector<corvex::hostlib::ClassInfo> classes;
  EXPECT_FALSE(corvex::hostlib::GetClasses(bundle.factory(), &classes));
  std::unique_ptr<Session> s;
  for (const auto& c : classes) {
    if (c.name == e.name) {
      EXPECT_FALSE(Session::Open(bundle.factory(), c.cid, &s));
    }
  }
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
  float dc = set ? 37.5f : 12.0f, damping = set ? 13.25f : (std::string(e.slug) == "isolating" ? 12.0f : 10.0f);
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

}  // namespace
