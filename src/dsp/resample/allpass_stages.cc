/*
 * Turns a double-precision half-band design into allpass stages with single-precision coefficients
 * and zero history, refusing the whole set if one coefficient fails the range test.
 */
#include "dsp/resample/allpass_stages.h"

#include "base/format.h"
#include "dsp/filter/hilbert/design.h"

namespace corvex::dsp::resample {

std::pair<allpassStages32, Error> designAllpassStages32(int n, double transition) {
  auto [coefficients, err] = hilbert::DesignCoefficients(n, transition);
  if (err) return {allpassStages32(), Errorf("resample: allpass design: %w", err)};

  allpassStages32 stages;
  stages.stages_.resize(coefficients.size());
  for (size_t i = 0; i < coefficients.size(); ++i) {
    // The range test must follow this rounding: 0.99999999 is below 1 as a double but becomes
    // exactly 1.0f, which is refused.
    float c32 = static_cast<float>(coefficients[i]);
    // Written so that NaN fails too.
    if (!(c32 > -1.0f && c32 < 1.0f)) {
      return {allpassStages32(),
              Errorf("resample: allpass coefficient %d is unstable at float32 precision: %g",
                     static_cast<int>(i), c32)};
    }
    stages.stages_[i].coefficient = static_cast<double>(c32);
  }
  return {std::move(stages), Error()};
}

}  // namespace corvex::dsp::resample
