// A value smoother: moves a plain value towards its target over a fixed time,
// one sample at a time, so automation steps do not click.
//
// Two threads share a smoother:
//   - any thread sets targets, the rate and the threshold (SetTarget,
//     SetRate, SetThreshold) and reads Target, Value, Rate, IsSmoothing;
//   - one advancing thread (the audio thread) calls Next or Process, and,
//     while it is not advancing, Reset and SetSampleRate.
// The hand-over is lock-free: the setter publishes the target and then raises
// the `smoothing` flag; the advancer picks the target up at its next sample.
//
// Ramps. Every new target starts a ramp from the current value that lasts
// Rate() milliseconds (at least one sample), however far it goes:
//   - Linear: equal steps in the plain domain.
//   - Logarithmic: equal ratios, i.e. equal steps of ln(value); suits
//     frequencies and gains. When the current value or the target is not
//     positive it falls back to a linear ramp.
// A ramp lands exactly on its target and never passes it. A target within
// Threshold() of the current value is taken at once (snap), and SetTarget
// ignores changes smaller than the threshold. IsSmoothing is true from an
// accepted SetTarget until the advancer has reached that target.
#pragma once

#include <atomic>
#include <cstdint>

namespace corvex::param {

enum class SmoothingType : int32_t {
  Linear = 0,
  Logarithmic = 1,
};

class Smoother {
 public:
  // Starts at `initial` (plain) with the target there too, at 48 kHz.
  // A negative or non-finite rate counts as 0 (no smoothing).
  Smoother(SmoothingType type, double rateMs, double initial = 0.0);

  Smoother(const Smoother&) = delete;
  Smoother& operator=(const Smoother&) = delete;

  // --- any thread ---

  // Accepts a new plain target unless it is not finite or lies closer than
  // the threshold to the last accepted target.
  void SetTarget(double plain);
  // Ramp time in milliseconds, used from the next ramp on. Non-finite or
  // negative values are ignored; 0 jumps straight to each target.
  void SetRate(double ms);
  // Minimum change of target that starts a ramp, and the distance below
  // which a ramp snaps. Non-finite or negative values are ignored.
  void SetThreshold(double threshold);

  double Target() const { return loadTarget(); }
  double Value() const { return loadCurrent(); }
  double Rate() const { return loadRate(); }
  double Threshold() const { return loadThreshold(); }
  bool IsSmoothing() const { return smoothing_.load(std::memory_order_acquire); }
  SmoothingType Type() const { return smoothingType_; }

  // --- advancing thread ---

  // One sample: picks up a new target, steps the ramp, returns the value.
  double Next();
  // `count` samples into out[0..count); the same values as `count` calls of
  // Next, but a target set meanwhile is picked up at the next block.
  void Process(double* out, int32_t count);
  // Jumps to `plain` (current and target), ending any ramp. Non-finite
  // values are ignored. Not while a setter may run concurrently: the last
  // store wins.
  void Reset(double plain);
  // Sample rate used to turn the rate into samples (ignored unless > 0 and
  // finite); takes effect from the next ramp.
  void SetSampleRate(double hz);

 private:
  double loadTarget() const;
  double loadCurrent() const;
  double loadRate() const;
  double loadThreshold() const;
  void storeCurrent(double v);

  // Takes a target published since the last sample; true while ramping.
  bool pickUp();
  // Sets up a ramp from the current value to `target`.
  void beginRamp(double target);
  // Ends the ramp on its target and lowers the flag unless a newer target
  // has arrived meanwhile.
  void snap();
  // One sample of the active ramp from `v`; the target once it arrives.
  double advance(double v);

  const SmoothingType smoothingType_;

  // Shared with other threads: bits of doubles, and the flag.
  std::atomic<uint64_t> target_;
  std::atomic<uint64_t> current_;
  std::atomic<uint64_t> rate_;
  std::atomic<uint64_t> threshold_;
  std::atomic<bool> smoothing_{false};

  // Owned by the advancing thread.
  double sampleRate_ = 48000.0;
  double value_;       // the current value; current_ publishes it
  double ackTarget_;   // target of the ramp in progress, or the one last reached
  SmoothingType activeMode_ = SmoothingType::Linear;
  bool ramping_ = false;
  bool rising_ = false;
  int64_t remaining_ = 0;  // samples left in the ramp
  double snapAt_ = 0.0;    // a value at or past this ends the ramp
  double step_ = 0.0;      // linear ramp: added per sample
  double logStep_ = 0.0;   // logarithmic ramp: ln(value) added per sample
  double ratio_ = 1.0;     // logarithmic ramp: e^logStep_, the factor per sample
};

}  // namespace corvex::param
