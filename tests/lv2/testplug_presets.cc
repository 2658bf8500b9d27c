// The LV2 test bundle's "presets" processor: factory programs whose sound is
// more than its ports. Stereo; "Level" (0..1) scales the input, a hidden
// automatable "Trim" (0..1, default 0) is added to it ("2nd Stage" does
// nothing: a name that starts with a digit), and each program
// sets Level and a program offset of its own (0, 0.125, 0.5), which only a
// program change or the custom state (one byte, the offset) reaches:
//   out = in * Level + Trim + offset
// Programs: "Unity" (Level 1), "Half" (0.5), "Quarter" (0.25). Its latency,
// 1 ms, is known only once it is set up at a rate.
#include <atomic>
#include <memory>

#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/plugin/bytes.h"
#include "framework/plugin/capabilities.h"
#include "framework/process/context.h"
#include "testplug_lv2.h"

namespace testplug {

namespace {

constexpr float kOffsets[] = {0.0f, 0.125f, 0.5f};
constexpr double kLevels[] = {1.0, 0.5, 0.25};

class PresetsProcessor final : public corvex::plugin::Processor,
                               public corvex::plugin::FactoryProgramProvider,
                               public corvex::plugin::StatefulProcessor {
 public:
  PresetsProcessor() : buses_(corvex::bus::Stereo()) {
    level_ = corvex::param::New(0, "Level").Range(0, 1).Default(1).Build();
    trim_ = corvex::param::New(1, "Trim").Flags(corvex::param::kCanAutomate | corvex::param::kIsHidden).Build();
    registry_.Add(level_);
    registry_.Add(trim_);
    // Unused by the sound; its name starts with a digit (symbol "p_2nd_stage").
    registry_.Add(corvex::param::New(2, "2nd Stage").Build());
  }
  corvex::plugin::FactoryProgramList FactoryPrograms() override {
    corvex::plugin::FactoryProgramList list;
    list.Name = "Presets";
    list.ParameterID = 9;
    list.Names = {"Unity", "Half", "Quarter"};
    return list;
  }
  void ApplyFactoryProgram(int32_t index) override {
    if (index < 0 || index > 2) return;
    level_->SetNormalized(kLevels[index]);
    program_.store(static_cast<uint8_t>(index));
  }
  corvex::Error SaveCustomState(corvex::plugin::ByteWriter& writer) override {
    const uint8_t program = program_.load();
    size_t put = 0;
    return writer.Write(&program, 1, put);
  }
  corvex::Error LoadCustomState(corvex::plugin::ByteReader& reader) override {
    uint8_t program = 0;
    if (corvex::Error err = corvex::plugin::ReadFull(reader, &program, 1)) return err;
    if (program > 2) return corvex::Error::New("testplug presets: invalid program");
    program_.store(program);
    return corvex::Error();
  }
  void ProcessAudio(corvex::process::Context& ctx) override {
    const float level = static_cast<float>(level_->GetNormalized());
    const float add = static_cast<float>(trim_->GetNormalized()) + kOffsets[program_.load()];
    for (int32_t c = 0; c < ctx.NumOutputChannels() && c < ctx.NumInputChannels(); ++c) {
      auto in = ctx.Input[static_cast<size_t>(c)];
      auto out = ctx.Output[static_cast<size_t>(c)];
      for (size_t i = 0; i < out.size() && i < in.size(); ++i) out[i] = in[i] * level + add;
    }
  }
  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  // A lookahead of 1 ms, known once set up at a rate: none before.
  int32_t GetLatencySamples() override { return latency_.load(); }
  corvex::param::Registry* GetParameters() override { return &registry_; }
  int32_t GetTailSamples() override { return 0; }
  corvex::Error Initialize(double rate, int32_t) override {
    latency_.store(static_cast<int32_t>(rate / 1000.0));
    return corvex::Error();
  }
  corvex::Error SetActive(bool) override { return corvex::Error(); }

 private:
  std::unique_ptr<corvex::bus::Configuration> buses_;
  corvex::param::Registry registry_;
  corvex::param::ParameterPtr level_, trim_;
  std::atomic<uint8_t> program_{0};
  std::atomic<int32_t> latency_{0};
};

}  // namespace

std::unique_ptr<corvex::plugin::Processor> newPresetsProcessor() { return std::make_unique<PresetsProcessor>(); }

}  // namespace testplug
