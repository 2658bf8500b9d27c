// The "idle" processor: a stereo effect with a note input and two
// parameters whose ProcessAudio does nothing, so that everything a process
// call costs through it is the framework's.
#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/process/context.h"
#include "testplug_processors.h"

namespace testplug {

namespace {

class IdleProcessor final : public corvex::plugin::Processor {
 public:
  IdleProcessor() {
    buses_->AddAudioBus(corvex::bus::Direction::kInput, 2, "Stereo In")
        .AddAudioBus(corvex::bus::Direction::kOutput, 2, "Stereo Out")
        .AddEventBus(corvex::bus::Direction::kInput, 16, "Notes In");
    registry_.Add(corvex::param::New(0, "First").Range(0, 1).Build());
    registry_.Add(corvex::param::New(1, "Second").Range(0, 1).Build());
  }
  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  int32_t GetLatencySamples() override { return 0; }
  corvex::param::Registry* GetParameters() override { return &registry_; }
  int32_t GetTailSamples() override { return 0; }
  corvex::Error Initialize(double, int32_t) override { return corvex::Error(); }
  void ProcessAudio(corvex::process::Context&) override {}
  corvex::Error SetActive(bool) override { return corvex::Error(); }

 private:
  std::unique_ptr<corvex::bus::Configuration> buses_ = std::make_unique<corvex::bus::Configuration>();
  corvex::param::Registry registry_;
};

}  // namespace

std::unique_ptr<corvex::plugin::Processor> newIdleProcessor() { return std::make_unique<IdleProcessor>(); }

}  // namespace testplug
