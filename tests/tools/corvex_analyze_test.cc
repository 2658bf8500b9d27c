// corvex analyze end to end on test classes with a known answer: a pure
// cubic curve (its third harmonic, THD and folded aliasing to within
// 0.01 dB) and a one-pole lowpass (its response to within 0.01 dB and 0.1
// degree), plus the files it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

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

std::string analyze(const ScratchDir& dir, const char* cls) {
  const ToolOutcome r =
      RunCorvex({"analyze", kTestplug, "--class", cls, "--out", dir.path()}, {"CORVEX_TESTPLUG=analysis"});
  EXPECT_EQ(r.status, 0) << r.err;
  return ReadBytes(dir.path() + "/summary.json");
}

TEST(CorvexAnalyze, CubicCurveGivesItsThirdHarmonic) {
  ScratchDir dir;
  const std::string json = analyze(dir, "Testplug Cubic");
  int seen = 0;
  for (const std::string& h : objects(json.substr(0, json.find("\"response\"")), "{\"frequency\": ")) {
    ++seen;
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
  EXPECT_NEAR(field(aliasing[0], "worstFrequency"), 3000, 1);
}

TEST(CorvexAnalyze, OnePoleLowpassGivesItsResponse) {
  ScratchDir dir;
  const std::string json = analyze(dir, "Testplug Lowpass");
  const double rate = 48000, a = std::exp(-2 * M_PI * 1000 / rate);
  int seen = 0;
  for (const std::string& p : objects(json.substr(json.find("\"response\"")), "{\"frequency\": ")) {
    if (p.find("\"magnitude\"") == std::string::npos) break;
    ++seen;
    const double w = 2 * M_PI * field(p, "frequency") / rate;
    // H = (1 - a) / (1 - a e^-jw)
    const double re = 1 - a * std::cos(w), im = a * std::sin(w);
    SCOPED_TRACE(p);
    EXPECT_NEAR(field(p, "magnitude"), 20 * std::log10((1 - a) / std::hypot(re, im)), kDbTolerance);
    EXPECT_NEAR(field(p, "phase"), -std::atan2(im, re) * 180 / M_PI, kPhaseTolerance);
  }
  EXPECT_GT(seen, 100);
  EXPECT_NE(json.find("\"sweeps\": [\"Cutoff\"]"), std::string::npos) << json;
  for (const char* figure : {"harmonics", "thd", "transfer", "response", "phase", "sweep-1", "aliasing", "impulse"}) {
    EXPECT_EQ(ReadBytes(dir.path() + "/" + figure + ".svg").rfind("<svg ", 0), 0u) << figure;
  }
  EXPECT_NE(ReadBytes(dir.path() + "/summary.txt").find("Testplug Lowpass at 48000 Hz"), std::string::npos);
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
