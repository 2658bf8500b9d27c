// The engine's construction, reconfiguration and the plain per-sample chain.
#include "transformer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/crmath/crmath.h"
#include "dsp/filter/hilbert/design.h"

namespace coilwarm {

namespace {

using corvex::Error;
using namespace constants;

// The largest double below 1: no pole may reach the unit circle.
constexpr double kMaxPole = 1.0 - std::numeric_limits<double>::epsilon() / 2;

}  // namespace

// With t = tan(pi * frequency / rate) both shapes share one pole and differ in gain, so the
// low-pass passes 0 Hz at unit gain and the high-pass does so at half the rate. At a quarter of
// the rate t is about 1, the gain 0.5 and the pole 0.
void firstOrder::configure(bool highPass, double rate, double frequency) {
  const double ratio = frequency / rate;
  // Past half the rate the tangent turns negative, so the ratio stops just short of it.
  const double w = std::min(ratio, kMaxRatio);
  const double t = corvex::crmath::tan(w * kPi);
  gain = highPass ? 1.0 / (1.0 + t) : (1.0 / (1.0 + t)) * t;
  // At very low frequencies t vanishes and the quotient rounds to 1, which would leave the
  // recursion without decay.
  pole = std::clamp((1.0 - t) / (1.0 + t), -kMaxPole, kMaxPole);
}

void allpassPair::load(const std::vector<double>& design) {
  for (size_t k = 0; k < 6; ++k) {
    const double c = design[k];
    // Each section is (c + z^-1) / (1 + c z^-1), which changes phase but not magnitude.
    // Coefficient 3, for example, lands in branch 1, section 1.
    branches[k % 2][k / 2].coefficients = corvex::dsp::biquad::Coefficients{c, 1.0, 0.0, c, 0.0};
  }
}

float fourTimesCascade::process(float x) {
  auto s = [](float q) { return static_cast<float>(shape(static_cast<double>(q))); };
  const auto [p0, p1] = up1->ProcessSample(x);
  const auto [q0, q1] = up2->ProcessSample(p0);
  const float r0 = down2->ProcessSample(s(q0), s(q1));
  // up2 and down2 keep memory between calls, so p0's half must pass through both before p1 enters.
  const auto [q2, q3] = up2->ProcessSample(p1);
  const float r1 = down2->ProcessSample(s(q2), s(q3));
  return down1->ProcessSample(r0, r1);
}

// The first failing design ends the build: the partial cascade is freed and the caller gets null
// with the error.
std::pair<std::unique_ptr<fourTimesCascade>, Error> newFourTimesCascade() {
  using namespace corvex::dsp::resample;
  auto cascade = std::make_unique<fourTimesCascade>();
  Error err;
  std::tie(cascade->up1, err) = NewAllpassUpsampler2x32(6, 0.49);
  if (err) return {nullptr, err};
  std::tie(cascade->up2, err) = NewAllpassUpsampler2x32(6, 0.49);
  if (err) return {nullptr, err};
  std::tie(cascade->down1, err) = NewAllpassDownsampler2x32(6, 0.24);
  if (err) return {nullptr, err};
  std::tie(cascade->down2, err) = NewAllpassDownsampler2x32(6, 0.24);
  if (err) return {nullptr, err};
  return {std::move(cascade), Error()};
}

float transformerChannel::process(double x, const specification& spec) {
  // S(): the single-precision rounding points of modeX64 and modeIsolating.
  const bool single = spec.mode != processingMode::modeX86;
  auto S = [single](double value) { return single ? toSingle(value) : value; };

  const double v = S(x);
  const double e = S(v * low.gain);
  const double y = S(low.state + e);
  // Storing e + pole * y lets one memory carry both the previous input's share and the feedback
  // into the next sample.
  low.state = e + y * low.pole;
  const double m = S(spec.dry * v + spec.low * y);
  const double g = S(m * high.gain);
  const double h = S(high.state + g);
  // The same one-memory form, with g negated: successive inputs are subtracted, so a constant
  // input decays away.
  high.state = high.pole * h - g;

  switch (spec.mode) {
    case processingMode::modeIsolating:
      return cascade->process(static_cast<float>(h));
    case processingMode::modeX64: {
      const double u = kGain * h;
      const double a = up.process(0, u);
      const double sa = shape(a);
      const double b = up.process(1, u);
      const double sb = shape(b);
      // The branches cross here: the odd upsampling branch feeds the even downsampling branch, and
      // the even one feeds the odd.
      const double z0 = down.process(0, sb);
      const double z1 = down.process(1, sa);
      return static_cast<float>(0.5 * (z0 + z1));
    }
    case processingMode::modeX86:
    default: {
      const double u = kGain * h;
      const double b = up.process(1, u);
      // Read before the shift, so a value shaped in this call comes out three calls later.
      const float out = static_cast<float>(0.5 * delay[0]);
      delay[0] = delay[1];
      delay[1] = delay[2];
      delay[2] = shape(b);
      return out;
    }
  }
}

void transformer::configure(bool assigned, double dc, double damping) {
  // The rate is not compared, so it must be set before the first call. A NaN frequency never
  // equals itself and recomputes each time.
  if (configured && dc == lastFrequencies[0] && damping == lastFrequencies[1] &&
      assigned == dampingAssigned) {
    return;
  }
  // Each filter's coefficients are a pure function of its frequency, so a
  // filter whose inputs did not change keeps them (this spares the tangents
  // of the other filter when only one parameter moves).
  const bool dcChanged = !configured || !(dc == lastFrequencies[0]);
  const bool dampingChanged =
      !configured || !(damping == lastFrequencies[1]) || assigned != dampingAssigned;
  for (int c = 0; c < 2; ++c) {
    const double detune = c * 0.02;
    if (dcChanged) channels[c].high.configure(true, rate, toSingle((1 + detune) * dc));
    if (dampingChanged) {
      // An assigned damping of 10000 Hz gives 10000 left and 9800 right; unassigned, both channels
      // take the value unrounded and without detuning.
      channels[c].low.configure(false, rate, assigned ? toSingle((1 - detune) * damping) : damping);
    }
  }
  lastFrequencies = {dc, damping};
  dampingAssigned = assigned;
  configured = true;
  ++reconfigurations_;
}

void transformer::processScalar(const float* inL, const float* inR, float* outL, float* outR,
                                size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Both inputs are read before either output is written, which is what makes in-place
    // processing work.
    const double L = inL[i];
    const double R = inR[i];
    outL[i] = channels[0].process(L * kOwn + kRightIntoLeft * R, spec);
    outR[i] = channels[1].process(R * kOwn + kLeftIntoRight * L, spec);
  }
}

std::pair<std::unique_ptr<transformer>, Error> newTransformer(double rate,
                                                              const specification& spec) {
  auto engine = std::make_unique<transformer>();
  engine->rate = rate;
  engine->spec = spec;
  // Only this mode builds cascades, one per channel because they hold memory, and it leaves the
  // allpass pairs unloaded. The mode must therefore stay fixed for the engine's life.
  if (spec.mode == processingMode::modeIsolating) {
    for (transformerChannel& channel : engine->channels) {
      auto [cascade, err] = newFourTimesCascade();
      if (err) return {nullptr, err};
      channel.cascade = std::move(cascade);
    }
    return {std::move(engine), Error()};
  }
  auto [up, upErr] = corvex::dsp::hilbert::DesignCoefficients(6, 0.49);
  if (upErr) return {nullptr, upErr};
  auto [down, downErr] = corvex::dsp::hilbert::DesignCoefficients(6, 0.24);
  if (downErr) return {nullptr, downErr};
  for (transformerChannel& channel : engine->channels) {
    channel.up.load(up);
    channel.down.load(down);
  }
  return {std::move(engine), Error()};
}

}  // namespace coilwarm
