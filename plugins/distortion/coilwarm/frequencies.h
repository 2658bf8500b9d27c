// From parameter values to the engine's filter frequencies.
//
// Both curves are logarithmic, at single precision; the defaults snap to
// round frequencies (the curve alone lands a hair below them), and a
// damping control that was never touched means the fixed 12 kHz.
#pragma once

namespace coilwarm {

struct specification;

// expm1(log1p(k) v) / k for v rounded to single precision first; the result
// rounded to single precision. Maps 0 to 0 and 1 to 1.
double unitRange(double v, double k);

// DC filter frequency, 1 to 100 Hz, for the normalized value `v`; exactly
// 12 Hz where v and `defaultValue` agree at single precision.
double dcFrequency(double v, double defaultValue);

struct dampingSetting {
  bool assigned;
  double frequency;  // Hz
};

// Damping for the normalized value `d` of an edition that has the damping
// parameter: 10 to 16 kHz once assigned, else 12 kHz. `edited` is the
// processor's damping-edited flag.
dampingSetting dampingFrequency(const specification& spec, double d, double defaultValue,
                                bool edited);

// Editions without the damping parameter.
inline constexpr dampingSetting kFixedDamping{false, 12000.0};

}  // namespace coilwarm
