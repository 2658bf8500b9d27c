#include "processor.h"

#include "framework/bus/configuration.h"

namespace coilwarm {

namespace {

// Until the signal engine and parameters arrive, a processor with its
// stereo buses that passes nothing and has no parameters.
class processor final : public corvex::plugin::Processor {
 public:
  explicit processor(const specification& spec) : spec_(spec), buses_(corvex::bus::Stereo()) {}
  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  int32_t GetLatencySamples() override { return 0; }
  corvex::param::Registry* GetParameters() override { return nullptr; }
  int32_t GetTailSamples() override { return 0; }
  corvex::Error Initialize(double, int32_t) override { return corvex::Error(); }
  void ProcessAudio(corvex::process::Context&) override {}
  corvex::Error SetActive(bool) override { return corvex::Error(); }

 private:
  [[maybe_unused]] specification spec_;  // the edition row the signal engine will read
  std::unique_ptr<corvex::bus::Configuration> buses_;
};

}  // namespace

std::unique_ptr<corvex::plugin::Processor> newProcessor(uint8_t number) {
  return std::make_unique<processor>(editions[number]);
}

}  // namespace coilwarm
