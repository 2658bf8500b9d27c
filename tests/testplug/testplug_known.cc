/*
 * Test processors whose response follows from a short formula or from environment settings, so
 * that a measurement can be compared with known figures. KnownProcessor supplies a stereo bus
 * layout, an empty registry, zero latency and zero tail; the derived classes add setup and an
 * audio loop, and override the latency where they delay. Signal history that outlasts a block is
 * kept per channel for two channels, and the loops that use it stop there. Environment variables
 * are read in constructors, so a change affects only instances made later.
 */
#include "testplug_known.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numbers>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/plugin/capabilities.h"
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
        // Memoryless: 0.5 becomes about 0.4583 and 1 becomes about 0.6667. Beyond 1 the curve
        // falls again, so 2 gives about -0.6667.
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
    // Read once per block, so a cutoff change takes effect at the next block. 1000 Hz at 48 kHz
    // gives a of about 0.877.
    const double a = std::exp(-2 * std::numbers::pi * registry_.Get(0)->GetPlain() / rate_);
    const size_t n = static_cast<size_t>(ctx.NumSamples());
    for (size_t c = 0; c < ctx.Output.size() && c < state_.size(); ++c) {
      double y = state_[c];
      for (size_t i = 0; i < n; ++i) {
        const double x = c < ctx.Input.size() ? ctx.Input[c][i] : 0.0;
        y = (1 - a) * x + a * y;
        ctx.Output[c][i] = static_cast<float>(y);
      }
      // Carried over to the next call, so with a steady cutoff the result does not depend on how
      // the input is cut into blocks.
      state_[c] = y;
    }
  }

 private:
  double rate_ = 48000;
  std::array<double, 2> state_{};
};

double envNumber(const char* name, double fallback) {
  const char* v = std::getenv(name);
  // Empty counts as unset. Text that does not start with a number gives 0 from strtod, not the
  // fallback.
  return v != nullptr && *v != '\0' ? std::strtod(v, nullptr) : fallback;
}

// A valve stage as the analyzer meets it in the wild: half gain through a
// 1 kHz one-pole lowpass, late by CORVEX_TESTPLUG_DELAY samples (reported),
// on a DC of CORVEX_TESTPLUG_DC, with white noise of CORVEX_TESTPLUG_NOISE
// RMS that differs from instance to instance, and a bias still settling:
// CORVEX_TESTPLUG_SETTLE times exp(-n / 48000), n counted from setup, the
// same in every instance.
class TubeProcessor final : public KnownProcessor {
 public:
  // sqrt(12) turns the wanted RMS into the width of a uniform distribution, whose RMS is its width
  // / sqrt(12). The seed is an odd constant times the running instance count, so instances start
  // from different seeds.
  TubeProcessor()
      : delay_(std::clamp(static_cast<int32_t>(envNumber("CORVEX_TESTPLUG_DELAY", 100)), 0, 1 << 16)),
        dc_(envNumber("CORVEX_TESTPLUG_DC", -4e-6)),
        noise_(envNumber("CORVEX_TESTPLUG_NOISE", 1e-6) * std::sqrt(12.0)),
        settle_(envNumber("CORVEX_TESTPLUG_SETTLE", 0)),
        seed_(0x9e3779b9u * ++instances_) {
    for (auto& line : lines_) line.assign(static_cast<size_t>(delay_) + 1, 0.0);
  }
  int32_t GetLatencySamples() override { return delay_; }
  // Restarts the filter, the delay and the settling bias. seed_ is left alone, so the noise runs
  // on instead of starting over at a second setup.
  Error Initialize(double rate, int32_t) override {
    a_ = std::exp(-2 * std::numbers::pi * 1000 / rate);
    bias_ = settle_;
    state_.fill(0);
    for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0);
    at_ = 0;
    return Error();
  }
  void ProcessAudio(corvex::process::Context& ctx) override {
    const size_t n = static_cast<size_t>(ctx.NumSamples());
    const size_t length = lines_[0].size();
    for (size_t i = 0; i < n; ++i) {
      seed_ = seed_ * 1664525u + 1013904223u;
      // The top 24 bits make a value in [-0.5, 0.5). It is drawn once per frame, so both channels
      // get the same noise.
      const double hiss = noise_ * (static_cast<double>(seed_ >> 8) / (1u << 24) - 0.5) + bias_;
      // Decays after use, so the first frame gets the full starting bias. The factor counts
      // samples, not time: at 96 kHz the bias settles in half the seconds it takes at 48 kHz.
      bias_ *= kSettling;
      for (size_t c = 0; c < ctx.Output.size() && c < lines_.size(); ++c) {
        lines_[c][at_] = c < ctx.Input.size() ? ctx.Input[c][i] : 0.0;
        // The slot after at_ is the oldest in a ring of delay_ + 1, written delay_ samples ago.
        // With delay 0 the ring has one slot and this reads the sample just stored.
        state_[c] = (1 - a_) * lines_[c][(at_ + 1) % length] + a_ * state_[c];
        ctx.Output[c][i] = static_cast<float>(0.5 * state_[c] + dc_ + hiss);
      }
      at_ = (at_ + 1) % length;
    }
  }

 private:
  static inline std::atomic<uint32_t> instances_{0};
  static inline const double kSettling = std::exp(-1.0 / 48000);
  int32_t delay_;
  double dc_, noise_, settle_, bias_ = 0;
  uint32_t seed_;
  double a_ = 0;
  std::array<double, 2> state_{};
  std::array<std::vector<double>, 2> lines_;
  size_t at_ = 0;
};

// A gate: passes samples of magnitude CORVEX_TESTPLUG_GATE (default 8e-4)
// and more, silences the rest. Its "small-signal response" depends on the
// signal's shape, not only its level.
class GateProcessor final : public KnownProcessor {
 public:
  GateProcessor() : threshold_(static_cast<float>(envNumber("CORVEX_TESTPLUG_GATE", 8e-4))) {}
  Error Initialize(double, int32_t) override { return Error(); }
  void ProcessAudio(corvex::process::Context& ctx) override {
    const size_t n = static_cast<size_t>(ctx.NumSamples());
    for (size_t c = 0; c < ctx.Output.size(); ++c) {
      for (size_t i = 0; i < n; ++i) {
        const float x = c < ctx.Input.size() ? ctx.Input[c][i] : 0.0f;
        // A sample exactly at the threshold passes. NaN fails the comparison and comes out as 0.
        ctx.Output[c][i] = std::fabs(x) >= threshold_ ? x : 0.0f;
      }
    }
  }

 private:
  float threshold_;
};

// A convolver that, like some, runs only on blocks of the announced maximum
// and copies every other block through: y = (x[n] + x[n-1]) / 2 then.
class BlockConvolverProcessor final : public KnownProcessor {
 public:
  Error Initialize(double, int32_t maxBlock) override {
    maxBlock_ = maxBlock;
    last_.fill(0);
    return Error();
  }
  void ProcessAudio(corvex::process::Context& ctx) override {
    const int64_t n = ctx.NumSamples();
    for (size_t c = 0; c < ctx.Output.size() && c < last_.size(); ++c) {
      for (int64_t i = 0; i < n; ++i) {
        const float x = c < ctx.Input.size() ? ctx.Input[c][static_cast<size_t>(i)] : 0.0f;
        ctx.Output[c][static_cast<size_t>(i)] = n == maxBlock_ ? 0.5f * (x + last_[c]) : x;
        // Kept in both cases, so a full block that follows a copied one averages its first sample
        // with the real previous one.
        last_[c] = x;
      }
    }
  }

 private:
  int64_t maxBlock_ = 0;
  std::array<float, 2> last_{};
};

// A lookahead: the input delayed by parameter 0 "Lookahead" (0 to 1000
// samples, continuous, rounded to whole samples), reported as its latency
// and announced through restartComponent(kLatencyChanged) when it changes.
// CORVEX_TESTPLUG_MOVE makes the delay grow by kMove samples of its own,
// 20000 samples into processing: "once" in an instance's life, "again" in
// every activation, "unannounced" once and without telling the host.
class LookaheadProcessor final : public KnownProcessor, public corvex::plugin::LatencyChangeProcessor {
 public:
  static constexpr int32_t kLongest = 1000, kMove = 64, kMoveAt = 20000;
  LookaheadProcessor() {
    registry_.Add(corvex::param::New(0, "Lookahead").Unit("samples").Range(0, kLongest).Default(100).Build());
    const char* move = std::getenv("CORVEX_TESTPLUG_MOVE");
    moves_ = move != nullptr && *move != '\0';
    // moves_ is tested first, as strcmp needs a non-null string. Any text other than the two
    // compared here leaves again_ false and announced_ true, so the move happens once and is
    // reported.
    again_ = moves_ && std::strcmp(move, "again") == 0;
    announced_ = !moves_ || std::strcmp(move, "unannounced") != 0;
    // 1000 + 64 + 1 = 1065 slots, enough for the longest parameter delay after the move plus the
    // current sample.
    for (auto& line : lines_) line.assign(kLongest + kMove + 1, 0.0f);
  }
  void SetLatencyChangeNotifier(std::function<void()> notifier) override { notify_ = std::move(notifier); }
  int32_t GetLatencySamples() override { return delay(); }
  Error Initialize(double, int32_t) override { return Error(); }
  Error SetActive(bool active) override {
    if (!active) return Error();
    for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
    // Without "again" the sample count and the move survive a new activation, and the delay stays
    // longer by kMove.
    if (again_) {
      processed_ = 0;
      moved_ = false;
    }
    told_ = delay();
    return Error();
  }
  void ProcessAudio(corvex::process::Context& ctx) override {
    const size_t n = static_cast<size_t>(ctx.NumSamples());
    const size_t length = lines_[0].size();
    for (size_t i = 0; i < n; ++i) {
      // The equality holds for one sample alone: the 20000th is the first with the longer delay,
      // for example 164 instead of 100.
      if (moves_ && ++processed_ == kMoveAt) moved_ = true;
      const size_t d = static_cast<size_t>(delay());
      for (size_t c = 0; c < ctx.Output.size() && c < lines_.size(); ++c) {
        lines_[c][at_] = c < ctx.Input.size() ? ctx.Input[c][i] : 0.0f;
        ctx.Output[c][i] = lines_[c][(at_ + length - d) % length];
      }
      at_ = (at_ + 1) % length;
    }
    // Checked after the loop, so a block gives one notice at most, and the new latency is already
    // in place if the callback asks for it. With "unannounced", parameter changes are still
    // reported until the move and not after it.
    if (delay() != told_ && (announced_ || !moved_)) {
      told_ = delay();
      if (notify_) notify_();
    }
  }

 private:
  int32_t delay() const {
    return static_cast<int32_t>(std::lround(registry_.Get(0)->GetPlain())) + (moved_ ? kMove : 0);
  }
  bool moves_ = false, again_ = false, announced_ = true;
  int64_t processed_ = 0;
  bool moved_ = false;
  int32_t told_ = 0;
  std::function<void()> notify_;
  std::array<std::vector<float>, 2> lines_;
  size_t at_ = 0;
};

// Silence whatever comes in.
class SilentProcessor final : public KnownProcessor {
 public:
  Error Initialize(double, int32_t) override { return Error(); }
  void ProcessAudio(corvex::process::Context& ctx) override {
    // The output is cleared rather than left untouched, as an unwritten buffer keeps whatever it
    // held.
    for (auto& out : ctx.Output) std::fill(out.begin(), out.end(), 0.0f);
  }
};

}  // namespace

std::unique_ptr<corvex::plugin::Processor> newTubeProcessor() { return std::make_unique<TubeProcessor>(); }
std::unique_ptr<corvex::plugin::Processor> newGateProcessor() { return std::make_unique<GateProcessor>(); }
std::unique_ptr<corvex::plugin::Processor> newSilentProcessor() { return std::make_unique<SilentProcessor>(); }
std::unique_ptr<corvex::plugin::Processor> newBlockConvolverProcessor() {
  return std::make_unique<BlockConvolverProcessor>();
}
std::unique_ptr<corvex::plugin::Processor> newLookaheadProcessor() { return std::make_unique<LookaheadProcessor>(); }
std::unique_ptr<corvex::plugin::Processor> newCubicProcessor() { return std::make_unique<CubicProcessor>(); }
std::unique_ptr<corvex::plugin::Processor> newLowpassProcessor() { return std::make_unique<LowpassProcessor>(); }

}  // namespace testplug
