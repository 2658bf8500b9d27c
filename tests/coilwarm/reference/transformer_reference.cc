// Written from the behaviour description alone, without looking at the
// engine, so that agreement between the two means something. Deliberately
// naive: no SIMD, no caching, no shared helpers with the engine.
#include "tests/coilwarm/reference/transformer_reference.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

#include "base/crmath/crmath.h"

namespace coilwarm_reference {
// A named namespace, not an anonymous one: Engine, declared in the header,
// holds these types.
namespace model {

constexpr double kPi = 3.141592653589793;

// Rounds to single precision and widens back.
double toSingle(double x) { return static_cast<double>(static_cast<float>(x)); }

// ---------------------------------------------------------------------------
// Editions

enum class Mode { x86, x64, isolating };

// dry and low weight the input and its low-pass output in the mix. unassignedDamp marks editions
// whose damping stays at a fixed frequency until it is edited or moved off zero.
struct Edition {
  Mode mode;
  double dry;
  double low;
  bool exposesDamping;
  bool unassignedDamp;
};

// The row index is the edition number. The low-pass passes DC at unity, so the mix has a DC gain
// of 1 in editions 0, 1 and 4, and of 1.5 in editions 2 and 3.
constexpr Edition kEditions[5] = {
    {Mode::x86, 0.5, 0.5, false, false},
    {Mode::x64, 0.5, 0.5, false, false},
    {Mode::x86, 1.0, 0.5, true, true},
    {Mode::x64, 1.0, 0.5, true, true},
    {Mode::isolating, 0.75, 0.25, true, false},
};

const Edition& editionRow(int edition) {
  if (edition < 0 || edition > 4) throw std::invalid_argument("edition out of range");
  return kEditions[edition];
}

// ---------------------------------------------------------------------------
// Single-precision constants, used through their widened values.

constexpr double kOwn = 0.9670000076293945;
// The crossfeed is not symmetric: left's two weights sum to about 1.000 and right's to about
// 1.001, so swapping these two constants changes the output.
constexpr double kRightIntoLeft = 0.032999999821186066;
constexpr double kLeftIntoRight = 0.03400000184774399;
constexpr double kShaperGain = 0.9900009632110596;
constexpr double kCubic = 0.00039999998989515007;
constexpr double kQuadratic = 0.019999999552965164;
constexpr double kLinear = 0.9997000098228455;
constexpr double kOffset = -0.009999999776482582;

// These checks tie each long literal to the float it widens, so a mistyped digit fails to compile
// instead of shifting the output by a few bits.
static_assert(kOwn == static_cast<double>(0.967f));
static_assert(kRightIntoLeft == static_cast<double>(0.033f));
static_assert(kLeftIntoRight == static_cast<double>(0.034f));
static_assert(kShaperGain == static_cast<double>(0.99000096f));
static_assert(kCubic == static_cast<double>(0.0004f));
static_assert(kQuadratic == static_cast<double>(0.02f));
static_assert(kLinear == static_cast<double>(0.9997f));
static_assert(kOffset == static_cast<double>(-0.01f));

// ---------------------------------------------------------------------------
// Logarithmic normalisation of a continuous parameter.

double normalizeLogarithmic(double plain, double min, double max, double factor) {
  double t = (plain - min) / (max - min);
  if (t < 0.0) t = 0.0;
  if (t > 1.0) t = 1.0;
  // The end points skip the logarithms and stay exactly 0 and 1. For 12 in 1..100 with factor 100,
  // t is 11/99 = 0.111 and the result is ln(12.11) / ln(101), about 0.540.
  if (t > 0.0 && t < 1.0) return corvex::crmath::log1p(factor * t) / corvex::crmath::log1p(factor);
  return t;
}

// v at single precision mapped through the logarithmic curve of factor k.
double unitRange(double v, double k) {
  // Undoes normalizeLogarithmic for the same factor, apart from rounding: with k = 2, v = 0.5
  // gives (sqrt(3) - 1) / 2, about 0.366. Both input and result are rounded to single precision,
  // and v is not clamped.
  const double vs = toSingle(v);
  return toSingle(corvex::crmath::expm1(corvex::crmath::log1p(k) * vs) / k);
}

// ---------------------------------------------------------------------------
// Half-band allpass coefficient design.

struct TransitionParam {
  double k;
  double q;
};

// Finds the elliptic selectivity k and the nome q, the latter from the truncated series e + 2e^5 +
// 15e^9 + 150e^13. A transition of 0.49 gives b = 0.02 and k of about 0.00025; a narrower
// transition gives a larger k.
TransitionParam computeTransitionParam(double transition) {
  const double a = transition + transition;
  const double b = 1.0 - a;
  const double k = corvex::crmath::pow(corvex::crmath::tan((kPi * b) * 0.25), 2.0);
  const double r = corvex::crmath::pow(1.0 - k * k, 0.25);
  const double e = ((1.0 - r) * 0.5) / (r + 1.0);
  const double e4 = ((e * e) * e) * e;
  const double q = e * (1.0 + ((2.0 + ((15.0 + 150.0 * e4) * e4)) * e4));
  return {k, q};
}

double computeACCNum(int order, int c, double q) {
  double sum = 0.0;
  double s = 1.0;
  for (int j = 0;; ++j) {
    const double angle = ((static_cast<double>(c) * static_cast<double>(2 * j + 1)) * kPi) /
                         static_cast<double>(order);
    const double term = (corvex::crmath::sin(angle) * s) * corvex::crmath::pow(q, static_cast<double>(j * (j + 1)));
    sum = sum + term;
    // The term is added before the test, so the last tiny one still counts. The exponent j(j+1)
    // grows quadratically and q is below 1, so few terms are needed.
    if (std::fabs(term) <= 1e-100) break;
    s = -s;
  }
  return sum;
}

double computeACCDen(int order, int c, double q) {
  double sum = 0.0;
  double s = -1.0;
  // The sum starts at j = 1 with a negative sign; the j = 0 term is the 0.5 that
  // computeCoefficient adds to the result.
  for (int j = 1;; ++j) {
    const double jj = static_cast<double>(j) + static_cast<double>(j);
    const double angle = ((static_cast<double>(c) * jj) * kPi) / static_cast<double>(order);
    const double term = (corvex::crmath::cos(angle) * corvex::crmath::pow(q, static_cast<double>(j * j))) * s;
    sum = sum + term;
    if (std::fabs(term) <= 1e-100) break;
    s = -s;
  }
  return sum;
}

double computeCoefficient(int i, int n, const TransitionParam& tp) {
  // n allpass coefficients make a filter of odd order 2n + 1. For n = 6 the order is 13 and c runs
  // from 1 to 6.
  const int order = 2 * n + 1;
  const int c = i + 1;
  const double num = computeACCNum(order, c, tp.q);
  const double p = corvex::crmath::pow(tp.q, 0.25);
  const double den = computeACCDen(order, c, tp.q);
  const double w = ((p * num) * (p * num)) / ((0.5 + den) * (0.5 + den));
  const double x = std::sqrt((1.0 - w / tp.k) * (1.0 - w * tp.k)) / (w + 1.0);
  return (1.0 - x) / (x + 1.0);
}

std::vector<double> designCoefficients(int n, double transition) {
  if (n <= 0) throw std::invalid_argument("number of coefficients must be >= 1");
  // NaN needs its own test because it fails both range comparisons. The ends are excluded too: at
  // 0.5, k and q would both be 0 and w / k would be 0 / 0.
  if (std::isnan(transition) || std::fabs(transition) > std::numeric_limits<double>::max() ||
      transition <= 0.0 || transition >= 0.5) {
    throw std::invalid_argument("transition must be finite and in (0, 0.5)");
  }
  const TransitionParam tp = computeTransitionParam(transition);
  std::vector<double> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = computeCoefficient(i, n, tp);
  return out;
}

// ---------------------------------------------------------------------------
// Single-precision allpass resamplers.

struct Stage32 {
  double coefficient = 0.0;
  float previousInput = 0.0f;
  float previousOutput = 0.0f;

  float process(float x) {
    // First-order allpass, y = c * (x - previous y) + previous x. The sum is formed in double
    // precision and rounded once; the rounded output is what feeds back on the next call.
    const double t = (static_cast<double>(x) - static_cast<double>(previousOutput)) * coefficient +
                     static_cast<double>(previousInput);
    const float y = static_cast<float>(t);
    previousInput = x;
    previousOutput = y;
    return y;
  }
};

std::vector<Stage32> designStages32(int n, double transition) {
  const std::vector<double> design = designCoefficients(n, transition);
  std::vector<Stage32> stages(design.size());
  for (size_t i = 0; i < design.size(); ++i) {
    const float c32 = static_cast<float>(design[i]);
    // Checked after rounding, since a double just below 1 can become 1.0f, which would put the
    // pole on the unit circle. The negated form also rejects NaN.
    if (!(c32 > -1.0f && c32 < 1.0f)) throw std::runtime_error("unstable coefficient");
    stages[i].coefficient = static_cast<double>(c32);
  }
  return stages;
}

// Runs the stages of one parity (0 even, 1 odd) in ascending order.
float runBranch32(std::vector<Stage32>& stages, size_t parity, float x) {
  float v = x;
  for (size_t i = parity; i < stages.size(); i += 2) v = stages[i].process(v);
  return v;
}

struct Upsampler32 {
  std::vector<Stage32> stages;

  // Returns the earlier sample in first, the later in second.
  void process(float x, float& first, float& second) {
    // Both branches see the same input sample, each once, so one call advances every stage by one
    // step and yields two samples.
    first = runBranch32(stages, 0, x);
    second = runBranch32(stages, 1, x);
  }
};

struct Downsampler32 {
  std::vector<Stage32> stages;

  float process(float first, float second) {
    // The even branch takes the later sample and the odd branch the earlier one, the reverse of
    // the upsampler's output order. Exchanging them changes the filter.
    const float a = runBranch32(stages, 0, second);
    const float b = runBranch32(stages, 1, first);
    return static_cast<float>(0.5 * (static_cast<double>(a) + static_cast<double>(b)));
  }
};

// ---------------------------------------------------------------------------
// Double-precision sections.

struct Section {
  double B0 = 0.0, B1 = 0.0, B2 = 0.0, A1 = 0.0, A2 = 0.0;
  double d0 = 0.0, d1 = 0.0;

  // Transposed direct form II. The order matters: y needs the old d0, and the new d0 needs the old
  // d1, so d1 is updated last.
  double process(double x) {
    const double y = B0 * x + d0;
    d0 = (B1 * x - A1 * y) + d1;
    d1 = B2 * x - A2 * y;
    return y;
  }
};

struct AllpassPair {
  Section sections[2][3];  // [branch][section]

  void load(const std::vector<double>& design) {
    for (int k = 0; k < 6; ++k) {
      const double c = design[static_cast<size_t>(k)];
      // Even coefficients go to branch 0 and odd ones to branch 1, in ascending order: k = 5 lands
      // in branch 1, section 2. The design must hold at least six values.
      Section& s = sections[k % 2][k / 2];
      // With these settings the section is (c + z^-1) / (1 + c z^-1), the same allpass as Stage32
      // but with double-precision memories.
      s.B0 = c;
      s.B1 = 1.0;
      s.B2 = 0.0;
      s.A1 = c;
      s.A2 = 0.0;
    }
  }

  double branch(int b, double x) {
    double v = x;
    for (int s = 0; s < 3; ++s) v = sections[b][s].process(v);
    return v;
  }
};

// ---------------------------------------------------------------------------
// The shaper and the 4x cascade.

double shape(double y) {
  // Horner form of the cubic, one operation per line to fix the rounding order. Zero input gives
  // -0.01, not 0, and an input of 1 gives about 1.0101.
  double t = kCubic * y;
  t = t + kQuadratic;
  t = t * y;
  t = t + kLinear;
  t = y * t;
  return t + kOffset;
}

float shapeSingle(float x) { return static_cast<float>(shape(static_cast<double>(x))); }

// Turns one sample into two, then four, shapes each and reduces them back to one. up2 and down2
// run twice per input and carry memory between the runs, so the p0 half must be finished in time
// order with the p1 half after it.
struct FourTimesCascade {
  Upsampler32 up1, up2;
  Downsampler32 down1, down2;

  float process(float x) {
    float p0, p1;
    up1.process(x, p0, p1);
    float q0, q1;
    up2.process(p0, q0, q1);
    const float r0 = down2.process(shapeSingle(q0), shapeSingle(q1));
    float q2, q3;
    up2.process(p1, q2, q3);
    const float r1 = down2.process(shapeSingle(q2), shapeSingle(q3));
    return down1.process(r0, r1);
  }
};

// ---------------------------------------------------------------------------
// First-order filters.

struct FirstOrder {
  double gain = 0.0;
  double pole = 0.0;
  double state = 0.0;

  // Sets gain and pole but leaves state alone, so a frequency change in mid-signal does not clear
  // the filter's memory.
  void configure(bool highPass, double rate, double f) {
    const double ratio = f / rate;
    // The cap keeps the tangent away from its pole at half the rate: 16000 Hz at 22050 Hz has a
    // ratio of 0.726 and is treated as 0.499999. A NaN ratio fails the comparison and takes the
    // cap as well.
    const double w = ratio < 0.499999 ? ratio : 0.499999;
    const double t = corvex::crmath::tan(w * kPi);
    if (highPass) {
      gain = 1.0 / (1.0 + t);
    } else {
      // Written as a reciprocal times t because t / (1 + t) can round differently in the last bit.
      // At a quarter of the rate t is 1, so the gain is 0.5 and the pole 0.
      gain = (1.0 / (1.0 + t)) * t;
    }
    double p = (1.0 - t) / (1.0 + t);
    // For a tiny frequency ratio (1 - t) / (1 + t) rounds to 1, and a state with that pole would
    // never decay. Clamping to the neighbouring double keeps the pole inside the unit circle.
    const double m = std::nextafter(1.0, 0.0);
    if (p > m) p = m;
    if (p < -m) p = -m;
    pole = p;
  }
};

// ---------------------------------------------------------------------------
// One channel.

struct Channel {
  FirstOrder high;
  FirstOrder low;
  AllpassPair up;
  AllpassPair down;
  // Used in x86 mode alone. The cascade below is set for the isolating mode and stays null in the
  // others.
  double delay[3] = {0.0, 0.0, 0.0};
  std::unique_ptr<FourTimesCascade> cascade;

  float process(double x, const Edition& ed) {
    // x86 mode keeps these intermediate values in full double precision; the other two round at
    // each S. The filter states are stored unrounded in every mode.
    const bool round = ed.mode != Mode::x86;
    auto S = [round](double value) { return round ? toSingle(value) : value; };

    const double v = S(x);

    const double e = S(v * low.gain);
    const double y = S(low.state + e);
    // The state already contains this sample's share for the next output. With gain 0.5 and pole 0
    // the output is the mean of the current and previous input.
    low.state = e + y * low.pole;

    const double m = S(ed.dry * v + ed.low * y);

    const double g = S(m * high.gain);
    const double h = S(high.state + g);
    // Subtracting g here is what makes this a high-pass: once the input is constant, the next g
    // cancels it and the output decays by the pole on each sample.
    high.state = high.pole * h - g;

    switch (ed.mode) {
      case Mode::isolating:
        // h was rounded by S, so the cast loses nothing. This path does not apply kShaperGain.
        return cascade->process(static_cast<float>(h));
      case Mode::x64: {
        const double u = kShaperGain * h;
        const double a = up.branch(0, u);
        const double sa = shape(a);
        const double b = up.branch(1, u);
        const double sb = shape(b);
        // As in Downsampler32, branch 0 takes the later sample, sb, and branch 1 the earlier, sa.
        const double z0 = down.branch(0, sb);
        const double z1 = down.branch(1, sa);
        return static_cast<float>(0.5 * (z0 + z1));
      }
      case Mode::x86: {
        const double u = kShaperGain * h;
        const double b = up.branch(1, u);
        // The output is read before the delay shifts, so a shaped value appears three samples
        // later at half level. From a fresh start the first three outputs are 0, and silence then
        // gives -0.005.
        const float out = static_cast<float>(0.5 * delay[0]);
        delay[0] = delay[1];
        delay[1] = delay[2];
        delay[2] = shape(b);
        return out;
      }
    }
    std::abort();
  }
};

}  // namespace model

// ---------------------------------------------------------------------------
// The engine.

using namespace model;

struct Engine {
  double rate = 0.0;
  Edition edition{};
  int editionNumber = 0;
  Channel channels[2];
  double lastFrequencies[2] = {0.0, 0.0};
  bool dampingAssigned = false;
  bool configured = false;
  // Frequencies passed to each channel's filters at the last reconfiguration.
  double dcHz[2] = {0.0, 0.0};
  double dampingHz[2] = {0.0, 0.0};
  int reconfigurations = 0;

  void configure(bool assigned, double dc, double damping) {
    // The comparison is exact and uses the requested values, not the detuned ones. A NaN frequency
    // never matches, so it reconfigures on every call; configured forces the first one.
    if (configured && dc == lastFrequencies[0] && damping == lastFrequencies[1] &&
        assigned == dampingAssigned) {
      return;
    }
    for (int c = 0; c < 2; ++c) {
      // Left is not detuned; right gets DC 2% higher and damping 2% lower. Requests of 12 and
      // 12000 Hz give the right channel 12.24 and 11760 Hz, but unassigned damping stays at 12000
      // in both.
      const double detune = static_cast<double>(c) * 0.02;
      dcHz[c] = toSingle((1.0 + detune) * dc);
      channels[c].high.configure(true, rate, dcHz[c]);
      dampingHz[c] = assigned ? toSingle((1.0 - detune) * damping) : damping;
      channels[c].low.configure(false, rate, dampingHz[c]);
    }
    lastFrequencies[0] = dc;
    lastFrequencies[1] = damping;
    dampingAssigned = assigned;
    configured = true;
    ++reconfigurations;
  }
};

FirstOrderCoefficients firstOrderCoefficients(bool highPass, double rate, double f) {
  model::FirstOrder s;
  s.configure(highPass, rate, f);
  return {s.gain, s.pole};
}

double dcDefaultNormalized() { return normalizeLogarithmic(12.0, 1.0, 100.0, 100.0); }

double dampingDefaultNormalized(int edition) {
  const Edition& ed = editionRow(edition);
  if (!ed.exposesDamping) return 0.0;
  // The range is in kHz. Editions 2 and 3 default to 10, the bottom of the range, hence exactly 0,
  // the value processBlock reads as untouched. Edition 4 defaults to 12, about 0.465.
  return normalizeLogarithmic(ed.unassignedDamp ? 10.0 : 12.0, 10.0, 16.0, 2.0);
}

Reference::Reference(int edition, double sampleRate) : engine_(std::make_unique<Engine>()) {
  Engine& en = *engine_;
  // An edition outside 0..4 throws here, before any filter is designed.
  en.edition = editionRow(edition);
  en.editionNumber = edition;
  en.rate = toSingle(sampleRate);
  // The modes need different state: the isolating mode owns four resamplers per channel, while the
  // others load double-precision sections and leave cascade null.
  if (en.edition.mode == Mode::isolating) {
    for (Channel& ch : en.channels) {
      ch.cascade = std::make_unique<FourTimesCascade>();
      ch.cascade->up1.stages = designStages32(6, 0.49);
      ch.cascade->up2.stages = designStages32(6, 0.49);
      ch.cascade->down1.stages = designStages32(6, 0.24);
      ch.cascade->down2.stages = designStages32(6, 0.24);
    }
  } else {
    const std::vector<double> up = designCoefficients(6, 0.49);
    const std::vector<double> down = designCoefficients(6, 0.24);
    for (Channel& ch : en.channels) {
      ch.up.load(up);
      ch.down.load(down);
    }
  }
}

// Defined here because destroying or replacing engine_ needs the complete Engine type. A
// moved-from Reference holds a null engine_ and may only be destroyed or assigned to.
Reference::~Reference() = default;
Reference::Reference(Reference&&) noexcept = default;
Reference& Reference::operator=(Reference&&) noexcept = default;

void Reference::processBlock(double dcNormalized, double dampingNormalized, bool dampEdited,
                             const float* inL, const float* inR, float* outL, float* outR,
                             size_t n) {
  Engine& en = *engine_;
  const Edition& ed = en.edition;

  double dc;
  // The curve lands just below 12 at the default position, so a value equal to the default at
  // single precision snaps to exactly 12 Hz.
  if (static_cast<float>(dcNormalized) == static_cast<float>(dcDefaultNormalized())) {
    dc = 12.0;
  } else {
    dc = toSingle(1.0 + 99.0 * unitRange(dcNormalized, 100.0));
  }

  bool assigned;
  double damping;
  if (!ed.exposesDamping) {
    assigned = false;
    damping = 12000.0;
  } else {
    const double d = dampingNormalized;
    // Edition 4 is assigned at any value. Editions 2 and 3 at 0 without an edit keep the fixed
    // 12000 Hz; the same 0 with the edit flag set means 10000 Hz.
    assigned = !ed.unassignedDamp || dampEdited || d != 0.0;
    if (!assigned) {
      damping = 12000.0;
    } else if (ed.unassignedDamp) {
      damping = toSingle(10000.0 + 6000.0 * unitRange(d, 2.0));
    } else if (static_cast<float>(d) ==
               static_cast<float>(dampingDefaultNormalized(en.editionNumber))) {
      damping = 12000.0;
    } else {
      damping = toSingle(10000.0 + 6000.0 * unitRange(d, 2.0));
    }
  }

  // Runs once per block before the first sample, even when n is 0, so the frequencies are constant
  // within a block.
  en.configure(assigned, dc, damping);

  for (size_t i = 0; i < n; ++i) {
    // Both inputs are read before either channel runs, since each channel is fed a mix of the two:
    // left gets 0.967 L + 0.033 R, right 0.967 R + 0.034 L.
    const double L = static_cast<double>(inL[i]);
    const double R = static_cast<double>(inR[i]);
    const float left = en.channels[0].process(L * kOwn + kRightIntoLeft * R, ed);
    const float right = en.channels[1].process(R * kOwn + kLeftIntoRight * L, ed);
    outL[i] = left;
    outR[i] = right;
  }
}

// The index is not checked and must be 0 or 1. Before the first block the result is 0.
double Reference::dcFrequency(int channel) const { return engine_->dcHz[channel]; }

double Reference::dampingFrequency(int channel) const { return engine_->dampingHz[channel]; }

int Reference::reconfigurations() const { return engine_->reconfigurations; }

}  // namespace coilwarm_reference
