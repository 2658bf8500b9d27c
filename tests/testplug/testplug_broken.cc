/*
 * Builds a stereo gain processor that misbehaves in one chosen way, so that each kind breaks one
 * expectation a host or checker may hold. The kind is fixed at construction and selects extra
 * parameters, a text formatter or a starting value there, a limit in Initialize, and a branch in
 * ProcessAudio. Initialize sizes the delay lines and stores the rate and block limit that
 * ProcessAudio depends on, so it has to run first. An optional delay, independent of the kind, is
 * applied last and reported as latency.
 */
#include "testplug_broken.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <vector>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

#include "base/decimal.h"
#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/parameter.h"
#include "framework/param/registry.h"
#include "framework/plugin/capabilities.h"
#include "framework/process/context.h"

namespace testplug {
namespace {

using corvex::Error;

class BrokenProcessor final : public corvex::plugin::Processor, public corvex::plugin::AutomationParameterProcessor {
 public:
  explicit BrokenProcessor(BrokenKind kind) : kind_(kind), buses_(corvex::bus::Stereo()) {
    const char* delay = std::getenv("CORVEX_TESTPLUG_DELAY");
    // Text that is not a number becomes 0, meaning no delay; larger values stop at 65536.
    delayAt48k_ = delay != nullptr ? std::clamp(std::atoi(delay), 0, 1 << 16) : 0;
    delay_ = delayAt48k_;
    auto gain = corvex::param::New(0, "Gain").Range(0, 1).Default(0.5);
    if (kind == BrokenKind::kTextDoesNotReadBack) {
      // A plain value of 0.5 prints as "50", which the parser below returns as 50.
      gain.Formatter([](double plain) { return std::to_string(static_cast<int>(std::lround(plain * 100))); },
                     [](std::string_view text) -> std::pair<double, Error> {
                       const auto v = corvex::ParseDecimal(text);
                       if (!v) return {0, Error::New("not a number")};
                       return {*v, Error()};  // the fault: percent shown, fraction read
                     });
    }
    registry_.Add(gain.Build());
    if (kind == BrokenKind::kStateNeedsAChange) {
      registry_.Add(corvex::param::New(1, "Room").Range(0, 1).Default(1).RemoveFlags(corvex::param::kCanAutomate).Build());
    }
    // The default stays 0.5, so a fresh instance already differs from it.
    if (kind == BrokenKind::kStartsOffDefault) registry_.Get(0)->SetPlain(0.25);
    echo_.assign(2 * kEcho, 0.0f);
  }

  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  int32_t GetLatencySamples() override { return delay_; }
  corvex::param::Registry* GetParameters() override { return &registry_; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double rate, int32_t maxBlock) override {
    // A setting of 480 gives 960 samples at 96000, so the latency can change with each call.
    delay_ = static_cast<int32_t>(std::lround(delayAt48k_ * rate / 48000));
    for (auto& line : lines_) line.assign(static_cast<size_t>(delay_), 0.0f);
    lineAt_ = 0;
    // A limit of exactly 8192 still passes.
    if (kind_ == BrokenKind::kWetAtMaximumOnly && maxBlock > 8192) std::abort();
    rate_ = rate;
    maxBlock_ = maxBlock;
    follower_ = 1;
    return Error();
  }
  // Runs on both activation and deactivation, so no old sound survives either. The follower is
  // left alone; only Initialize resets it.
  Error SetActive(bool) override {
    std::fill(echo_.begin(), echo_.end(), 0.0f);
    for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
    lineAt_ = 0;
    last_.fill(0);
    return Error();
  }

  // These copies change only here. A value that reaches the registry without this call stays
  // unheard by the kinds that read them.
  void AutomationParameterChanged(uint32_t id, double normalized) override {
    (id == 1 ? room_ : heardGain_) = normalized;
  }

  void ProcessAudio(corvex::process::Context& ctx) override {
    const size_t n = static_cast<size_t>(ctx.NumSamples());
    double gain = registry_.Get(0)->GetPlain();
    switch (kind_) {
      // Allocates and frees on every block; the extra element keeps the request nonzero for an
      // empty one.
      case BrokenKind::kAllocates: scratch_.reset(new float[n + 1]); break;
      case BrokenKind::kLocks: {
        std::lock_guard<std::mutex> hold(mutex_);
        ++locked_;
        break;
      }
      case BrokenKind::kNanAt88k:
        // NaN times zero is NaN, so even silent input gives NaN output.
        if (rate_ == 88200) gain = std::numeric_limits<double>::quiet_NaN();
        break;
      case BrokenKind::kStateIgnoresGain: gain = heardGain_; break;
      // Uses the level measured over the previous block, so where the blocks are cut changes the
      // sound.
      case BrokenKind::kBlockSizeDependent: gain *= follower_; break;
      case BrokenKind::kCrashesAt96k:
        if (rate_ == 96000) std::raise(SIGSEGV);
        break;
      case BrokenKind::kStateNeedsAChange: gain *= room_; break;
      case BrokenKind::kTextDoesNotReadBack:
      case BrokenKind::kLongerThanItsTail:
      case BrokenKind::kStartsOffDefault:
      case BrokenKind::kWetAtMaximumOnly: break;
    }
    double energy = 0;
    for (size_t c = 0; c < ctx.Output.size(); ++c) {
      for (size_t i = 0; i < n; ++i) {
        const float x = c < ctx.Input.size() ? ctx.Input[c][i] : 0.0f;
        energy += static_cast<double>(x) * x;
        ctx.Output[c][i] = static_cast<float>(x * gain);
        if (kind_ == BrokenKind::kWetAtMaximumOnly && c < last_.size()) {
          // Full blocks average each sample with the one before it; shorter blocks pass the input
          // through without gain.
          if (static_cast<int64_t>(n) == maxBlock_) ctx.Output[c][i] = static_cast<float>(0.5 * (x + last_[c]) * gain);
          else ctx.Output[c][i] = x;
          last_[c] = x;
        }
        if (kind_ == BrokenKind::kLongerThanItsTail && c < 2) {
          // Each channel owns one half of the buffer. An impulse of 1 returns as 0.5 after 2400
          // samples and 0.25 after 4800, though the reported tail is 0.
          float& slot = echo_[c * kEcho + (echoAt_ + i) % kEcho];
          const float y = ctx.Output[c][i] + 0.5f * slot;
          // Tiny values become zero, so the decay ends instead of lingering in denormals.
          slot = std::fabs(y) < 1e-20f ? 0.0f : y;
          ctx.Output[c][i] = y;
        }
      }
    }
    echoAt_ = (echoAt_ + n) % kEcho;
    if (delay_ > 0) {
      for (size_t c = 0; c < ctx.Output.size() && c < lines_.size(); ++c) {
        // The swap emits the sample stored delay_ samples ago and stores the new one in its place,
        // also across block boundaries.
        for (size_t i = 0; i < n; ++i) std::swap(ctx.Output[c][i], lines_[c][(lineAt_ + i) % lines_[c].size()]);
      }
      // Advances once after both channels, so they stay aligned.
      lineAt_ = (lineAt_ + n) % lines_[0].size();
    }
    // When energy / n is 1, the next block's factor is 0.5; silence gives 1.
    if (kind_ == BrokenKind::kBlockSizeDependent && n > 0) follower_ = 1 / (1 + std::sqrt(energy / static_cast<double>(n)));
  }

 private:
  BrokenKind kind_;
  std::unique_ptr<corvex::bus::Configuration> buses_;
  corvex::param::Registry registry_;
  double rate_ = 0;
  static constexpr size_t kEcho = 2400;  // 50 ms at 48 kHz
  double heardGain_ = 0.5;
  double room_ = 1;
  int64_t maxBlock_ = 0;
  std::vector<float> echo_;
  size_t echoAt_ = 0;
  std::array<float, 2> last_{};
  // CORVEX_TESTPLUG_DELAY: the output delayed by that many samples at 48 kHz
  // (as many milliseconds at every rate), reported as latency.
  int32_t delayAt48k_ = 0, delay_ = 0;
  std::array<std::vector<float>, 2> lines_;
  size_t lineAt_ = 0;
  double follower_ = 1;
  std::unique_ptr<float[]> scratch_;
  std::mutex mutex_;
  int locked_ = 0;
};

}  // namespace

std::unique_ptr<corvex::plugin::Processor> newBrokenProcessor(BrokenKind kind) {
  return std::make_unique<BrokenProcessor>(kind);
}

}  // namespace testplug
