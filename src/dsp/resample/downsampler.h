// 2x downsampler: two high-rate samples in, one sample at half the rate out.
//
//     auto [down, err] = resample::NewAllpassDownsampler2x32(6, 0.24);
//     float y = down->ProcessSample(first, second);  // first is earlier
//
// The even branch takes the later sample, the odd branch the earlier one;
// the output is 0.5 * (a + b) in double, rounded once. Owned by one user, one
// thread at a time; ProcessSample and Reset allocate nothing.
#pragma once

#include <memory>
#include <utility>

#include "base/error.h"
#include "dsp/resample/allpass_stages.h"

namespace corvex::dsp::resample {

class AllpassDownsampler2x32 {
 public:
  float ProcessSample(float first, float second) {
    float a = stages.processBranch(0, second);
    float b = stages.processBranch(1, first);
    return static_cast<float>(0.5 * (static_cast<double>(a) + static_cast<double>(b)));
  }

  // Clears all history; the coefficients stay.
  void Reset() { stages.reset(); }

  const allpassStages32& Stages() const { return stages; }
  allpassStages32& Stages() { return stages; }

 private:
  friend std::pair<std::unique_ptr<AllpassDownsampler2x32>, Error> NewAllpassDownsampler2x32(
      int n, double transition);
  explicit AllpassDownsampler2x32(allpassStages32 s) : stages(std::move(s)) {}

  allpassStages32 stages;
};

// A complete downsampler, or no object and an error.
std::pair<std::unique_ptr<AllpassDownsampler2x32>, Error> NewAllpassDownsampler2x32(
    int n, double transition);

}  // namespace corvex::dsp::resample
