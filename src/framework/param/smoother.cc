#include "framework/param/smoother.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/crmath/crmath.h"

namespace corvex::param {

namespace {

bool isFinite(double x) { return std::isfinite(x); }

uint64_t bitsOf(double v) { return std::bit_cast<uint64_t>(v); }
double fromBits(uint64_t b) { return std::bit_cast<double>(b); }

// Longest ramp, in samples: far beyond any real rate, and keeps the count
// inside an integer.
constexpr double kMaxRampSamples = 1e15;

}  // namespace

Smoother::Smoother(SmoothingType type, double rateMs, double initial)
    : smoothingType_(type),
      target_(bitsOf(isFinite(initial) ? initial : 0.0)),
      current_(target_.load()),
      rate_(bitsOf(isFinite(rateMs) && rateMs > 0 ? rateMs : 0.0)),
      threshold_(bitsOf(0.0)),
      value_(fromBits(target_.load())),
      ackTarget_(value_) {}

double Smoother::loadTarget() const { return fromBits(target_.load(std::memory_order_acquire)); }
double Smoother::loadCurrent() const { return fromBits(current_.load(std::memory_order_acquire)); }
double Smoother::loadRate() const { return fromBits(rate_.load(std::memory_order_acquire)); }
double Smoother::loadThreshold() const {
  return fromBits(threshold_.load(std::memory_order_acquire));
}
void Smoother::storeCurrent(double v) { current_.store(bitsOf(v), std::memory_order_release); }

void Smoother::SetTarget(double plain) {
  if (!isFinite(plain)) return;
  double distance = std::fabs(plain - loadTarget());
  if (loadThreshold() > distance) return;
  target_.exchange(bitsOf(plain));
  // Raised after the target is visible, so the advancer that sees the flag
  // also sees the target.
  smoothing_.exchange(true);
}

void Smoother::SetRate(double ms) {
  if (!isFinite(ms) || ms < 0) return;
  rate_.store(bitsOf(ms));
}

void Smoother::SetThreshold(double threshold) {
  if (!isFinite(threshold) || threshold < 0) return;
  threshold_.store(bitsOf(threshold));
}

void Smoother::SetSampleRate(double hz) {
  if (isFinite(hz) && hz > 0) sampleRate_ = hz;
}

void Smoother::Reset(double plain) {
  if (!isFinite(plain)) return;
  target_.store(bitsOf(plain));
  value_ = plain;
  ackTarget_ = plain;
  ramping_ = false;
  remaining_ = 0;
  storeCurrent(plain);
  smoothing_.store(false);
}

double Smoother::Next() {
  if (pickUp()) value_ = advance(value_);
  storeCurrent(value_);
  return value_;
}

void Smoother::Process(double* out, int32_t count) {
  if (count <= 0) return;
  double v = value_;
  int32_t i = 0;
  if (pickUp()) {
    v = value_;
    for (; i < count && ramping_; ++i) {
      v = advance(v);
      out[i] = v;
    }
  }
  v = ramping_ ? v : value_;
  std::fill(out + i, out + count, v);
  value_ = v;
  storeCurrent(v);
}

bool Smoother::pickUp() {
  if (ramping_) {
    double t = loadTarget();
    if (t != ackTarget_) beginRamp(t);
  } else if (smoothing_.load(std::memory_order_acquire)) {
    double t = loadTarget();
    if (t != ackTarget_) {
      beginRamp(t);
    } else {
      snap();  // an accepted but unchanged target: nothing to ramp
    }
  }
  return ramping_;
}

void Smoother::beginRamp(double target) {
  ackTarget_ = target;
  double from = value_;
  double threshold = loadThreshold();
  double samples = std::round(loadRate() * sampleRate_ / 1000.0);
  if (!(std::fabs(target - from) > threshold) || !(samples >= 1)) {
    snap();
    return;
  }
  samples = std::min(samples, kMaxRampSamples);
  remaining_ = static_cast<int64_t>(samples);
  rising_ = target > from;
  snapAt_ = rising_ ? target - threshold : target + threshold;
  if (smoothingType_ == SmoothingType::Logarithmic && from > 0 && target > 0) {
    activeMode_ = SmoothingType::Logarithmic;
    logStep_ = (crmath::log(target) - crmath::log(from)) / samples;
    ratio_ = crmath::exp(logStep_);
  } else {
    activeMode_ = SmoothingType::Linear;
    step_ = (target - from) / samples;
  }
  ramping_ = true;
}

double Smoother::advance(double v) {
  double next = activeMode_ == SmoothingType::Logarithmic ? v * ratio_ : v + step_;
  --remaining_;
  bool arrived = remaining_ <= 0 || (rising_ ? next >= snapAt_ : next <= snapAt_);
  if (!arrived) return next;
  snap();
  return value_;
}

#ifdef CORVEX_SMOOTHER_WINDOW_HOOK
// Tests build this file with the hook, which publishes a target exactly in
// the window the re-raise below closes (tests/param/smoother_window_test.cc).
void smootherWindowHook(Smoother& s);
#endif

void Smoother::snap() {
  value_ = ackTarget_;
  ramping_ = false;
  remaining_ = 0;
#ifdef CORVEX_SMOOTHER_WINDOW_HOOK
  smootherWindowHook(*this);
#endif
  smoothing_.exchange(false);
  // A target published between our last look and the exchange above would
  // otherwise lose its flag; raise it again so the next sample ramps to it.
  if (fromBits(target_.load()) != ackTarget_) smoothing_.store(true);
}

}  // namespace corvex::param
