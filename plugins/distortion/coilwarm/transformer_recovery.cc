// Recovery from a non-finite memory.
//
// One NaN or infinite input sample, or a finite one that overflows a
// single-precision rounding, leaves NaN or infinity in the recursive
// memories, and every later output of the engine would be NaN: a single bad
// sample from upstream would ruin the rest of the track. A huge finite
// sample can instead leave finite memories far above the single-precision
// range (the double-precision editions), whose outputs round to infinity
// for many blocks: a host mixes those into its bus. After a block with a
// non-finite memory or a non-finite output sample every memory returns to a
// newly built engine's zeros (the coefficients stay), so the next block
// starts clean. The block that carried the bad sample keeps its output, and
// an engine whose memories and output stay finite is never touched, so
// finite renders keep every output bit.
#include <bit>
#include <cmath>
#include <cstdint>

#include "transformer.h"

namespace coilwarm {

namespace {

bool finite(const corvex::dsp::resample::allpassStages32& stages) {
  for (size_t i = 0; i < stages.size(); ++i) {
    if (!std::isfinite(stages[i].previousInput) || !std::isfinite(stages[i].previousOutput)) return false;
  }
  return true;
}

bool finite(const allpassPair& pair) {
  for (const auto& branch : pair.branches) {
    for (const corvex::dsp::biquad::Section& s : branch) {
      if (!std::isfinite(s.d0) || !std::isfinite(s.d1)) return false;
    }
  }
  return true;
}

bool finite(const transformerChannel& c) {
  if (!std::isfinite(c.high.state) || !std::isfinite(c.low.state)) return false;
  for (double d : c.delay) {
    if (!std::isfinite(d)) return false;
  }
  if (!finite(c.up) || !finite(c.down)) return false;
  if (c.cascade) {
    const fourTimesCascade& k = *c.cascade;
    if (!finite(k.up1->Stages()) || !finite(k.up2->Stages()) || !finite(k.down1->Stages()) ||
        !finite(k.down2->Stages())) {
      return false;
    }
  }
  return true;
}

void clear(allpassPair& pair) {
  for (auto& branch : pair.branches) {
    for (corvex::dsp::biquad::Section& s : branch) s.Reset();
  }
}

// Exponent all ones: infinity or NaN. One pass of integer tests, no branch
// per sample.
bool finite(const float* samples, size_t n) {
  uint32_t nonFinite = 0;
  for (size_t i = 0; i < n; ++i) {
    nonFinite |= static_cast<uint32_t>((std::bit_cast<uint32_t>(samples[i]) & 0x7f800000u) == 0x7f800000u);
  }
  return nonFinite == 0;
}

}  // namespace

bool transformer::recoverNonFinite(const float* outL, const float* outR, size_t n) {
  if (finite(outL, n) && finite(outR, n)) return recoverNonFinite();
  resetMemories();
  return true;
}

bool transformer::recoverNonFinite() {
  if (finite(channels[0]) && finite(channels[1])) return false;
  resetMemories();
  return true;
}

void transformer::resetMemories() {
  for (transformerChannel& c : channels) {
    c.high.state = 0.0;
    c.low.state = 0.0;
    c.delay = {};
    clear(c.up);
    clear(c.down);
    if (c.cascade) {
      c.cascade->up1->Reset();
      c.cascade->up2->Reset();
      c.cascade->down1->Reset();
      c.cascade->down2->Reset();
    }
  }
}

}  // namespace coilwarm
