// Constructors of the two resamplers; both share designAllpassStages32.
#include "dsp/resample/downsampler.h"
#include "dsp/resample/upsampler.h"

namespace corvex::dsp::resample {

// A failed design returns a null pointer and passes the design's error on unchanged.
std::pair<std::unique_ptr<AllpassUpsampler2x32>, Error> NewAllpassUpsampler2x32(int n,
                                                                              double transition) {
  auto [stages, err] = designAllpassStages32(n, transition);
  if (err) return {nullptr, err};
  // The constructor is private and this function is a friend; std::make_unique is not, so it could
  // not be used here.
  return {std::unique_ptr<AllpassUpsampler2x32>(new AllpassUpsampler2x32(std::move(stages))),
          Error()};
}

// Takes the same path as the upsampler, so equal arguments give both the same coefficients.
std::pair<std::unique_ptr<AllpassDownsampler2x32>, Error> NewAllpassDownsampler2x32(
    int n, double transition) {
  auto [stages, err] = designAllpassStages32(n, transition);
  if (err) return {nullptr, err};
  return {std::unique_ptr<AllpassDownsampler2x32>(new AllpassDownsampler2x32(std::move(stages))),
          Error()};
}

}  // namespace corvex::dsp::resample
