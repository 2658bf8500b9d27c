// The block path with left and right in the two lanes of SSE2 doubles.
//
// Lane 0 carries the left channel, lane 1 the right. Every step is the
// scalar chain's operation on both lanes at once: SSE2's add, subtract,
// multiply and conversions are the same correctly rounded IEEE operations,
// and the only reorderings are of the operands of a single product or sum,
// which commute exactly. The state is loaded from the channels at the start
// of the block, kept in registers (or the stack) and written back at the end.
#include "transformer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace coilwarm {

#if defined(__SSE2__)

namespace {

using namespace constants;
using vec = __m128d;

vec both(double x) { return _mm_set1_pd(x); }
vec lanes(double left, double right) { return _mm_set_pd(right, left); }
double lane(vec v, int i) {
  alignas(16) double d[2];
  _mm_store_pd(d, v);
  return d[i];
}
vec add(vec a, vec b) { return _mm_add_pd(a, b); }
vec sub(vec a, vec b) { return _mm_sub_pd(a, b); }
vec mul(vec a, vec b) { return _mm_mul_pd(a, b); }
vec toSingle2(vec x) { return _mm_cvtps_pd(_mm_cvtpd_ps(x)); }

vec shape2(vec y) {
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

struct branch2 {
  section2 s0, s1, s2;

  branch2(allpassPair& l, allpassPair& r, int b)
      : s0(l.branches[b][0], r.branches[b][0]),
        s1(l.branches[b][1], r.branches[b][1]),
        s2(l.branches[b][2], r.branches[b][2]) {}
  void store(allpassPair& l, allpassPair& r, int b) const {
    s0.store(l.branches[b][0], r.branches[b][0]);
    s1.store(l.branches[b][1], r.branches[b][1]);
    s2.store(l.branches[b][2], r.branches[b][2]);
  }
  vec process(vec x) { return s2.process(s1.process(s0.process(x))); }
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
  vec even(vec x) { return stages[4].process(stages[2].process(stages[0].process(x))); }
  vec odd(vec x) { return stages[5].process(stages[3].process(stages[1].process(x))); }
  // Upsampler: (first, second) from one input.
  void up(vec x, vec& first, vec& second) {
    first = even(x);
    second = odd(x);
  }
  // Downsampler: the later sample through the even branch, the earlier
  // through the odd one.
  vec down(vec first, vec second) {
    const vec a = even(second);
    const vec b = odd(first);
    return toSingle2(mul(both(0.5), add(a, b)));
  }
};

struct cascade2 {
  resampler2 up1, up2, down1, down2;

  explicit cascade2(std::array<transformerChannel, 2>& ch)
      : up1(ch[0].cascade->up1->Stages(), ch[1].cascade->up1->Stages()),
        up2(ch[0].cascade->up2->Stages(), ch[1].cascade->up2->Stages()),
        down1(ch[0].cascade->down1->Stages(), ch[1].cascade->down1->Stages()),
        down2(ch[0].cascade->down2->Stages(), ch[1].cascade->down2->Stages()) {}
  void store(std::array<transformerChannel, 2>& ch) const {
    up1.store(ch[0].cascade->up1->Stages(), ch[1].cascade->up1->Stages());
    up2.store(ch[0].cascade->up2->Stages(), ch[1].cascade->up2->Stages());
    down1.store(ch[0].cascade->down1->Stages(), ch[1].cascade->down1->Stages());
    down2.store(ch[0].cascade->down2->Stages(), ch[1].cascade->down2->Stages());
  }
  vec process(vec x) {
    auto s = [](vec q) { return toSingle2(shape2(q)); };
    vec p0, p1, q0, q1, q2, q3;
    up1.up(x, p0, p1);
    up2.up(p0, q0, q1);
    const vec r0 = down2.down(s(q0), s(q1));
    up2.up(p1, q2, q3);
    const vec r1 = down2.down(s(q2), s(q3));
    return down1.down(r0, r1);
  }
};

// The mode-independent head of the chain: cross-feed, damping low-pass,
// mix and DC high-pass. Returns h.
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
vec crossFeed(const float* inL, const float* inR, size_t i) {
  const __m128 l = _mm_load_ss(inL + i);
  const __m128 r = _mm_load_ss(inR + i);
  const vec own = _mm_cvtps_pd(_mm_unpacklo_ps(l, r));      // (L, R)
  const vec other = _mm_cvtps_pd(_mm_unpacklo_ps(r, l));    // (R, L)
  return add(mul(own, both(kOwn)), mul(lanes(kRightIntoLeft, kLeftIntoRight), other));
}

void store(float* outL, float* outR, size_t i, vec y) {
  const __m128 f = _mm_cvtpd_ps(y);
  _mm_store_ss(outL + i, f);
  _mm_store_ss(outR + i, _mm_shuffle_ps(f, f, 1));
}

void runX86(transformer& t, const float* inL, const float* inR, float* outL, float* outR,
            size_t n) {
  auto& ch = t.channels;
  head2<false> head(t);
  branch2 up(ch[0].up, ch[1].up, 1);
  vec d0 = lanes(ch[0].delay[0], ch[1].delay[0]);
  vec d1 = lanes(ch[0].delay[1], ch[1].delay[1]);
  vec d2 = lanes(ch[0].delay[2], ch[1].delay[2]);
  for (size_t i = 0; i < n; ++i) {
    const vec h = head.process(crossFeed(inL, inR, i));
    const vec b = up.process(mul(both(kGain), h));
    const vec out = mul(both(0.5), d0);
    d0 = d1;
    d1 = d2;
    d2 = shape2(b);
    store(outL, outR, i, out);
  }
  head.store(t);
  up.store(ch[0].up, ch[1].up, 1);
  for (int c = 0; c < 2; ++c) ch[c].delay = {lane(d0, c), lane(d1, c), lane(d2, c)};
}

void runX64(transformer& t, const float* inL, const float* inR, float* outL, float* outR,
            size_t n) {
  auto& ch = t.channels;
  head2<true> head(t);
  branch2 up0(ch[0].up, ch[1].up, 0), up1(ch[0].up, ch[1].up, 1);
  branch2 down0(ch[0].down, ch[1].down, 0), down1(ch[0].down, ch[1].down, 1);
  for (size_t i = 0; i < n; ++i) {
    const vec h = head.process(crossFeed(inL, inR, i));
    const vec u = mul(both(kGain), h);
    const vec sa = shape2(up0.process(u));
    const vec sb = shape2(up1.process(u));
    const vec z0 = down0.process(sb);
    const vec z1 = down1.process(sa);
    store(outL, outR, i, mul(both(0.5), add(z0, z1)));
  }
  head.store(t);
  up0.store(ch[0].up, ch[1].up, 0);
  up1.store(ch[0].up, ch[1].up, 1);
  down0.store(ch[0].down, ch[1].down, 0);
  down1.store(ch[0].down, ch[1].down, 1);
}

void runIsolating(transformer& t, const float* inL, const float* inR, float* outL, float* outR,
                  size_t n) {
  head2<true> head(t);
  cascade2 cascade(t.channels);
  for (size_t i = 0; i < n; ++i) {
    const vec h = head.process(crossFeed(inL, inR, i));
    store(outL, outR, i, cascade.process(h));
  }
  head.store(t);
  cascade.store(t.channels);
}

}  // namespace

void transformer::processTwoLane(const float* inL, const float* inR, float* outL, float* outR,
                                 size_t n) {
  switch (spec.mode) {
    case processingMode::modeX86:
      return runX86(*this, inL, inR, outL, outR, n);
    case processingMode::modeX64:
      return runX64(*this, inL, inR, outL, outR, n);
    case processingMode::modeIsolating:
      return runIsolating(*this, inL, inR, outL, outR, n);
  }
}

#else

void transformer::processTwoLane(const float* inL, const float* inR, float* outL, float* outR,
                                 size_t n) {
  processScalar(inL, inR, outL, outR, n);
}

#endif

}  // namespace coilwarm
