// What corvex analyze measures on one class, as an engineer measures a
// saturator: harmonics and THD+N of coherent sines, the static transfer
// curve, the small-signal response (from a small periodic multisine, at a
// level above the class's own noise and DC, checked against sines), that response
// across each continuous parameter's range, aliasing of a high sine, and
// latency. Each measurement runs on a fresh instance driven as a host does,
// its latency followed (analysis_run.h); the FFT is KISS FFT's header-only template in double.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "corvex/analysis_run.h"
#include "corvex/validate_checks.h"

namespace corvex::cli::analysis {

inline constexpr double kRate = 48000;
// One second: every bin a whole hertz, so each tone and its harmonics sit
// exactly on a bin.
inline constexpr int64_t kFftSize = 48000;
inline constexpr int kHighestHarmonic = 9;

struct Harmonics {
  bool silent = false;   // the output was exactly 0: the figures below are NaN
  double frequency = 0;  // exactly the one asked for
  double levelDbfs = 0;  // input peak
  std::vector<double> dbc;  // harmonics 2 to kHighestHarmonic, dB below the fundamental
  double gainDb = 0;     // fundamental out over in
  double thdDb = 0, thdnDb = 0;
};

struct ResponsePoint {
  double frequency = 0;
  double magnitudeDb = 0;
  double phaseDegrees = 0;  // latency removed
};

struct Sweep {
  std::string parameter;
  std::vector<std::string> settings;  // the value texts
  std::vector<std::vector<ResponsePoint>> curves;  // empty where the output is silent
  std::vector<uint32_t> latencies;  // what each setting was measured at: the plug-in's latency there
};

// The static transfer curve: one period of a full-scale sine at the
// candidate frequency of the highest THD (a curve shows most of its bend
// there), averaged over the analysed periods, against the input sine shifted
// to the output fundamental's phase (the filters' phase compensated, so the
// curve does not open into an ellipse), and its deviation from the best
// straight line through it.
struct Transfer {
  bool silent = false;  // the output's fundamental is 0: nothing below is measured
  double frequency = 0, levelDbfs = 0;
  std::vector<double> candidates, candidateThdDb;  // the frequencies tried and their THD
  double phaseDegrees = 0;  // the output fundamental's phase, taken out of the input drawn
  double gainDb = 0;        // the fit's slope: output over input
  double offset = 0;        // the fit's offset: the output's DC
  double deviationDb = 0;   // the largest deviation from the fit, dB re the fit's peak
  double deviationAt = 0;   // the input where it is
  // One period: the input drawn, the output, and output less the fit in
  // fractions of the fit's peak.
  std::vector<double> in, out, deviation;
};
// A curve whose deviation stays below this (dB re its fit's peak) is
// straight: what is left is rounding.
inline constexpr double kStraightDb = -100;

// How the plug-in's latency moved while measured (analysis_run.h).
struct LatencyMoves {
  int repeated = 0;     // measurements sent again: the latency changed under the signal
  int unsettled = 0;    // ... and changed again: aligned for the latency at their start
  int unannounced = 0;  // changes no restartComponent(kLatencyChanged) told of
  std::string first;    // the first: "harmonics at 100 Hz, -24 dBFS (0 to 64 samples)"
  int32_t otherRestarts = 0;  // kReloadComponent, kIoChanged asked for (not followed)
};

// The small-signal response at one frequency against a sine there.
struct SineCheck {
  double frequency = 0, responseDb = 0, sineDb = 0;
};

struct Aliasing {
  double frequency = 0, levelDbfs = 0;
  double aliasedDbc = 0;  // all harmonics above Nyquist, folded back
  double worstDbc = 0, worstFrequency = 0;  // the largest folded product
  std::vector<double> spectrumFrequency, spectrumDbc;
};

// How the instance is driven: blocks of `block` samples under a maximum of
// `maxBlock`, as a host announces and sends them. Some plug-ins do their
// work only in blocks of the announced maximum and pass the rest through.
struct Settings {
  int32_t block = 512;
  int32_t maxBlock = 512;
};

// The largest and smallest magnitude of a response over 20 Hz to 20 kHz,
// every bin looked at.
struct Extremes {
  double highDb = 0, highAt = 0, lowDb = 0, lowAt = 0;
};

struct Result {
  std::string className;
  Settings settings;
  uint32_t reportedLatency = 0;
  int64_t measuredLatency = -1;  // the impulse response's peak; -1 when the response is silent
  // Every sine came out as it went in (within -140 dB): nothing was processed.
  bool passedThrough = false;
  bool responseSilent = false;  // the small-signal multisine came out as exactly 0
  Extremes responseExtremes;
  std::vector<Harmonics> harmonics;  // levels x frequencies
  Transfer transfer;
  LatencyMoves latencyMoves;
  // 20 Hz to 20 kHz: per 1/200 decade the measured bins of the largest and
  // smallest magnitude there (every bin where bins are sparser), so a narrow
  // peak or notch is drawn at its measured height.
  std::vector<ResponsePoint> response;
  double responseLevelDbfs = 0;  // the multisine's peak: -60 dBFS, or higher above noise and DC
  double idleDc = 0, idleNoise = 0;  // the output for silence: its mean and RMS about it
  std::vector<SineCheck> sineChecks;
  std::vector<std::string> warnings;
  std::vector<Sweep> sweeps;
  Aliasing aliasing;
  std::vector<double> impulse;  // the first samples after the latency, per unit impulse (from the response)
};

inline constexpr char kPassedThrough[] = "the output equals the input: the plug-in passed the signal through";

// The frequencies the harmonics are measured at, and the input levels.
const std::vector<double>& HarmonicFrequencies();
const std::vector<double>& HarmonicLevels();

Error Analyze(const validate::Target& t, const Settings& settings, Result* out);

}  // namespace corvex::cli::analysis
