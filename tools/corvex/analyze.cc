// corvex analyze BUNDLE [--class NAME|INDEX] [--out DIR]: measurements of a
// saturator (analysis.h) as figures and a short summary.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "corvex/analysis.h"
#include "corvex/block_size.h"
#include "corvex/class_choice.h"
#include "corvex/command.h"
#include "corvex/file_io.h"
#include "corvex/figure.h"
#include "corvex/json.h"
#include "corvex/output_file.h"
#include "hostlib/bundle.h"
#include "hostlib/factory.h"

namespace corvex::cli {
namespace {

using analysis::Result;

// The text repeats values the code holds elsewhere, such as kRate, kHighestHarmonic and the
// defaults in runAnalyze, so a change to one of those needs a change here.
constexpr char kUsage[] =
    "usage: corvex analyze BUNDLE [--class NAME|INDEX] [--out DIR] [--block N] [--max-block N]\n"
    "\n"
    "Measures one class of the VST 3 bundle BUNDLE as a saturator, at 48 kHz on\n"
    "its first output channel, its reported latency removed from every measurement:\n"
    "harmonics 2 to 9, THD and THD+N (DC excluded) of sines at 100 Hz, 1 kHz and\n"
    "5 kHz and -24, -12, -6 and 0 dBFS (coherent 48000-point FFTs, 1 Hz per bin,\n"
    "after 16384 samples to settle); the static transfer curve (a full-scale sine\n"
    "at 50, 100 or 200 Hz, whichever has the highest THD, its periods averaged,\n"
    "against the input sine shifted to the output fundamental's phase, so a\n"
    "filter's phase does not open it into an ellipse; under it the output less\n"
    "the best straight line, in percent of that line's peak); the small-signal\n"
    "response, magnitude and phase, every bin's extreme drawn, from\n"
    "a periodic multisine at -60 dBFS peak (higher, up to -20 dBFS, when the\n"
    "output for silence needs it: that output is taken away first), checked\n"
    "against sines at 100 Hz, 1 kHz and 10 kHz (a WARN when they differ by more\n"
    "than 1 dB), and that response at five settings of every continuous parameter\n"
    "(a DC filter's or a damping control's effect, for example); aliasing of a\n"
    "15 kHz sine at -6 dBFS; latency, reported and measured; the impulse response.\n"
    "The plug-in runs as a host runs it, a fresh instance per measurement:\n"
    "setupProcessing announces a maximum block equal to the block sent, unless\n"
    "--max-block says otherwise; a swept setting goes in before the signal and\n"
    "the latency is read after it. A latency that changes while the signal runs\n"
    "(restartComponent(kLatencyChanged) or not) restarts the processing and the\n"
    "measurement, aligned for the new latency, with a warning. When every sine\n"
    "comes out as it went in, the summary says the plug-in passed the signal\n"
    "through; a level where the output is exactly 0 (a gate) is marked silent and\n"
    "the other figures are kept.\n"
    "\n"
    "DIR (default \"analysis\") receives summary.txt, summary.json and the figures\n"
    "as SVG (harmonics, thd, transfer, response, phase, aliasing, impulse and one\n"
    "sweep-N per parameter), each also as PNG when corvex was built with cairo.\n"
    "\n"
    "  --class NAME|INDEX  the class (default: the first audio module class)\n"
    "  --out DIR           where the files go (created if missing)\n"
    "  --block N           samples per process call (default 512)\n"
    "  --max-block N       the maximum block announced (default: the block)\n"
    "  --help              print this text\n";

// Returns the exit code so that a caller can report and leave in one statement. Errors after the
// command line has been read go through fail in runAnalyze instead, with a different code.
int usageError(std::FILE* err, const std::string& problem) {
  std::fprintf(err, "corvex analyze: %s\nsee 'corvex analyze --help'\n", problem.c_str());
  return kExitUsage;
}

constexpr double kResponseSpan = 96;  // dB a response figure shows under its top

// Formats with 0, 1 or 2 decimals, and with 3 for any other count. With two digits, -0.004 lies
// under the 0.005 limit and prints as "0.00"; NaN fails that comparison and reaches the formatter
// unchanged.
std::string fixed(double v, int digits = 2) {
  if (std::fabs(v) < 0.5 * std::pow(10.0, -digits)) v = 0;  // no "-0.00"
  return digits == 0 ? Sprintf("%.0f", v) : digits == 1 ? Sprintf("%.1f", v) : digits == 2 ? Sprintf("%.2f", v) : Sprintf("%.3f", v);
}

Error writeText(const std::string& path, const std::string& text) {
  return WriteWholeFile(path, text.data(), text.size());
}

// Widens the figure's value range to its data in steps of `step` (never
// narrower than the range it had), but not below `lowest` nor more than
// `span` under the top: a deep notch or a silent harmonic would squash the
// rest. What that cuts off is said on the figure.
void fitY(Figure* f, double step, double lowest, double span, const char* unit) {
  // The search starts from opposite infinities, so lo is still infinite afterwards when no series
  // holds a finite value. NaN and infinite points are skipped, or one silent harmonic would
  // stretch the axis without end.
  double lo = INFINITY, hi = -INFINITY;
  for (const auto& se : f->series) {
    for (double v : se.y) {
      if (!std::isfinite(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  // Nothing to fit: the figure keeps the range it was built with and gets no note.
  if (!std::isfinite(lo)) return;
  // With steps of 6, a highest value of 7.2 moves the top to 12. The 1e-9 keeps a value that sits
  // on a step, give or take rounding, from adding another step.
  f->yMax = std::max(f->yMax, std::ceil(hi / step - 1e-9) * step);
  f->yMin = std::min(f->yMin, std::floor(lo / step + 1e-9) * step);
  // The top must be settled before this line, as the span is measured down from it. For a response
  // with its top at 6 dB and a notch at -130 dB, the step above gives -132, and the 96 dB span
  // lifts that to -90, so the note is set.
  f->yMin = std::max({f->yMin, lowest, f->yMax - span});
  if (lo < f->yMin) f->note = Sprintf("values below %v%s are drawn at the bottom edge", f->yMin, unit);
}

// The smallest of 1, 2, 5 times a power of ten not below v (> 0).
double niceAbove(double v) {
  // For v = 0.03 the decade is 0.01; 0.01 and 0.02 are too small, so 0.05 is returned. A v of zero
  // or less has no usable logarithm, so callers must keep it positive.
  const double decade = std::pow(10, std::floor(std::log10(v)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    // The tolerance lets a value a rounding error above a step keep that step, so the result can
    // lie under v by one part in 1e9.
    if (m * decade >= v * (1 - 1e-9)) return m * decade;
  }
  return 10 * decade;
}

// A level in dB as a percentage, with the digits that show it.
std::string percent(double levelDb) {
  // An amplitude ratio, hence the division by 20: -40 dB gives 1 and -80 dB gives 0.01.
  const double v = 100 * std::pow(10, levelDb / 20);
  return Sprintf("%.3g", v);
}

std::vector<std::pair<std::string, Figure>> figures(const Result& r) {
  std::vector<std::pair<std::string, Figure>> out;
  const std::string who = r.className;
  {
    // The axis runs half a step past harmonics 2 and 9, so the outermost points do not sit on the
    // frame.
    Figure f{"Harmonics at 1 kHz: " + who, "harmonic", "dB below the fundamental", false, 1.5, 9.5, -160, 0, {}, "", {}};
    for (const auto& h : r.harmonics) {
      // Picks the 1 kHz results by nearness, within 10 Hz, rather than by comparing doubles for
      // equality.
      if (std::fabs(h.frequency - 1000) > 10 || h.silent) continue;
      Series s{Sprintf("%v dBFS", h.levelDbfs), {}, {}, false};
      for (size_t k = 0; k < h.dbc.size(); ++k) {
        // dbc starts at the second harmonic, so entry 0 is drawn at 2 and entry 7 at 9.
        s.x.push_back(static_cast<double>(k + 2));
        s.y.push_back(h.dbc[k]);
      }
      f.series.push_back(s);
    }
    // The span of 1e9 switches that limit off, which leaves -160 dB as the lower bound.
    fitY(&f, 20, -160, 1e9, " dB");
    out.emplace_back("harmonics", f);
  }
  {
    Figure f{"THD+N: " + who, "input level (dBFS)", "THD+N (dB)", false, -24, 0, -160, 0, {}, "", {}};
    // The results are a flat list over levels and frequencies; each turn of this loop gathers one
    // frequency's points into a line over the input level. Silent levels are left out, and a
    // frequency silent at all levels adds an empty series without a name.
    for (double freq : analysis::HarmonicFrequencies()) {
      Series s;
      for (const auto& h : r.harmonics) {
        if (std::fabs(h.frequency - freq) > freq * 0.01 || h.silent) continue;
        s.name = Sprintf("%v Hz", std::round(h.frequency));
        s.x.push_back(h.levelDbfs);
        s.y.push_back(h.thdnDb);
      }
      f.series.push_back(s);
    }
    fitY(&f, 20, -160, 1e9, " dB");
    out.emplace_back("thd", f);
  }
  {
    const analysis::Transfer& tc = r.transfer;
    Figure f{Sprintf("Transfer curve (%v Hz, %v dBFS): %s", tc.frequency, tc.levelDbfs, who),
             "input (at the output's phase)", "output", false, -1, 1, 0, 0, {}, "", {}};
    // Nothing else in a silent Transfer was measured, so the fit and the deviation must not be
    // read on this path.
    if (tc.silent) {
      f.note = "silent: the output's fundamental is exactly 0";
    } else {
      // The slope goes back from dB to a factor, and the line is drawn from its two ends at inputs
      // -1 and 1. A gain of 0.5 with an offset of 0.1 runs from -0.4 to 0.6.
      const double gain = std::pow(10, tc.gainDb / 20);
      f.series.push_back(Series{"output", tc.in, tc.out, false});
      f.series.push_back(Series{Sprintf("line, %s dB", fixed(tc.gainDb)), {-1, 1},
                                {tc.offset - gain, tc.offset + gain}, false});
      // This figure starts with an empty range at 0, so its height comes from the data alone:
      // outputs within 0.9 either way give an axis from -1 to 1.
      fitY(&f, 0.25, -1e9, 1e9, "");
      // The bend, magnified to fill its panel: in percent of the line's
      // peak, the scale on the axis; never finer than 0.01 % (-80 dB), so
      // rounding does not fill a straight curve's panel.
      Panel bend{"output - line, % of peak", 0, 0, {}, ""};
      Series d{"deviation", tc.in, {}, false};
      for (double v : tc.deviation) d.y.push_back(100 * v);
      // A deviation of -34 dB is about 1.995 %, which gives a panel of 2 % either way. The lower
      // limit of 0.01 also keeps the argument of niceAbove positive when the deviation is minus
      // infinity.
      const double span = niceAbove(std::max(100 * std::pow(10, tc.deviationDb / 20), 0.01));
      bend.yMin = -span;
      bend.yMax = span;
      bend.series.push_back(d);
      // Uses the same threshold as transferText and the "straight" field of summaryJson, so the
      // figure, the summary and the JSON agree on what counts as straight.
      bend.note = tc.deviationDb < analysis::kStraightDb
                      ? Sprintf("straight: the deviation from the line stays below %v dB of its peak (rounding)",
                                analysis::kStraightDb)
                      : Sprintf("the bend: at most %s dB of the line's peak (%s %%), at input %s", fixed(tc.deviationDb),
                                percent(tc.deviationDb), fixed(tc.deviationAt, 3));
      f.below.push_back(bend);
    }
    out.emplace_back("transfer", f);
  }
  // Shared by the response figure and the sweeps. An empty curve becomes a named series without
  // points, so a silent setting keeps its name in the figure.
  auto magnitude = [&](const std::vector<analysis::ResponsePoint>& pts, const std::string& name) {
    Series s{name, {}, {}, false};
    for (const auto& p : pts) {
      s.x.push_back(p.frequency);
      s.y.push_back(p.magnitudeDb);
    }
    return s;
  };
  {
    Figure f{"Small-signal response: " + who, "frequency (Hz)", "magnitude (dB)", true, 20, 20000, -24, 6, {}, "", {}};
    f.series.push_back(magnitude(r.response, Sprintf("%v dBFS multisine", r.responseLevelDbfs)));
    fitY(&f, 6, -1e9, kResponseSpan, " dB");
    // Set after fitY, which may write a note of its own into the same field.
    if (r.responseSilent) f.note = "silent: the output for this level is exactly 0";
    out.emplace_back("response", f);
    // The phase is not passed through fitY, so its axis stays at -180 to 180 degrees.
    Figure ph{"Small-signal phase: " + who, "frequency (Hz)", "phase (degrees)", true, 20, 20000, -180, 180, {}, "", {}};
    Series s{"latency removed", {}, {}, false};
    for (const auto& p : r.response) {
      s.x.push_back(p.frequency);
      s.y.push_back(p.phaseDegrees);
    }
    ph.series.push_back(s);
    if (r.responseSilent) ph.note = "silent: the output for this level is exactly 0";
    out.emplace_back("phase", ph);
  }
  for (size_t i = 0; i < r.sweeps.size(); ++i) {
    const auto& sw = r.sweeps[i];
    Figure f{sw.parameter + " across its range: " + who, "frequency (Hz)", "magnitude (dB)", true, 20, 20000, -24, 6, {}, "", {}};
    // Curves and settings are parallel lists: curve k was measured at setting k, and there must be
    // at least as many settings as curves.
    for (size_t k = 0; k < sw.curves.size(); ++k) f.series.push_back(magnitude(sw.curves[k], sw.settings[k]));
    fitY(&f, 6, -1e9, kResponseSpan, " dB");
    // Files are numbered from 1 in the order of the sweeps, so the text of a parameter's name does
    // not reach a path.
    out.emplace_back(Sprintf("sweep-%d", i + 1), f);
  }
  {
    const auto& a = r.aliasing;
    // Rounds to a tenth of a kilohertz for the title: 14987 Hz becomes 150 and then 15.
    Figure f{Sprintf("Spectrum of %v kHz at %v dBFS: %s", std::round(a.frequency / 100) / 10, a.levelDbfs, who),
             "frequency (Hz)", "dB re the fundamental", false, 0, analysis::kRate / 2, -180, 10, {}, "", {}};
    f.series.push_back(Series{"peaks", a.spectrumFrequency, a.spectrumDbc, false});
    fitY(&f, 10, -200, 1e9, " dB");
    out.emplace_back("aliasing", f);
  }
  {
    // The horizontal range is fixed at 256 samples, as fitY widens the vertical one alone.
    Figure f{"Impulse response (latency removed): " + who, "sample", "output per unit input", false, 0, 256, -0.5, 1.25, {}, "", {}};
    Series s{"from the response", {}, r.impulse, false};
    for (size_t i = 0; i < r.impulse.size(); ++i) s.x.push_back(static_cast<double>(i));
    f.series.push_back(s);
    fitY(&f, 0.25, -1e9, 1e9, "");
    out.emplace_back("impulse", f);
  }
  return out;
}

std::string transferText(const analysis::Transfer& tc) {
  std::string tried;
  for (size_t i = 0; i < tc.candidates.size(); ++i) {
    // A candidate whose THD is NaN had no output to measure; the JSON shows the same case as null.
    tried += Sprintf("%s%v Hz %s dB", i == 0 ? "" : ", ", tc.candidates[i],
                     std::isnan(tc.candidateThdDb[i]) ? std::string("silent") : fixed(tc.candidateThdDb[i]));
  }
  std::string s = Sprintf("Transfer curve at %v Hz, %v dBFS (the THD of a full-scale sine: %s), one period averaged "
                          "over the measured second, drawn against the input sine shifted to the output "
                          "fundamental's phase",
                          tc.frequency, tc.levelDbfs, tried);
  // Leaves before the phase and the fit are printed, since a fundamental of 0 has neither.
  // Otherwise the next line continues this same sentence with the phase in brackets.
  if (tc.silent) return s + ": silent (the output's fundamental is exactly 0)\n";
  s += Sprintf(" (%s degrees), so the filters' phase is compensated\n", fixed(tc.phaseDegrees));
  s += Sprintf("  best straight line: gain %s dB, offset %.3g\n", fixed(tc.gainDb), tc.offset);
  if (tc.deviationDb < analysis::kStraightDb) {
    return s + Sprintf("  straight: the largest deviation from the line is %s dB of its peak (rounding)\n",
                       fixed(tc.deviationDb));
  }
  return s + Sprintf("  the bend: the largest deviation from the line is %s dB of its peak (%s %%), at input %s\n",
                     fixed(tc.deviationDb), percent(tc.deviationDb), fixed(tc.deviationAt, 3));
}

// Builds the text that goes both to summary.txt and to standard output, so the two cannot differ.
std::string summaryText(const Result& r) {
  std::string s = Sprintf("%s at %v Hz, blocks of %d samples, maximum block %d\n\n", r.className, analysis::kRate,
                          r.settings.block, r.settings.maxBlock);
  if (r.passedThrough) s += Sprintf("%s\n\n", analysis::kPassedThrough);
  // A measured latency of 0 is a valid result, an impulse peak on the first sample; negative
  // values alone mean that none was found.
  s += r.measuredLatency >= 0
           ? Sprintf("Latency: %d samples reported, impulse peak at sample %d\n\n", r.reportedLatency, r.measuredLatency)
           : Sprintf("Latency: %d samples reported, not measured (the small-signal output is silent)\n\n",
                     r.reportedLatency);
  s += "Harmonics (dB below the fundamental), THD and THD+N (dB)\n";
  s += "  frequency  level    gain   H2       H3       H4       H5       THD      THD+N\n";
  for (const auto& h : r.harmonics) {
    if (h.silent) {
      s += Sprintf("  %s  %s  silent (the output is exactly 0)\n", fixed(h.frequency, 1), fixed(h.levelDbfs, 0));
      continue;
    }
    s += Sprintf("  %s  %s  %s", fixed(h.frequency, 1), fixed(h.levelDbfs, 0), fixed(h.gainDb));
    // The table has columns for harmonics 2 to 5, and the rest appear in the JSON. This needs at
    // least four entries in dbc; silent rows have already been skipped.
    for (size_t k = 0; k < 4; ++k) s += "  " + fixed(h.dbc[k]);
    s += Sprintf("  %s  %s\n", fixed(h.thdDb), fixed(h.thdnDb));
  }
  s += "\n" + transferText(r.transfer);
  s += Sprintf("\nSmall-signal response (a %v dBFS multisine; the output for silence: DC %.3g, noise %.3g RMS)\n",
               r.responseLevelDbfs, r.idleDc, r.idleNoise);
  if (r.responseSilent) s += "  silent: the output is exactly 0\n";
  // Prints the measured bin nearest to each of these frequencies, under the bin's own frequency,
  // because the stored response is thinned and may lack the exact one. Of two equally near bins
  // the earlier wins.
  for (double f : {20.0, 100.0, 1000.0, 10000.0, 20000.0}) {
    // Without this check, front() on an empty response would be undefined behaviour.
    if (r.response.empty()) break;
    const analysis::ResponsePoint* best = &r.response.front();
    for (const auto& p : r.response) {
      if (std::fabs(p.frequency - f) < std::fabs(best->frequency - f)) best = &p;
    }
    s += Sprintf("  %s Hz  %s dB  %s degrees\n", fixed(best->frequency, 1), fixed(best->magnitudeDb, 3),
                 fixed(best->phaseDegrees, 2));
  }
  if (!r.responseSilent) {
    const auto& e = r.responseExtremes;
    s += Sprintf("  highest %s dB at %s Hz, lowest %s dB at %s Hz (every bin from 20 Hz to 20 kHz)\n", fixed(e.highDb, 3),
                 fixed(e.highAt, 1), fixed(e.lowDb, 3), fixed(e.lowAt, 1));
  }
  for (const auto& c : r.sineChecks) {
    s += Sprintf("  %s Hz  %s dB, a sine there %s dB\n", fixed(c.frequency, 1), fixed(c.responseDb, 3), fixed(c.sineDb, 3));
  }
  s += Sprintf("\nAliasing of %s Hz at %v dBFS: %s dB in all, the largest product %s dB at %s Hz\n",
               fixed(r.aliasing.frequency, 1), r.aliasing.levelDbfs, fixed(r.aliasing.aliasedDbc),
               fixed(r.aliasing.worstDbc), fixed(r.aliasing.worstFrequency, 1));
  for (const auto& sw : r.sweeps) {
    // Every sweep must hold at least one setting, as front() and back() are read without a check.
    s += Sprintf("Swept: %s (%s)\n", sw.parameter, JsonQuote(sw.settings.front()) + " to " + JsonQuote(sw.settings.back()));
    // One differing setting is enough to list them all: with 64 reported and 64, 64, 128 measured,
    // the line shows all three, in the order of the settings.
    if (std::any_of(sw.latencies.begin(), sw.latencies.end(), [&](uint32_t l) { return l != r.reportedLatency; })) {
      std::string each;
      for (uint32_t l : sw.latencies) each += Sprintf("%s%d", each.empty() ? "" : ", ", l);
      s += Sprintf("  the latency follows it: %s samples, each setting measured aligned for its own\n", each);
    }
  }
  if (!r.warnings.empty()) s += "\n";
  for (const auto& w : r.warnings) s += "WARN " + w + "\n";
  return s;
}

// JSON has no NaN or infinity, so the figures of silent measurements become null. Measured doubles
// must pass through here, or one of them could make the whole file unreadable to a parser.
std::string number(double v) { return std::isfinite(v) ? Sprintf("%v", v) : "null"; }

// Response points as JSON objects, each on a line of its own after `indent`.
std::string pointsJson(const std::vector<analysis::ResponsePoint>& points, const char* indent) {
  // The comma goes in front of each point but the first, and indent brings its own line break. No
  // points give an empty string, which leaves a valid empty array around it.
  std::string s;
  for (size_t i = 0; i < points.size(); ++i) {
    const auto& p = points[i];
    s += Sprintf("%s%s{\"frequency\": %s, \"magnitude\": %s, \"phase\": %s}", i ? "," : "", indent, number(p.frequency),
                 number(p.magnitudeDb), number(p.phaseDegrees));
  }
  return s;
}

// Writes the JSON by hand in a fixed order, each piece closing the array or object that the piece
// before it left open, so moving one means moving its brackets as well. Names and other free text
// go through JsonQuote, measured values through number.
std::string summaryJson(const Result& r) {
  std::string s = Sprintf("{\n  \"class\": %s,\n  \"rate\": %v,\n  \"block\": %d,\n  \"maxBlock\": %d,\n"
                          "  \"passedThrough\": %s,\n  \"latency\": {\"reported\": %d, \"measured\": %s},\n",
                          JsonQuote(r.className), analysis::kRate, r.settings.block, r.settings.maxBlock,
                          r.passedThrough ? "true" : "false", r.reportedLatency,
                          r.measuredLatency >= 0 ? Sprintf("%d", r.measuredLatency) : std::string("null"));
  s += "  \"harmonics\": [";
  for (size_t i = 0; i < r.harmonics.size(); ++i) {
    const auto& h = r.harmonics[i];
    s += Sprintf("%s\n    {\"frequency\": %s, \"level\": %s, \"silent\": %s, \"gain\": %s, \"thd\": %s, \"thdn\": %s, "
                 "\"dbc\": [",
                 i ? "," : "", number(h.frequency), number(h.levelDbfs), h.silent ? "true" : "false", number(h.gainDb),
                 number(h.thdDb), number(h.thdnDb));
    for (size_t k = 0; k < h.dbc.size(); ++k) s += (k ? ", " : "") + number(h.dbc[k]);
    s += "]}";
  }
  const auto& e = r.responseExtremes;
  const analysis::Transfer& tc = r.transfer;
  s += Sprintf("\n  ],\n  \"transfer\": {\"frequency\": %s, \"level\": %s, \"silent\": %s, \"phase\": %s, \"gain\": %s, "
               "\"offset\": %s, \"deviation\": %s, \"deviationAt\": %s, \"straight\": %s, \"candidates\": [",
               number(tc.frequency), number(tc.levelDbfs), tc.silent ? "true" : "false", number(tc.phaseDegrees),
               number(tc.gainDb), number(tc.offset), number(tc.deviationDb), number(tc.deviationAt),
               !tc.silent && tc.deviationDb < analysis::kStraightDb ? "true" : "false");
  for (size_t i = 0; i < tc.candidates.size(); ++i) {
    s += Sprintf("%s{\"frequency\": %s, \"thd\": %s}", i ? ", " : "", number(tc.candidates[i]), number(tc.candidateThdDb[i]));
  }
  // transferPhase repeats the phase given inside transfer, from the same field. The extremes are
  // null for a silent response, as their default zeros would read as a flat 0 dB.
  s += Sprintf("]},\n  \"transferPhase\": %s,\n  \"responseLevel\": %s,\n  \"responseSilent\": %s,\n"
               "  \"responseExtremes\": %s,\n  \"idle\": {\"dc\": %s, \"noise\": %s},\n  \"sineChecks\": [",
               number(tc.phaseDegrees), number(r.responseLevelDbfs), r.responseSilent ? "true" : "false",
               r.responseSilent ? std::string("null")
                                : Sprintf("{\"high\": %s, \"highAt\": %s, \"low\": %s, \"lowAt\": %s}", number(e.highDb),
                                          number(e.highAt), number(e.lowDb), number(e.lowAt)),
               number(r.idleDc), number(r.idleNoise));
  for (size_t i = 0; i < r.sineChecks.size(); ++i) {
    const auto& c = r.sineChecks[i];
    s += Sprintf("%s\n    {\"at\": %s, \"response\": %s, \"sine\": %s}", i ? "," : "", number(c.frequency),
                 number(c.responseDb), number(c.sineDb));
  }
  s += "\n  ],\n  \"warnings\": [";
  for (size_t i = 0; i < r.warnings.size(); ++i) s += (i ? ", " : "") + JsonQuote(r.warnings[i]);
  s += "],\n  \"response\": [" + pointsJson(r.response, "\n    ");
  const auto& a = r.aliasing;
  s += Sprintf("\n  ],\n  \"aliasing\": {\"frequency\": %s, \"level\": %s, \"aliased\": %s, \"worst\": %s, "
               "\"worstFrequency\": %s},\n  \"sweeps\": [",
               number(a.frequency), number(a.levelDbfs), number(a.aliasedDbc), number(a.worstDbc), number(a.worstFrequency));
  for (size_t i = 0; i < r.sweeps.size(); ++i) {
    const auto& sw = r.sweeps[i];
    s += Sprintf("%s\n    {\"parameter\": %s, \"settings\": [", i ? "," : "", JsonQuote(sw.parameter));
    for (size_t k = 0; k < sw.settings.size(); ++k) s += (k ? ", " : "") + JsonQuote(sw.settings[k]);
    s += "], \"latencies\": [";
    for (size_t k = 0; k < sw.latencies.size(); ++k) s += Sprintf("%s%d", k ? ", " : "", sw.latencies[k]);
    s += "], \"curves\": [";
    // A silent setting's curve is written as an empty array rather than left out, so index k means
    // the same setting in settings, latencies and curves.
    for (size_t k = 0; k < sw.curves.size(); ++k) {
      s += Sprintf("%s\n      [%s\n      ]", k ? "," : "", pointsJson(sw.curves[k], "\n        "));
    }
    s += "\n    ]}";
  }
  return s + "\n  ]\n}\n";
}

// Reads the whole command line before it opens the bundle, so usage errors come without loading a
// plug-in. The directory is made after the measurements succeed, and the summary is printed once
// all files are written, so a failed run prints no figures on standard output.
int runAnalyze(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::string bundlePath, className, dir = "analysis";
  // A maxBlock of 0 marks that --max-block was not given; ChooseMaxBlock receives it together with
  // the block.
  int32_t block = 512, maxBlock = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Arguments are handled from left to right, so an error in front of --help is reported instead
    // of the help.
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, out);
      return kExitOk;
    } else if (a == "--block" || a == "--max-block") {
      if (i + 1 >= args.size()) return usageError(err, Sprintf("%s needs a value", a));
      if (Error e = ParseBlockSize(a, args[++i], a == "--block" ? &block : &maxBlock)) return usageError(err, e.Message());
    } else if (a == "--class" || a == "--out") {
      // The argument after the option is its value whatever it looks like, even with a leading
      // dash.
      if (i + 1 >= args.size()) return usageError(err, Sprintf("%s needs a value", a));
      (a == "--class" ? className : dir) = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      return usageError(err, Sprintf("unknown option %q", a));
    } else if (bundlePath.empty()) {
      bundlePath = a;
    } else {
      return usageError(err, Sprintf("unexpected argument %q", a));
    }
  }
  if (bundlePath.empty()) return usageError(err, "expected BUNDLE");
  analysis::Settings settings;
  settings.block = block;
  // Done after the loop because it needs both values, which makes the order of --block and
  // --max-block irrelevant.
  if (Error e = ChooseMaxBlock(block, maxBlock, &settings.maxBlock)) return usageError(err, e.Message());
  auto fail = [&](const Error& e) {
    std::fprintf(err, "corvex analyze: %s\n", e.Message().c_str());
    return kExitFailure;
  };
  std::unique_ptr<hostlib::Bundle> bundle;
  if (Error e = hostlib::Bundle::Open(bundlePath, &bundle)) return fail(e);
  std::vector<hostlib::ClassInfo> classes;
  if (Error e = hostlib::GetClasses(bundle->factory(), &classes)) return fail(e);
  size_t index = 0;
  if (Error e = ChooseClass(classes, className, &index)) return fail(e);
  Result r;
  // The target uses the bundle's factory, so the bundle must stay open until Analyze has returned.
  const validate::Target t{bundle->factory(), classes[index], validate::Level::kStandard};
  if (Error e = analysis::Analyze(t, settings, &r)) return fail(Errorf("class %q: %w", classes[index].name, e));
  if (Error e = MakeDirs(dir)) return fail(e);
  const std::string text = summaryText(r);
  if (Error e = writeText(dir + "/summary.txt", text)) return fail(e);
  if (Error e = writeText(dir + "/summary.json", summaryJson(r))) return fail(e);
  // Holds the first figure error. The loop breaks rather than returns, so that FinishPng runs
  // after a failed write as well as after a good one.
  Error written;
  for (const auto& [name, figure] : figures(r)) {
    if ((written = WriteSvg(figure, dir + "/" + name + ".svg"))) break;
    if (CanWritePng() && (written = WritePng(figure, dir + "/" + name + ".png"))) break;
  }
  FinishPng();
  if (written) return fail(written);
  std::fputs(text.c_str(), out);
  std::fprintf(out, "\nwrote %s\n", Quote(dir).c_str());
  // The warnings are also in the printed summary; here they reach the error stream too, and they
  // leave the exit code at success.
  for (const std::string& w : r.warnings) std::fprintf(err, "corvex analyze: warning: %s\n", w.c_str());
  return kExitOk;
}

}  // namespace

// The initialiser is positional: the name typed after corvex, a one-line description, the help
// text and the function to run.
const Command kAnalyzeCommand = {
    "analyze",
    "measure a saturator: harmonics, THD+N, transfer curve, response, aliasing",
    kUsage,
    runAnalyze,
};

}  // namespace corvex::cli
