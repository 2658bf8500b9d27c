// Tremolo: stereo in, stereo out; the level swings with a slow oscillator.
#include <cmath>
#include <memory>

#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/choice.h"
#include "framework/param/registry.h"
#include "framework/plugin/plugin.h"
#include "framework/plugin/processor.h"
#include "framework/process/context.h"
#include "product/product.h"
#include "product/startup.h"

namespace tremolo {
namespace {

// Hosts store these IDs in automation and the state: never renumber them.
constexpr uint32_t kRate = 0, kDepth = 1, kShape = 2;

class Processor final : public corvex::plugin::Processor {
 public:
  Processor() : buses_(corvex::bus::Stereo()) {
    registry_.Add(
        corvex::param::New(kRate, "Rate").Unit("Hz").Range(0.1, 20).Default(4).Logarithmic(100).Build(),
        corvex::param::New(kDepth, "Depth").Unit("%").Range(0, 100).Default(50).Build(),
        corvex::param::Choice(kShape, "Shape", {{0, "Sine", {}}, {1, "Triangle", {}}, {2, "Square", {}}}).Build());
  }

  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  corvex::param::Registry* GetParameters() override { return &registry_; }
  int32_t GetLatencySamples() override { return 0; }
  int32_t GetTailSamples() override { return 0; }
  corvex::Error Initialize(double rate, int32_t) override {
    sampleRate_ = rate;
    phase_ = 0;
    return corvex::Error();
  }
  // A host restarts processing after a stop: the swing starts afresh, so
  // the same input plays the same.
  corvex::Error SetActive(bool) override {
    phase_ = 0;
    return corvex::Error();
  }

  void ProcessAudio(corvex::process::Context& ctx) override {
    // One value of each per call: the framework cuts the block at every
    // automation point.
    const double step = registry_.Get(kRate)->GetPlain() / sampleRate_;
    const double depth = registry_.Get(kDepth)->GetPlain() / 100;
    const int shape = static_cast<int>(registry_.Get(kShape)->GetPlain());
    const size_t n = static_cast<size_t>(ctx.NumSamples());
    for (size_t i = 0; i < n; ++i) {
      const double lfo = shape == 0   ? 0.5 - 0.5 * std::cos(2 * M_PI * phase_)
                         : shape == 1 ? 1 - std::fabs(2 * phase_ - 1)
                                      : (phase_ < 0.5 ? 0.0 : 1.0);
      const double gain = 1 - depth * lfo;
      for (size_t c = 0; c < ctx.Output.size(); ++c) {
        // A bus the host left out brings fewer input channels.
        ctx.Output[c][i] = c < ctx.Input.size() ? static_cast<float>(ctx.Input[c][i] * gain) : 0.0f;
      }
      phase_ += step;
      if (phase_ >= 1) phase_ -= 1;
    }
  }

 private:
  std::unique_ptr<corvex::bus::Configuration> buses_;
  corvex::param::Registry registry_;
  double sampleRate_ = 48000;
  double phase_ = 0;  // of the oscillator, 0 to 1
};

class Class final : public corvex::plugin::Plugin {
 public:
  corvex::plugin::Info GetInfo() override {
    // ID (the class ID derives from it: keep it once released), name,
    // version, vendor, sub-categories.
    return corvex::plugin::Info{"com.example.tremolo", "Tremolo", TREMOLO_VERSION, "Example Audio", "Fx|Modulation"};
  }
  std::unique_ptr<corvex::plugin::Processor> CreateProcessor() override { return std::make_unique<Processor>(); }
};

}  // namespace
}  // namespace tremolo

void corvexProductStartup() {
  corvex::product::Product p;
  p.DisplayName = "Tremolo";
  p.FactoryInfo = {"Example Audio", "https://example.com", ""};
  p.Plugins = {std::make_shared<tremolo::Class>()};
  p.MustRegister();
}
