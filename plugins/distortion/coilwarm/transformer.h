// The Coilwarm signal engine: one transformer model per channel.
//
// Per channel, for every sample of the cross-fed input:
//   damping low-pass -> dry/low mix -> DC high-pass -> waveshaper,
// the shaper run in one of three ways (processingMode), the first two after
// a fixed gain:
//   modeX86        double precision throughout; the odd allpass branch of the
//                  upsampling pair, then a three-sample delay, output halved
//   modeX64        values rounded to single precision between the filter
//                  steps; the shaper at twice the rate through double-precision
//                  half-band allpass pairs
//   modeIsolating  the same roundings; the shaper at four times the rate
//                  through the single-precision 2x resamplers, twice cascaded
// The right channel's DC filter sits 2 % above the left's and, when damping
// is assigned, its damping filter 2 % below.
//
// Every operation is double precision, one at a time, in the order written;
// values are rounded to single precision exactly where the comments say.
// Three block paths produce the same bits: `processScalar` (one channel
// after the other, the plain form), `processTwoLane` (left and right in the
// two lanes of SSE2 doubles; every SSE2 operation is the same IEEE
// operation) and `processScheduled` (two lanes, each stage of the chain one
// frame behind the stage before it, so that the processor overlaps frames).
// The one exception is the payload of a NaN: where two NaN operands meet,
// the operand order the compiler chose decides which payload comes out, so
// the paths (and so the block length) may give different NaN bits. Every
// NaN is still a NaN, and recoverNonFinite ends it after its block.
//
// An engine belongs to the audio thread once published: configure and the
// block paths mutate it without locks. Nothing here allocates after
// newTransformer.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "base/error.h"
#include "dsp/filter/biquad/section.h"
#include "dsp/resample/downsampler.h"
#include "dsp/resample/upsampler.h"
#include "edition.h"
#include "precision.h"

namespace coilwarm {

// Single-precision constants of the model, as their exactly widened values.
namespace constants {
inline constexpr double kOwn = 0.9670000076293945;            // 0.967f, own channel
inline constexpr double kRightIntoLeft = 0.032999999821186066;  // 0.033f
inline constexpr double kLeftIntoRight = 0.03400000184774399;   // 0.034f
inline constexpr double kGain = 0.9900009632110596;             // 0.99000096f, before the shaper
inline constexpr double kCubic = 0.00039999998989515007;        // 0.0004f
inline constexpr double kQuadratic = 0.019999999552965164;      // 0.02f
inline constexpr double kLinear = 0.9997000098228455;           // 0.9997f
inline constexpr double kOffset = -0.009999999776482582;        // -0.01f
inline constexpr double kPi = 3.141592653589793;
// Frequency limit of the first-order sections, as a fraction of the rate.
inline constexpr double kMaxRatio = 0.499999;
}  // namespace constants

// 0.0004 y^3 + 0.02 y^2 + 0.9997 y - 0.01, in Horner order.
inline double shape(double y) {
  double t = constants::kCubic * y;
  t = t + constants::kQuadratic;
  t = t * y;
  t = t + constants::kLinear;
  t = y * t;
  return t + constants::kOffset;
}

// A first-order low- or high-pass: y[n] = gain (v[n] +- v[n-1]) + pole y[n-1].
struct firstOrder {
  double gain = 0.0;
  double pole = 0.0;
  double state = 0.0;

  // New coefficients for `frequency` Hz at `rate` Hz; the state stays.
  void configure(bool highPass, double rate, double frequency);
};

// Two branches of three first-order allpass sections, branch b section s
// holding design coefficient 2s + b.
struct allpassPair {
  std::array<std::array<corvex::dsp::biquad::Section, 3>, 2> branches;

  void load(const std::vector<double>& design);
  double process(int branch, double x) {
    for (corvex::dsp::biquad::Section& s : branches[branch]) x = s.ProcessSample(x);
    return x;
  }
};

// The 4x oversampler of modeIsolating: up1 and down1 at twice the rate's
// boundary, up2 and down2 (shared by both halves) at four times the rate.
struct fourTimesCascade {
  std::unique_ptr<corvex::dsp::resample::AllpassUpsampler2x32> up1, up2;
  std::unique_ptr<corvex::dsp::resample::AllpassDownsampler2x32> down1, down2;

  float process(float x);
};
std::pair<std::unique_ptr<fourTimesCascade>, corvex::Error> newFourTimesCascade();

struct transformerChannel {
  firstOrder high;  // DC filter
  firstOrder low;   // damping filter
  allpassPair up;   // design (6, 0.49)
  allpassPair down; // design (6, 0.24)
  std::array<double, 3> delay{};  // modeX86's output delay, oldest first
  std::unique_ptr<fourTimesCascade> cascade;  // modeIsolating only

  // One sample of the cross-fed input through the chain.
  float process(double x, const specification& spec);
};

class transformer {
 public:
  double rate = 0.0;  // Hz, a single-precision value
  specification spec{};
  std::array<transformerChannel, 2> channels;  // left, right
  std::array<double, 2> lastFrequencies{};      // DC, damping (Hz)
  bool dampingAssigned = false;
  bool configured = false;

  // Recomputes both channels' filter coefficients unless nothing changed
  // since the last call. Filter memories are never touched.
  void configure(bool assigned, double dc, double damping);

  // n frames of stereo input to stereo output; in place (out == in) is
  // allowed. Each path gives the same bits (a NaN's payload aside).
  void processScalar(const float* inL, const float* inR, float* outL, float* outR, size_t n);
  // These two fall back to processScalar where the target has no SSE2.
  void processTwoLane(const float* inL, const float* inR, float* outL, float* outR, size_t n);
  void processScheduled(const float* inL, const float* inR, float* outL, float* outR, size_t n);
  // The fastest path for n frames: the scheduled path, except for chunks
  // so short that filling and draining its pipeline would cost more than
  // it gains.
  void process(const float* inL, const float* inR, float* outL, float* outR, size_t n) {
    if (n < kShortChunk) {
      processTwoLane(inL, inR, outL, outR, n);
    } else {
      processScheduled(inL, inR, outL, outR, n);
    }
  }
  static constexpr size_t kShortChunk = 32;

  // Replaces filter memories that can no longer reach an output bit by
  // exact zeros, so that a long silence does not run on subnormal numbers
  // (transformer_quiet.cc says why this is exact). Returns whether it did.
  bool settleQuietState();

  // After a block: if any memory is NaN or infinite, returns every memory
  // to a newly built engine's zeros (coefficients stay), so that one bad
  // sample does not silence the engine for good (transformer_recovery.cc).
  // Returns whether it did.
  bool recoverNonFinite();
  // The same after a block of n output frames, and also when any of them is
  // NaN or infinite while the memories are finite: a huge finite input
  // leaves memories far above the single-precision range, and every output
  // rounded from them would be infinite for many blocks. Finite output and
  // finite memories are never touched. Returns whether it reset.
  bool recoverNonFinite(const float* outL, const float* outR, size_t n);

  // Times configure recomputed coefficients (tests).
  int reconfigurations() const { return reconfigurations_; }

 private:
  void resetMemories();
  int reconfigurations_ = 0;
};

// A new engine with every memory at zero, not yet configured; or an error
// of the filter design and no engine.
std::pair<std::unique_ptr<transformer>, corvex::Error> newTransformer(double rate,
                                                                      const specification& spec);

}  // namespace coilwarm
