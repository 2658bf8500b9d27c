// corvex render end to end: the built tool on small generated files, checked
// against the processor's own output through hostlib.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "hostlib/session.h"
#include "tests/tools/test_dirs.h"
#include "tests/tools/tool_run.h"

namespace corvex::testing {
namespace {

const std::string kTestplug = TESTPLUG_BUNDLE;
const std::string kCoilwarm = COILWARM_BUNDLE;
constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

Audio tone(int channels, int frames, int rate = 48000, int format = kWavFloat, double peak = 0.5) {
  Audio a{format, channels, rate, {}};
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) a.samples.push_back(static_cast<float>(peak * std::sin(0.01 * (c + 1) * i)));
  }
  return a;
}

Audio constant(int channels, int frames, float value, int rate, int format = kWavFloat) {
  return Audio{format, channels, rate, std::vector<float>(static_cast<size_t>(channels * frames), value)};
}

// The class's output for `in` through hostlib, in blocks of `block`, with
// `sets` (title, text as the plug-in reads it) at offset 0 of the first
// block. Mono input feeds both channels.
Audio direct(const std::string& bundlePath, const std::string& className, const Audio& in, int block,
             const std::vector<std::pair<uint32_t, std::string>>& sets = {}) {
  std::unique_ptr<hostlib::Bundle> bundle;
  Error err = hostlib::Bundle::Open(bundlePath, &bundle);
  EXPECT_FALSE(err) << err.Message();
  std::vector<hostlib::ClassInfo> classes;
  EXPECT_FALSE(hostlib::GetClasses(bundle->factory(), &classes));
  Audio out{kWavFloat, 2, in.rate, {}};
  for (const auto& c : classes) {
    if (c.name != className) continue;
    std::unique_ptr<hostlib::Session> s;
    err = hostlib::Session::Open(bundle->factory(), c.cid, &s);
    EXPECT_FALSE(err) << err.Message();
    hostlib::ParameterChanges changes;
    for (const auto& [id, text] : sets) {
      double n = 0;
      EXPECT_FALSE(s->ParseValue(id, text, &n));
      changes.AddQueue(id).AddPoint(0, n);
    }
    EXPECT_FALSE(s->Start(in.rate, block));
    hostlib::ProcessBlock pb({2}, {2}, block);
    for (int64_t pos = 0; pos < in.frames(); pos += block) {
      const int n = static_cast<int>(std::min<int64_t>(block, in.frames() - pos));
      for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < n; ++i) pb.samples(0, 0, ch)[i] = in.at(pos + i, in.channels == 1 ? 0 : ch);
        std::fill(pb.samples(1, 0, ch).begin(), pb.samples(1, 0, ch).end(), 0.0f);
      }
      pb.data()->numSamples = n;
      pb.data()->inputParameterChanges = pos == 0 && !sets.empty() ? changes.face() : nullptr;
      EXPECT_FALSE(s->Process(pb.data()));
      for (int i = 0; i < n; ++i) {
        for (int ch = 0; ch < 2; ++ch) out.samples.push_back(pb.samples(1, 0, ch)[i]);
      }
    }
    EXPECT_FALSE(s->Stop());
  }
  EXPECT_EQ(out.frames(), in.frames()) << "no class " << className;
  return out;
}

void expectSameSamples(const Audio& got, const Audio& want) {
  ASSERT_EQ(got.channels, want.channels);
  ASSERT_EQ(got.frames(), want.frames());
  for (size_t i = 0; i < got.samples.size(); ++i) {
    // Bit for bit: compare the representations.
    ASSERT_EQ(std::memcmp(&got.samples[i], &want.samples[i], sizeof(float)), 0)
        << "sample " << i / 2 << " channel " << i % 2 << ": " << got.samples[i] << " != " << want.samples[i];
  }
}

TEST(CorvexRender, BitExactAgainstTheProcessorThroughHostlib) {
  struct Case {
    std::string bundle, className;
    Audio in;
    int block;
    std::vector<std::string> args;
    std::vector<std::pair<uint32_t, std::string>> sets;
  };
  std::vector<Case> cases = {
      {kTestplug, "Testplug Level", tone(2, 1000), 100, {"--set", "Level=1.5", "--set", "ofs=0.25"},
       {{0, "1.5"}, {1, "0.25"}}},
      {kTestplug, "Testplug Level", tone(1, 777), 64, {"--set", "LEVEL = 0.5x"}, {{0, "0.5"}}},
      // Longer than the tool's file chunks, in blocks that do not divide them.
      {kTestplug, "Testplug Level", tone(2, 40000), 1000, {"--set", "Level=1.25"}, {{0, "1.25"}}},
  };
  const char* editions[] = {"Coilwarm (Oct 2011 x86)", "Coilwarm (Oct 2011 x64)", "Coilwarm (Retained x86)",
                            "Coilwarm (Retained x64)", "Coilwarm (Isolating Transformer)"};
  for (const char* e : editions) cases.push_back({kCoilwarm, e, tone(2, 3000), 512, {}, {}});
  cases.push_back({kCoilwarm, editions[4], tone(2, 3000), 256, {"--set", "Damping=14kHz", "--set", "dc frq.=40"},
                   {{1, "14"}, {0, "40"}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    ScratchDir dir;
    const std::string in = dir.path() + "/in.wav", out = dir.path() + "/out.wav";
    WriteAudio(in, c.in);
    std::vector<std::string> args = {"render", c.bundle, in, out, "--class", c.className, "--block",
                                     std::to_string(c.block)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolOutcome r = RunCorvex(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("wrote"), std::string::npos) << r.out;
    const Audio got = ReadAudio(out);
    EXPECT_EQ(got.format, kWavFloat);
    EXPECT_EQ(got.rate, c.in.rate);
    expectSameSamples(got, direct(c.bundle, c.className, c.in, c.block, c.sets));
  }
}

// Level and Offset of the level processor at every sample, from defaults
// (1, 0) and the points (sample, id, plain value) applied in order.
std::vector<float> expectedLevelOutput(int64_t frames, std::vector<std::tuple<int64_t, int, double>> points) {
  std::stable_sort(points.begin(), points.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::vector<float> out;
  double level = 1, offset = 0;
  size_t k = 0;
  for (int64_t i = 0; i < frames; ++i) {
    for (; k < points.size() && std::get<0>(points[k]) <= i; ++k) {
      (std::get<1>(points[k]) == 0 ? level : offset) = std::get<2>(points[k]);
    }
    out.push_back(static_cast<float>(1.0f * level + offset));
  }
  return out;
}

TEST(CorvexRender, AutomationLandsOnItsSample) {
  // At 1000 Hz a time in milliseconds is the sample number.
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::tuple<int64_t, int, double>> points;
    bool split;
  };
  std::vector<Case> cases = {
      {"a few points, one on a block boundary",
       "# time title value\n0.048 Level 0.5\n0.1 \"Offset\" -0.5\n\n0.127 Lvl 2x\n0.128 Ofs 0\n0.3 level 1.25\n",
       {{48, 0, 0.5}, {100, 1, -0.5}, {127, 0, 2}, {128, 1, 0}, {300, 0, 1.25}},
       false},
  };
  {
    // Both parameters at every sample of the first block: twice what the
    // plug-in keeps per block, so the tool must split it.
    Case c{"a block the tool must split", "", {}, true};
    std::ostringstream f;
    for (int n = 0; n < 128; ++n) {
      const double level = (n % 7) * 0.25, offset = -(n % 5) * 0.125;
      f << n / 1000.0 << " Level " << level << "\n" << n / 1000.0 << " Offset " << offset << "\n";
      c.points.emplace_back(n, 0, level);
      c.points.emplace_back(n, 1, offset);
    }
    c.file = f.str();
    cases.push_back(c);
  }
  {
    // More points on one sample than a block keeps: the last one wins.
    Case c{"one sample with more points than a block keeps", "", {}, true};
    std::ostringstream f;
    for (int n = 0; n < 300; ++n) {
      f << "0.005 Level " << (n % 8) * 0.25 << "\n";
      c.points.emplace_back(5, 0, (n % 8) * 0.25);
    }
    f << "0.006 Offset 0.5\n";
    c.points.emplace_back(6, 1, 0.5);
    c.file = f.str();
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string in = dir.path() + "/in.wav", out = dir.path() + "/out.wav";
    WriteAudio(in, constant(2, 400, 1.0f, 1000));
    const std::string automation = dir.WriteFile("auto.txt", c.file);
    const ToolOutcome r = RunCorvex({"render", kTestplug, in, out, "--class", "Testplug Level", "--block", "128",
                                     "--automation", automation, "--verbose"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(" split") != std::string::npos, c.split) << r.err;
    const Audio got = ReadAudio(out);
    const std::vector<float> want = expectedLevelOutput(400, c.points);
    ASSERT_EQ(got.frames(), 400);
    for (int64_t i = 0; i < 400; ++i) {
      ASSERT_EQ(got.at(i, 0), want[static_cast<size_t>(i)]) << "sample " << i;
      ASSERT_EQ(got.at(i, 1), want[static_cast<size_t>(i)]) << "sample " << i;
    }
  }
}

TEST(CorvexRender, LatencyIsCompensatedAndTheTailAppended) {
  struct Case {
    int delay, tail;
    std::vector<std::string> args;
    int64_t extraFrames;
  };
  const Case cases[] = {
      {7, 0, {}, 0},
      {7, 50, {}, 50},
      {0, -1, {}, 10000},  // an infinite tail is cut at 10 s
      {3, 50, {"--tail", "0.02"}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " delay " + std::to_string(c.delay));
    ScratchDir dir;
    const std::string in = dir.path() + "/in.wav", out = dir.path() + "/out.wav";
    const Audio input = tone(2, 300, 1000);
    WriteAudio(in, input);
    std::vector<std::string> args = {"render", kTestplug, in, out, "--class", "0", "--block", "64"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolOutcome r = RunCorvex(
        args, {"CORVEX_TESTPLUG_DELAY=" + std::to_string(c.delay), "CORVEX_TESTPLUG_TAIL=" + std::to_string(c.tail)});
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio got = ReadAudio(out);
    ASSERT_EQ(got.frames(), 300 + c.extraFrames);
    for (int64_t i = 0; i < got.frames(); ++i) {
      for (int ch = 0; ch < 2; ++ch) {
        ASSERT_EQ(got.at(i, ch), i < 300 ? input.at(i, ch) : 0.0f) << "frame " << i;
      }
    }
  }
}

TEST(CorvexRender, FormatsSubtypesAndClipping) {
  struct Case {
    int inFormat;
    std::vector<std::string> args;
    int outFormat;
    std::string err;  // expected in stderr; empty: stderr empty
    std::string out;  // expected in stdout
  };
  const Case cases[] = {
      {kWavFloat, {}, kWavFloat, "", "wav float"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "", "wav pcm16"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_24, {"--format", "aiff"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "", "aiff pcm24"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"--format", "flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "", "0 samples clipped"},
      {kWavFloat, {"--format", "flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac has no float subtype: writing pcm24",
       "flac pcm24"},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, {}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "", "aiff pcm24"},
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {"--format", "wav", "--subtype", "float"}, kWavFloat, "", "wav float"},
      {kWavFloat, {"--subtype", "pcm16", "--set", "Level=2"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       "corvex render: 400 samples clipped\n", "wav pcm16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ScratchDir dir;
    const std::string in = dir.path() + "/in", out = dir.path() + "/out";
    const bool clips = c.err.find("clipped") != std::string::npos;
    // More frames than one file chunk, so reading and writing cross chunks.
    WriteAudio(in, clips ? constant(2, 200, 0.75f, 44100, c.inFormat) : tone(2, 20000, 44100, c.inFormat, 0.95));
    std::vector<std::string> args = {"render", kTestplug, in, out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolOutcome r = RunCorvex(args);
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    const Audio got = ReadAudio(out);
    EXPECT_EQ(got.format, c.outFormat);
    EXPECT_EQ(got.rate, 44100);
    ASSERT_EQ(got.frames(), clips ? 200 : 20000);
    if (clips) {
      EXPECT_EQ(got.at(100, 1), 32767.0f / 32768.0f);
    } else if ((c.inFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT && (c.outFormat & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT) {
      const Audio want = ReadAudio(in);
      for (size_t i = 0; i < got.samples.size(); ++i) ASSERT_NEAR(got.samples[i], want.samples[i], 0.5 / 8388608);
    } else {
      // At unity gain integer samples come back unchanged, in any format.
      expectSameSamples(got, ReadAudio(in));
    }
  }
}

// Placeholders in the cases: {T} test bundle, {D} scratch folder, {IN} input.
std::vector<std::string> expand(const std::vector<std::string>& words, const std::string& dir) {
  std::vector<std::string> out;
  for (std::string w : words) {
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"{T}", kTestplug}, {"{D}", dir}, {"{IN}", dir + "/in.wav"}}) {
      for (size_t at = w.find(key); at != std::string::npos; at = w.find(key)) w.replace(at, key.size(), value);
    }
    out.push_back(w);
  }
  return out;
}

TEST(CorvexRender, BadInputIsRefusedWithoutOutput) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
    std::vector<std::string> env = {};
  };
  const Case cases[] = {
      {{"{T}", "{D}/missing.wav", "{D}/out.wav"}, 1, "cannot read \"{D}/missing.wav\""},
      {{"{T}", "{D}/text.wav", "{D}/out.wav"}, 1, "cannot read \"{D}/text.wav\""},
      {{"{T}", "{D}/in.au", "{D}/out.wav"}, 1, "\"{D}/in.au\": unsupported format (WAV, AIFF and FLAC are)"},
      {{"{T}", "{D}/three.wav", "{D}/out.wav"}, 1, "has 3 channels; the input bus of \"Testplug Level\" takes 2"},
      {{"{D}/none.vst3", "{IN}", "{D}/out.wav"}, 1, "no such file or directory"},
      {{"{T}", "{IN}", "{D}/out.wav", "--class", "Loud"}, 1, "unknown class \"Loud\" (classes: 0 \"Testplug Level\""},
      {{"{T}", "{IN}", "{D}/out.wav", "--class", "9"}, 1, "no class with index 9"},
      {{"{T}", "{IN}", "{D}/out.wav", "--set", "Volume=1"}, 1,
       "--set: unknown parameter \"Volume\" (parameters: \"Level\", \"Offset\")"},
      {{"{T}", "{IN}", "{D}/out.wav", "--set", "Level=loud"}, 1, "--set: cannot read \"loud\" as a value of \"Level\""},
      {{"{T}", "{IN}", "{D}/out.wav", "--set", "Level=3x"}, 1,
       "--set: value \"3x\" for \"Level\" is out of range 0 to 2 x"},
      {{"{T}", "{IN}", "{D}/out.wav", "--set", "Offset=nan"}, 1, "is out of range -1 to 1"},
      {{"{T}", "{IN}", "{D}/out.wav", "--set", "Level"}, 1, "--set: \"Level\" is not TITLE=VALUE"},
      {{"{T}", "{IN}", "{D}/out.wav", "--automation", "{D}/bad-line.txt"}, 1,
       "{D}/bad-line.txt:3: expected TIME TITLE VALUE"},
      {{"{T}", "{IN}", "{D}/out.wav", "--automation", "{D}/bad-time.txt"}, 1,
       "{D}/bad-time.txt:1: time \"-1\" is not a number of seconds at or after 0"},
      {{"{T}", "{IN}", "{D}/out.wav", "--automation", "{D}/bad-value.txt"}, 1,
       "{D}/bad-value.txt:2: value \"5\" for \"Offset\" is out of range -1 to 1"},
      {{"{T}", "{IN}", "{D}/out.wav", "--automation", "{D}/missing.txt"}, 1, "cannot read \"{D}/missing.txt\""},
      {{"{T}", "{IN}", "{D}/out.wav", "--class", "Testplug Scripted"}, 1,
       "class \"Testplug Scripted\" refused setActive(true): kResultFalse", {"CORVEX_TESTPLUG_FAIL=SetActive"}},
      {{"{T}", "{IN}", "{D}/out.wav", "--state", "{D}/broken.state"}, 1,
       "--state \"{D}/broken.state\": class \"Testplug Level\" refused setState: kResultFalse"},
      {{"{T}", "{IN}", "{IN}"}, 1, "\"{IN}\" is the input file; choose another OUT"},
      {{"{T}", "{IN}", "{D}/hard.wav"}, 1, "\"{D}/hard.wav\" is the input file"},
      {{"{T}", "{IN}", "{D}/soft.wav"}, 1, "\"{D}/soft.wav\" is the input file"},
      {{"{T}", "{IN}", "{D}/no-folder/out.wav"}, 1, "cannot create a file in \"{D}/no-folder\""},
      {{"{T}", "{IN}", "{D}/out.wav", "--save-state", "{D}/out.wav"}, 1,
       "--save-state \"{D}/out.wav\" would overwrite an audio file"},
      {{"{T}", "{IN}", "{D}/out.wav", "--save-state", "{D}/no-folder/s.state"}, 1,
       "cannot create a file in \"{D}/no-folder\""},
      {{"{T}", "{IN}", "{D}/out.wav", "--format", "flac", "--subtype", "float"}, 2,
       "FLAC has no float subtype: use --subtype pcm24 or pcm16"},
      {{"{T}", "{IN}", "{D}/out.wav", "--format", "ogg"}, 2, "--format \"ogg\": expected wav, aiff or flac"},
      {{"{T}", "{IN}", "{D}/out.wav", "--block", "0"}, 2, "--block \"0\": expected a whole number"},
      {{"{T}", "{IN}", "{D}/out.wav", "--tail", "-1"}, 2, "--tail \"-1\": expected seconds"},
      {{"{T}", "{IN}"}, 2, "expected BUNDLE IN OUT"},
      {{"{T}", "{IN}", "{D}/out.wav", "--loud"}, 2, "unknown option \"--loud\""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::vector<std::string> args = expand(c.args, dir.path());
    SCOPED_TRACE(::testing::PrintToString(args));
    WriteAudio(dir.path() + "/in.wav", tone(2, 100));
    WriteAudio(dir.path() + "/three.wav", tone(3, 100));
    WriteAudio(dir.path() + "/in.au", Audio{SF_FORMAT_AU | SF_FORMAT_PCM_16, 2, 8000, tone(2, 10).samples});
    dir.WriteFile("text.wav", "not audio");
    dir.WriteFile("bad-line.txt", "0 Level 1\n# fine\nbogus\n");
    dir.WriteFile("bad-time.txt", "-1 Level 1\n");
    dir.WriteFile("bad-value.txt", "0 Level 1\n0.001 Offset 5\n");
    dir.WriteFile("broken.state", "CORVEX\x03");
    ASSERT_EQ(::link((dir.path() + "/in.wav").c_str(), (dir.path() + "/hard.wav").c_str()), 0);
    ASSERT_EQ(::symlink("in.wav", (dir.path() + "/soft.wav").c_str()), 0);
    const std::vector<std::string> before = ListDir(dir.path());
    const std::string input = ReadBytes(dir.path() + "/in.wav");

    std::vector<std::string> words = {"render"};
    words.insert(words.end(), args.begin(), args.end());
    const ToolOutcome r = RunCorvex(words, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string message = expand({c.message}, dir.path())[0];
    EXPECT_EQ(r.err.rfind("corvex render: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    if (c.status == 1) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ListDir(dir.path()), before) << "no file left behind";
    EXPECT_EQ(ReadBytes(dir.path() + "/in.wav"), input) << "the input is untouched";
  }
}

TEST(CorvexRender, AnInterruptedRenderLeavesNoFile) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    ScratchDir dir;
    const std::string in = dir.path() + "/in.wav";
    WriteAudio(in, tone(2, 4000, 1000));
    const std::vector<std::string> before = ListDir(dir.path());
    // 250 blocks of 20 ms each: the signal comes long before the end.
    const pid_t pid = StartCorvex({"render", kTestplug, in, dir.path() + "/out.wav", "--block", "16", "--save-state",
                                   dir.path() + "/out.state"},
                                  {"CORVEX_TESTPLUG_SLOW=20000"});
    ASSERT_GT(pid, 0);
    bool pending = false;
    for (int i = 0; i < 500 && !pending; ++i) {
      for (const std::string& name : ListDir(dir.path())) pending |= name.rfind(".out.state.corvex-", 0) == 0;
      if (!pending) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(pending) << "the render started its temporary files";
    ::kill(pid, sig);
    EXPECT_EQ(WaitTool(pid), 128 + sig);
    EXPECT_EQ(ListDir(dir.path()), before);
  }
}

TEST(CorvexRender, SavedStateRestoresTheSettings) {
  ScratchDir dir;
  const std::string in = dir.path() + "/in.wav";
  WriteAudio(in, tone(2, 500));
  const std::string state = dir.path() + "/level.state";
  ToolOutcome r = RunCorvex({"render", kTestplug, in, dir.path() + "/a.wav", "--set", "Level=0.25", "--set",
                             "Offset=-0.5", "--save-state", state, "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  r = RunCorvex({"render", kTestplug, in, dir.path() + "/b.wav", "--state", state, "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  expectSameSamples(ReadAudio(dir.path() + "/b.wav"), ReadAudio(dir.path() + "/a.wav"));
  EXPECT_EQ(ReadAudio(dir.path() + "/b.wav").at(10, 0), static_cast<float>(tone(2, 500).at(10, 0) * 0.25 - 0.5));
}

}  // namespace
}  // namespace corvex::testing

namespace corvex::testing {
namespace {

TEST(CorvexSignal, WritesTheDemoSignal) {
  ScratchDir dir;
  const std::string path = dir.path() + "/signal.wav";
  const ToolOutcome r = RunCorvex({"signal", path, "--seconds", "0.5", "--rate", "44100", "--level", "-6"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Audio a = ReadAudio(path);
  EXPECT_EQ(a.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(a.rate, 44100);
  ASSERT_EQ(a.frames(), 22050);
  float peak = 0;
  for (int64_t i = 0; i < a.frames(); ++i) {
    ASSERT_EQ(a.at(i, 0), a.at(i, 1));
    peak = std::max(peak, std::fabs(a.at(i, 0)));
  }
  EXPECT_NEAR(peak, 0.5012, 0.001);
  EXPECT_EQ(RunCorvex({"signal", path, "--level", "3"}).status, 2);
}

}  // namespace
}  // namespace corvex::testing
