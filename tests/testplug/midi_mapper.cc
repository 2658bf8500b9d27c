// The test bundle's MIDI controller mapper: a processor whose mapping
// answers include the wrong ones a careless processor could give, so a
// test sees the framework check each.
//
//   layout (CORVEX_TESTPLUG_LAYOUT): default stereo audio with one event
//   input and one event output bus; "stereo" without event buses; "none"
//   without a bus configuration; "no-registry" the default buses and no
//   parameter registry (its answers name IDs nobody registered)
//   parameters: 0 "Gain" and 3 "Tone"
//   answers: channel 0 controller 7 -> 3; channel 0 controller 1 -> 42 (not
//   registered); channel 0 controller 2 -> 0xFFFFFFFF; controller 129 on
//   any channel -> 0; anything else: not found
//   CORVEX_TESTPLUG_TRACE: one line per question,
//   "call MIDIControllerAssignment <bus> <channel> <controller>"
#include <cstdlib>
#include <string>

#include "base/format.h"
#include "platform/files.h"
#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/plugin/capabilities.h"
#include "testplug_processors.h"

namespace testplug {
namespace {

using corvex::Error;

std::unique_ptr<corvex::bus::Configuration> mapperLayout() {
  using corvex::bus::Direction;
  const char* v = std::getenv("CORVEX_TESTPLUG_LAYOUT");
  const std::string name = v ? v : "";
  if (name == "none") return nullptr;
  if (name == "stereo") return corvex::bus::Stereo();
  auto c = corvex::bus::Stereo();
  c->AddEventBus(Direction::kOutput, 16, "Notes Out").AddEventBus(Direction::kInput, 16, "Notes In");
  return c;
}

class MidiMappingProcessor final : public corvex::plugin::Processor, public corvex::plugin::MIDIControllerMapper {
 public:
  MidiMappingProcessor() : buses_(mapperLayout()), noRegistry_(layoutIs("no-registry")) {
    const char* trace = std::getenv("CORVEX_TESTPLUG_TRACE");
    if (trace != nullptr && *trace != 0) traceFd_ = corvex::platform::OpenForAppend(trace);
    registry_.Add(corvex::param::New(0, "Gain").Build(), corvex::param::New(3, "Tone").Build());
  }
  ~MidiMappingProcessor() override {
    corvex::platform::CloseFile(traceFd_);
  }

  corvex::plugin::MIDIAssignment MIDIControllerAssignment(int32_t bus, int16_t channel, int16_t controller) override {
    if (traceFd_ >= 0) {
      const std::string line = corvex::Sprintf("call MIDIControllerAssignment %d %d %d\n", bus, channel, controller);
      (void)corvex::platform::WriteAll(traceFd_, line);
    }
    if (controller == 129) return {0, true};
    if (channel != 0) return {};
    switch (controller) {
      case 7: return {3, true};
      case 1: return {42, true};
      case 2: return {0xFFFFFFFFu, true};
      default: return {};
    }
  }

  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  int32_t GetLatencySamples() override { return 0; }
  corvex::param::Registry* GetParameters() override { return noRegistry_ ? nullptr : &registry_; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double, int32_t) override { return Error(); }
  void ProcessAudio(corvex::process::Context&) override {}
  Error SetActive(bool) override { return Error(); }

 private:
  static bool layoutIs(const char* name) {
    const char* v = std::getenv("CORVEX_TESTPLUG_LAYOUT");
    return v != nullptr && std::string(v) == name;
  }
  std::unique_ptr<corvex::bus::Configuration> buses_;
  bool noRegistry_;
  corvex::param::Registry registry_;
  int traceFd_ = -1;
};

}  // namespace

std::unique_ptr<corvex::plugin::Processor> newMidiMappingProcessor() {
  return std::make_unique<MidiMappingProcessor>();
}

}  // namespace testplug
