// corvex analyze end to end on test classes with a known answer: a pure
// cubic curve (its third harmonic, THD and folded aliasing to within
// 0.01 dB) and a one-pole lowpass (its response to within 0.01 dB and 0.1
// degree), plus the files it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "tests/tools/test_dirs.h"
#include "tests/tools/tool_run.h"

namespace corvex::testing {
namespace {

const std::string kTestplug = TESTPLUG_BUNDLE;
const std::string kNumber = "(-?[0-9.e+-]+)";
constexpr double kDbTolerance = 0.01;
constexpr double kPhaseTolerance = 0.1;

std::vector<double> numbers(const std::string& list) {
  std::vector<double> v;
  const std::regex n(kNumber);
  for (auto it = std::sregex_iterator(list.begin(), list.end(), n); it != std::sregex_iterator(); ++it) {
    v.push_back(std::stod((*it)[1]));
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
  const std::regex entry("\\{\"frequency\": " + kNumber + ", \"level\": " + kNumber + ", \"gain\": " + kNumber +
                         ", \"thd\": " + kNumber + ", \"thdn\": " + kNumber + ", \"dbc\": \\[([^\\]]*)\\]\\}");
  int seen = 0;
  for (auto it = std::sregex_iterator(json.begin(), json.end(), entry); it != std::sregex_iterator(); ++it, ++seen) {
    const auto& m = *it;
    const double a = std::pow(10, std::stod(m[2]) / 20);
    // y = x - x^3/3 on a sine of peak a: fundamental a - a^3/4, third harmonic a^3/12.
    const double h3 = 20 * std::log10((a * a * a / 12) / (a - a * a * a / 4));
    const double gain = 20 * std::log10(1 - a * a / 4);
    SCOPED_TRACE(m.str());
    const std::vector<double> dbc = numbers(m[6]);
    ASSERT_EQ(dbc.size(), 8u);
    EXPECT_NEAR(dbc[1], h3, kDbTolerance);
    for (size_t k = 0; k < dbc.size(); ++k) {
      if (k != 1) {
        EXPECT_LT(dbc[k], -140);
      }
    }
    EXPECT_NEAR(std::stod(m[3]), gain, kDbTolerance);
    EXPECT_NEAR(std::stod(m[4]), h3, kDbTolerance);  // THD: the third harmonic alone
    EXPECT_NEAR(std::stod(m[5]), h3, kDbTolerance);  // THD+N: no noise above float rounding
  }
  EXPECT_EQ(seen, 12);  // three frequencies at four levels

  // 15 kHz at -6 dBFS: the third harmonic, 45 kHz, folds to 3 kHz.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(json, m, std::regex("\"aliasing\": \\{\"frequency\": " + kNumber + ", \"level\": " +
                                                    kNumber + ", \"aliased\": " + kNumber + ", \"worst\": " + kNumber +
                                                    ", \"worstFrequency\": " + kNumber)));
  const double a = std::pow(10, -6 / 20.0);
  const double h3 = 20 * std::log10((a * a * a / 12) / (a - a * a * a / 4));
  EXPECT_NEAR(std::stod(m[4]), h3, kDbTolerance);
  EXPECT_NEAR(std::stod(m[3]), h3, kDbTolerance);
  EXPECT_NEAR(std::stod(m[5]), 3000, 1);
}

TEST(CorvexAnalyze, OnePoleLowpassGivesItsResponse) {
  ScratchDir dir;
  const std::string json = analyze(dir, "Testplug Lowpass");
  const double rate = 48000, a = std::exp(-2 * M_PI * 1000 / rate);
  const std::regex point("\\{\"frequency\": " + kNumber + ", \"magnitude\": " + kNumber + ", \"phase\": " + kNumber + "\\}");
  int seen = 0;
  for (auto it = std::sregex_iterator(json.begin(), json.end(), point); it != std::sregex_iterator(); ++it, ++seen) {
    const auto& m = *it;
    const double w = 2 * M_PI * std::stod(m[1]) / rate;
    // H = (1 - a) / (1 - a e^-jw)
    const double re = 1 - a * std::cos(w), im = a * std::sin(w);
    SCOPED_TRACE(m.str());
    EXPECT_NEAR(std::stod(m[2]), 20 * std::log10((1 - a) / std::hypot(re, im)), kDbTolerance);
    EXPECT_NEAR(std::stod(m[3]), -std::atan2(im, re) * 180 / M_PI, kPhaseTolerance);
  }
  EXPECT_GT(seen, 100);
  EXPECT_NE(json.find("\"sweeps\": [\"Cutoff\"]"), std::string::npos) << json;
  for (const char* figure : {"harmonics", "thd", "transfer", "response", "phase", "sweep-1", "aliasing", "impulse"}) {
    EXPECT_EQ(ReadBytes(dir.path() + "/" + figure + ".svg").rfind("<svg ", 0), 0u) << figure;
  }
  EXPECT_NE(ReadBytes(dir.path() + "/summary.txt").find("Testplug Lowpass at 48000 Hz"), std::string::npos);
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

}  // namespace
}  // namespace corvex::testing
