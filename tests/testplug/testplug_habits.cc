/*
 * Two test processors that depend on exact sample timing: one delays its input by a parameter and
 * reports that delay as latency, the other turns note events into sine voices. Both keep state
 * between process calls, a ring of past samples or a table of sounding notes, and SetActive clears
 * it whether it switches on or off.
 */
#include "testplug_habits.h"

#include <array>
#include <cmath>
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/process/context.h"
#include "midi/event.h"

namespace testplug {
namespace {

using corvex::Error;
using corvex::bus::Direction;

constexpr int32_t kLongestDelay = 1000;

class LatencyFollowsProcessor final : public corvex::plugin::Processor {
 public:
  LatencyFollowsProcessor() : buses_(corvex::bus::Stereo()) {
    registry_.Add(corvex::param::New(0, "Delay").Unit("samples").Range(0, kLongestDelay).Steps(kLongestDelay).Build());
    // One slot more than the longest delay, to hold the current sample and the 1000 before it.
    // With 1000 slots a delay of 1000 would read back the sample just written.
    for (auto& line : lines_) line.assign(kLongestDelay + 1, 0.0f);
  }
  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  int32_t GetLatencySamples() override { return delay(); }
  corvex::param::Registry* GetParameters() override { return &registry_; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double, int32_t) override { return Error(); }
  Error SetActive(bool) override {
    for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
    return Error();
  }
  void ProcessAudio(corvex::process::Context& ctx) override {
    const size_t n = static_cast<size_t>(ctx.NumSamples());
    const size_t length = lines_[0].size(), d = static_cast<size_t>(delay());
    for (size_t i = 0; i < n; ++i) {
      for (size_t c = 0; c < ctx.Output.size() && c < lines_.size(); ++c) {
        lines_[c][at_] = c < ctx.Input.size() ? ctx.Input[c][i] : 0.0f;
        // The slot was written just above, so delay 0 gives the current sample. Adding length
        // keeps the unsigned index from going below zero: at_ 2 with delay 5 reads (2 + 1001 - 5)
        // % 1001 = 998.
        ctx.Output[c][i] = lines_[c][(at_ + length - d) % length];
      }
      at_ = (at_ + 1) % length;
    }
  }

 private:
  int32_t delay() const { return static_cast<int32_t>(std::lround(registry_.Get(0)->GetPlain())); }
  std::unique_ptr<corvex::bus::Configuration> buses_;
  corvex::param::Registry registry_;
  std::array<std::vector<float>, 2> lines_;
  size_t at_ = 0;
};

class InstrumentProcessor final : public corvex::plugin::Processor {
 public:
  InstrumentProcessor() {
    buses_->AddAudioBus(Direction::kOutput, 2, "Stereo Out").AddEventBus(Direction::kInput, 16, "Notes In");
    events_.reserve(256);
  }
  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  int32_t GetLatencySamples() override { return 0; }
  corvex::param::Registry* GetParameters() override { return &registry_; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double rate, int32_t) override {
    rate_ = rate;
    return Error();
  }
  Error SetActive(bool) override {
    voices_ = {};
    return Error();
  }
  void ProcessAudio(corvex::process::Context& ctx) override {
    events_.clear();
    ctx.AppendInputEvents(events_);
    const int64_t n = ctx.NumSamples();
    size_t next = 0;
    for (int64_t i = 0; i < n; ++i) {
      // Relies on events in ascending offset order, as it stops at the first one later than sample
      // i; each is applied before the sample at its offset is made.
      for (; next < events_.size() && events_[next].Offset <= i; ++next) {
        const corvex::midi::Event& e = events_[next];
        // Voices go by note number alone, so the same note on two channels shares one.
        Voice& v = voices_[e.Note() & 127];
        // A note-on with velocity 0 falls to the branch below and ends the note, as is the MIDI
        // convention.
        if (e.Type == corvex::midi::EventType::kNoteOn && e.Velocity() > 0) {
          v = {true, e.Velocity() / 127.0, 0};
        } else if (e.Type == corvex::midi::EventType::kNoteOff || e.Type == corvex::midi::EventType::kNoteOn) {
          v.on = false;
        }
      }
      double y = 0;
      for (size_t note = 0; note < voices_.size(); ++note) {
        Voice& v = voices_[note];
        if (!v.on) continue;
        // Note 69 gives 440 Hz and 57 gives 220. The cast comes before the subtraction because an
        // unsigned note below 69 would wrap.
        const double f = 440 * std::pow(2.0, (static_cast<double>(note) - 69) / 12);
        y += v.velocity * std::sin(2 * M_PI * f * static_cast<double>(v.age++) / rate_);
      }
      for (auto& out : ctx.Output) out[static_cast<size_t>(i)] = static_cast<float>(y);
    }
  }

 private:
  struct Voice {
    bool on = false;
    double velocity = 0;
    int64_t age = 0;
  };
  std::unique_ptr<corvex::bus::Configuration> buses_ = std::make_unique<corvex::bus::Configuration>();
  corvex::param::Registry registry_;
  std::vector<corvex::midi::Event> events_;
  std::array<Voice, 128> voices_{};
  double rate_ = 48000;
};

}  // namespace

std::unique_ptr<corvex::plugin::Processor> newLatencyFollowsProcessor() {
  return std::make_unique<LatencyFollowsProcessor>();
}
std::unique_ptr<corvex::plugin::Processor> newInstrumentProcessor() { return std::make_unique<InstrumentProcessor>(); }

}  // namespace testplug
