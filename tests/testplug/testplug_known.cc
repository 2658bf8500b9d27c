#include "testplug_known.h"

#include <array>
#include <cmath>

#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/process/context.h"

namespace testplug {
namespace {

using corvex::Error;

class KnownProcessor : public corvex::plugin::Processor {
 public:
  KnownProcessor() : buses_(corvex::bus::Stereo()) {}
  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  int32_t GetLatencySamples() override { return 0; }
  corvex::param::Registry* GetParameters() override { return &registry_; }
  int32_t GetTailSamples() override { return 0; }
  Error SetActive(bool) override { return Error(); }

 protected:
  std::unique_ptr<corvex::bus::Configuration> buses_;
  corvex::param::Registry registry_;
};

class CubicProcessor final : public KnownProcessor {
 public:
  Error Initialize(double, int32_t) override { return Error(); }
  void ProcessAudio(corvex::process::Context& ctx) override {
    const size_t n = static_cast<size_t>(ctx.NumSamples());
    for (size_t c = 0; c < ctx.Output.size(); ++c) {
      for (size_t i = 0; i < n; ++i) {
        const double x = c < ctx.Input.size() ? ctx.Input[c][i] : 0.0;
        ctx.Output[c][i] = static_cast<float>(x - x * x * x / 3);
      }
    }
  }
};

class LowpassProcessor final : public KnownProcessor {
 public:
  LowpassProcessor() {
    registry_.Add(corvex::param::New(0, "Cutoff").Unit("Hz").Range(100, 10000).Default(1000).Build());
  }
  Error Initialize(double rate, int32_t) override {
    rate_ = rate;
    state_.fill(0);
    return Error();
  }
  void ProcessAudio(corvex::process::Context& ctx) override {
    const double a = std::exp(-2 * M_PI * registry_.Get(0)->GetPlain() / rate_);
    const size_t n = static_cast<size_t>(ctx.NumSamples());
    for (size_t c = 0; c < ctx.Output.size() && c < state_.size(); ++c) {
      double y = state_[c];
      for (size_t i = 0; i < n; ++i) {
        const double x = c < ctx.Input.size() ? ctx.Input[c][i] : 0.0;
        y = (1 - a) * x + a * y;
        ctx.Output[c][i] = static_cast<float>(y);
      }
      state_[c] = y;
    }
  }

 private:
  double rate_ = 48000;
  std::array<double, 2> state_{};
};

}  // namespace

std::unique_ptr<corvex::plugin::Processor> newCubicProcessor() { return std::make_unique<CubicProcessor>(); }
std::unique_ptr<corvex::plugin::Processor> newLowpassProcessor() { return std::make_unique<LowpassProcessor>(); }

}  // namespace testplug
