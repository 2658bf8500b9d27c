// 2x upsampler: one base-rate sample in, two samples at twice the rate out.
//
//     auto [up, err] = resample::NewAllpassUpsampler2x32(6, 0.49);
//     auto [first, second] = up->ProcessSample(x);  // first is earlier
//
// The even branch makes `first`, the odd branch `second`, both from the same
// input. Owned by one user, one thread at a time; ProcessSample and Reset
// allocate nothing (all storage is made by the constructor).
#pragma once

#include <memory>
#include <utility>

#include "base/error.h"
#include "dsp/resample/allpass_stages.h"

namespace corvex::dsp::resample {

class AllpassUpsampler2x32 {
 public:
  std::pair<float, float> ProcessSample(float x) {
    float first = stages.processBranch(0, x);
    float second = stages.processBranch(1, x);
    return {first, second};
  }

  // Clears all history; the coefficients stay.
  void Reset() { stages.reset(); }

  const allpassStages32& Stages() const { return stages; }
  allpassStages32& Stages() { return stages; }

 private:
  friend std::pair<std::unique_ptr<AllpassUpsampler2x32>, Error> NewAllpassUpsampler2x32(
      int n, double transition);
  explicit AllpassUpsampler2x32(allpassStages32 s) : stages(std::move(s)) {}

  allpassStages32 stages;
};

// A complete upsampler, or no object and an error.
std::pair<std::unique_ptr<AllpassUpsampler2x32>, Error> NewAllpassUpsampler2x32(int n,
                                                                              double transition);

}  // namespace corvex::dsp::resample
