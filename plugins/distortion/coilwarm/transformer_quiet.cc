// Ending a long silence's subnormal arithmetic in modeX86, exactly.
//
// After a signal ends, modeX86's memories decay towards zero in double
// precision and do not arrive: a first-order recursion with a pole just
// below 1 gets stuck a few hundred units above the smallest subnormal (the
// step k * pole rounds back to k), and the allpass sections follow. From
// then on every sample runs on subnormal operands, which costs several
// times the normal price on common processors. Flushing (a floating-point
// mode) is not allowed; this step instead replaces those memories by exact
// zeros, and only when that cannot change any output bit:
//
// Suppose every memory of the chain (both first-order states and the three
// sections' d0 and d1 of the odd upsampling branch) is below 2^-1022 in
// magnitude, in the engine as it is (S) and in the same engine with those
// memories zeroed (Z). The three-sample delay is left alone.
//  - While the channel's input stays zero, both stay below about 2^-1015
//    (stable filters with zero input), so the shaper's input b is below
//    1e-300 in both, and shape(b) is exactly the offset -0.01f widened:
//    every product in the Horner steps is absorbed by the constant added
//    next (the largest, 0.9997 * b, lies far below half an ulp of 0.01).
//    The delay line therefore carries the same values in S and Z, and the
//    outputs agree.
//  - The first non-zero cross-fed input v of a channel is a sum of two
//    exact products of single-precision values and so at least 2^-201 in
//    magnitude. Every memory meets it in a sum with a value of at least
//    about 2^-320 (v times a gain or coefficient of the chain, even at the
//    highest rates), in which a term below 2^-1022 is absorbed exactly:
//    low.state + e, high.state + g, and each section's B0*x + d0. The new
//    memories are computed from the same operands in S and Z (d1 is a
//    signed zero in both, added to a non-zero difference), so from that
//    sample on S and Z are the same engine.
// Non-finite memories are never below the bound and so never touched.
//
// modeX64 and modeIsolating round their first-order states to single
// precision, where the argument fails for inputs near the smallest single
// value; they are left exact as they are.
#include <cmath>
#include <limits>

#include "transformer.h"

namespace coilwarm {

namespace {

constexpr double kSmallestNormal = std::numeric_limits<double>::min();  // 2^-1022

bool belowNormal(double x) { return std::fabs(x) < kSmallestNormal; }

}  // namespace

bool transformer::settleQuietState() {
  if (spec.mode != processingMode::modeX86) return false;
  bool subnormal = false;
  for (const transformerChannel& c : channels) {
    if (!belowNormal(c.high.state) || !belowNormal(c.low.state)) return false;
    subnormal |= c.high.state != 0 || c.low.state != 0;
    for (const corvex::dsp::biquad::Section& s : c.up.branches[1]) {
      if (!belowNormal(s.d0) || !belowNormal(s.d1)) return false;
      subnormal |= s.d0 != 0 || s.d1 != 0;
    }
  }
  if (!subnormal) return false;
  for (transformerChannel& c : channels) {
    c.high.state = 0.0;
    c.low.state = 0.0;
    for (corvex::dsp::biquad::Section& s : c.up.branches[1]) s.Reset();
  }
  return true;
}

}  // namespace coilwarm
