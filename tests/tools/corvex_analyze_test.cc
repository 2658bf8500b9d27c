// corvex analyze end to end on test classes with a known answer: a pure
// cubic curve (its third harmonic, THD and folded aliasing to within
// 0.01 dB) and a one-pole lowpass (its response to within 0.01 dB and 0.1
// degree), the lowpass again with latency, DC and noise (a valve stage's
// habits), a gate whose response a sine contradicts, a silent class, plus the
// files and figures it writes; the output for silence taken away and the
// level it sets, a latency that moves while measured, the transfer curve's
// bend from its best line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/format.h"
#include "tests/tools/test_dirs.h"
#include "tests/tools/tool_run.h"

namespace corvex::testing {
namespace {

const std::string kTestplug = TESTPLUG_BUNDLE;
constexpr double kDbTolerance = 0.01;
constexpr double kPhaseTolerance = 0.1;

// The objects of `json` that start with `first` ("{\"frequency\": "), each up
// to its closing brace.
std::vector<std::string> objects(const std::string& json, const std::string& first) {
  std::vector<std::string> found;
  for (size_t at = json.find(first); at != std::string::npos; at = json.find(first, at + 1)) {
    found.push_back(json.substr(at, json.find('}', at) - at + 1));
  }
  return found;
}

// The number after "KEY": in `object`.
double field(const std::string& object, const std::string& key) {
  const std::string k = "\"" + key + "\": ";
  const size_t at = object.find(k);
  EXPECT_NE(at, std::string::npos) << key << " in " << object;
  return at == std::string::npos ? NAN : std::strtod(object.c_str() + at + k.size(), nullptr);
}

// The numbers of the list after "KEY": [.
std::vector<double> list(const std::string& object, const std::string& key) {
  std::vector<double> v;
  const size_t open = object.find("\"" + key + "\": [");
  if (open == std::string::npos) return v;
  const char* p = object.c_str() + object.find('[', open) + 1;
  while (*p != ']' && *p != 0) {
    char* end = nullptr;
    v.push_back(std::strtod(p, &end));
    p = end;
    while (*p == ',' || *p == ' ') ++p;
  }
  return v;
}

std::string analyze(const ScratchDir& dir, const char* cls, std::vector<std::string> env = {}) {
  env.push_back("CORVEX_TESTPLUG=analysis");
  const ToolOutcome r = RunCorvex({"analyze", kTestplug, "--class", cls, "--out", dir.path()}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  return ReadBytes(dir.path() + "/summary.json");
}

// The response points of `json`.
std::vector<std::string> responsePoints(const std::string& json) {
  std::vector<std::string> found;
  for (const std::string& p : objects(json.substr(json.find("\"response\": [")), "{\"frequency\": ")) {
    if (p.find("\"magnitude\"") == std::string::npos) break;
    found.push_back(p);
  }
  return found;
}

// The one-pole lowpass of the test classes at 1 kHz: H = (1 - a) / (1 - a e^-jw).
struct Lowpass {
  double magnitudeDb, phaseDegrees;
};
Lowpass lowpass(double frequency, double cutoff = 1000) {
  const double rate = 48000, a = std::exp(-2 * M_PI * cutoff / rate), w = 2 * M_PI * frequency / rate;
  const double re = 1 - a * std::cos(w), im = a * std::sin(w);
  return {20 * std::log10((1 - a) / std::hypot(re, im)), -std::atan2(im, re) * 180 / M_PI};
}

TEST(CorvexAnalyze, CubicCurveGivesItsThirdHarmonic) {
  ScratchDir dir;
  const std::string json = analyze(dir, "Testplug Cubic");
  int seen = 0;
  for (const std::string& h : objects(json.substr(0, json.find("\"transfer\": {")), "{\"frequency\": ")) {
    ++seen;
    // Each tone exactly where asked, so its harmonics sit on their bins.
    const double f = field(h, "frequency");
    EXPECT_TRUE(f == 100 || f == 1000 || f == 5000) << f;
    const double a = std::pow(10, field(h, "level") / 20);
    // y = x - x^3/3 on a sine of peak a: fundamental a - a^3/4, third harmonic a^3/12.
    const double h3 = 20 * std::log10((a * a * a / 12) / (a - a * a * a / 4));
    const double gain = 20 * std::log10(1 - a * a / 4);
    SCOPED_TRACE(h);
    const std::vector<double> dbc = list(h, "dbc");
    ASSERT_EQ(dbc.size(), 8u);
    EXPECT_NEAR(dbc[1], h3, kDbTolerance);
    for (size_t k = 0; k < dbc.size(); ++k) {
      if (k != 1) {
        EXPECT_LT(dbc[k], -140);
      }
    }
    EXPECT_NEAR(field(h, "gain"), gain, kDbTolerance);
    EXPECT_NEAR(field(h, "thd"), h3, kDbTolerance);   // THD: the third harmonic alone
    EXPECT_NEAR(field(h, "thdn"), h3, kDbTolerance);  // THD+N: no noise above float rounding
  }
  EXPECT_EQ(seen, 12);  // three frequencies at four levels

  // 15 kHz at -6 dBFS: the third harmonic, 45 kHz, folds to 3 kHz.
  const std::vector<std::string> aliasing = objects(json, "\"aliasing\": {");
  ASSERT_EQ(aliasing.size(), 1u) << json;
  const double a = std::pow(10, -6 / 20.0);
  const double h3 = 20 * std::log10((a * a * a / 12) / (a - a * a * a / 4));
  EXPECT_NEAR(field(aliasing[0], "worst"), h3, kDbTolerance);
  EXPECT_NEAR(field(aliasing[0], "aliased"), h3, kDbTolerance);
  EXPECT_EQ(field(aliasing[0], "frequency"), 15000);
  EXPECT_EQ(field(aliasing[0], "worstFrequency"), 3000);
  // The transfer curve: static, so every candidate's THD is the same and
  // the lowest is drawn. Its best line has the fundamental's slope, 3/4, and
  // the curve bends from it by (x/4 - x^3/3) / (3/4): at most 1/9, at 0.5 and 1.
  const std::string transfer = objects(json, "\"transfer\": {").at(0);
  EXPECT_EQ(field(transfer, "frequency"), 50);
  EXPECT_NEAR(field(transfer, "gain"), 20 * std::log10(0.75), kDbTolerance);
  EXPECT_NEAR(field(transfer, "offset"), 0, 1e-9);
  EXPECT_NEAR(field(transfer, "phase"), 0, kPhaseTolerance);
  EXPECT_NEAR(field(transfer, "deviation"), 20 * std::log10(1 / 9.0), kDbTolerance);
  EXPECT_NE(transfer.find("\"straight\": false"), std::string::npos);
  const std::string figure = ReadBytes(dir.path() + "/transfer.svg");
  EXPECT_NE(figure.find(">output - line, % of peak</text>"), std::string::npos);
  EXPECT_NE(figure.find("the bend: at most -19.08 dB of the line's peak (11.1 %)"), std::string::npos);
  // The even harmonics are exactly zero: the figure says it cuts them off.
  EXPECT_NE(ReadBytes(dir.path() + "/harmonics.svg").find("values below -160 dB are drawn at the bottom edge"),
            std::string::npos);
}

TEST(CorvexAnalyze, OnePoleLowpassGivesItsResponse) {
  ScratchDir dir;
  const std::string json = analyze(dir, "Testplug Lowpass");
  const std::vector<std::string> points = responsePoints(json);
  for (const std::string& p : points) {
    const Lowpass want = lowpass(field(p, "frequency"));
    SCOPED_TRACE(p);
    EXPECT_NEAR(field(p, "magnitude"), want.magnitudeDb, kDbTolerance);
    EXPECT_NEAR(field(p, "phase"), want.phaseDegrees, kPhaseTolerance);
  }
  EXPECT_GT(points.size(), 100u);
  EXPECT_NE(json.find("\"responseLevel\": -60,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"warnings\": []"), std::string::npos) << json;
  // At a 100 Hz cutoff the lowpass is -42 dB at 20 kHz: the sweep's figure
  // reaches down to it (it used to stop at -24) and cuts nothing off.
  const std::string sweep = ReadBytes(dir.path() + "/sweep-1.svg");
  EXPECT_NE(sweep.find(">-40</text>"), std::string::npos);
  EXPECT_EQ(sweep.find("drawn at the bottom edge"), std::string::npos);
  // The sweep carries its curves, each the lowpass at its cutoff, labelled
  // with the plug-in's own texts.
  const size_t sweeps = json.find("\"sweeps\": [\n    {\"parameter\": \"Cutoff\", \"settings\": [\"100");
  ASSERT_NE(sweeps, std::string::npos) << json;
  const std::vector<std::string> swept = objects(json.substr(sweeps), "{\"frequency\": ");
  EXPECT_GT(swept.size(), 500u);
  ASSERT_FALSE(swept.empty());
  EXPECT_NEAR(field(swept[0], "magnitude"), lowpass(field(swept[0], "frequency"), 100).magnitudeDb, kDbTolerance);
  // The extremes over every bin: the lowpass is highest at 20 Hz, lowest at 20 kHz.
  const std::string extremes = objects(json, "\"responseExtremes\": {").at(0);
  EXPECT_EQ(field(extremes, "highAt"), 20);
  EXPECT_EQ(field(extremes, "lowAt"), 20000);
  EXPECT_NEAR(field(extremes, "low"), lowpass(20000).magnitudeDb, kDbTolerance);
  for (const char* figure : {"harmonics", "thd", "transfer", "response", "phase", "sweep-1", "aliasing", "impulse"}) {
    EXPECT_EQ(ReadBytes(dir.path() + "/" + figure + ".svg").rfind("<svg ", 0), 0u) << figure;
  }
  const std::string summary = ReadBytes(dir.path() + "/summary.txt");
  EXPECT_NE(summary.find("Testplug Lowpass at 48000 Hz"), std::string::npos);
  // A linear class: its transfer curve is straight, and said to be.
  EXPECT_NE(summary.find("  straight: the largest deviation from the line is -1"), std::string::npos) << summary;
  EXPECT_NE(ReadBytes(dir.path() + "/transfer.svg").find("straight: the deviation from the line stays below -100 dB"),
            std::string::npos);
}

// A plug-in whose latency follows the rate it is set up for (1 ms: 44
// samples before setupProcessing, 48 at the 48 kHz measured at): the
// latency read after setupProcessing, and the response flat once removed.
TEST(CorvexAnalyze, LatencyReadForTheRateMeasuredAt) {
  ScratchDir dir;
  const ToolOutcome r = RunCorvex({"analyze", FOREIGN_BUNDLE, "--class", "Foreign Latency", "--out", dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string json = ReadBytes(dir.path() + "/summary.json");
  EXPECT_NE(json.find("\"latency\": {\"reported\": 48, \"measured\": 48}"), std::string::npos) << json;
  int seen = 0;
  for (const std::string& p : objects(json.substr(json.find("\"response\"")), "{\"frequency\": ")) {
    if (p.find("\"magnitude\"") == std::string::npos) break;
    ++seen;
    SCOPED_TRACE(p);
    EXPECT_NEAR(field(p, "magnitude"), 20 * std::log10(0.5), kDbTolerance);  // the gain of 0.5
    EXPECT_NEAR(field(p, "phase"), 0, kPhaseTolerance);
  }
  EXPECT_GT(seen, 100);
}

// A lowpass late by 100 samples on a DC of -4e-6 with noise of 0.9e-6 RMS
// (each run's RMS off it by a little: 1e-6 would sit on a dB step) that no
// second run repeats (the DC and noise about the size of a -60 dBFS
// impulse's response): the tool measures above them, and its response and
// its sines agree with the known answer.
TEST(CorvexAnalyze, ResponseStandsAboveDcAndNoise) {
  ScratchDir dir;
  const std::string json = analyze(dir, "Testplug Tube", {"CORVEX_TESTPLUG_NOISE=0.9e-6"});
  EXPECT_NE(json.find("\"latency\": {\"reported\": 100, \"measured\": 100}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"responseLevel\": -40,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"warnings\": []"), std::string::npos) << json;
  const std::vector<std::string> points = responsePoints(json);
  for (const std::string& p : points) {
    const Lowpass want = lowpass(field(p, "frequency"));
    SCOPED_TRACE(p);
    // The points are each step's extreme bins, so the noise shows at its
    // widest where the response is lowest (-29 dB at 20 kHz).
    EXPECT_NEAR(field(p, "magnitude"), want.magnitudeDb + 20 * std::log10(0.5), 0.2);
    EXPECT_NEAR(field(p, "phase"), want.phaseDegrees, 1);  // latency taken out, in the right direction
  }
  EXPECT_GT(points.size(), 100u);
  const std::vector<std::string> checks = objects(json, "{\"at\": ");
  ASSERT_EQ(checks.size(), 3u) << json;
  for (const std::string& c : checks) {
    SCOPED_TRACE(c);
    const double want = lowpass(field(c, "at")).magnitudeDb + 20 * std::log10(0.5);
    EXPECT_NEAR(field(c, "response"), want, 0.1);
    EXPECT_NEAR(field(c, "sine"), want, 0.1);
  }
  // Down to -29 dB at 20 kHz: the figure's range follows.
  EXPECT_NE(ReadBytes(dir.path() + "/response.svg").find(">-30</text>"), std::string::npos);
}

// Latency longer than the settling time before each analysed window, and a
// large steady DC: every window lines up with its input (the gains are the
// lowpass's exactly), THD+N leaves the DC out, and a steady DC does not
// raise the response's level.
TEST(CorvexAnalyze, LatencyAndDcInEveryWindow) {
  ScratchDir dir;
  const std::string json =
      analyze(dir, "Testplug Tube", {"CORVEX_TESTPLUG_DELAY=20000", "CORVEX_TESTPLUG_DC=0.01", "CORVEX_TESTPLUG_NOISE=0"});
  EXPECT_NE(json.find("\"latency\": {\"reported\": 20000, \"measured\": 20000}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"responseLevel\": -60,"), std::string::npos) << json;
  int seen = 0;
  for (const std::string& h : objects(json.substr(0, json.find("\"transfer\": {")), "{\"frequency\": ")) {
    ++seen;
    SCOPED_TRACE(h);
    EXPECT_NEAR(field(h, "gain"), lowpass(field(h, "frequency")).magnitudeDb + 20 * std::log10(0.5), kDbTolerance);
    EXPECT_LT(field(h, "thdn"), -80);  // the DC alone would be above -20 dB
  }
  EXPECT_EQ(seen, 12);
  for (const std::string& p : responsePoints(json)) {
    const Lowpass want = lowpass(field(p, "frequency"));
    SCOPED_TRACE(p);
    EXPECT_NEAR(field(p, "magnitude"), want.magnitudeDb + 20 * std::log10(0.5), kDbTolerance);
    EXPECT_NEAR(field(p, "phase"), want.phaseDegrees, kPhaseTolerance);
  }
  const std::string summary = ReadBytes(dir.path() + "/summary.txt");
  EXPECT_NE(summary.find("Latency: 20000 samples reported, impulse peak at sample 20000"), std::string::npos);
  // The transfer curve is the output lined up with its input, not the
  // silence before it: the lowpass's gain and phase at its frequency, the
  // DC as its offset, straight.
  const std::string transfer = objects(json, "\"transfer\": {").at(0);
  const Lowpass at = lowpass(field(transfer, "frequency"));
  EXPECT_EQ(field(transfer, "frequency"), 50);
  EXPECT_NEAR(field(transfer, "gain"), at.magnitudeDb + 20 * std::log10(0.5), kDbTolerance) << transfer;
  EXPECT_NEAR(field(transfer, "phase"), at.phaseDegrees, kPhaseTolerance) << transfer;
  EXPECT_NEAR(field(transfer, "offset"), 0.01, 1e-6) << transfer;
  EXPECT_NE(transfer.find("\"straight\": true"), std::string::npos) << transfer;
}

// Where the response cannot be trusted the summary says why: a gate's
// "small-signal response" depends on the signal's shape (the multisine and
// the sines disagree); noise 20 dB under the loudest level the tool uses
// (and the sines contradict the response there too).
TEST(CorvexAnalyze, WarnsWhereTheResponseIsUncertain) {
  struct Case {
    const char* cls;
    std::vector<std::string> env;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"Testplug Gate",
       {},
       {"WARN the small-signal response at 100 Hz (", "WARN the small-signal response at 1000 Hz (",
        "WARN the small-signal response at 10000 Hz (", "disagree by more than 1 dB"}},
      {"Testplug Tube",
       {"CORVEX_TESTPLUG_NOISE=0.01"},
       {"WARN the output for silence (noise 0.0", "RMS, DC drifting by ",
        "is within 20 dB of the response's -20 dBFS: its small-signal response is uncertain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    ScratchDir dir;
    const std::string json = analyze(dir, c.cls, c.env);
    const std::string summary = ReadBytes(dir.path() + "/summary.txt");
    for (const std::string& w : c.warnings) EXPECT_NE(summary.find(w), std::string::npos) << w << "\n" << summary;
    EXPECT_EQ(json.find("\"warnings\": []"), std::string::npos) << json;
  }
}

// What the class puts out for silence is measured first: the small-signal
// response is measured that far above it (10^4 times the larger of its
// noise and its drift, the DC of the second half of the analysed samples
// less the first's), and that output is taken away from every response. A
// bias settling the same way in every instance drifts (its noise alone,
// the RMS about the mean, would give a lower level) and goes away exactly:
// the response is the lowpass's, up to the loudest level, where a drift
// within 80 dB of it is a warning.
TEST(CorvexAnalyze, IdleOutputIsTakenAwayAndSetsTheLevel) {
  struct Case {
    const char* settle;
    int level;
    bool uncertain;
  };
  const Case cases[] = {{"1e-6", -53, false}, {"4e-5", -21, false}, {"1e-2", -20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settle);
    ScratchDir dir;
    const std::string json = analyze(
        dir, "Testplug Tube",
        {"CORVEX_TESTPLUG_NOISE=0", "CORVEX_TESTPLUG_DC=0", std::string("CORVEX_TESTPLUG_SETTLE=") + c.settle});
    EXPECT_NE(json.find(Sprintf("\"responseLevel\": %d,", c.level)), std::string::npos) << json;
    const std::string summary = ReadBytes(dir.path() + "/summary.txt");
    EXPECT_EQ(summary.find("its small-signal response is uncertain") != std::string::npos, c.uncertain) << summary;
    if (c.uncertain) {
      EXPECT_NE(summary.find("RMS, DC drifting by -0.0022) is within 33 dB of the response's -20 dBFS"), std::string::npos);
    }
    const std::vector<std::string> points = responsePoints(json);
    EXPECT_GT(points.size(), 100u);
    for (const std::string& p : points) {
      SCOPED_TRACE(p);
      EXPECT_NEAR(field(p, "magnitude"), lowpass(field(p, "frequency")).magnitudeDb + 20 * std::log10(0.5), kDbTolerance);
    }
  }
}

// A lookahead whose latency follows its parameter: each setting of the
// sweep is measured aligned for its own latency (flat, no phase). A latency
// that moves under the signal: the measurement is sent again after a
// restart, aligned for the new one, and the summary and the terminal say
// so; one that moves in every activation is said not to be compensated.
TEST(CorvexAnalyze, FollowsTheLatencyWhileMeasuring) {
  struct Case {
    const char* move;
    const char* latencies;
    int64_t measured;
    std::vector<std::string> warnings;
    bool aligned;
  };
  const Case cases[] = {
      {"", "0, 250, 500, 750, 1000", 100, {}, true},
      {"once",
       "64, 314, 564, 814, 1064",
       164,
       {"the plug-in's latency changed while the signal ran, first in harmonics at 100 Hz, -24 dBFS (100 to 164 "
        "samples): 31 measurement(s) were sent again after restarting the processing, aligned for the new latency\n"},
       true},
      {"unannounced",
       "64, 314, 564, 814, 1064",
       164,
       {"aligned for the new latency (31 change(s) came without restartComponent(kLatencyChanged): a host would not "
        "have followed them)"},
       true},
      {"again",
       "0, 250, 500, 750, 1000",
       164,
       {"the plug-in's latency changed again when measured again (31 measurement(s), first in harmonics at 100 Hz, "
        "-24 dBFS (100 to 164 samples)): each is aligned for the latency at its start; a change mid-measurement is "
        "not compensated"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    ScratchDir dir;
    const ToolOutcome r = RunCorvex({"analyze", kTestplug, "--class", "Testplug Lookahead", "--out", dir.path()},
                                    {"CORVEX_TESTPLUG=analysis", std::string("CORVEX_TESTPLUG_MOVE=") + c.move});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = ReadBytes(dir.path() + "/summary.json");
    EXPECT_NE(json.find(Sprintf("\"latency\": {\"reported\": 100, \"measured\": %d}", c.measured)), std::string::npos)
        << json;
    EXPECT_NE(json.find(Sprintf("\"latencies\": [%s]", c.latencies)), std::string::npos) << json;
    // On the terminal and in the summary.
    for (const std::string& w : c.warnings) {
      EXPECT_NE(r.err.find(w), std::string::npos) << r.err;
      EXPECT_NE(r.out.find(w), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.err.find("corvex analyze: warning: the plug-in's latency changed") != std::string::npos,
              !c.warnings.empty())
        << r.err;
    if (!c.aligned) continue;
    // The response and every curve of the sweep: a pure delay, removed.
    int seen = 0;
    for (const std::string& p : objects(json.substr(json.find("\"response\": [")), "{\"frequency\": ")) {
      if (p.find("\"magnitude\"") == std::string::npos) continue;
      ++seen;
      SCOPED_TRACE(p);
      EXPECT_NEAR(field(p, "magnitude"), 0, kDbTolerance);
      EXPECT_NEAR(field(p, "phase"), 0, kPhaseTolerance);
    }
    EXPECT_GT(seen, 3000);
  }
}

// A convolver that works only in blocks of the announced maximum (and copies
// the rest through): analyzed as a host runs it, the maximum is the block
// and the response is the convolver's; announced larger, the tool says the
// signal passed through instead of reporting a flat response as if measured.
TEST(CorvexAnalyze, AnalyzedAsAHostRunsIt) {
  struct Case {
    std::vector<std::string> blocks;
    bool passedThrough;
  };
  const Case cases[] = {{{}, false}, {{"--block", "1000"}, false}, {{"--max-block", "4096"}, true}};
  for (const Case& c : cases) {
    ScratchDir dir;
    std::vector<std::string> args = {"analyze", kTestplug, "--class", "Testplug Block Convolver", "--out", dir.path()};
    args.insert(args.end(), c.blocks.begin(), c.blocks.end());
    SCOPED_TRACE(args.back());
    const ToolOutcome r = RunCorvex(args, {"CORVEX_TESTPLUG=analysis"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = ReadBytes(dir.path() + "/summary.json");
    const std::string line = "the output equals the input: the plug-in passed the signal through";
    EXPECT_EQ(r.out.find(line) != std::string::npos, c.passedThrough) << r.out;
    EXPECT_EQ(r.err.find("corvex analyze: warning: " + line) != std::string::npos, c.passedThrough) << r.err;
    EXPECT_NE(json.find(c.passedThrough ? "\"passedThrough\": true" : "\"passedThrough\": false"), std::string::npos);
    if (c.passedThrough) continue;
    // (1 + e^-jw) / 2: a zero at Nyquist.
    for (const std::string& p : responsePoints(json)) {
      const double w = 2 * M_PI * field(p, "frequency") / 48000;
      EXPECT_NEAR(field(p, "magnitude"), 20 * std::log10(std::cos(w / 2)), kDbTolerance) << p;
    }
  }
  const ToolOutcome above = RunCorvex({"analyze", kTestplug, "--block", "1024", "--max-block", "512"},
                                      {"CORVEX_TESTPLUG=analysis"});
  EXPECT_EQ(above.status, 2);
  EXPECT_NE(above.err.find("--block 1024 is above --max-block 512"), std::string::npos) << above.err;
}

// A gate closed for the small multisine and the quietest sines: the figures
// it could measure stay, the silent ones are marked, and it is a warning.
TEST(CorvexAnalyze, AGateKeepsWhatCouldBeMeasured) {
  ScratchDir dir;
  const ToolOutcome r = RunCorvex({"analyze", kTestplug, "--class", "Testplug Gate", "--out", dir.path()},
                                  {"CORVEX_TESTPLUG=analysis", "CORVEX_TESTPLUG_GATE=0.1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("corvex analyze: warning: the small-signal response is silent: a -60 dBFS multisine comes out "
                       "as exactly 0"),
            std::string::npos)
      << r.err;
  const std::string json = ReadBytes(dir.path() + "/summary.json");
  EXPECT_NE(json.find("\"responseSilent\": true"), std::string::npos);
  EXPECT_NE(json.find("\"latency\": {\"reported\": 0, \"measured\": null}"), std::string::npos);
  int silent = 0, measured = 0;
  for (const std::string& h : objects(json.substr(0, json.find("\"transfer\": {")), "{\"frequency\": ")) {
    const bool quiet = h.find("\"silent\": true") != std::string::npos;
    EXPECT_EQ(quiet, field(h, "level") == -24) << h;
    (quiet ? silent : measured) += 1;
    if (!quiet) {
      EXPECT_NEAR(field(h, "gain"), 0, 0.5) << h;
    }
  }
  EXPECT_EQ(silent, 3);
  EXPECT_EQ(measured, 9);
  EXPECT_NE(ReadBytes(dir.path() + "/summary.txt").find("  1000.0  -24  silent (the output is exactly 0)"),
            std::string::npos);
  EXPECT_NE(ReadBytes(dir.path() + "/response.svg").find("silent: the output for this level is exactly 0"),
            std::string::npos);
}

TEST(CorvexAnalyze, SilentOutputIsSaid) {
  ScratchDir dir;
  const ToolOutcome r = RunCorvex({"analyze", kTestplug, "--class", "Testplug Silent", "--out", dir.path()},
                                  {"CORVEX_TESTPLUG=analysis"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "corvex analyze: class \"Testplug Silent\": harmonics at 100 Hz, -24 dBFS: the output is silent\n");
}

TEST(CorvexAnalyze, CommandLineErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {{"analyze"}, 2, "expected BUNDLE"},
      {{"analyze", kTestplug, "--out"}, 2, "--out needs a value"},
      {{"analyze", kTestplug, "--class", "Nothing"}, 1, "unknown class \"Nothing\""},
  };
  for (const Case& c : cases) {
    const ToolOutcome r = RunCorvex(c.args, {"CORVEX_TESTPLUG=analysis"});
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// --out creates every missing folder, as `mkdir -p` does.
TEST(CorvexAnalyze, OutCreatesItsParentFolders) {
  ScratchDir dir;
  const std::string out = dir.path() + "/out/demo/analysis/cubic";
  ToolOutcome r = RunCorvex({"analyze", kTestplug, "--class", "Testplug Cubic", "--out", out},
                            {"CORVEX_TESTPLUG=analysis"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadBytes(out + "/summary.txt").find("Testplug Cubic"), std::string::npos);
  const std::string file = dir.WriteFile("file", "x");
  r = RunCorvex({"analyze", kTestplug, "--class", "Testplug Cubic", "--out", file + "/sub"},
                {"CORVEX_TESTPLUG=analysis"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "corvex analyze: cannot create \"" + file + "\": not a directory\n");
}

}  // namespace
}  // namespace corvex::testing
