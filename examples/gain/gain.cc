// Gain: stereo in, stereo out, one parameter "Gain" in decibels.
#include <cmath>
#include <memory>

#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/plugin/plugin.h"
#include "framework/plugin/processor.h"
#include "framework/process/context.h"
#include "product/product.h"
#include "product/startup.h"

namespace gain {
namespace {

constexpr uint32_t kGainID = 0;  // hosts store it: never renumber

class Processor final : public corvex::plugin::Processor {
 public:
  Processor() : buses_(corvex::bus::Stereo()) {
    registry_.Add(corvex::param::New(kGainID, "Gain").Unit("dB").Range(-24, 12).Default(0).Build());
    // Kept once found; a lookup in ProcessAudio would be as safe (the
    // registry is sealed when the instance is made and takes no lock).
    gain_ = registry_.Get(kGainID);
  }

  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  corvex::param::Registry* GetParameters() override { return &registry_; }
  corvex::Error Initialize(double, int32_t) override { return corvex::Error(); }
  corvex::Error SetActive(bool) override { return corvex::Error(); }
  int32_t GetLatencySamples() override { return 0; }
  int32_t GetTailSamples() override { return 0; }

  void ProcessAudio(corvex::process::Context& ctx) override {
    // One value per call: the framework cuts the block at each automation point.
    const double factor = std::pow(10.0, gain_->GetPlain() / 20.0);
    const size_t n = static_cast<size_t>(ctx.NumSamples());
    for (size_t c = 0; c < ctx.Output.size(); ++c) {
      const bool hasInput = c < ctx.Input.size();
      for (size_t i = 0; i < n; ++i) {
        ctx.Output[c][i] = hasInput ? static_cast<float>(ctx.Input[c][i] * factor) : 0.0f;
      }
    }
  }

 private:
  std::unique_ptr<corvex::bus::Configuration> buses_;
  corvex::param::Registry registry_;
  corvex::param::Parameter* gain_ = nullptr;
};

class Class final : public corvex::plugin::Plugin {
 public:
  corvex::plugin::Info GetInfo() override {
    // The identifier gives the class ID hosts store: keep it once released.
    return corvex::plugin::Info{"com.example.gain", "Gain", GAIN_VERSION, "Example Audio", "Fx|Tools"};
  }
  std::unique_ptr<corvex::plugin::Processor> CreateProcessor() override {
    return std::make_unique<Processor>();
  }
};

}  // namespace
}  // namespace gain

void corvexProductStartup() {
  corvex::product::Product p;
  p.DisplayName = "Gain";
  p.FactoryInfo = {"Example Audio", "https://example.com", ""};
  p.Plugins = {std::make_shared<gain::Class>()};
  p.MustRegister();
}
