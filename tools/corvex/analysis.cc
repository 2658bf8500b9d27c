#include "corvex/analysis.h"

#include <kissfft.hh>

#include <algorithm>
#include <cmath>
#include <complex>

#include "base/format.h"
#include "corvex/validate_run.h"

namespace corvex::cli::analysis {
namespace {

using validate::Channels;
using Complex = std::complex<double>;

constexpr int64_t kWarmUp = 16384;  // samples before the analysed ones: filters settle
constexpr double kImpulse = 1e-3;   // -60 dBFS: small enough to stay linear

double db(double ratio) { return 20 * std::log10(std::max(ratio, 1e-15)); }

std::vector<Complex> fft(const std::vector<double>& x) {
  kissfft<double> plan(x.size(), false);
  std::vector<Complex> in(x.begin(), x.end()), out(x.size());
  plan.transform(in.data(), out.data());
  return out;
}

// The bin of frequency `bin` folded into 0 .. N/2.
int64_t fold(int64_t bin) {
  bin %= kFftSize;
  return bin > kFftSize / 2 ? kFftSize - bin : bin;
}

struct Instance {
  const validate::Target& t;
  int channels = 1;
};

// Runs `signal` (mono, fed to every input channel) and returns channel 0.
Error run(const Instance& in, const std::vector<double>& signal, const std::vector<validate::Change>& changes,
          std::vector<double>* out) {
  Channels c(static_cast<size_t>(in.channels), std::vector<float>(signal.size()));
  for (auto& ch : c) std::transform(signal.begin(), signal.end(), ch.begin(), [](double v) { return static_cast<float>(v); });
  validate::RunPlan plan;
  plan.rate = kRate;
  plan.changes = changes;
  validate::RunResult r;
  if (Error err = validate::Run(in.t, c, plan, &r)) return err;
  if (r.out.empty()) return Error::New("the class has no audio output");
  if (r.nonFinite > 0) return Errorf("the output holds NaN or infinity (first at sample %d)", r.firstNonFinite);
  out->assign(r.out[0].begin(), r.out[0].end());
  return Error();
}

// A coherent sine: `bin` whole periods in kFftSize samples, after a warm-up.
std::vector<double> sine(int64_t bin, double peak) {
  std::vector<double> s(static_cast<size_t>(kWarmUp + kFftSize));
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = peak * std::sin(2 * M_PI * static_cast<double>(bin) * static_cast<double>(i) / kFftSize);
  }
  return s;
}

// Power per bin of the analysed (last kFftSize) samples.
std::vector<double> power(const std::vector<double>& y) {
  std::vector<double> tail(y.end() - kFftSize, y.end());
  const auto X = fft(tail);
  std::vector<double> p(kFftSize / 2 + 1);
  for (size_t b = 0; b < p.size(); ++b) p[b] = std::norm(X[b]);
  return p;
}

Error harmonics(const Instance& in, double frequency, double levelDbfs, Harmonics* h) {
  const int64_t bin = std::llround(frequency * kFftSize / kRate);
  const double peak = std::pow(10, levelDbfs / 20);
  std::vector<double> y;
  if (Error err = run(in, sine(bin, peak), {}, &y)) return err;
  const auto p = power(y);
  const double fundamental = p[static_cast<size_t>(bin)];
  h->frequency = static_cast<double>(bin) * kRate / kFftSize;
  h->levelDbfs = levelDbfs;
  // A coherent sine of peak A has |X[bin]| = A N / 2.
  h->gainDb = db(std::sqrt(fundamental) / (peak * kFftSize / 2));
  double harmonicPower = 0;
  std::vector<int64_t> used;
  for (int k = 2; k <= kHighestHarmonic; ++k) {
    const int64_t b = fold(bin * k);
    h->dbc.push_back(10 * std::log10(std::max(p[static_cast<size_t>(b)] / fundamental, 1e-30)));
    if (b != bin && b != 0 && std::find(used.begin(), used.end(), b) == used.end()) {
      used.push_back(b);
      harmonicPower += p[static_cast<size_t>(b)];
    }
  }
  double rest = 0;  // everything but DC and the fundamental
  for (size_t b = 1; b < p.size(); ++b) {
    if (static_cast<int64_t>(b) != bin) rest += p[b];
  }
  h->thdDb = 10 * std::log10(std::max(harmonicPower / fundamental, 1e-30));
  h->thdnDb = 10 * std::log10(std::max(rest / fundamental, 1e-30));
  return Error();
}

// The small-signal response from an impulse; `points` log-spaced.
Error response(const Instance& in, const std::vector<validate::Change>& changes, uint32_t latency,
               std::vector<ResponsePoint>* out, std::vector<double>* impulse = nullptr, int64_t* peakAt = nullptr) {
  std::vector<double> x(static_cast<size_t>(kFftSize), 0.0);
  x[0] = kImpulse;
  std::vector<double> y, idle;
  if (Error err = run(in, x, changes, &y)) return err;
  // What the instance puts out with no input at all (settling filters, a
  // bias) is not response: take it away before scaling up.
  if (Error err = run(in, std::vector<double>(x.size(), 0.0), changes, &idle)) return err;
  for (size_t i = 0; i < y.size(); ++i) y[i] = (y[i] - idle[i]) / kImpulse;
  if (impulse != nullptr) {
    const size_t from = std::min<size_t>(latency, y.size());
    impulse->assign(y.begin() + static_cast<std::ptrdiff_t>(from),
                    y.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(from + 256, y.size())));
  }
  if (peakAt != nullptr) {
    *peakAt = std::max_element(y.begin(), y.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }) - y.begin();
  }
  const auto H = fft(y);
  out->clear();
  for (double f = 20; f <= 20000 * 1.0001; f *= std::pow(10.0, 1.0 / 40)) {
    const int64_t b = std::max<int64_t>(1, std::llround(f * kFftSize / kRate));
    const double actual = static_cast<double>(b) * kRate / kFftSize;
    const double w = 2 * M_PI * actual / kRate;
    const Complex v = H[static_cast<size_t>(b)] * std::polar(1.0, w * latency);  // latency removed
    out->push_back({actual, db(std::abs(v)), std::arg(v) * 180 / M_PI});
  }
  return Error();
}

bool continuous(const hostlib::ParameterReport& p) {
  return p.stepCount == 0 && (p.flags & ::vst3::kCanAutomate) != 0 && (p.flags & ::vst3::kIsReadOnly) == 0 &&
         (p.flags & (::vst3::kIsProgramChange | ::vst3::kIsBypass)) == 0;
}

}  // namespace

const std::vector<double>& HarmonicFrequencies() {
  static const std::vector<double> f = {100, 1000, 5000};
  return f;
}
const std::vector<double>& HarmonicLevels() {
  static const std::vector<double> l = {-24, -12, -6, 0};
  return l;
}

Error Analyze(const validate::Target& t, Result* out) {
  std::unique_ptr<hostlib::Session> s;
  if (Error err = validate::OpenSession(t, &s)) return err;
  Instance in{t, std::max(validate::InputChannels(*s), 1)};
  if (validate::InputChannels(*s) == 0) return Error::New("the class has no audio input: nothing to measure");
  out->className = t.info.name;
  // The latency for the rate measured at: many plug-ins know it only after
  // setupProcessing.
  if (Error err = s->Start(kRate, 4096)) return err;
  out->reportedLatency = s->Latency();
  if (Error err = s->Stop()) return err;
  const std::vector<hostlib::ParameterReport> params = s->parameters();

  for (double f : HarmonicFrequencies()) {
    for (double level : HarmonicLevels()) {
      Harmonics h;
      if (Error err = harmonics(in, f, level, &h)) return Errorf("harmonics at %v Hz, %v dBFS: %w", f, level, err);
      out->harmonics.push_back(h);
    }
  }

  // One period of a 50 Hz full-scale sine, output against input.
  {
    const int64_t period = static_cast<int64_t>(kRate / 50);
    std::vector<double> x(static_cast<size_t>(kWarmUp + period + out->reportedLatency));
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(2 * M_PI * 50 * static_cast<double>(i) / kRate);
    std::vector<double> y;
    if (Error err = run(in, x, {}, &y)) return Errorf("transfer curve: %w", err);
    for (int64_t i = kWarmUp; i < kWarmUp + period; ++i) {
      out->transferIn.push_back(x[static_cast<size_t>(i)]);
      out->transferOut.push_back(y[static_cast<size_t>(i + out->reportedLatency)]);
    }
  }

  if (Error err = response(in, {}, out->reportedLatency, &out->response, &out->impulse, &out->measuredLatency)) {
    return Errorf("small-signal response: %w", err);
  }

  for (const auto& p : params) {
    if (!continuous(p)) continue;
    Sweep sw;
    sw.parameter = p.title;
    for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      std::vector<ResponsePoint> curve;
      if (Error err = response(in, {{0, p.id, v}}, out->reportedLatency, &curve)) {
        return Errorf("response across %q: %w", p.title, err);
      }
      const std::string text = s->ValueText(p.id, v);
      sw.settings.push_back(text.empty() ? Sprintf("%v", v) : p.units.empty() ? text : text + " " + p.units);
      sw.curves.push_back(std::move(curve));
    }
    out->sweeps.push_back(std::move(sw));
  }

  // Aliasing: a 15 kHz sine at -6 dBFS; its harmonics 2 to 9 above Nyquist
  // fold back.
  {
    Aliasing& a = out->aliasing;
    const int64_t bin = std::llround(15000.0 * kFftSize / kRate);
    a.frequency = static_cast<double>(bin) * kRate / kFftSize;
    a.levelDbfs = -6;
    std::vector<double> y;
    if (Error err = run(in, sine(bin, std::pow(10, a.levelDbfs / 20)), {}, &y)) return Errorf("aliasing: %w", err);
    const auto p = power(y);
    const double fundamental = p[static_cast<size_t>(bin)];
    double aliased = 0;
    a.worstDbc = -300;
    std::vector<int64_t> used;
    for (int k = 2; k <= kHighestHarmonic; ++k) {
      if (bin * k <= kFftSize / 2) continue;  // a true harmonic, below Nyquist
      const int64_t b = fold(bin * k);
      // A product folded onto the fundamental, onto DC or onto one already
      // counted cannot be told apart there.
      if (b == bin || b == 0 || std::find(used.begin(), used.end(), b) != used.end()) continue;
      used.push_back(b);
      aliased += p[static_cast<size_t>(b)];
      const double d = 10 * std::log10(std::max(p[static_cast<size_t>(b)] / fundamental, 1e-30));
      if (d > a.worstDbc) {
        a.worstDbc = d;
        a.worstFrequency = static_cast<double>(b) * kRate / kFftSize;
      }
    }
    a.aliasedDbc = 10 * std::log10(std::max(aliased / fundamental, 1e-30));
    // The spectrum, reduced to its peaks per 1/8 kHz for the figure.
    const size_t step = static_cast<size_t>(kFftSize / 384);
    for (size_t b = 1; b + step <= p.size(); b += step) {
      const double peak = *std::max_element(p.begin() + static_cast<std::ptrdiff_t>(b), p.begin() + static_cast<std::ptrdiff_t>(b + step));
      a.spectrumFrequency.push_back((static_cast<double>(b) + step / 2.0) * kRate / kFftSize);
      a.spectrumDbc.push_back(std::max(10 * std::log10(std::max(peak / fundamental, 1e-30)), -200.0));
    }
  }
  return Error();
}

}  // namespace corvex::cli::analysis
