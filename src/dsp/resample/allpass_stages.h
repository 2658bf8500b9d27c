// The stage array shared by the 2x allpass resamplers.
//
// Stage i holds design coefficient i, rounded to single precision. The stages
// form two branches by index parity (even: 0, 2, 4, ...; odd: 1, 3, 5, ...);
// within a branch each stage feeds the next, and the branches share nothing.
// Signal and history are single precision; each stage computes in double and
// rounds its output once.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "base/error.h"

namespace corvex::dsp::resample {

struct allpassStage32 {
  double coefficient = 0.0;  // the single-precision coefficient, widened
  float previousInput = 0.0f;
  float previousOutput = 0.0f;

  // y = float((x - previousOutput) * coefficient + previousInput)
  float process(float x) {
    double t = ((static_cast<double>(x) - static_cast<double>(previousOutput)) * coefficient) +
               static_cast<double>(previousInput);
    float y = static_cast<float>(t);
    previousInput = x;
    previousOutput = y;
    return y;
  }
};

class allpassStages32 {
 public:
  allpassStages32() = default;

  // Runs the branch starting at stage `first` (0 even, 1 odd) on x; a branch
  // without stages passes x through.
  float processBranch(size_t first, float x) {
    for (size_t i = first; i < stages_.size(); i += 2) x = stages_[i].process(x);
    return x;
  }

  void reset() {
    for (allpassStage32& stage : stages_) {
      stage.previousInput = 0.0f;
      stage.previousOutput = 0.0f;
    }
  }

  size_t size() const { return stages_.size(); }
  const allpassStage32& operator[](size_t i) const { return stages_[i]; }
  // For a caller that runs the stages itself (several channels at once) and
  // writes their history back.
  allpassStage32& operator[](size_t i) { return stages_[i]; }

 private:
  friend std::pair<allpassStages32, Error> designAllpassStages32(int n, double transition);
  std::vector<allpassStage32> stages_;
};

// Designs the coefficients and builds the stages with zero history; fails
// (and builds nothing) if the design fails or a coefficient rounded to single
// precision is not strictly inside (-1, 1).
std::pair<allpassStages32, Error> designAllpassStages32(int n, double transition);

}  // namespace corvex::dsp::resample
