// The scheduled block path: the two-lane chain with stage k of every
// iteration working on frame i - k.
//
// In the plain order each frame runs through the whole chain before the
// next one starts, and the chain is one long series of dependent
// operations; the processor can overlap frames only as far as its
// instruction window reaches. Here one iteration holds one frame of every
// stage, each on a different frame, so nothing in an iteration waits for
// anything else in it: only each memory's own recurrence limits the speed.
// Every memory still sees its frames in order and every operation is the
// same, so the bits are those of the plain chain. The first and last
// kStages - 1 iterations fill and drain the pipeline, so a block leaves
// every memory exactly where the plain order leaves it.
#include <cstddef>
#include <utility>

#include "transformer.h"
#include "two_lane_chains.h"

namespace coilwarm {

#if defined(__SSE2__)

namespace {

using namespace two_lane;

struct block {
  const float* inL;
  const float* inR;
  float* outL;
  float* outR;
  ptrdiff_t n;
};

// Stage K on frame i - K, reading what stage K - 1 left in the previous
// iteration. Guarded iterations skip frames outside the block.
template <typename Chain, int K, bool Guarded>
inline void stageOf(Chain& chain, carry* latch, ptrdiff_t i, const block& b) {
  const ptrdiff_t frame = i - K;
  if (Guarded && (frame < 0 || frame >= b.n)) return;
  carry in;
  if constexpr (K == 0) {
    in = carry{crossFeed(b.inL, b.inR, static_cast<size_t>(frame))};
  } else {
    in = latch[K - 1];
  }
  const carry out = chain.template stage<K>(in);
  if constexpr (K == Chain::kStages - 1) {
    store(b.outL, b.outR, static_cast<size_t>(frame), out.v[0]);
  } else {
    latch[K] = out;
  }
}

// One iteration, the last stage first so that each stage reads its
// predecessor's latch before the predecessor overwrites it.
template <typename Chain, bool Guarded, int... K>
inline void iteration(Chain& chain, carry* latch, ptrdiff_t i, const block& b,
                      std::integer_sequence<int, K...>) {
  (stageOf<Chain, Chain::kStages - 1 - K, Guarded>(chain, latch, i, b), ...);
}

template <typename Chain>
void run(transformer& t, const float* inL, const float* inR, float* outL, float* outR, size_t n) {
  constexpr ptrdiff_t depth = Chain::kStages - 1;
  constexpr auto stages = std::make_integer_sequence<int, Chain::kStages>();
  Chain chain(t);
  carry latch[Chain::kStages] = {};
  const block b{inL, inR, outL, outR, static_cast<ptrdiff_t>(n)};
  ptrdiff_t i = 0;
  for (; i < depth && i < b.n; ++i) iteration<Chain, true>(chain, latch, i, b, stages);
  for (; i < b.n; ++i) iteration<Chain, false>(chain, latch, i, b, stages);
  for (; i < b.n + depth; ++i) iteration<Chain, true>(chain, latch, i, b, stages);
  chain.store(t);
}

}  // namespace

void transformer::processScheduled(const float* inL, const float* inR, float* outL, float* outR,
                                   size_t n) {
  forModeChain(spec.mode, [&](auto chain) {
    run<typename decltype(chain)::type>(*this, inL, inR, outL, outR, n);
  });
}

#else

void transformer::processScheduled(const float* inL, const float* inR, float* outL, float* outR,
                                   size_t n) {
  processScalar(inL, inR, outL, outR, n);
}

#endif

}  // namespace coilwarm
