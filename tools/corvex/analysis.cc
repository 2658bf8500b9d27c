#include "corvex/analysis.h"

#include <kissfft.hh>

#include <algorithm>
#include <cmath>
#include <complex>

#include "base/format.h"
#include "corvex/validate_run.h"
#include "vst3/abi/edit_controller.h"

namespace corvex::cli::analysis {
namespace {

using validate::Channels;
using Complex = std::complex<double>;

constexpr int64_t kWarmUp = 16384;  // samples before the analysed ones: filters settle
constexpr double kQuietest = 1e-3;  // -60 dBFS: small enough to stay linear
constexpr double kLoudest = 0.1;    // -20 dBFS: the highest level the tool raises it to
constexpr double kAboveIdle = 1e4;  // how far the signal stays above what of the output for silence varies
constexpr double kSineTolerance = 1;  // dB between the response and a sine before a WARN

double db(double ratio) { return 20 * std::log10(std::max(ratio, 1e-15)); }

std::vector<Complex> fft(const std::vector<double>& x) {
  kissfft<double> plan(x.size(), false);
  std::vector<Complex> in(x.begin(), x.end()), out(x.size());
  plan.transform(in.data(), out.data());
  return out;
}

std::vector<double> inverse(const std::vector<Complex>& X) {
  kissfft<double> plan(X.size(), true);
  std::vector<Complex> out(X.size());
  plan.transform(X.data(), out.data());
  std::vector<double> x(X.size());
  for (size_t i = 0; i < x.size(); ++i) x[i] = out[i].real() / static_cast<double>(X.size());
  return x;
}

// The bin of frequency `bin` folded into 0 .. N/2.
int64_t fold(int64_t bin) {
  bin %= kFftSize;
  return bin > kFftSize / 2 ? kFftSize - bin : bin;
}

int64_t binOf(double frequency) { return std::llround(frequency * kFftSize / kRate); }

// One class measured: how it is driven, and what its latency did.
struct Instance {
  const validate::Target& t;
  RunSetup setup;
  std::string what;       // the measurement under way, for what its latency did
  uint32_t latency = 0;   // what the last run was aligned for
  LatencyMoves* moves = nullptr;
};

constexpr double kPassThrough = 1e-7;  // -140 dB: an output this close to its input is the input

Error silent() { return Error::New("the output is silent"); }

// Runs `signal` with `settings` in force and returns the output lined up
// with it (analysis_run.h), noting how the latency moved.
Error run(Instance& in, const std::vector<double>& signal, const std::vector<Setting>& settings,
          std::vector<double>* out) {
  RunReport r;
  if (Error err = RunMeasurement(in.t, in.setup, signal, settings, out, &r)) return err;
  in.latency = r.latency;
  LatencyMoves& m = *in.moves;
  m.otherRestarts |= r.otherRestarts;
  if (r.repeated) {
    if (m.repeated++ == 0) {
      m.first = Sprintf("%s (%d to %d samples)", in.what, r.startLatency, r.unsettled() ? r.endLatency : r.latency);
    }
    m.unannounced += r.unannounced ? 1 : 0;
    m.unsettled += r.unsettled() ? 1 : 0;
  }
  return Error();
}

// A coherent sine: `bin` whole periods in kFftSize samples, after a warm-up.
std::vector<double> sine(int64_t bin, double peak) {
  std::vector<double> s(static_cast<size_t>(kWarmUp + kFftSize));
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = peak * std::sin(2 * M_PI * static_cast<double>(bin) * static_cast<double>(i % kFftSize) / kFftSize);
  }
  return s;
}

// The spectrum of the analysed (last kFftSize) samples.
std::vector<Complex> spectrum(const std::vector<double>& y) { return fft(std::vector<double>(y.end() - kFftSize, y.end())); }

// Power per bin of the analysed samples.
std::vector<double> power(const std::vector<double>& y) {
  const auto X = spectrum(y);
  std::vector<double> p(kFftSize / 2 + 1);
  for (size_t b = 0; b < p.size(); ++b) p[b] = std::norm(X[b]);
  return p;
}

// True when `y` is `x` within kPassThrough of `peak` over the analysed samples.
bool sameAsInput(const std::vector<double>& x, const std::vector<double>& y, double peak) {
  for (size_t i = x.size() - kFftSize; i < x.size(); ++i) {
    if (std::fabs(y[i] - x[i]) > kPassThrough * peak) return false;
  }
  return true;
}

// Harmonics 2 to kHighestHarmonic of the tone at `bin` in the power
// spectrum `p`, over the fundamental, in dB (each folded bin counted once,
// none on the fundamental or DC).
double thdOf(const std::vector<double>& p, int64_t bin) {
  double harmonicPower = 0;
  std::vector<int64_t> used;
  for (int k = 2; k <= kHighestHarmonic; ++k) {
    const int64_t b = fold(bin * k);
    if (b != bin && b != 0 && std::find(used.begin(), used.end(), b) == used.end()) {
      used.push_back(b);
      harmonicPower += p[static_cast<size_t>(b)];
    }
  }
  return 10 * std::log10(std::max(harmonicPower / p[static_cast<size_t>(bin)], 1e-30));
}

// A silent output is an entry marked silent, its figures NaN.
Error harmonics(Instance& in, double frequency, double levelDbfs, Harmonics* h, bool* passedThrough) {
  const int64_t bin = binOf(frequency);
  const double peak = std::pow(10, levelDbfs / 20);
  const std::vector<double> x = sine(bin, peak);
  std::vector<double> y;
  if (Error err = run(in, x, {}, &y)) return err;
  *passedThrough = sameAsInput(x, y, peak);
  const auto p = power(y);
  const double fundamental = p[static_cast<size_t>(bin)];
  h->frequency = static_cast<double>(bin) * kRate / kFftSize;
  h->levelDbfs = levelDbfs;
  if (fundamental == 0) {
    h->silent = true;
    h->gainDb = h->thdDb = h->thdnDb = NAN;
    h->dbc.assign(kHighestHarmonic - 1, NAN);
    return Error();
  }
  // A coherent sine of peak A has |X[bin]| = A N / 2.
  h->gainDb = db(std::sqrt(fundamental) / (peak * kFftSize / 2));
  for (int k = 2; k <= kHighestHarmonic; ++k) {
    h->dbc.push_back(10 * std::log10(std::max(p[static_cast<size_t>(fold(bin * k))] / fundamental, 1e-30)));
  }
  double rest = 0;  // everything but DC and the fundamental
  for (size_t b = 1; b < p.size(); ++b) {
    if (static_cast<int64_t>(b) != bin) rest += p[b];
  }
  h->thdDb = thdOf(p, bin);
  h->thdnDb = 10 * std::log10(std::max(rest / fundamental, 1e-30));
  return Error();
}

// One period of a multisine with every bin from 1 to N/2 - 1 at the same
// amplitude (Schroeder's phases keep its crest factor near a sine's), scaled
// to `peak`. Unlike an impulse it spreads its energy over the whole period,
// so it rises far above the rounding and noise of a class at the same peak.
std::vector<double> multisine(double peak) {
  std::vector<Complex> X(static_cast<size_t>(kFftSize));
  const double half = static_cast<double>(kFftSize / 2);
  for (int64_t k = 1; k < kFftSize / 2; ++k) {
    const double kd = static_cast<double>(k);
    X[static_cast<size_t>(k)] = std::polar(1.0, -M_PI * kd * (kd - 1) / half);
    X[static_cast<size_t>(kFftSize - k)] = std::conj(X[static_cast<size_t>(k)]);
  }
  std::vector<double> x = inverse(X);
  double largest = 0;
  for (double v : x) largest = std::max(largest, std::fabs(v));
  for (double& v : x) v *= peak / largest;
  return x;
}

// What the class puts out for silence (settling filters, a bias, noise) is
// not response: each measurement takes it away.
struct Idle {
  std::vector<double> out;
  double dc = 0, noise = 0;  // over the analysed samples
  double drift = 0;          // the DC of their second half less that of their first
};

Error idle(Instance& in, const std::vector<Setting>& changes, Idle* out) {
  if (Error err = run(in, std::vector<double>(static_cast<size_t>(kWarmUp + kFftSize), 0.0), changes, &out->out)) {
    return err;
  }
  const auto from = out->out.end() - kFftSize;
  double sum = 0, squares = 0;
  for (auto it = from; it != out->out.end(); ++it) sum += *it;
  out->dc = sum / kFftSize;
  for (auto it = from; it != out->out.end(); ++it) squares += (*it - out->dc) * (*it - out->dc);
  out->noise = std::sqrt(squares / kFftSize);
  double first = 0;
  for (auto it = from; it != from + kFftSize / 2; ++it) first += *it;
  out->drift = 2 * (sum - 2 * first) / kFftSize;
  return Error();
}

// The transfer function per bin (0 .. N-1; DC and Nyquist copied from their
// neighbours, which the multisine does not excite), latency removed by the
// window lining up with the input.
Error transfer(Instance& in, const std::vector<Setting>& changes, double peak, const Idle& quiet,
               std::vector<Complex>* H) {
  const std::vector<double> period = multisine(peak);
  std::vector<double> x(static_cast<size_t>(kWarmUp + kFftSize));
  for (size_t i = 0; i < x.size(); ++i) x[i] = period[i % period.size()];
  std::vector<double> y;
  if (Error err = run(in, x, changes, &y)) return err;
  bool moved = false;
  for (size_t i = 0; i < y.size(); ++i) {
    y[i] -= quiet.out[i];
    moved = moved || y[i] != 0;
  }
  if (!moved) return silent();
  const auto X = spectrum(x), Y = spectrum(y);
  H->assign(static_cast<size_t>(kFftSize), Complex());
  for (int64_t k = 1; k < kFftSize / 2; ++k) {
    (*H)[static_cast<size_t>(k)] = Y[static_cast<size_t>(k)] / X[static_cast<size_t>(k)];
    (*H)[static_cast<size_t>(kFftSize - k)] = std::conj((*H)[static_cast<size_t>(k)]);
  }
  (*H)[0] = (*H)[1].real();
  (*H)[kFftSize / 2] = (*H)[kFftSize / 2 - 1].real();
  return Error();
}

ResponsePoint pointAt(const std::vector<Complex>& H, int64_t b) {
  const Complex v = H[static_cast<size_t>(b)];
  return {static_cast<double>(b) * kRate / kFftSize, db(std::abs(v)), std::arg(v) * 180 / M_PI};
}

// 20 Hz to 20 kHz in steps of 1/200 decade: in each step the bins of the
// largest and the smallest magnitude (in frequency order), so a peak or a
// notch narrower than a step is drawn at its measured depth; every bin where
// a step holds one or none.
std::vector<ResponsePoint> points(const std::vector<Complex>& H) {
  std::vector<ResponsePoint> out;
  const double step = std::pow(10.0, 1.0 / 200);
  int64_t next = binOf(20);  // the first bin not yet looked at
  const int64_t last = binOf(20000);
  for (double f = 20 * step; next <= last; f *= step) {
    const int64_t end = std::min<int64_t>(std::max<int64_t>(next, binOf(f)), last);  // the step's last bin
    int64_t high = next, low = next;
    for (int64_t b = next; b <= end; ++b) {
      if (std::abs(H[static_cast<size_t>(b)]) > std::abs(H[static_cast<size_t>(high)])) high = b;
      if (std::abs(H[static_cast<size_t>(b)]) < std::abs(H[static_cast<size_t>(low)])) low = b;
    }
    out.push_back(pointAt(H, std::min(high, low)));
    if (high != low) out.push_back(pointAt(H, std::max(high, low)));
    next = end + 1;
  }
  return out;
}

Extremes extremes(const std::vector<Complex>& H) {
  int64_t high = binOf(20), low = binOf(20);
  for (int64_t b = binOf(20); b <= binOf(20000); ++b) {
    if (std::abs(H[static_cast<size_t>(b)]) > std::abs(H[static_cast<size_t>(high)])) high = b;
    if (std::abs(H[static_cast<size_t>(b)]) < std::abs(H[static_cast<size_t>(low)])) low = b;
  }
  const ResponsePoint h = pointAt(H, high), l = pointAt(H, low);
  return {h.magnitudeDb, h.frequency, l.magnitudeDb, l.frequency};
}

// The level of a sine's fundamental out over in, what the class puts out for
// silence taken away.
Error sineGain(Instance& in, double frequency, double peak, const Idle& quiet, double* gainDb) {
  const int64_t bin = binOf(frequency);
  std::vector<double> y;
  if (Error err = run(in, sine(bin, peak), {}, &y)) return err;
  for (size_t i = 0; i < y.size(); ++i) y[i] -= quiet.out[i];
  *gainDb = db(std::abs(spectrum(y)[static_cast<size_t>(bin)]) / (peak * kFftSize / 2));
  return Error();
}

bool continuous(const hostlib::ParameterReport& p) {
  return p.stepCount == 0 && (p.flags & ::vst3::kCanAutomate) != 0 && (p.flags & ::vst3::kIsReadOnly) == 0 &&
         (p.flags & (::vst3::kIsProgramChange | ::vst3::kIsBypass)) == 0;
}

// Where the transfer curve is measured: full scale (the curve then spans
// every level below it), at the candidate of the highest THD. A later
// candidate wins only by more than kTransferThdMargin and above
// kStraightDb, so a straight curve, whose THD is rounding, is drawn at the
// lowest: the most points per period.
constexpr double kTransferFrequencies[] = {50, 100, 200};
constexpr double kTransferThdMargin = 0.1;  // dB

// The static transfer curve and its bend (Transfer in analysis.h).
Error transferCurve(Instance& in, Transfer* tc) {
  std::vector<double> y;
  int64_t bin = 0;
  double bestThd = -INFINITY;
  for (double f : kTransferFrequencies) {
    const int64_t b = binOf(f);
    std::vector<double> candidate;
    in.what = Sprintf("the transfer curve at %v Hz", f);
    if (Error err = run(in, sine(b, 1.0), {}, &candidate)) return err;
    const std::vector<double> p = power(candidate);
    const double thd = p[static_cast<size_t>(b)] > 0 ? thdOf(p, b) : NAN;
    tc->candidates.push_back(f);
    tc->candidateThdDb.push_back(thd);
    if (y.empty() || (thd > bestThd + kTransferThdMargin && thd > kStraightDb)) {
      y = std::move(candidate);
      bin = b;
      bestThd = std::isnan(thd) ? -INFINITY : thd;
    }
  }
  tc->frequency = static_cast<double>(bin) * kRate / kFftSize;
  tc->levelDbfs = 0;
  const Complex ratio = spectrum(y)[static_cast<size_t>(bin)] / spectrum(sine(bin, 1.0))[static_cast<size_t>(bin)];
  if (std::abs(ratio) == 0) {
    tc->silent = true;
    tc->phaseDegrees = tc->gainDb = tc->offset = tc->deviationDb = tc->deviationAt = NAN;
    return Error();
  }
  const double phase = std::arg(ratio);
  tc->phaseDegrees = phase * 180 / M_PI;
  // One period averaged over the analysed ones: what repeats is the curve,
  // what does not (noise) averages away.
  const int64_t period = kFftSize / bin;
  const int64_t periods = kFftSize / period;
  tc->in.assign(static_cast<size_t>(period), 0.0);
  tc->out.assign(static_cast<size_t>(period), 0.0);
  for (int64_t j = 0; j < period; ++j) {
    const int64_t i = static_cast<int64_t>(y.size()) - kFftSize + j;
    tc->in[static_cast<size_t>(j)] = std::sin(2 * M_PI * static_cast<double>(i) / static_cast<double>(period) + phase);
    for (int64_t m = 0; m < periods; ++m) tc->out[static_cast<size_t>(j)] += y[static_cast<size_t>(i + m * period)];
    tc->out[static_cast<size_t>(j)] /= static_cast<double>(periods);
  }
  // The best straight line: over a whole period the input's mean is 0, so
  // the offset is the output's mean and the slope its correlation with the
  // input (the fundamental's gain).
  double sxy = 0, sxx = 0, sy = 0;
  for (size_t j = 0; j < tc->in.size(); ++j) {
    sxy += tc->in[j] * tc->out[j];
    sxx += tc->in[j] * tc->in[j];
    sy += tc->out[j];
  }
  const double gain = sxy / sxx;
  tc->offset = sy / static_cast<double>(period);
  tc->gainDb = db(std::fabs(gain));
  double worst = 0;
  for (size_t j = 0; j < tc->in.size(); ++j) {
    const double d = (tc->out[j] - gain * tc->in[j] - tc->offset) / std::fabs(gain);
    tc->deviation.push_back(d);
    if (std::fabs(d) >= worst) {
      worst = std::fabs(d);
      tc->deviationAt = tc->in[j];
    }
  }
  tc->deviationDb = db(worst);
  return Error();
}

// What the latency did while measured, as warnings.
void noteLatencyMoves(const LatencyMoves& m, std::vector<std::string>* warnings) {
  if (m.repeated > m.unsettled) {
    warnings->push_back(Sprintf("the plug-in's latency changed while the signal ran, first in %s: %d measurement(s) "
                                "were sent again after restarting the processing, aligned for the new latency%s",
                                m.first, m.repeated - m.unsettled,
                                m.unannounced > 0 ? Sprintf(" (%d change(s) came without restartComponent(kLatencyChanged): "
                                                            "a host would not have followed them)",
                                                            m.unannounced)
                                                  : std::string()));
  }
  if (m.unsettled > 0) {
    warnings->push_back(Sprintf("the plug-in's latency changed again when measured again (%d measurement(s), first in "
                                "%s): each is aligned for the latency at its start; a change mid-measurement is not "
                                "compensated",
                                m.unsettled, m.first));
  }
  if (m.otherRestarts != 0) {
    warnings->push_back(Sprintf("the plug-in asked for a restart (%s) while measured; analyze does not reload it: "
                                "the figures are for the instance as it was set up",
                                (m.otherRestarts & ::vst3::kReloadComponent) != 0 && (m.otherRestarts & ::vst3::kIoChanged) != 0
                                    ? "kReloadComponent, kIoChanged"
                                : (m.otherRestarts & ::vst3::kReloadComponent) != 0 ? "kReloadComponent"
                                                                                     : "kIoChanged"));
  }
}

// Aliasing: a 15 kHz sine at -6 dBFS; its harmonics 2 to 9 above Nyquist
// fold back. An output of exactly 0 leaves the figures NaN.
Error aliasing(Instance& in, Aliasing* out) {
  Aliasing& a = *out;
  const int64_t bin = binOf(15000);
  a.frequency = static_cast<double>(bin) * kRate / kFftSize;
  a.levelDbfs = -6;
  std::vector<double> y;
  if (Error err = run(in, sine(bin, std::pow(10, a.levelDbfs / 20)), {}, &y)) return err;
  const auto p = power(y);
  const double fundamental = p[static_cast<size_t>(bin)];
  if (fundamental == 0) {
    a.aliasedDbc = a.worstDbc = a.worstFrequency = NAN;
    return Error();
  }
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
  return Error();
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

Error Analyze(const validate::Target& t, const Settings& settings, Result* out) {
  std::unique_ptr<hostlib::Session> s;
  if (Error err = validate::OpenSession(t, &s)) return err;
  Instance in{t, RunSetup{kRate, settings.block, settings.maxBlock}, "", 0, &out->latencyMoves};
  out->settings = settings;
  if (validate::InputChannels(*s) == 0) return Error::New("the class has no audio input: nothing to measure");
  out->className = t.info.name;
  // The latency for the rate measured at: many plug-ins know it only after
  // setupProcessing.
  if (Error err = s->Start(kRate, settings.maxBlock)) return err;
  out->reportedLatency = s->Latency();
  if (Error err = s->Stop()) return err;
  const std::vector<hostlib::ParameterReport> params = s->parameters();

  // Every figure that can be measured is kept: a gate silent at one level
  // still has harmonics at the others. Silent at every level, there is
  // nothing to show.
  out->passedThrough = true;
  bool anySound = false;
  for (double f : HarmonicFrequencies()) {
    for (double level : HarmonicLevels()) {
      Harmonics h;
      bool same = false;
      in.what = Sprintf("harmonics at %v Hz, %v dBFS", f, level);
      if (Error err = harmonics(in, f, level, &h, &same)) return Errorf("%s: %w", in.what, err);
      out->passedThrough = out->passedThrough && same;
      anySound = anySound || !h.silent;
      out->harmonics.push_back(h);
    }
  }
  if (!anySound) return Errorf("harmonics at %v Hz, %v dBFS: %w", HarmonicFrequencies()[0], HarmonicLevels()[0], silent());
  if (out->passedThrough) out->warnings.push_back(kPassedThrough);

  if (Error err = transferCurve(in, &out->transfer)) return Errorf("transfer curve: %w", err);

  // The small-signal response, at a level far enough above the output for
  // silence that taking that away leaves the response alone. A steady DC
  // goes away exactly; noise and a DC still settling do not: they set the level.
  Idle quiet;
  in.what = "the output for silence";
  if (Error err = idle(in, {}, &quiet)) return Errorf("output for silence: %w", err);
  out->idleDc = quiet.dc;
  out->idleNoise = quiet.noise;
  const double idleLevel = std::max(std::fabs(quiet.drift), quiet.noise);
  const double levelDbfs = std::ceil(db(std::clamp(idleLevel * kAboveIdle, kQuietest, kLoudest)));
  out->responseLevelDbfs = levelDbfs;
  const double peak = std::pow(10, levelDbfs / 20);
  std::vector<Complex> H;
  in.what = "the small-signal response";
  if (Error err = transfer(in, {}, peak, quiet, &H)) {
    if (err.Message() != silent().Message()) return Errorf("small-signal response: %w", err);
    out->responseSilent = true;
    out->warnings.push_back(Sprintf("the small-signal response is silent: a %v dBFS multisine comes out as exactly 0 "
                                    "(a gate or an expander closed)",
                                    levelDbfs));
  }
  if (!out->responseSilent) {
    out->response = points(H);
    out->responseExtremes = extremes(H);
    const std::vector<double> h = inverse(H);
    out->impulse.assign(h.begin(), h.begin() + 256);
    const int64_t at = std::max_element(h.begin(), h.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }) - h.begin();
    out->measuredLatency = static_cast<int64_t>(in.latency) + (at > kFftSize / 2 ? at - kFftSize : at);
  }
  if (idleLevel * kAboveIdle > kLoudest) {
    out->warnings.push_back(Sprintf("the output for silence (noise %.3g RMS, DC drifting by %.3g) is within %v dB "
                                    "of the response's %v dBFS: its small-signal response is uncertain",
                                    quiet.noise, quiet.drift, std::round(db(peak / idleLevel)), levelDbfs));
  }
  for (double f : {100.0, 1000.0, 10000.0}) {
    if (out->responseSilent) break;
    SineCheck c;
    c.frequency = f;
    c.responseDb = db(std::abs(H[static_cast<size_t>(binOf(f))]));
    in.what = Sprintf("the small-signal sine at %v Hz", f);
    if (Error err = sineGain(in, f, peak, quiet, &c.sineDb)) return Errorf("small-signal sine at %v Hz: %w", f, err);
    if (std::fabs(c.responseDb - c.sineDb) > kSineTolerance) {
      out->warnings.push_back(Sprintf("the small-signal response at %v Hz (%.2f dB) and a %v dBFS sine there "
                                      "(%.2f dB) disagree by more than %v dB",
                                      f, c.responseDb, levelDbfs, c.sineDb, kSineTolerance));
    }
    out->sineChecks.push_back(c);
  }

  for (const auto& p : params) {
    if (!continuous(p)) continue;
    Sweep sw;
    sw.parameter = p.title;
    for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      const std::vector<Setting> change = {{p.id, v}};
      std::vector<ResponsePoint> curve;
      const std::string text = s->ValueText(p.id, v);
      std::string setting = text.empty() ? Sprintf("%v", v) : p.units.empty() ? text : text + " " + p.units;
      in.what = Sprintf("the response at %s %s", p.title, setting);
      Idle q;
      Error err = idle(in, change, &q);
      if (!err) err = transfer(in, change, peak, q, &H);
      if (err && err.Message() == silent().Message()) {
        setting += " (silent)";
      } else if (err) {
        return Errorf("response across %q: %w", p.title, err);
      } else {
        curve = points(H);
      }
      sw.settings.push_back(setting);
      sw.curves.push_back(std::move(curve));
      sw.latencies.push_back(in.latency);
    }
    out->sweeps.push_back(std::move(sw));
  }

  in.what = "the aliasing";
  if (Error err = aliasing(in, &out->aliasing)) return Errorf("aliasing: %w", err);
  if (std::isnan(out->aliasing.aliasedDbc)) {
    out->warnings.push_back(Sprintf("aliasing: a %v Hz sine at %v dBFS comes out as exactly 0", out->aliasing.frequency,
                                    out->aliasing.levelDbfs));
  }
  noteLatencyMoves(out->latencyMoves, &out->warnings);
  return Error();
}

}  // namespace corvex::cli::analysis
