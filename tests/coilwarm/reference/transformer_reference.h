// An independent, plainly written model of the Coilwarm signal chain: one
// sample at a time, every operation in the written order. The engine's
// output is compared against it bit for bit.
#pragma once

#include <cstddef>
#include <memory>

namespace coilwarm_reference {

// The normalised default values of the two parameters of an edition (0..4),
// from the logarithmic curve.
double dcDefaultNormalized();
double dampingDefaultNormalized(int edition);  // editions 2..4; 0 for the others

// A first-order section's coefficients for f Hz at `rate` Hz, as the model
// computes them (gain first, pole second).
struct FirstOrderCoefficients {
  double gain;
  double pole;
};
FirstOrderCoefficients firstOrderCoefficients(bool highPass, double rate, double f);

struct Engine;

class Reference {
 public:
  // sampleRate as the host passes it to Initialize; the constructor rounds it
  // as Initialize does. Precondition: the rate is valid.
  Reference(int edition, double sampleRate);
  ~Reference();
  Reference(Reference&&) noexcept;
  Reference& operator=(Reference&&) noexcept;

  // One ProcessAudio call: the parameters' current normalised values (damping
  // ignored for editions 0, 1), the processor's damping-edited flag, n frames
  // of stereo input, stereo output (separate buffers).
  void processBlock(double dcNormalized, double dampingNormalized, bool dampEdited,
                    const float* inL, const float* inR, float* outL, float* outR, size_t n);

  // After a block: the DC and damping frequencies (Hz) of each channel's
  // filters as last configured, index 0 left, 1 right; and the number of
  // reconfigurations so far.
  double dcFrequency(int channel) const;
  double dampingFrequency(int channel) const;
  int reconfigurations() const;

 private:
  std::unique_ptr<Engine> engine_;
};

}  // namespace coilwarm_reference
