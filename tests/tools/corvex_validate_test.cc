// corvex validate end to end: every Coilwarm edition passes, and each
// deliberately broken test class fails exactly the checks for its fault.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/test_dirs.h"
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

// The text of "KEY": "..." in `object` (escapes kept), empty when absent.
std::string stringField(const std::string& object, const std::string& key) {
  const std::string open = "\"" + key + "\": \"";
  size_t at = object.find(open);
  if (at == std::string::npos) return "";
  at += open.size();
  size_t end = at;
  while (end < object.size() && !(object[end] == '"' && object[end - 1] != '\\')) ++end;
  return object.substr(at, end - at);
}

// The objects of a JSON text that start with `start`, each up to its line's end.
std::vector<std::string> linesStarting(const std::string& json, const std::string& start) {
  std::vector<std::string> out;
  for (size_t at = json.find(start); at != std::string::npos; at = json.find(start, at + 1)) {
    out.push_back(json.substr(at, json.find('\n', at) - at));
  }
  return out;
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
  EXPECT_NE(r.out.find("{\"check\": \"moduleinfo.json\", \"verdict\": \"PASS\", \"reason\": \"agrees with the factory (5 classes)\"}"),
            std::string::npos)
      << r.out;
}

// moduleinfo.json against the factory: the test bundle's own agrees; a
// copy with a renamed class, a class left out, one the factory lacks and
// another vendor names each; one that does not parse says where.
TEST(CorvexValidate, ModuleInfoAgainstTheFactory) {
  ScratchDir dir;
  const std::string bundle = dir.path() + "/Testplug.vst3";
  ASSERT_EQ(::mkdir(bundle.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((bundle + "/Contents").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((bundle + "/Contents/x86_64-linux").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((bundle + "/Contents/Resources").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(TESTPLUG_REAL_BUNDLE "/Contents/x86_64-linux/Testplug.so",
                      (bundle + "/Contents/x86_64-linux/Testplug.so").c_str()),
            0);
  const std::string original = ReadBytes(TESTPLUG_REAL_BUNDLE "/Contents/Resources/moduleinfo.json");
  auto moduleInfoFinding = [&](const std::string& file) {
    dir.WriteFile("Testplug.vst3/Contents/Resources/moduleinfo.json", file);
    const ToolOutcome r = RunCorvex({"validate", bundle, "--class", "Testplug Plain", "--level", "quick", "--json"}, {"CORVEX_TESTPLUG="});
    const ToolOutcome info = RunCorvex({"info", bundle}, {"CORVEX_TESTPLUG="});
    const std::vector<std::string> lines = linesStarting(r.out, "{\"check\": \"moduleinfo.json\"");
    EXPECT_EQ(lines.size(), 1u) << r.out;
    const std::string reason = lines.empty() ? "" : stringField(lines[0], "reason");
    // info shows the same comparison.
    EXPECT_NE(info.out.find("moduleinfo.json  "), std::string::npos) << info.out;
    return std::make_pair(lines.empty() ? "" : stringField(lines[0], "verdict"), reason);
  };
  EXPECT_EQ(moduleInfoFinding(original), std::make_pair(std::string("PASS"), std::string("agrees with the factory (9 classes)")));

  std::string doctored = original;
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = doctored.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    doctored.replace(at, from.size(), to);
  };
  replace("\"Vendor\": \"Corvex Tests\",\n    \"URL\"", "\"Vendor\": \"Someone Else\",\n    \"URL\"");
  replace("\"Name\": \"Testplug Plain\"", "\"Name\": \"Testplug Plane\"");
  replace("\"CID\": \"992BDBD1276F4A4A8B7DF56F3D850563\"", "\"CID\": \"00000000000000000000000000000001\"");
  const auto [verdict, reason] = moduleInfoFinding(doctored);
  EXPECT_EQ(verdict, "FAIL");
  for (const char* part : {"disagrees with the factory: ", "factory vendor \\\"Someone Else\\\", the factory says \\\"Corvex Tests\\\"",
                           "name \\\"Testplug Plane\\\", the factory says \\\"Testplug Plain\\\"",
                           "class \\\"Testplug Fault On Create\\\" (992BDBD1276F4A4A8B7DF56F3D850563) is not in the file",
                           "the file lists \\\"Testplug Fault On Create\\\" (00000000000000000000000000000001), which the "
                           "factory does not offer"}) {
    EXPECT_NE(reason.find(part), std::string::npos) << part << "\n" << reason;
  }
  EXPECT_EQ(moduleInfoFinding("{\"Classes\": [\n  {\"CID\": }\n]}"),
            std::make_pair(std::string("FAIL"), std::string("does not parse: line 2, column 11: unexpected \\\"}\\\"")));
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
      {"Broken State Ignores Gain", {"state carries parameters", "state in a host's order"}, false},
      {"Broken Text Does Not Read Back", {"parameter texts"}, false},
      {"Broken Block Size Dependent", {"block sizes at ", "automation splits"}, false},
      // The crash costs its group only: the rates before it still report,
      // the other groups run.
      {"Broken Crashes At 96 kHz", {"processing"}, false},
      // A value taken up only when a process call changes it: a state
      // loaded anywhere a host loads one keeps the old sound.
      {"Broken State Needs A Change", {"state in a host's order"}, false},
      {"Broken Longer Than Its Tail", {"tail"}, false},
      {"Broken Starts Off Its Default", {"defaults"}, false},
      // Dry in blocks shorter than the maximum, and an abort above 8192 that
      // costs its own check only.
      {"Broken Wet At The Maximum Only", {"block sizes at ", "maximum block 8192", "maximum block 16384",
                                          "maximum block 1000"}, false},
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

// Each signal is lengthened by the latency, so the comparisons see output
// and not the delay's silence: faults behind a latency just under, at and
// just over the quick level's 0.1 s (4800 samples at 48 kHz; the broken
// classes keep it in milliseconds at every rate) and over the state check's
// 4096 samples are found, a class without faults passes with those
// latencies, and a change heard as much later as the latency is on time.
TEST(CorvexValidate, SignalLengthAgainstALatencyNearIt) {
  const std::vector<std::string> blockSizes = {"block sizes at 44100 Hz", "block sizes at 48000 Hz",
                                               "block sizes at 88200 Hz", "block sizes at 96000 Hz",
                                               "block sizes at 192000 Hz", "automation splits"};
  struct Case {
    const char* scenario;
    const char* cls;
    int latency;
    std::vector<std::string> failing;  // exactly these checks FAIL
  };
  const Case cases[] = {
      {"broken", "Broken Block Size Dependent", 4799, blockSizes},
      {"broken", "Broken Block Size Dependent", 4800, blockSizes},
      {"broken", "Broken Block Size Dependent", 4801, blockSizes},
      {"render", "Testplug Level", 4799, {}},
      {"render", "Testplug Level", 4800, {}},
      {"render", "Testplug Level", 4801, {}},
      {"broken", "Broken State Ignores Gain", 4800, {"state carries parameters", "state in a host's order"}},
      // What it makes enters its delay: a change comes out a block and more
      // after the point, as the latency says.
      {"broken", "Broken Text Does Not Read Back", 512, {"parameter texts"}},
      {"broken", "Broken Text Does Not Read Back", 700, {"parameter texts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + ", latency " + std::to_string(c.latency));
    const ToolOutcome r = RunCorvex({"validate", kTestplug, "--class", c.cls, "--level", "quick", "--json"},
                                    {std::string("CORVEX_TESTPLUG=") + c.scenario,
                                     "CORVEX_TESTPLUG_DELAY=" + std::to_string(c.latency)});
    EXPECT_EQ(r.status, c.failing.empty() ? 0 : 1) << r.out << r.err;
    std::vector<std::string> failed = checksWith(r.out, "FAIL"), want = c.failing;
    std::sort(failed.begin(), failed.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(failed, want) << r.out;
    if (c.failing.empty()) {
      // It passes with the latency, not without one.
      const ToolOutcome info = RunCorvex({"info", kTestplug}, {std::string("CORVEX_TESTPLUG=") + c.scenario,
                                                               "CORVEX_TESTPLUG_DELAY=" + std::to_string(c.latency)});
      EXPECT_NE(info.out.find("Latency   " + std::to_string(c.latency) + " samples"), std::string::npos) << info.out;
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

// A module with the habits of other frameworks (tests/testplug/
// foreign_module.cc): its factory crashes one past the last class, its
// controller throws one past the last parameter, answers setComponentState
// with kNotImplemented and learns values by message, its process aborts
// without the host's lists and transport, and writing its read-only meter
// aborts too. Each class adds one fault; each row is the verdict it gets.
TEST(CorvexValidate, ModuleWithOtherFrameworksHabits) {
  const std::string bundle = FOREIGN_BUNDLE;
  struct Case {
    const char* cls;
    std::vector<std::string> failing;  // prefixes of the checks that FAIL, and of no others
    std::vector<std::string> warning;  // prefixes of checks that must WARN (others may)
    bool needsWatch;
  };
  // Every class: the probes past the last class and parameter crash the
  // plug-in, a WARN at every level; the float-held gain is a WARN.
  const std::vector<std::string> always = {"robustness: parameter info", "parameter values"};
  const Case cases[] = {
      {"Foreign Gain", {}, always, false},
      {"Foreign Allocating Gain", {"audio thread allocations"}, always, true},
      // One allocation in the third call is as bad as one in every call.
      {"Foreign Allocates Once", {"audio thread allocations"}, always, true},
      {"Foreign Late Automation", {"automation timing", "state carries parameters"}, always, false},
      // 0.2 % louder in odd-sized blocks: about 5e-4 against blocks of 512.
      {"Foreign Slight Block Size", {"block sizes at "}, always, false},
      // Reactivation that keeps old state: heard once, a WARN.
      {"Foreign No Reset", {}, {"determinism"}, false},
      // A latency known only after setupProcessing, compensated everywhere.
      {"Foreign Latency", {}, always, false},
      // No text entry (kNotImplemented) is allowed.
      {"Foreign No Text Entry", {}, always, false},
      // A hidden proxy for a MIDI controller refuses host writes with
      // kInvalidArgument: an answer, not a lost value.
      {"Foreign MIDI Proxies", {}, always, false},
      // A value set in an editor reaches the component by message and a
      // loaded state keeps it silent: the project reopens with another sound.
      {"Foreign Room By Message", {"state in a host's order"}, always, false},
      // The first instance of a process is dry until a change: a track
      // duplicated from it plays wet, a project reopened with a changed value
      // plays dry.
      {"Foreign Dry Until Changed", {"state in a host's order"}, always, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    const ToolOutcome r = RunCorvex({"validate", bundle, "--class", c.cls, "--level", "quick", "--json"});
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
    if (c.needsWatch && r.out.find("not checked: this build of corvex has no") != std::string::npos) continue;
    EXPECT_EQ(r.status, c.failing.empty() ? 0 : 1) << r.out;
    EXPECT_EQ(r.err.find("foreign: "), std::string::npos) << "a host duty was missed\n" << r.err;
    const std::vector<std::string> failed = checksWith(r.out, "FAIL"), warned = checksWith(r.out, "WARN");
    for (const std::string& f : failed) EXPECT_TRUE(startsWithAny(f, c.failing)) << "unexpected FAIL " << f << "\n" << r.out;
    for (const std::string& want : c.failing) {
      EXPECT_TRUE(std::any_of(failed.begin(), failed.end(), [&](const std::string& f) { return f.rfind(want, 0) == 0; }))
          << "no FAIL for " << want << "\n" << r.out;
    }
    for (const std::string& want : c.warning) {
      EXPECT_TRUE(std::any_of(warned.begin(), warned.end(), [&](const std::string& f) { return f.rfind(want, 0) == 0; }))
          << "no WARN for " << want << "\n" << r.out;
    }
    // The crash one past the last class is reported for the module, named
    // by its input (a sanitizer build's runtime ends the child with a status
    // instead of the signal).
    const size_t classList = r.out.find("\"robustness: class list\", \"verdict\": \"WARN\", \"reason\": \"the ");
    ASSERT_NE(classList, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("during getClassInfo(22), one past the last class\"", classList), std::string::npos) << r.out;
    // The exception out of getParameterInfo is named, and the group after it ran.
    EXPECT_NE(r.out.find("during getParameterInfo one past the last parameter"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the plug-in threw an exception: parameter index"), std::string::npos) << r.out;
    if (std::string(c.cls) == "Foreign No Text Entry") {
      EXPECT_NE(r.out.find("not read back (getParamValueByString kNotImplemented): \\\"Gain\\\""), std::string::npos)
          << r.out;
    }
    if (std::string(c.cls) == "Foreign MIDI Proxies") {
      EXPECT_NE(r.out.find("setParamNormalized refused, the value kept: \\\"MIDI CC 1\\\" (kInvalidArgument)"),
                std::string::npos)
          << r.out;
    }
    if (std::string(c.cls) == "Foreign Dry Until Changed") {
      for (const char* part : {"the state of an untouched instance loaded before setupProcessing and after "
                               "setActive(true) in this process",
                               "the state of an edited instance loaded before setupProcessing, after setActive(true) and "
                               "between process calls in a fresh process sounds other"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
      }
    }
    if (std::string(c.cls) == "Foreign Allocating Gain") {
      // The culprit is the plug-in's own frame, not the C++ runtime's operator new.
      EXPECT_NE(r.out.find("in Foreign.so (foreign::scratchFor(int))"), std::string::npos) << r.out;
    }
  }
  // At thorough too the probes outside the contract are WARNs: no host
  // makes them in normal use.
  const ToolOutcome thorough = RunCorvex({"validate", bundle, "--class", "Foreign Gain", "--level", "thorough", "--json"});
  EXPECT_EQ(thorough.status, 0) << thorough.out;
  EXPECT_EQ(checksWith(thorough.out, "FAIL"), std::vector<std::string>()) << thorough.out;
  const std::vector<std::string> warned = checksWith(thorough.out, "WARN");
  for (const char* probe : {"robustness: class list", "robustness: parameter info"}) {
    EXPECT_NE(std::find(warned.begin(), warned.end(), probe), warned.end()) << probe;
  }
}

// The host duties on the same module: info lists the separate controller's
// parameters, and a render's saved state (which the controller hears of by
// message only) renders the same again.
TEST(CorvexValidate, ForeignModuleInfoAndStateRender) {
  const std::string bundle = FOREIGN_BUNDLE;
  const ToolOutcome info = RunCorvex({"info", bundle});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("\"Gain\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"Level\""), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find("Parameters  none"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"Out\"  2 channels  kStereo  kMain  flags kDefaultActive kIsControlVoltage"), std::string::npos)
      << info.out;
  ScratchDir scratch;
  const std::string in = scratch.path() + "/in.wav", a = scratch.path() + "/a.wav", b = scratch.path() + "/b.wav",
                    state = scratch.path() + "/gain.state";
  Audio tone{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, {}};
  for (int i = 0; i < 4800; ++i) tone.samples.insert(tone.samples.end(), 2, static_cast<float>(0.5 * std::sin(i * 0.05)));
  WriteAudio(in, tone);
  const ToolOutcome set = RunCorvex({"render", bundle, in, a, "--class", "Foreign Gain", "--set", "Gain=25", "--save-state",
                                     state, "--quiet"});
  ASSERT_EQ(set.status, 0) << set.err;
  const ToolOutcome loaded = RunCorvex({"render", bundle, in, b, "--class", "Foreign Gain", "--state", state, "--quiet"});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  const Audio outA = ReadAudio(a), outB = ReadAudio(b);
  EXPECT_EQ(outA.samples, outB.samples);
  ASSERT_GT(outA.samples.size(), 200u);
  EXPECT_NEAR(outA.samples[200], 0.25 * tone.samples[200], 1e-6);
}

// Plug-ins from another framework (Debian's zam-plugins; `scripts/setup.sh
// test` installs them): the tool neither crashes nor floods, every FAIL that
// remains is a fault of that plug-in (the table below), info lists the
// parameters of their separate controllers, and a render's saved state
// renders the same again.
TEST(CorvexValidate, PluginsFromAnotherFramework) {
  const std::string dir = "/usr/lib/vst3/";
  struct Bundle {
    const char* name;
    std::vector<std::string> failing;  // exactly these checks FAIL
  };
  const std::vector<std::string> allRates = {"block sizes at 44100 Hz", "block sizes at 48000 Hz", "block sizes at 88200 Hz",
                                             "block sizes at 96000 Hz", "block sizes at 192000 Hz"};
  // The convolvers refuse 44.1 kHz (their impulse is for 48 kHz) and pass it.
  std::vector<std::string> convolver(allRates.begin() + 1, allRates.end());
  std::vector<std::string> verb = convolver;
  // Its reverb runs only in blocks of the announced maximum (dry under any
  // larger one or one not a power of two), and it sounds long after the
  // tail of 0 it reports: a host cuts it off.
  verb.insert(verb.end(), {"tail", "maximum block 8192", "maximum block 16384", "maximum block 1000"});
  // The first instance a process sets up plays dry until a parameter
  // changes; its saved state loads wet: a project saved with it just
  // inserted reopens with another sound.
  std::vector<std::string> head = convolver;
  head.push_back("state in a host's order");
  std::vector<std::string> delay = allRates;
  delay.push_back("tail");  // its echoes outlast the tail of 0 it reports
  const Bundle bundles[] = {
      {"ZaMaximX2", {}}, {"ZaMultiComp", {}}, {"ZaMultiCompX2", {}}, {"ZamAutoSat", {}}, {"ZamComp", {}},
      // "Peak" reports default 0 and starts at 1; "Loop time" 160 ms and
      // starts at 1000: a host's reset to default changes the sound.
      {"ZamCompX2", {}}, {"ZamDelay", delay}, {"ZamDynamicEQ", {"defaults"}}, {"ZamEQ2", {}}, {"ZamGEQ31", {}},
      {"ZamGate", {}}, {"ZamGateX2", {}}, {"ZamGrains", {"defaults"}}, {"ZamHeadX2", head}, {"ZamPhono", {}},
      {"ZamTube", {}}, {"ZamVerb", verb},
  };
#if !defined(NDEBUG) || defined(__clang__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // It judges other people's plug-ins (about 40 s on two cores): the gcc
  // Release builds suffice.
  GTEST_SKIP() << "runs in gcc Release builds only";
#endif
  struct stat st{};
  if (::stat((dir + "ZamComp.vst3").c_str(), &st) != 0) {
    GTEST_SKIP() << "zam-plugins is not installed (scripts/setup.sh test installs it)";
  }
  ScratchDir scratch;
  const std::string in = scratch.path() + "/in.wav";
  Audio tone{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, {}};
  for (int i = 0; i < 24000; ++i) tone.samples.push_back(static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * i / 48000.0)));
  WriteAudio(in, tone);
  for (const Bundle& b : bundles) {
    SCOPED_TRACE(b.name);
    const std::string bundle = dir + b.name + ".vst3";
    const ToolOutcome v = RunCorvex({"validate", bundle, "--level", "standard", "--json"});
    ASSERT_TRUE(v.status == 0 || v.status == 1) << "status " << v.status << "\n" << v.err;
    EXPECT_EQ(v.status, b.failing.empty() ? 0 : 1);
    std::vector<std::string> failed = checksWith(v.out, "FAIL");
    std::vector<std::string> want = b.failing;
    std::sort(failed.begin(), failed.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(failed, want) << v.out;
    // A crash or a hang only where a probe went outside the contract.
    for (const std::string& f : linesStarting(v.out, "{\"check\": ")) {
      const std::string reason = stringField(f, "reason");
      if (reason.find("crashed the process") != std::string::npos || reason.find("did not finish") != std::string::npos) {
        EXPECT_EQ(stringField(f, "check").rfind("robustness: ", 0), 0u) << f;
      }
    }
    // The convolvers print a line for each instance at a rate other than
    // their impulse's (about 390 from ZamVerb): the tool passes them on and
    // does not multiply them.
    EXPECT_LT(std::count(v.err.begin(), v.err.end(), '\n'), 600) << "the plug-in's own messages flood\n" << v.err;

    const ToolOutcome info = RunCorvex({"info", bundle, "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    // The factory's second and third faces: sub-categories, vendor, version.
    EXPECT_NE(info.out.find("\"faces\": [\"IPluginFactory\", \"IPluginFactory2\", \"IPluginFactory3\"]"), std::string::npos);
    EXPECT_NE(info.out.find("\"classInfo2\": {\"subCategories\": \"Fx|"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"classInfoUnicode\": {\"name\": \"" + std::string(b.name) + "\""), std::string::npos);
    // The first parameter a user sets: automatable, not read-only, hidden or a program change.
    std::string set;
    std::vector<std::string> params;
    for (const std::string& p : linesStarting(info.out, "{\"id\": ")) {
      if (p.find("\"defaultText\": ") != std::string::npos && p.find("\"flags\": ") != std::string::npos) params.push_back(p);
    }
    for (const std::string& p : params) {
      const int flags = std::atoi(p.c_str() + p.find("\"flags\": ") + 9);
      if (set.empty() && (flags & 1) && !(flags & (2 | 16 | 0x8000))) {
        set = stringField(p, "title") + "=" + stringField(p, "defaultText");
      }
    }
    const bool anyParameter = !params.empty();
    EXPECT_TRUE(anyParameter) << "the separate controller's parameters are listed\n" << info.out;
    const std::string out1 = scratch.path() + "/" + b.name + "-set.wav", out2 = scratch.path() + "/" + b.name + "-state.wav";
    const std::string state = scratch.path() + "/" + b.name + ".state";
    std::vector<std::string> render = {"render", bundle, in, out1, "--quiet", "--save-state", state};
    if (!set.empty()) render.insert(render.end(), {"--set", set});
    const ToolOutcome r1 = RunCorvex(render);
    ASSERT_EQ(r1.status, 0) << set << "\n" << r1.err;
    const ToolOutcome r2 = RunCorvex({"render", bundle, in, out2, "--quiet", "--state", state});
    if (std::string(b.name) == "ZamAutoSat") {
      // Without parameters it saves one byte it refuses to load (a WARN in
      // validate: nothing is lost); render says so and stops.
      EXPECT_EQ(r2.status, 1);
      EXPECT_NE(r2.err.find("setState: kInternalError"), std::string::npos) << r2.err;
      continue;
    }
    ASSERT_EQ(r2.status, 0) << r2.err;
    EXPECT_EQ(ReadAudio(out1).samples, ReadAudio(out2).samples) << "the saved state renders as the --set it saved";
  }
}

}  // namespace
}  // namespace corvex::testing
