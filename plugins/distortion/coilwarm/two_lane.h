// The engine's building blocks with left and right in the two lanes of
// SSE2 doubles, shared by the two-lane and the scheduled block paths.
//
// Lane 0 carries the left channel, lane 1 the right. Every step is the
// scalar chain's operation on both lanes at once: SSE2's add, subtract,
// multiply and conversions are the same correctly rounded IEEE operations,
// and the only reorderings are of the operands of a single product or sum,
// which commute exactly (the payload of a NaN aside: with two NaN operands
// the order picks the payload, see transformer.h). Each block copies a
// memory from the channels on construction and writes it back with store().
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include "transformer.h"

namespace coilwarm::two_lane {

using namespace ::coilwarm::constants;
using vec = __m128d;

inline vec both(double x) { return _mm_set1_pd(x); }
inline vec lanes(double left, double right) { return _mm_set_pd(right, left); }
inline double lane(vec v, int i) {
  alignas(16) double d[2];
  _mm_store_pd(d, v);
  return d[i];
}
inline vec add(vec a, vec b) { return _mm_add_pd(a, b); }
inline vec sub(vec a, vec b) { return _mm_sub_pd(a, b); }
inline vec mul(vec a, vec b) { return _mm_mul_pd(a, b); }
inline vec toSingle2(vec x) { return _mm_cvtps_pd(_mm_cvtpd_ps(x)); }

inline vec shape2(vec y) {
  vec t = mul(both(kCubic), y);
  t = add(t, both(kQuadratic));
  t = mul(t, y);
  t = add(t, both(kLinear));
  t = mul(y, t);
  return add(t, both(kOffset));
}

// Both channels' coefficients and memories of one first-order section.
struct firstOrder2 {
  vec gain, pole, state;

  firstOrder2(const firstOrder& l, const firstOrder& r)
      : gain(lanes(l.gain, r.gain)), pole(lanes(l.pole, r.pole)), state(lanes(l.state, r.state)) {}
  void store(firstOrder& l, firstOrder& r) const {
    l.state = lane(state, 0);
    r.state = lane(state, 1);
  }
};

// One allpass section of both channels (the same coefficient in both).
struct section2 {
  vec b0, b1, b2, a1, a2, d0, d1;

  section2() = default;
  section2(const corvex::dsp::biquad::Section& l, const corvex::dsp::biquad::Section& r)
      : b0(lanes(l.coefficients.B0, r.coefficients.B0)),
        b1(lanes(l.coefficients.B1, r.coefficients.B1)),
        b2(lanes(l.coefficients.B2, r.coefficients.B2)),
        a1(lanes(l.coefficients.A1, r.coefficients.A1)),
        a2(lanes(l.coefficients.A2, r.coefficients.A2)),
        d0(lanes(l.d0, r.d0)),
        d1(lanes(l.d1, r.d1)) {}
  void store(corvex::dsp::biquad::Section& l, corvex::dsp::biquad::Section& r) const {
    l.d0 = lane(d0, 0);
    r.d0 = lane(d0, 1);
    l.d1 = lane(d1, 0);
    r.d1 = lane(d1, 1);
  }
  vec process(vec x) {
    const vec y = add(mul(b0, x), d0);
    d0 = add(sub(mul(b1, x), mul(a1, y)), d1);
    d1 = sub(mul(b2, x), mul(a2, y));
    return y;
  }
};

// One single-precision allpass stage of both channels; the history values
// are single-precision values held widened.
struct stage2 {
  vec coefficient, previousInput, previousOutput;

  vec process(vec x) {
    const vec t = add(mul(sub(x, previousOutput), coefficient), previousInput);
    const vec y = toSingle2(t);
    previousInput = x;
    previousOutput = y;
    return y;
  }
};

// The six stages of one 2x resampler of both channels.
struct resampler2 {
  stage2 stages[6];

  resampler2(corvex::dsp::resample::allpassStages32& l, corvex::dsp::resample::allpassStages32& r) {
    for (size_t i = 0; i < 6; ++i) {
      stages[i].coefficient = lanes(l[i].coefficient, r[i].coefficient);
      stages[i].previousInput = lanes(l[i].previousInput, r[i].previousInput);
      stages[i].previousOutput = lanes(l[i].previousOutput, r[i].previousOutput);
    }
  }
  void store(corvex::dsp::resample::allpassStages32& l,
             corvex::dsp::resample::allpassStages32& r) const {
    for (size_t i = 0; i < 6; ++i) {
      l[i].previousInput = static_cast<float>(lane(stages[i].previousInput, 0));
      r[i].previousInput = static_cast<float>(lane(stages[i].previousInput, 1));
      l[i].previousOutput = static_cast<float>(lane(stages[i].previousOutput, 0));
      r[i].previousOutput = static_cast<float>(lane(stages[i].previousOutput, 1));
    }
  }
};

// The mode-independent head of the chain on the cross-fed input: damping
// low-pass, mix and DC high-pass. Returns h.
template <bool Single>
struct head2 {
  firstOrder2 low, high;
  vec dry, lowWeight;

  head2(transformer& t)
      : low(t.channels[0].low, t.channels[1].low),
        high(t.channels[0].high, t.channels[1].high),
        dry(both(t.spec.dry)),
        lowWeight(both(t.spec.low)) {}
  void store(transformer& t) const {
    low.store(t.channels[0].low, t.channels[1].low);
    high.store(t.channels[0].high, t.channels[1].high);
  }
  static vec S(vec x) { return Single ? toSingle2(x) : x; }
  vec process(vec x) {
    const vec v = S(x);
    const vec e = S(mul(v, low.gain));
    const vec y = S(add(low.state, e));
    low.state = add(e, mul(y, low.pole));
    const vec m = S(add(mul(dry, v), mul(lowWeight, y)));
    const vec g = S(mul(m, high.gain));
    const vec h = S(add(high.state, g));
    high.state = sub(mul(high.pole, h), g);
    return h;
  }
};

// Frame i of the input, cross-fed: lane 0 L*0.967 + 0.033*R, lane 1
// R*0.967 + 0.034*L.
inline vec crossFeed(const float* inL, const float* inR, size_t i) {
  const __m128 l = _mm_load_ss(inL + i);
  const __m128 r = _mm_load_ss(inR + i);
  const vec own = _mm_cvtps_pd(_mm_unpacklo_ps(l, r));      // (L, R)
  const vec other = _mm_cvtps_pd(_mm_unpacklo_ps(r, l));    // (R, L)
  return add(mul(own, both(kOwn)), mul(lanes(kRightIntoLeft, kLeftIntoRight), other));
}

inline void store(float* outL, float* outR, size_t i, vec y) {
  const __m128 f = _mm_cvtpd_ps(y);
  _mm_store_ss(outL + i, f);
  _mm_store_ss(outR + i, _mm_shuffle_ps(f, f, 1));
}

}  // namespace coilwarm::two_lane

#endif
