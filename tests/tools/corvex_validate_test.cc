// corvex validate end to end: every Coilwarm edition passes, and each
// deliberately broken test class fails exactly the checks for its fault.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace corvex::testing {
namespace {

const std::string kTestplug = TESTPLUG_BUNDLE;
const std::string kCoilwarm = COILWARM_BUNDLE;

// The checks a --json report marks with `verdict`.
std::vector<std::string> checksWith(const std::string& json, const std::string& verdict) {
  const std::string key = "{\"check\": \"", marked = "\", \"verdict\": \"" + verdict + "\"";
  std::vector<std::string> checks;
  for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at)) {
    at += key.size();
    const size_t end = json.find('"', at);
    if (json.compare(end, marked.size(), marked) == 0) checks.push_back(json.substr(at, end - at));
  }
  return checks;
}

bool startsWithAny(const std::string& s, const std::vector<std::string>& prefixes) {
  for (const auto& p : prefixes) {
    if (s.rfind(p, 0) == 0) return true;
  }
  return false;
}

TEST(CorvexValidate, EveryCoilwarmEditionPasses) {
  const ToolOutcome r = RunCorvex({"validate", kCoilwarm, "--level", "quick", "--json"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(checksWith(r.out, "FAIL"), std::vector<std::string>()) << r.out;
  EXPECT_NE(r.out.find("\"index\": 4, \"name\": \"Coilwarm (Isolating Transformer)\""), std::string::npos) << r.out;
}

TEST(CorvexValidate, EachBrokenClassFailsItsOwnChecks) {
  struct Case {
    const char* cls;
    std::vector<std::string> failing;  // prefixes of the checks that must fail, and of no others
    bool needsWatch;
  };
  const Case cases[] = {
      {"Broken Allocates", {"audio thread allocations"}, true},
      {"Broken Locks", {"audio thread locks"}, true},
      {"Broken NaN At 88.2 kHz", {"process at 88200 Hz", "block sizes at 88200 Hz"}, false},
      {"Broken State Ignores Gain", {"state carries parameters"}, false},
      {"Broken Text Does Not Read Back", {"parameter texts"}, false},
      {"Broken Block Size Dependent", {"block sizes at ", "automation splits"}, false},
      // The crash costs its group only: the rates before it still report,
      // the other groups run.
      {"Broken Crashes At 96 kHz", {"processing"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    const ToolOutcome r =
        RunCorvex({"validate", kTestplug, "--class", c.cls, "--level", "quick", "--json"}, {"CORVEX_TESTPLUG=broken"});
    if (c.needsWatch && r.out.find("not checked: this build of corvex has no") != std::string::npos) {
      continue;  // sanitizer builds cannot watch allocations and locks
    }
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(checksWith(r.out, "PASS").size() > 20, true) << "the other checks ran\n" << r.out;
    const std::vector<std::string> failed = checksWith(r.out, "FAIL");
    for (const std::string& f : failed) EXPECT_TRUE(startsWithAny(f, c.failing)) << "unexpected FAIL " << f << "\n" << r.out;
    for (const std::string& want : c.failing) {
      bool seen = false;
      for (const std::string& f : failed) seen = seen || f.rfind(want, 0) == 0;
      EXPECT_TRUE(seen) << "no FAIL for " << want << "\n" << r.out;
    }
  }
}

TEST(CorvexValidate, TextReportAndCommandLine) {
  const ToolOutcome text = RunCorvex({"validate", kTestplug, "--class", "Testplug Level", "--level", "quick"},
                                     {"CORVEX_TESTPLUG=render"});
  EXPECT_EQ(text.status, 0) << text.out << text.err;
  EXPECT_NE(text.out.find("class 0 \"Testplug Level\"\n  PASS  interfaces: "), std::string::npos) << text.out;
  const std::string tail = " warnings, 0 failed\n";
  EXPECT_TRUE(text.out.size() > tail.size() && text.out.compare(text.out.size() - tail.size(), tail.size(), tail) == 0)
      << text.out;

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {{"validate"}, 2, "expected BUNDLE"},
      {{"validate", kCoilwarm, "--level", "fast"}, 2, "--level \"fast\": expected quick, standard or thorough"},
      {{"validate", kCoilwarm, "--class"}, 2, "--class needs a value"},
      {{"validate", kCoilwarm, "--class", "Nothing"}, 1, "unknown class \"Nothing\""},
      {{"validate", "/nonexistent.vst3"}, 1, "open bundle"},
  };
  for (const Case& c : cases) {
    const ToolOutcome r = RunCorvex(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  const ToolOutcome help = RunCorvex({"validate", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("raw futexes or spinning"), std::string::npos);
}

}  // namespace
}  // namespace corvex::testing
