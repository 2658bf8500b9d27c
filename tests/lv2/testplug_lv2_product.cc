// Testplug.lv2: test processors as LV2 plug-ins. "idle" for the framework's
// own cost, "programs" for factory programs as presets (with its trace),
// "events" for every port kind, "levels" for presets that carry a sound
// beyond their ports. The product is fixed (no environment), since the bundle's
// Turtle describes it at build time.
#include <memory>
#include <string>

#include "lv2/bundle.h"
#include "lv2/startup.h"
#include "product/product.h"
#include "tests/testplug/testplug_processors.h"
#include "testplug_lv2.h"

namespace {

using Factory = std::unique_ptr<corvex::plugin::Processor> (*)();

class TestClass final : public corvex::plugin::Plugin {
 public:
  TestClass(std::string id, std::string name, Factory make) : id_(std::move(id)), name_(std::move(name)), make_(make) {}
  std::unique_ptr<corvex::plugin::Processor> CreateProcessor() override { return make_(); }
  corvex::plugin::Info GetInfo() override { return {"org.corvex.testplug." + id_, name_, "0.0.1", "Corvex Tests", "Fx"}; }

 private:
  std::string id_, name_;
  Factory make_;
};

}  // namespace

void corvexProductStartup() {
  corvex::product::Product p;
  p.DisplayName = "Testplug";
  p.FactoryInfo = {"Corvex Tests", "", ""};
  p.Plugins = {std::make_shared<TestClass>("idle", "Testplug Idle", testplug::newIdleProcessor),
               std::make_shared<TestClass>("programs", "Testplug Programs", testplug::newProgramProcessor),
               std::make_shared<TestClass>("events", "Testplug Events", testplug::newEventsProcessor),
               std::make_shared<TestClass>("levels", "Testplug Levels", testplug::newPresetsProcessor)};
  p.MustRegister();
}

corvex::lv2::BundleDescription corvexLv2Bundle() {
  // "programs" formats a trace line in every ProcessAudio: it allocates.
  return {"https://corvex.quillmere.example/lv2/testplug/", {"idle", "programs", "events", "levels"},
          {true, false, true, true}};
}
