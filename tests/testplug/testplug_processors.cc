#include "testplug_processors.h"

namespace testplug {

namespace {
class PlainProcessor final : public corvex::plugin::Processor {
 public:
  corvex::bus::Configuration* GetBuses() override { return nullptr; }
  int32_t GetLatencySamples() override { return 0; }
  corvex::param::Registry* GetParameters() override { return nullptr; }
  int32_t GetTailSamples() override { return 0; }
  corvex::Error Initialize(double, int32_t) override { return corvex::Error(); }
  void ProcessAudio(corvex::process::Context&) override {}
  corvex::Error SetActive(bool) override { return corvex::Error(); }
};
}  // namespace

std::unique_ptr<corvex::plugin::Processor> newPlainProcessor() { return std::make_unique<PlainProcessor>(); }

}  // namespace testplug
