/*
 * Puts out each input sample after a fixed delay, scaled by one parameter and shifted by another.
 * The constructor reads the environment once, builds the parameter registry and sizes one circular
 * delay line per channel; Initialize clears the lines and rewinds the shared position.
 * ProcessAudio then carries that position from call to call, so the delay runs on across block
 * borders whatever their size.
 */
#include "testplug_level.h"

#include <chrono>
#include <thread>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/choice.h"
#include "framework/param/registry.h"
#include "framework/plugin/bytes.h"
#include "framework/plugin/capabilities.h"
#include "framework/process/context.h"

namespace testplug {
namespace {

using corvex::Error;

// An unset or empty variable gives the fallback, but text that is not a number gives 0, since atoi
// reports no error.
int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

constexpr uint8_t kCustom[3] = {'L', 'V', 1};

class LevelProcessor final : public corvex::plugin::Processor, public corvex::plugin::StatefulProcessor {
 public:
  // The clamp also keeps a negative delay from turning into a huge line length in the size_t cast
  // below.
  LevelProcessor()
      : delay_(std::clamp(envInt("CORVEX_TESTPLUG_DELAY", 0), 0, 1 << 16)),
        tail_(envInt("CORVEX_TESTPLUG_TAIL", 0)),
        sleepMicros_(envInt("CORVEX_TESTPLUG_SLOW", 0)),
        buses_(corvex::bus::Stereo()) {
    registry_.Add(corvex::param::New(0, "Level").ShortName("Lvl").Unit("x").Range(0, 2).Default(1).Build(),
                  corvex::param::New(1, "Offset").ShortName("Ofs").Range(-1, 1).Default(0).Build());
    if (envInt("CORVEX_TESTPLUG_CROWD", 0) != 0) {
      // Parameters that only name lookups use: many alike, two of one
      // title, one read-only.
      std::vector<corvex::param::ParameterPtr> crowd;
      // The IDs are 9 + i: "Band 1 Gain" gets 10 and "Band 24 Gain" gets 33, clear of parameters 0
      // and 1.
      for (int i = 1; i <= 24; ++i) {
        crowd.push_back(corvex::param::New(static_cast<uint32_t>(9 + i), "Band " + std::to_string(i) + " Gain").Build());
      }
      crowd.push_back(corvex::param::New(40, "Mix").Build());
      crowd.push_back(corvex::param::New(41, "Mix").Build());
      crowd.push_back(corvex::param::New(50, "Meter").ReadOnly().Build());
      crowd.push_back(corvex::param::New(51, "Depth").ReadOnly().Build());
      crowd.push_back(corvex::param::New(52, "Depth").Build());
      crowd.push_back(corvex::param::Choice(60, "Shape", {{0, "Sine", {}}, {1, "Square", {}}, {2, "Saw", {}}}).Build());
      crowd.push_back(corvex::param::Choice(61, "Oversampling", {{0, "1x", {}}, {1, "2x", {}}, {2, "4x", {}}}).Build());
      registry_.Add(crowd);
    }
    // With a delay of 0 the lines stay empty, and ProcessAudio must not index them.
    for (auto& line : lines_) line.assign(static_cast<size_t>(delay_), 0.0f);
  }

  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  int32_t GetLatencySamples() override { return delay_; }
  corvex::param::Registry* GetParameters() override { return &registry_; }
  int32_t GetTailSamples() override { return tail_; }
  Error Initialize(double, int32_t) override {
    for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
    at_ = 0;
    return Error();
  }
  Error SetActive(bool) override { return Error(); }

  void ProcessAudio(corvex::process::Context& ctx) override {
    if (sleepMicros_ > 0) std::this_thread::sleep_for(std::chrono::microseconds(sleepMicros_));
    // Both values are read once per call, so a whole block uses one level and one offset.
    const double level = registry_.Get(0)->GetPlain();
    const double offset = registry_.Get(1)->GetPlain();
    const size_t n = static_cast<size_t>(ctx.NumSamples());
    size_t at = at_;
    // Output channels beyond the two delay lines are left untouched.
    for (size_t c = 0; c < ctx.Output.size() && c < lines_.size(); ++c) {
      // Each channel starts from the same stored position; at_ moves on only after the last one,
      // which keeps the channels in step.
      at = at_;
      auto& out = ctx.Output[c];
      const bool hasInput = c < ctx.Input.size();
      for (size_t i = 0; i < n; ++i) {
        float x = hasInput ? ctx.Input[c][i] : 0.0f;
        if (delay_ > 0) {
          // The swap takes out the sample stored delay_ samples ago and leaves the new one in its
          // slot. With a delay of 3, the first three outputs come from zeros and the fourth from
          // the first input.
          std::swap(x, lines_[c][at]);
          at = at + 1 == lines_[c].size() ? 0 : at + 1;
        }
        out[i] = static_cast<float>(x * level + offset);
      }
    }
    at_ = at;
  }

  Error SaveCustomState(corvex::plugin::ByteWriter& writer) override {
    size_t put = 0;
    return writer.Write(kCustom, sizeof kCustom, put);
  }
  Error LoadCustomState(corvex::plugin::ByteReader& reader) override {
    uint8_t bytes[3] = {};
    return corvex::plugin::ReadFull(reader, bytes, sizeof bytes);
  }

 private:
  int32_t delay_;
  int32_t tail_;
  int sleepMicros_;
  std::unique_ptr<corvex::bus::Configuration> buses_;
  corvex::param::Registry registry_;
  std::array<std::vector<float>, 2> lines_;
  size_t at_ = 0;
};

}  // namespace

std::unique_ptr<corvex::plugin::Processor> newLevelProcessor() { return std::make_unique<LevelProcessor>(); }

}  // namespace testplug
