// The LV2 test bundle's "events" processor: every port kind the LV2 face
// has. Stereo in and out, note input and output, a fixed latency of 64
// samples, and a continuous, a list and a two-step parameter. ProcessAudio
// copies the input and sends each input note back an octave up.
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/choice.h"
#include "framework/param/registry.h"
#include "framework/process/context.h"
#include "testplug_lv2.h"

namespace testplug {

namespace {

class EventsProcessor final : public corvex::plugin::Processor {
 public:
  EventsProcessor() {
    buses_->AddAudioBus(corvex::bus::Direction::kInput, 2, "Stereo In")
        .AddAudioBus(corvex::bus::Direction::kOutput, 2, "Stereo Out")
        .AddEventBus(corvex::bus::Direction::kInput, 16, "Notes In")
        .AddEventBus(corvex::bus::Direction::kOutput, 16, "Notes Out");
    registry_.Add(corvex::param::New(0, "Gain").Range(-24, 6).Default(0).Unit("dB").Build());
    registry_.Add(corvex::param::Choice(1, "Mode", {{0, "Clean", {}}, {1, "Warm", {}}, {2, "Hot", {}}}).Build());
    registry_.Add(corvex::param::New(2, "Phase Invert").Toggle().Build());
    registry_.Add(corvex::param::New(3, "Odd Unit").Range(0, 10).Unit("widgets").Build());
    scratch_.reserve(128);
  }
  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  int32_t GetLatencySamples() override { return 64; }
  corvex::param::Registry* GetParameters() override { return &registry_; }
  int32_t GetTailSamples() override { return 0; }
  corvex::Error Initialize(double, int32_t) override { return corvex::Error(); }
  void ProcessAudio(corvex::process::Context& context) override {
    context.CopyInputToOutput();
    scratch_.clear();
    context.AppendInputEvents(scratch_);
    for (corvex::midi::Event e : scratch_) {
      e.Data1 = static_cast<uint8_t>(e.Data1 + 12 > 127 ? 127 : e.Data1 + 12);
      context.AddOutputEvent(e);
    }
  }
  corvex::Error SetActive(bool) override { return corvex::Error(); }

 private:
  std::unique_ptr<corvex::bus::Configuration> buses_ = std::make_unique<corvex::bus::Configuration>();
  corvex::param::Registry registry_;
  std::vector<corvex::midi::Event> scratch_;
};

}  // namespace

std::unique_ptr<corvex::plugin::Processor> newEventsProcessor() { return std::make_unique<EventsProcessor>(); }

}  // namespace testplug
