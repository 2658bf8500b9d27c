// The block path with left and right in the two lanes of SSE2 doubles, one
// frame after the other through every stage of its mode's chain
// (two_lane.h says why it gives the scalar bits).
#include "transformer.h"
#include "two_lane_chains.h"

namespace coilwarm {

#if defined(__SSE2__)

namespace {

using namespace two_lane;

template <typename Chain>
void run(transformer& t, const float* inL, const float* inR, float* outL, float* outR, size_t n) {
  Chain chain(t);
  for (size_t i = 0; i < n; ++i) store(outL, outR, i, runFrame(chain, {crossFeed(inL, inR, i)}).v[0]);
  chain.store(t);
}

}  // namespace

void transformer::processTwoLane(const float* inL, const float* inR, float* outL, float* outR,
                                 size_t n) {
  forModeChain(spec.mode, [&](auto chain) {
    run<typename decltype(chain)::type>(*this, inL, inR, outL, outR, n);
  });
}

#else

void transformer::processTwoLane(const float* inL, const float* inR, float* outL, float* outR,
                                 size_t n) {
  processScalar(inL, inR, outL, outR, n);
}

#endif

}  // namespace coilwarm
