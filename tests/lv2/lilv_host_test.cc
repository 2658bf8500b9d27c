// The bundles in lilv, the LV2 host library most hosts build on: its world
// reads the Turtle, its presets restore through lilv_state_restore as
// hosts do (the state extension, then the port values), and every preset
// of the "levels" class chooses its program and so its sound.
#include <gtest/gtest.h>

#include <lilv/lilv.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lv2/presets/presets.h>

#include "lv2_host.h"

namespace {

using corvex::testing::Lv2Features;

const std::string kTestplug = "https://corvex.quillmere.example/lv2/testplug/";

class LilvHost : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = lilv_world_new();
    for (const char* bundle : {TESTPLUG_LV2_BUNDLE, COILWARM_LV2_BUNDLE}) {
      LilvNode* uri = lilv_new_file_uri(world_, nullptr, (std::string(bundle) + "/").c_str());
      lilv_world_load_bundle(world_, uri);
      lilv_node_free(uri);
    }
    lilv_world_load_specifications(world_);
    map_ = features_.mapFeature();
  }
  void TearDown() override { lilv_world_free(world_); }

  const LilvPlugin* plugin(const std::string& uri) {
    LilvNode* node = lilv_new_uri(world_, uri.c_str());
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
    lilv_node_free(node);
    return p;
  }

  LilvWorld* world_ = nullptr;
  Lv2Features features_;
  LV2_URID_Map* map_ = nullptr;
};

struct portValues {
  std::map<std::string, float> bySymbol;
};

void setPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t /*type*/) {
  if (size == sizeof(float)) static_cast<portValues*>(user)->bySymbol[symbol] = *static_cast<const float*>(value);
}

// Each preset in lilv: restored into a running instance, it selects its
// program (the sound no port holds) and its ports' values.
TEST_F(LilvHost, EveryPresetChoosesItsProgramAndSound) {
  const LilvPlugin* p = plugin(kTestplug + "levels");
  ASSERT_NE(p, nullptr);
  LilvNode* presetClass = lilv_new_uri(world_, LV2_PRESETS__Preset);
  LilvNode* label = lilv_new_uri(world_, "http://www.w3.org/2000/01/rdf-schema#label");
  LilvNodes* presets = lilv_plugin_get_related(p, presetClass);
  const std::map<std::string, float> expected = {{"Unity", 1.0f}, {"Half", 0.5f + 0.125f}, {"Quarter", 0.25f + 0.5f}};
  std::map<std::string, float> heard;
  LILV_FOREACH (nodes, i, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, i);
    lilv_world_load_resource(world_, preset);
    LilvNodes* labels = lilv_world_find_nodes(world_, preset, label, nullptr);
    ASSERT_NE(labels, nullptr);
    const std::string name = lilv_node_as_string(lilv_nodes_get_first(labels));
    lilv_nodes_free(labels);
    SCOPED_TRACE(name);

    LilvInstance* instance = lilv_plugin_instantiate(p, 48000, features_.features());
    ASSERT_NE(instance, nullptr);
    std::vector<float> in(64, 1.0f), out(64);
    float level = 1.0f, trim = 0.0f;
    for (uint32_t k = 0; k < 2; ++k) lilv_instance_connect_port(instance, k, in.data());
    for (uint32_t k = 2; k < 4; ++k) lilv_instance_connect_port(instance, k, out.data());
    lilv_instance_connect_port(instance, 4, &level);
    lilv_instance_connect_port(instance, 5, &trim);
    lilv_instance_activate(instance);
    lilv_instance_run(instance, 64);  // first at the defaults: the preset changes a running instance
    EXPECT_EQ(out[0], 1.0f);

    LilvState* state = lilv_state_new_from_world(world_, map_, preset);
    ASSERT_NE(state, nullptr);
    portValues ports;
    lilv_state_restore(state, instance, setPortValue, &ports, 0, features_.features());
    ASSERT_EQ(ports.bySymbol.count("level"), 1u);
    level = ports.bySymbol["level"];
    lilv_instance_run(instance, 64);
    heard[name] = out[0];
    lilv_state_free(state);
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
  }
  EXPECT_EQ(heard, expected);
  lilv_nodes_free(presets);
  lilv_node_free(label);
  lilv_node_free(presetClass);
}

// The claims lilv reads: hardRTCapable only where the counting test proves
// it, the released version, the damping port's range with its unassigned
// value, and the fixed symbols.
TEST_F(LilvHost, TheTurtleSaysWhatTheBinaryDoes) {
  LilvNode* hardRT = lilv_new_uri(world_, LV2_CORE__hardRTCapable);
  LilvNode* minor = lilv_new_uri(world_, LV2_CORE__minorVersion);
  struct claim {
    std::string uri;
    bool hardRT;
  } claims[] = {{kTestplug + "idle", true},
                {kTestplug + "programs", false},
                {kTestplug + "events", true},
                {kTestplug + "levels", true},
                {"https://www.quillmere.example/lv2/coilwarm/retained-x64", true}};
  for (const claim& c : claims) {
    SCOPED_TRACE(c.uri);
    const LilvPlugin* p = plugin(c.uri);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(lilv_plugin_has_feature(p, hardRT), c.hardRT);
    LilvNodes* versions = lilv_plugin_get_value(p, minor);
    ASSERT_NE(versions, nullptr);
    EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(versions)), CORVEX_LV2_MINOR_VERSION);
    lilv_nodes_free(versions);
  }
  const LilvPlugin* retained = plugin("https://www.quillmere.example/lv2/coilwarm/retained-x64");
  LilvNode* symbol = lilv_new_string(world_, "damping_freq");
  const LilvPort* damping = lilv_plugin_get_port_by_symbol(retained, symbol);
  ASSERT_NE(damping, nullptr);
  LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
  lilv_port_get_range(retained, damping, &def, &min, &max);
  EXPECT_EQ(lilv_node_as_float(def), 0.0f);
  EXPECT_EQ(lilv_node_as_float(min), 0.0f);
  EXPECT_EQ(lilv_node_as_float(max), 16.0f);
  for (LilvNode* n : {def, min, max, symbol, hardRT, minor}) lilv_node_free(n);

  // A hidden automatable parameter: a port, kept off generic UIs. A
  // latency known only once set up at a rate: a latency port.
  const LilvPlugin* levels = plugin(kTestplug + "levels");
  ASSERT_NE(levels, nullptr);
  LilvNode* trimSymbol = lilv_new_string(world_, "trim");
  LilvNode* notOnGUI = lilv_new_uri(world_, "http://lv2plug.in/ns/ext/port-props#notOnGUI");
  const LilvPort* trim = lilv_plugin_get_port_by_symbol(levels, trimSymbol);
  ASSERT_NE(trim, nullptr);
  EXPECT_TRUE(lilv_port_has_property(levels, trim, notOnGUI));
  EXPECT_TRUE(lilv_plugin_has_latency(levels));
  lilv_node_free(notOnGUI);
  lilv_node_free(trimSymbol);
}

}  // namespace
