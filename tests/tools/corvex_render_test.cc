// corvex render end to end: the built tool on small generated files, checked
// against the processor's own output through hostlib.
#include <fcntl.h>
#include <sys/file.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Both bundle paths come from macros with no fallback here, so the build has to define
// TESTPLUG_BUNDLE and COILWARM_BUNDLE for this test to compile.
const std::string kTestplug = TESTPLUG_BUNDLE;
const std::string kCoilwarm = COILWARM_BUNDLE;
// The format that tone() and constant() write unless told otherwise and that direct() labels its
// result with. A float input rendered without --subtype comes back in this format, so samples can
// be compared without a conversion in between.
constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Channel c advances by 0.01 * (c + 1) radians a frame, so the channels differ and a swapped or
// mixed pair shows up in a comparison. At frame 100 the left is 0.5 * sin(1.0), about 0.421, and
// the right 0.5 * sin(2.0), about 0.455. The rate only labels the file: the same arguments give
// the same samples at 1000 Hz and at 48000 Hz. The default peak of 0.5 leaves room below full
// scale, so integer formats do not clip it.
Audio tone(int channels, int frames, int rate = 48000, int format = kWavFloat, double peak = 0.5) {
  Audio a{format, channels, rate, {}};
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) a.samples.push_back(static_cast<float>(peak * std::sin(0.01 * (c + 1) * i)));
  }
  return a;
}

// Holds one value on each frame and channel, which makes the output of a gain and offset processor
// readable as a plain number. The product of channels and frames is formed as an int before the
// cast, so it has to fit one.
Audio constant(int channels, int frames, float value, int rate, int format = kWavFloat) {
  return Audio{format, channels, rate, std::vector<float>(static_cast<size_t>(channels * frames), value)};
}

// The class's output for `in` through hostlib, in blocks of `block`, with
// `sets` (title, text as the plug-in reads it) at offset 0 of the first
// block. Mono input feeds both channels.
Audio direct(const std::string& bundlePath, const std::string& className, const Audio& in, int block,
             const std::vector<std::pair<uint32_t, std::string>>& sets = {}) {
  // The bundle is declared outside the loop and the session inside it, so the session is destroyed
  // first, while the factory it was opened from still exists. Checks here are EXPECT rather than
  // ASSERT because this function returns a value, and a fatal gtest assertion can stand only in a
  // function returning void.
  std::unique_ptr<hostlib::Bundle> bundle;
  Error err = hostlib::Bundle::Open(bundlePath, &bundle);
  EXPECT_FALSE(err) << err.Message();
  std::vector<hostlib::ClassInfo> classes;
  EXPECT_FALSE(hostlib::GetClasses(bundle->factory(), &classes));
  Audio out{kWavFloat, 2, in.rate, {}};
  for (const auto& c : classes) {
    // The name has to match exactly. With no match the loop leaves `out` empty, and the frame
    // count check at the end reports the missing class. Two classes of the same name would both
    // append their output and fail that same check.
    if (c.name != className) continue;
    std::unique_ptr<hostlib::Session> s;
    err = hostlib::Session::Open(bundle->factory(), c.cid, &s);
    EXPECT_FALSE(err) << err.Message();
    hostlib::ParameterChanges changes;
    for (const auto& [id, text] : sets) {
      double n = 0;
      // The plug-in's own reading of the text gives the number that goes into the queue. That is
      // why `sets` holds text the plug-in accepts, such as "0.5" or "14", while the command line
      // in the same case may say "0.5x" or "14kHz".
      EXPECT_FALSE(s->ParseValue(id, text, &n));
      changes.AddQueue(id).AddPoint(0, n);
    }
    EXPECT_FALSE(s->Start(in.rate, block));
    // One stereo input bus and one stereo output bus. In samples(direction, bus, channel) the
    // first index is 0 for the input and 1 for the output.
    hostlib::ProcessBlock pb({2}, {2}, block);
    for (int64_t pos = 0; pos < in.frames(); pos += block) {
      // The last block is shorter when the length is not a multiple of the block: 777 frames in
      // blocks of 64 give 12 whole blocks (768 frames) and one of 9. Both the copy in and the copy
      // out below use n, so leftovers in the buffer past n do not reach the result.
      const int n = static_cast<int>(std::min<int64_t>(block, in.frames() - pos));
      for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < n; ++i) pb.samples(0, 0, ch)[i] = in.at(pos + i, in.channels == 1 ? 0 : ch);
        // The output buffer is reused from block to block. Clearing it makes a sample the plug-in
        // fails to write come out as 0 instead of as the previous block's sample.
        std::fill(pb.samples(1, 0, ch).begin(), pb.samples(1, 0, ch).end(), 0.0f);
      }
      pb.data()->numSamples = n;
      // The changes are handed over with the first block alone, so the points are applied once, at
      // frame 0. Later blocks, and a run without sets, pass a null pointer.
      pb.data()->inputParameterChanges = pos == 0 && !sets.empty() ? changes.face() : nullptr;
      EXPECT_FALSE(s->Process(pb.data()));
      for (int i = 0; i < n; ++i) {
        for (int ch = 0; ch < 2; ++ch) out.samples.push_back(pb.samples(1, 0, ch)[i]);
      }
    }
    EXPECT_FALSE(s->Stop());
  }
  // Catches a class name that was not found, since a non-empty input would then have no output, as
  // well as output that is longer or shorter than the input.
  EXPECT_EQ(out.frames(), in.frames()) << "no class " << className;
  return out;
}

// Compares channels, length and samples, but not format or rate, which callers check themselves
// where they matter. Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while two NaNs with
// the same bits are equal. The frame and channel in the message assume stereo. A failed ASSERT
// leaves this helper, not the test that called it.
void expectSameSamples(const Audio& got, const Audio& want) {
  ASSERT_EQ(got.channels, want.channels);
  ASSERT_EQ(got.frames(), want.frames());
  for (size_t i = 0; i < got.samples.size(); ++i) {
    // Bit for bit: compare the representations.
    ASSERT_EQ(std::memcmp(&got.samples[i], &want.samples[i], sizeof(float)), 0)
        << "sample " << i / 2 << " channel " << i % 2 << ": " << got.samples[i] << " != " << want.samples[i];
  }
}

// Each case is rendered twice, by the tool and by direct(), with the same block size on both
// sides, and the two must agree bit for bit. `args` is what the user types and `sets` the same
// settings as parameter IDs and plain text, so the two fields have to be kept in step when a case
// is changed.
TEST(CorvexRender, BitExactAgainstTheProcessorThroughHostlib) {
  struct Case {
    std::string bundle, className;
    Audio in;
    int block;
    std::vector<std::string> args;
    std::vector<std::pair<uint32_t, std::string>> sets;
  };
  // The names are spelled in different ways on purpose: "ofs" has to find the parameter with ID 1,
  // and "LEVEL = 0.5x" has to pass with other letter case, spaces around the equals sign and a
  // unit. The mono case checks that one input channel feeds both outputs, as direct() does it.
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
  // In this edition "Damping" is parameter 1 and "dc frq." parameter 0, so the ID list runs 1, 0
  // to match the order on the command line. The unit is written on in the argument and left out in
  // the text for the plug-in.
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
    // An empty stderr also rules out warnings, so a setting that was applied with a complaint
    // fails the case even when the samples agree.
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
  // The sort has to be stable: points on the same sample keep their order in the list, so the
  // later one wins, as in an automation file with the same time twice.
  std::stable_sort(points.begin(), points.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::vector<float> out;
  double level = 1, offset = 0;
  size_t k = 0;
  for (int64_t i = 0; i < frames; ++i) {
    // k moves forward only, taking in the points at or before frame i; the values then hold until
    // the next point. For the first case below the output is 1 up to frame 47, 0.5 from 48, 0 from
    // 100 (offset -0.5), 1.5 at 127 (level 2), 2 from 128 (offset back to 0) and 1.25 from 300. ID
    // 0 sets the level and any other ID the offset.
    for (; k < points.size() && std::get<0>(points[k]) <= i; ++k) {
      (std::get<1>(points[k]) == 0 ? level : offset) = std::get<2>(points[k]);
    }
    // The 1.0f stands for the constant input that the test writes. The result is compared with ==,
    // so the cases keep to levels and offsets that are multiples of 1/8, which float holds
    // exactly; other values could bring in a rounding difference.
    out.push_back(static_cast<float>(1.0f * level + offset));
  }
  return out;
}

// The input is 1.0 throughout, so an output sample is simply level plus offset, and a point that
// lands one sample early or late changes a number. `points` repeats the file's content as sample,
// parameter ID and plain value, and `split` says whether the tool must report cutting up a block.
TEST(CorvexRender, AutomationLandsOnItsSample) {
  // At 1000 Hz a time in milliseconds is the sample number.
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::tuple<int64_t, int, double>> points;
    bool split;
  };
  // The file mixes full titles, a quoted title, the short names "Lvl" and "Ofs", a lower-case
  // title, a unit, a comment and a blank line. Blocks are 128 frames long, so the points at 0.127
  // and 0.128 fall on the last sample of the first block and the first sample of the second.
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
      // The level changes with each sample and the two patterns repeat after 7 and 5 samples, so
      // the pair comes round again only after 35. A point moved by one sample, or lost where the
      // block is split, therefore shows.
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
    // The last of the 300 points has n = 299, and 299 % 8 = 3, so sample 5 must come out at a
    // level of 0.75. The Offset point at 0.006 follows the crowd and must still land on its own
    // sample: the output is 1.25 from sample 6 on.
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
    // The split is only visible in the --verbose text, so that option has to stay in the command.
    // The comparison works both ways: a case with few points fails if the tool splits a block for
    // it.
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
    int frames = 300;
  };
  // The row with a reported tail of 50 and --tail 0.02 expects 20 frames, so the option replaces
  // the plug-in's figure. Rows with --block add it after the --block 64 of the common arguments,
  // so the tool has to accept the option twice. With a delay of 4096, 13096 frames must pass
  // through the plug-in before the last of the 9000 input frames is out.
  const Case cases[] = {
      {7, 0, {}, 0},
      {7, 50, {}, 50},
      {0, -1, {}, 10000},  // an infinite tail is cut at 10 s
      {3, 50, {"--tail", "0.02"}, 20},
      // Longer than a block, and not a whole number of them.
      {100, 0, {"--block", "16"}, 0},
      {100, 50, {"--block", "16", "--tail", "0.01"}, 10},
      // A whole block of the render's rings late, in process blocks that
      // straddle the rings' blocks, the last one cut short.
      {4096, 0, {"--block", "500"}, 0, 9000},
      {4096, 50, {"--block", "500", "--tail", "0.1"}, 100, 9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " delay " + std::to_string(c.delay));
    ScratchDir dir;
    const std::string in = dir.path() + "/in.wav", out = dir.path() + "/out.wav";
    const Audio input = tone(2, c.frames, 1000);
    WriteAudio(in, input);
    std::vector<std::string> args = {"render", kTestplug, in, out, "--class", "0", "--block", "64"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolOutcome r = RunCorvex(
        args, {"CORVEX_TESTPLUG_DELAY=" + std::to_string(c.delay), "CORVEX_TESTPLUG_TAIL=" + std::to_string(c.tail)});
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio got = ReadAudio(out);
    ASSERT_EQ(got.frames(), c.frames + c.extraFrames);
    for (int64_t i = 0; i < got.frames(); ++i) {
      for (int ch = 0; ch < 2; ++ch) {
        // Output frame i has to equal input frame i, which holds only if the delay is removed from
        // the front and the input's last frames are still fetched at the end. Without that, a
        // delay of 7 would put input frame 1 at output frame 8. Beyond the input the tail must be
        // exactly 0.
        ASSERT_EQ(got.at(i, ch), i < c.frames ? input.at(i, ch) : 0.0f) << "frame " << i;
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
  // OUT's extension names the output format; --format agrees with it.
  const auto extension = [](int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
      case SF_FORMAT_AIFF: return ".aiff";
      case SF_FORMAT_FLAC: return ".flac";
      default: return ".wav";
    }
  };
  // In the clipping row 0.75 at a level of 2 gives 1.5, which is 20 * log10(1.5) = 3.5 dB above
  // full scale, and 200 stereo frames make 400 clipped samples. Float to FLAC must both say that
  // it falls back to pcm24 and write it.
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
       "corvex render: 400 samples clipped, peak +3.5 dBFS; --subtype float keeps them\n", "wav pcm16"},
      // The extension alone, in any letter case.
      {SF_FORMAT_WAV | SF_FORMAT_PCM_24, {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "", "flac pcm24"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, {}, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "", "aiff pcm16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ScratchDir dir;
    const std::string in = dir.path() + "/in" + extension(c.inFormat);
    std::string out = dir.path() + "/out" + extension(c.outFormat);
    // Rows without arguments depend on the extension alone, and here it gets unusual letter case:
    // OUT.FLAC and out.Aif. Rows that pass --format keep the lower-case name.
    if (c.args.empty() && (c.outFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) out = dir.path() + "/OUT.FLAC";
    if (c.args.empty() && (c.outFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF) out = dir.path() + "/out.Aif";
    // Decided from the expected stderr, not from the format. The FLAC row with "0 samples clipped"
    // has that text in its stdout field, so it still uses the tone.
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
      // The 1.5 is held at the largest 16-bit integer, 32767, which reads back as 32767/32768 and
      // not as 1.0.
      EXPECT_EQ(got.at(100, 1), 32767.0f / 32768.0f);
    } else if ((c.inFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT && (c.outFormat & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT) {
      const Audio want = ReadAudio(in);
      // The tolerance is half a step of 24-bit samples (2^23 = 8388608 steps up to full scale). It
      // fits because the one row that gets here writes pcm24; the pcm16 row from float clips and
      // is handled above. A float row with a coarser output would need a wider tolerance.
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
    // Replaces placeholders anywhere inside a word, so "{D}/out.wav" works as well as "{T}". After
    // a replacement the search starts again at the beginning of the word, so a value must not
    // contain its own key, or the loop would not end.
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"{T}", kTestplug}, {"{D}", dir}, {"{IN}", dir + "/in.wav"}}) {
      for (size_t at = w.find(key); at != std::string::npos; at = w.find(key)) w.replace(at, key.size(), value);
    }
    out.push_back(w);
  }
  return out;
}

// Status 1 is for files, classes, settings and the plug-in, and 2 for usage. A --set mistake gives
// 1 even when its text alone is malformed ("Level" without a value), while a bad --block, --tail,
// --format or --subtype gives 2. `message` is searched for as a part of stderr and may hold the
// same placeholders as the arguments.
TEST(CorvexRender, BadInputIsRefusedWithoutOutput) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
    std::vector<std::string> env = {};
  };
  const Case cases[] = {
      {{"{T}", "{D}/missing.wav", "{D}/out.wav"}, 1, "cannot read \"{D}/missing.wav\": no such file or directory"},
      {{"{T}", "{D}/text.wav", "{D}/out.wav"}, 1, "cannot read \"{D}/text.wav\""},
      {{"{T}", "{D}/in.au", "{D}/out.wav"}, 1,
       "\"{D}/in.au\": ulaw samples in a AU (Sun/NeXT) file are not read here (PCM and floating-point samples are"},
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
      {{"{T}", "{IN}", "{D}/out.wav", "--automation", "{D}/missing.txt"}, 1,
       "--automation: cannot read \"{D}/missing.txt\": no such file or directory"},
      {{"{T}", "{IN}", "{D}/out.wav", "--class", "Testplug Scripted"}, 1,
       "the plug-in \"Testplug Scripted\" refused to start processing at 48000 Hz in blocks of 512 "
       "(setActive(true): kResultFalse)",
       {"CORVEX_TESTPLUG_FAIL=SetActive"}},
      {{"{T}", "{IN}", "{D}/out.wav", "--state", "{D}/broken.state"}, 1,
       "--state \"{D}/broken.state\": the plug-in refused the state file (setState: kResultFalse): it may be from "
       "another plug-in or edition"},
      {{"{T}", "{IN}", "{IN}"}, 1, "\"{IN}\" is the input file; choose another OUT"},
      {{"{T}", "{IN}", "{D}/hard.wav"}, 1, "\"{D}/hard.wav\" is the input file"},
      {{"{T}", "{IN}", "{D}/soft.wav"}, 1, "\"{D}/soft.wav\" is the input file"},
      {{"{T}", "{IN}", "{D}/no-folder/out.wav"}, 1, "cannot create a file in \"{D}/no-folder\": no such file or directory"},
      {{"{T}", "{IN}", "{D}/out.wav", "--save-state", "{D}/out.wav"}, 1,
       "--save-state \"{D}/out.wav\" would overwrite an audio file"},
      {{"{T}", "{IN}", "{D}/out.wav", "--save-state", "{D}/no-folder/s.state"}, 1,
       "cannot create a file in \"{D}/no-folder\""},
      {{"{T}", "{IN}", "{D}/out.flac", "--subtype", "float"}, 2, "FLAC has no float subtype: use --subtype pcm24 or pcm16"},
      {{"{T}", "{IN}", "{D}/out.wav", "--format", "flac"}, 2,
       "--format flac does not match OUT \"{D}/out.wav\" (a wav file name)"},
      {{"{T}", "{IN}", "{D}/out.ogg"}, 2,
       "OUT \"{D}/out.ogg\": unknown extension; use .wav, .aif, .aiff or .flac, or --format"},
      {{"{T}", "{IN}", "{D}/out.wav", "--subtype", "pcm12"}, 2,
       "--subtype \"pcm12\": expected float, double, pcm32, pcm24, pcm16, pcm8, ulaw or alaw"},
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
    // The full set of files is made for each case, whether the case uses them or not, so a row can
    // name any of them and the listing taken before the run has the same shape throughout.
    WriteAudio(dir.path() + "/in.wav", tone(2, 100));
    WriteAudio(dir.path() + "/three.wav", tone(3, 100));
    WriteAudio(dir.path() + "/in.au", Audio{SF_FORMAT_AU | SF_FORMAT_ULAW, 2, 8000, tone(2, 10).samples});
    dir.WriteFile("text.wav", "not audio");
    dir.WriteFile("bad-line.txt", "0 Level 1\n# fine\nbogus\n");
    dir.WriteFile("bad-time.txt", "-1 Level 1\n");
    dir.WriteFile("bad-value.txt", "0 Level 1\n0.001 Offset 5\n");
    // Begins with the same six letters as a saved state and ends one byte later, so it exists and
    // can be read but the plug-in must refuse it.
    dir.WriteFile("broken.state", "CORVEX\x03");
    // Two more names for the input: a hard link, which has a path of its own and is a regular
    // file, and a symbolic link. Comparing path names would not show that either is IN, and
    // writing to it would destroy the source.
    ASSERT_EQ(::link((dir.path() + "/in.wav").c_str(), (dir.path() + "/hard.wav").c_str()), 0);
    ASSERT_EQ(::symlink("in.wav", (dir.path() + "/soft.wav").c_str()), 0);
    // Taken after the fixtures are in place and compared after the run. The listing would show a
    // temporary file left behind as well as an unwanted OUT, and the saved bytes show whether the
    // input was touched.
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
      // Exactly one line break, so a runtime failure reads as one line even where the message
      // quotes a path or lists the parameters.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    } else {
      // The error, then where the help is: never the whole help.
      EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), "see 'corvex render --help'\n");
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ListDir(dir.path()), before) << "no file left behind";
    EXPECT_EQ(ReadBytes(dir.path() + "/in.wav"), input) << "the input is untouched";
  }
}

// Runs once for SIGINT and once for SIGTERM. The render is slowed by 20000 microseconds a block
// and also saves a state, so there are two outputs whose temporary files have to be gone
// afterwards.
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
    // Polls for up to 500 * 10 ms = 5 s until the state's temporary file appears. The signal must
    // not be sent earlier: a tool stopped before it created a file would leave the folder clean
    // without any clean-up having run.
    for (int i = 0; i < 500 && !pending; ++i) {
      for (const std::string& name : ListDir(dir.path())) pending |= name.rfind("out.state.partial-", 0) == 0;
      if (!pending) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(pending) << "the render started its temporary files";
    ::kill(pid, sig);
    // WaitTool reports 128 plus the signal number: 130 for SIGINT and 143 for SIGTERM. An exit
    // status of 0 here would mean that the render finished before the signal came.
    EXPECT_EQ(WaitTool(pid), 128 + sig);
    EXPECT_EQ(ListDir(dir.path()), before);
  }
}

// The first render applies the settings and saves them, the second gets them from the state file
// alone, and the two outputs must agree bit for bit.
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
  // Agreement between the two files would not show that the settings took effect at all, as both
  // could have ignored them. Frame 10 is therefore worked out separately: 0.5 * sin(0.1) is about
  // 0.0499, times 0.25 minus 0.5 gives about -0.4875.
  EXPECT_EQ(ReadAudio(dir.path() + "/b.wav").at(10, 0), static_cast<float>(tone(2, 500).at(10, 0) * 0.25 - 0.5));
}


// Every file the tool reads, given a folder, an unreadable file or a missing
// one: one line naming the file and the reason, never a crash.
TEST(CorvexRender, EveryFileItReadsFailsInWords) {
  ScratchDir dir;
  // The runs below go through RunUnprivileged because root can read a file whatever its mode, so
  // the mode of 0 on locked.wav would not stop a tool that runs as root. The folder and in.wav are
  // opened up for that other user first.
  OpenUp(dir.path());
  WriteAudio(dir.path() + "/in.wav", tone(2, 100));
  ::chmod((dir.path() + "/in.wav").c_str(), 0644);
  const std::string folder = dir.MakeDir("folder.wav");
  const std::string locked = dir.WriteFile("locked.wav", "RIFF");
  ::chmod(locked.c_str(), 0);
  const std::string missing = dir.path() + "/missing.wav";
  const std::string in = dir.path() + "/in.wav", out = dir.path() + "/out.wav";
  struct Case {
    std::string command;  // IN, --automation, --state, state --decode
    std::vector<std::string> words;  // {F}: the bad file
  };
  const Case cases[] = {
      {"render IN", {"render", kTestplug, "{F}", out}},
      {"render --automation", {"render", kTestplug, in, out, "--automation", "{F}"}},
      {"render --state", {"render", kTestplug, in, out, "--state", "{F}"}},
      {"state --decode", {"state", "--decode", "{F}"}},
      {"state --decode with a bundle", {"state", "--decode", "{F}", kTestplug}},
  };
  struct Bad {
    std::string path, reason;
  };
  const Bad bads[] = {
      {folder, "is a directory"},
      {locked, "permission denied"},
      {missing, "no such file or directory"},
  };
  for (const Case& c : cases) {
    for (const Bad& b : bads) {
      SCOPED_TRACE(c.command + " " + b.path);
      std::vector<std::string> words = c.words;
      // Replaces whole words equal to "{F}", unlike expand(), which also works inside a word.
      std::replace(words.begin(), words.end(), std::string("{F}"), b.path);
      const ToolOutcome r = RunUnprivileged(words);
      EXPECT_EQ(r.status, 1) << r.err;
      // The command's label doubles as the source of the expected prefix: "render --state" without
      // its first 7 characters is "--state", which gives "--state: ". "render IN" and the state
      // commands have no option to name, so their prefix is empty.
      const std::string prefix = c.command.rfind("render --", 0) == 0 ? c.command.substr(7) + ": " : "";
      const std::string tool = c.command.rfind("render", 0) == 0 ? "corvex render: " : "corvex state: ";
      EXPECT_EQ(r.err, tool + prefix + "cannot read \"" + b.path + "\": " + b.reason + "\n");
      EXPECT_EQ(r.out, "");
    }
  }
  // A file that opens and then fails to read.
  const ToolOutcome r = RunCorvex({"render", kTestplug, in, out, "--automation", "/proc/self/mem"});
  // On Linux /proc/self/mem opens like a file, but reading it from offset 0 fails because nothing
  // is mapped there. This reaches the error path of the read itself, which the folder, locked and
  // missing files need not do.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "corvex render: --automation: cannot read \"/proc/self/mem\": input/output error\n");
  // The runs above share this one OUT, so a single check at the end covers them together.
  EXPECT_FALSE(std::filesystem::exists(out));
}

// What render may write: a regular file or nothing, never a device, pipe,
// socket or folder; a link's target; a file the user may replace, keeping
// its permission bits.
TEST(CorvexRender, OutputTargets) {
  // `prepare` and `check` may be empty and are then skipped. `err` has to match the whole of
  // stderr, with {D} filled in after the run, so a case that expects success also rules out
  // warnings.
  struct Case {
    std::string name;
    std::function<void(const ScratchDir&)> prepare;
    std::vector<std::string> args;  // after BUNDLE IN; {D} the scratch folder
    int status;
    std::string err;  // the whole of stderr
    std::function<void(const ScratchDir&)> check;
  };
  namespace fs = std::filesystem;
  const auto notRegular = [](const std::string& p) {
    return "corvex render: \"" + p + "\" is not a regular file (a device, pipe or socket); choose a file name\n";
  };
  const auto isAudio = [](const std::string& p) { EXPECT_EQ(ReadAudio(p).frames(), 100) << p; };
  // Lives outside the table because one case opens it in `prepare` and closes it in `check`. The
  // lock has to be held for the whole run of the tool between the two.
  int heldLock = -1;
  // A file of the tool's user, or (theirs) of another one when the test
  // runs as root.
  const auto writeOld = [](const std::string& p, mode_t mode, bool theirs = false) {
    // The temporary stream is flushed and closed at the end of this statement, so the content is
    // in the file before its mode and owner change.
    std::ofstream(p) << "old";
    ::chmod(p.c_str(), mode);
    if (!theirs) GiveToTool(p);
  };
  // Device names have no known audio extension, so those rows add --format wav; otherwise the run
  // would stop at the unknown extension with a usage error and not reach the check of the file
  // type.
  const std::vector<Case> cases = {
      {"a device that is full", {}, {"/dev/full", "--format", "wav"}, 1, notRegular("/dev/full"),
       [](const ScratchDir&) {
         // Output that is written to a temporary file and renamed onto OUT could replace the
         // device node with an ordinary file. The node must still be a character device
         // afterwards.
         struct stat st {};
         ASSERT_EQ(::stat("/dev/full", &st), 0);
         EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device node stays";
       }},
      {"the null device", {}, {"/dev/null", "--format", "wav"}, 1, notRegular("/dev/null"), {}},
      {"a FIFO", [](const ScratchDir& d) { ASSERT_EQ(::mkfifo((d.path() + "/fifo.wav").c_str(), 0644), 0); },
       {"{D}/fifo.wav"}, 1, notRegular("{D}/fifo.wav"),
       [](const ScratchDir& d) { EXPECT_TRUE(fs::is_fifo(d.path() + "/fifo.wav")); }},
      {"a socket",
       [](const ScratchDir& d) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         const std::string p = d.path() + "/sock.wav";
         // A socket address holds its path in a short fixed array, and the copy below includes the
         // terminating NUL, so the path must be strictly shorter than the array. Binding creates
         // the socket file, which stays after the descriptor is closed.
         ASSERT_LT(p.size(), sizeof a.sun_path);
         std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
         ::close(s);
       },
       {"{D}/sock.wav"}, 1, notRegular("{D}/sock.wav"),
       [](const ScratchDir& d) { EXPECT_TRUE(fs::is_socket(d.path() + "/sock.wav")); }},
      {"a folder", [](const ScratchDir& d) { d.MakeDir("dir.wav"); }, {"{D}/dir.wav"}, 1,
       "corvex render: \"{D}/dir.wav\" is a folder\n", {}},
      {"a symbolic link to a file elsewhere",
       [&](const ScratchDir& d) {
         ::chmod(d.MakeDir("elsewhere").c_str(), 0777);
         writeOld(d.path() + "/elsewhere/target.wav", 0640);
         // The target is relative to the folder that holds the link, not to the working directory,
         // so the tool has to resolve it from there.
         ASSERT_EQ(::symlink("elsewhere/target.wav", (d.path() + "/link.wav").c_str()), 0);
       },
       {"{D}/link.wav"}, 0, "",
       [&](const ScratchDir& d) {
         EXPECT_TRUE(fs::is_symlink(d.path() + "/link.wav")) << "the link stays";
         isAudio(d.path() + "/elsewhere/target.wav");
         EXPECT_EQ(fs::status(d.path() + "/elsewhere/target.wav").permissions(), fs::perms(0640));
         // The folder of the target is listed too, because a temporary file left beside the target
         // would not appear in the folder of the link.
         EXPECT_EQ(ListDir(d.path() + "/elsewhere"), std::vector<std::string>{"target.wav"});
       }},
      {"a symbolic link to a file not there yet",
       [](const ScratchDir& d) { ASSERT_EQ(::symlink("new.wav", (d.path() + "/link.wav").c_str()), 0); },
       {"{D}/link.wav"}, 0, "",
       [&](const ScratchDir& d) {
         EXPECT_TRUE(fs::is_symlink(d.path() + "/link.wav"));
         isAudio(d.path() + "/new.wav");
       }},
      {"a chain of links, through a folder",
       [](const ScratchDir& d) {
         ::chmod(d.MakeDir("sub").c_str(), 0777);
         // Resolves as first.wav to second.wav to sub/final.wav. Both links must survive, and the
         // audio has to appear at the far end, in another folder.
         ASSERT_EQ(::symlink("second.wav", (d.path() + "/first.wav").c_str()), 0);
         ASSERT_EQ(::symlink("sub/final.wav", (d.path() + "/second.wav").c_str()), 0);
       },
       {"{D}/first.wav"}, 0, "",
       [&](const ScratchDir& d) {
         EXPECT_TRUE(fs::is_symlink(d.path() + "/first.wav"));
         EXPECT_TRUE(fs::is_symlink(d.path() + "/second.wav"));
         isAudio(d.path() + "/sub/final.wav");
       }},
      {"links in a loop",
       [](const ScratchDir& d) {
         ASSERT_EQ(::symlink("b.wav", (d.path() + "/a.wav").c_str()), 0);
         ASSERT_EQ(::symlink("a.wav", (d.path() + "/b.wav").c_str()), 0);
       },
       {"{D}/a.wav"}, 1, "corvex render: cannot follow the link \"{D}/a.wav\": too many levels of symbolic links\n", {}},
      {"a private file keeps its permission bits", [&](const ScratchDir& d) { writeOld(d.path() + "/out.wav", 0600); },
       {"{D}/out.wav"}, 0, "",
       [&](const ScratchDir& d) {
         isAudio(d.path() + "/out.wav");
         EXPECT_EQ(fs::status(d.path() + "/out.wav").permissions(), fs::perms(0600));
       }},
      {"a file the user may not write", [&](const ScratchDir& d) { writeOld(d.path() + "/theirs.wav", 0444, true); },
       {"{D}/theirs.wav"}, 1, "corvex render: cannot replace \"{D}/theirs.wav\": permission denied\n",
       [](const ScratchDir& d) { EXPECT_EQ(ReadBytes(d.path() + "/theirs.wav"), "old"); }},
      {"--save-state to a device", {}, {"{D}/out.wav", "--save-state", "/dev/full"}, 1, notRegular("/dev/full"),
       [](const ScratchDir& d) { EXPECT_FALSE(fs::exists(d.path() + "/out.wav")); }},
      {"--save-state to a file the user may not write",
       [&](const ScratchDir& d) { writeOld(d.path() + "/theirs.state", 0444, true); },
       {"{D}/out.wav", "--save-state", "{D}/theirs.state"}, 1,
       "corvex render: cannot replace \"{D}/theirs.state\": permission denied\n",
       [](const ScratchDir& d) { EXPECT_EQ(ReadBytes(d.path() + "/theirs.state"), "old"); }},
      {"--save-state keeps a file's permission bits",
       [&](const ScratchDir& d) { writeOld(d.path() + "/my.state", 0600); },
       {"{D}/out.wav", "--save-state", "{D}/my.state"}, 0, "",
       [](const ScratchDir& d) {
         EXPECT_EQ(ReadBytes(d.path() + "/my.state").substr(0, 6), "CORVEX");
         EXPECT_EQ(fs::status(d.path() + "/my.state").permissions(), fs::perms(0600));
       }},
      // Whether a render still runs is its lock, whatever its process ID
      // says (a render in a container or on another machine has another).
      {"a killed render's temporary file goes, a locked one stays",
       [&](const ScratchDir& d) {
         // The first file carries the process ID of this test, which is still running, but nobody
         // holds its lock, so the render must remove it. The second carries process ID 1 and is
         // locked, so it must stay. Together they show that the lock decides and not the number in
         // the name.
         GiveToTool(d.WriteFile("out.wav.partial-" + std::to_string(::getpid()) + "-AbCdEf", "stale"));
         const std::string live = d.WriteFile("out.wav.partial-1-GhIjKl", "in use");
         GiveToTool(live);
         // flock works on a read-only descriptor. O_CLOEXEC closes the descriptor when another
         // program is executed, so the lock stays with this test and is not passed on to the tool.
         heldLock = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(::flock(heldLock, LOCK_EX), 0);
       },
       {"{D}/out.wav"}, 0, "",
       [&](const ScratchDir& d) {
         ::close(heldLock);
         EXPECT_EQ(ListDir(d.path()), (std::vector<std::string>{"in.wav", "out.wav", "out.wav.partial-1-GhIjKl"}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    OpenUp(dir.path());
    WriteAudio(dir.path() + "/in.wav", tone(2, 100));
    ::chmod((dir.path() + "/in.wav").c_str(), 0644);
    if (c.prepare) c.prepare(dir);
    std::vector<std::string> args = {"render", kTestplug, dir.path() + "/in.wav"};
    for (const std::string& a : expand(c.args, dir.path())) args.push_back(a);
    args.push_back("--quiet");
    // Run without root's rights, since root could replace the files that the "may not write" cases
    // protect. --quiet keeps the summary out, and the stderr comparison that follows is exact.
    const ToolOutcome r = RunUnprivileged(args, {"CORVEX_TESTPLUG=render"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, expand({c.err}, dir.path())[0]);
    if (c.check) c.check(dir);
  }
}

// Non-finite samples are counted and located, in the input and the output;
// integer output writes them as 0, and --strict writes nothing.
TEST(CorvexRender, NonFiniteSamplesAreReported) {
  // `atTheNaN` does two jobs: NAN in it means that the output must still hold a NaN, checked with
  // isnan because NaN compares unequal to itself, and a number means an exact comparison. The
  // --strict row writes no file, so its value there is not read.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    float atTheNaN;  // the output sample where the input holds the NaN (when written)
  };
  // Frame 500 at 1000 Hz is 0.5 s. The count of 2 covers the NaN on the left and the infinity on
  // the right channel, and the place given is that of the earlier one. Under --strict the line
  // about the input is not expected, just the one about the output.
  const std::string input = "corvex render: input holds 2 non-finite samples, the first at 0.5 s (frame 500)\n";
  const std::string output = "corvex render: output holds 2 non-finite samples, the first at 0.5 s (frame 500)";
  const Case cases[] = {
      {{}, 0, input + output + "\n", NAN},
      {{"--subtype", "pcm24"}, 0, input + output + "; written as 0\n", 0.0f},
      {{"--strict"}, 1, "corvex render: output holds 2 non-finite samples, the first at 0.5 s (frame 500); --strict: "
                        "nothing written\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ScratchDir dir;
    Audio in = constant(2, 1000, 0.25f, 1000);
    in.samples[1000] = NAN;        // frame 500, left
    in.samples[1401] = INFINITY;   // frame 700, right
    WriteAudio(dir.path() + "/in.wav", in);
    std::vector<std::string> args = {"render", kTestplug, dir.path() + "/in.wav", dir.path() + "/out.wav", "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolOutcome r = RunCorvex(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.status != 0) {
      EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"in.wav"});
      continue;
    }
    const Audio got = ReadAudio(dir.path() + "/out.wav");
    ASSERT_EQ(got.frames(), 1000);
    if (std::isnan(c.atTheNaN)) {
      EXPECT_TRUE(std::isnan(got.at(500, 0)));
    } else {
      // With integer output the infinity at frame 700 must also become 0. Treating it as an
      // ordinary loud sample would clip it to full scale, a click at the loudest level the file
      // can hold.
      EXPECT_EQ(got.at(500, 0), c.atTheNaN) << "never full scale";
      EXPECT_EQ(got.at(700, 1), c.atTheNaN);
    }
    EXPECT_NEAR(got.at(501, 0), 0.25f, 1e-6) << "the rest of the file is the input's";
  }
}

TEST(CorvexRender, AFileCutShortIsReported) {
  ScratchDir dir;
  WriteAudio(dir.path() + "/whole.wav", tone(2, 10000, 1000));
  const std::string whole = ReadBytes(dir.path() + "/whole.wav");
  // A stereo float frame takes 8 bytes, so dropping 8 * 6000 bytes from the end leaves 4000 of the
  // 10000 frames, while the header still promises the full length. This works because the samples
  // are the last thing in the file.
  dir.WriteFile("cut.wav", whole.substr(0, whole.size() - 8 * 6000));  // 4000 frames left
  const ToolOutcome r = RunCorvex({"render", kTestplug, dir.path() + "/cut.wav", dir.path() + "/out.wav", "--quiet"});
  // A short input is a warning and not a failure: the status is 0, the 4000 frames that exist are
  // rendered, and the message comes through even with --quiet.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "corvex render: \"" + dir.path() + "/cut.wav\": input ends after 4000 of 10000 frames (the file is "
                   "cut short)\n");
  EXPECT_EQ(ReadAudio(dir.path() + "/out.wav").frames(), 4000);
}

// The summary names the subtype written, whichever it is.
TEST(CorvexRender, TheSummaryNamesEverySubtype) {
  struct Case {
    std::string out;
    std::vector<std::string> args;
    int format;
    std::string summary;
  };
  // The same option value maps to two libsndfile subtypes: 8-bit samples are unsigned in WAV and
  // signed in AIFF, yet the summary calls both pcm8.
  const Case cases[] = {
      {"out.wav", {"--subtype", "pcm8"}, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "wav pcm8"},
      {"out.aiff", {"--subtype", "pcm8"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, "aiff pcm8"},
      {"out.wav", {"--subtype", "ulaw"}, SF_FORMAT_WAV | SF_FORMAT_ULAW, "wav ulaw"},
      {"out.wav", {"--subtype", "alaw"}, SF_FORMAT_WAV | SF_FORMAT_ALAW, "wav alaw"},
      {"out.wav", {"--subtype", "double"}, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "wav double"},
      {"out.aif", {"--subtype", "pcm32"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_32, "aiff pcm32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    ScratchDir dir;
    WriteAudio(dir.path() + "/in.wav", tone(2, 100));
    std::vector<std::string> args = {"render", kTestplug, dir.path() + "/in.wav", dir.path() + "/" + c.out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolOutcome r = RunCorvex(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The leading comma and the line break pin the text to the end of its line, so a longer or
    // different subtype name cannot match by accident.
    EXPECT_NE(r.out.find(", " + c.summary + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadAudio(dir.path() + "/" + c.out).format, c.format);
  }
  // Input in one of them is named too.
  ScratchDir dir;
  // No --subtype here: the output keeps the subtype of the input, so the summary has to say ulaw
  // for a format that was not asked for.
  WriteAudio(dir.path() + "/in.wav", Audio{SF_FORMAT_WAV | SF_FORMAT_ULAW, 2, 8000, tone(2, 100).samples});
  const ToolOutcome r = RunCorvex({"render", kTestplug, dir.path() + "/in.wav", dir.path() + "/out.wav"});
  EXPECT_NE(r.out.find(", wav ulaw\n"), std::string::npos) << r.out;
}

// Floating-point WAV output carries the fmt chunk other programs expect.
TEST(CorvexRender, FloatWavReadsWithoutWarnings) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  ScratchDir dir;
  WriteAudio(dir.path() + "/in.wav", tone(2, 1000));
  for (const char* subtype : {"float", "double"}) {
    SCOPED_TRACE(subtype);
    ASSERT_EQ(RunCorvex({"render", kTestplug, dir.path() + "/in.wav", dir.path() + "/out.wav", "--subtype", subtype,
                         "--quiet"})
                  .status,
              0);
    const std::string log = dir.path() + "/sox.log";
    // sox writes its statistics and its warnings to stderr, so the log is not empty even for a
    // good file; the test looks for the word WARN in it. The null output (-n) means that sox just
    // reads the file through.
    ASSERT_EQ(std::system(("sox " + dir.path() + "/out.wav -n stat 2>" + log).c_str()), 0);
    EXPECT_EQ(ReadBytes(log).find("WARN"), std::string::npos) << ReadBytes(log);
    // This must hold for double as well, because a double represents each float value exactly and
    // reading it back as float loses nothing.
    expectSameSamples(ReadAudio(dir.path() + "/out.wav"), ReadAudio(dir.path() + "/in.wav"));
  }
  // The signal command writes a floating-point WAV too, so its header gets the same check.
  const ToolOutcome r = RunCorvex({"signal", dir.path() + "/signal.wav", "--seconds", "0.1"});
  ASSERT_EQ(r.status, 0);
  const std::string log = dir.path() + "/sox.log";
  ASSERT_EQ(std::system(("sox " + dir.path() + "/signal.wav -n stat 2>" + log).c_str()), 0);
  EXPECT_EQ(ReadBytes(log).find("WARN"), std::string::npos) << ReadBytes(log);
}

// Lines of an automation file (at 1000 Hz, so milliseconds are samples, on
// 400 frames of 1.0 through Level and Offset; CORVEX_TESTPLUG_CROWD adds the
// parameters the lookups need).
TEST(CorvexRender, AutomationLines) {
  struct Case {
    std::string name, file;
    int status;
    std::string err;             // the whole of stderr; {A} is the file
    std::vector<float> samples;  // output at frames 0, 100, 200, 300 (when written)
  };
  // Level starts at 1 and Offset at 0, so "#1 0.25" at 0 gives 1.25, and "#0 0" at 0.3 leaves
  // 0.25. Two literals are split for the compiler's sake: after \xBF a following 0 would be taken
  // into the hex escape, and after \0 a following 5 into the octal one. The NUL case also passes
  // its length, 10 characters plus the NUL, the 5 and the line break = 13, since a plain C string
  // would end at the NUL.
  const Case cases[] = {
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" "0 Level 0.5\n", 0, "", {0.5f, 0.5f, 0.5f, 0.5f}},
      {"a unit after a quoted title", "0 \"Level\" 1.5 x\n", 0, "", {1.5f, 1.5f, 1.5f, 1.5f}},
      {"a unit as a word of its own", "0 Level 0.5\n0.1 Lvl 2 x\n", 0, "", {0.5f, 2, 2, 2}},
      {"a unit written on", "0.2 level 0.25x\n", 0, "", {1, 1, 0.25f, 0.25f}},
      {"a parameter by ID", "0 #1 0.25\n0.3 #0 0\n", 0, "", {1.25f, 1.25f, 1.25f, 0.25f}},
      {"each parameter in its own order", "0.2 Level 2\n0 Offset 0.5\n", 0, "", {1.5f, 1.5f, 2.5f, 2.5f}},
      {"the same time twice", "0.1 Level 2\n0.1 Level 0.5\n", 0, "", {1, 0.5f, 0.5f, 0.5f}},
      {"a time past the end of the input", "0 Level 0.5\n0.45 Level 2\n", 0,
       "corvex render: warning: {A}:2: time 0.45 s (sample 450) is past the end of the input (0.4 s, sample 400)\n", {0.5f, 0.5f, 0.5f, 0.5f}},
      {"times that go back", "0.2 Level 2\n# a comment\n0.1 Level 0.5\n", 1,
       "corvex render: {A}:3: time 0.1 for \"Level\" goes back before 0.2 on line 1; a parameter's times may not "
       "decrease\n",
       {}},
      {"an ID that is not there", "0 #7 1\n", 1, "corvex render: {A}:1: no parameter with ID 7\n", {}},
      {"a title two parameters share", "0 Mix 0.5\n", 1,
       "corvex render: {A}:1: \"Mix\" names 2 parameters (#40, #41): name one by its ID, as #ID\n", {}},
      {"one of them by ID", "0 #41 0.5\n0 level 2\n", 0, "", {2, 2, 2, 2}},
      {"minutes and seconds", "0:00.1 Level 2\n0:00.300 Offset 0.5\n", 0, "", {1, 2, 2, 2.5f}},
      {"a clock time with 60 seconds", "0:60 Level 2\n", 1,
       "corvex render: {A}:1: time \"0:60\" is not a number of seconds at or after 0\n", {}},
      {"a NUL in a value", std::string("0 Offset 0\0" "5\n", 13), 1,
       "corvex render: {A}:1: the value for \"Offset\" holds a NUL character\n", {}},
      {"a list by its text and by its index", "0 Shape Saw\n0.1 Shape 1\n0 Depth 1\n", 0, "", {1, 1, 1, 1}},
      {"a read-only parameter", "0 Meter 0.5\n", 1, "corvex render: {A}:1: parameter \"Meter\" (#50) is read-only\n",
       {}},
      {"an unknown title among many", "0 Band Gain 1\n", 1,
       "corvex render: {A}:1: unknown parameter \"Band Gain\" (24 close matches, the first 20: \"Band 1 Gain\" #10, "
       "\"Band 2 Gain\" #11, \"Band 3 Gain\" #12, \"Band 4 Gain\" #13, \"Band 5 Gain\" #14, \"Band 6 Gain\" #15, "
       "\"Band 7 Gain\" #16, \"Band 8 Gain\" #17, \"Band 9 Gain\" #18, \"Band 10 Gain\" #19, \"Band 11 Gain\" #20, "
       "\"Band 12 Gain\" #21, \"Band 13 Gain\" #22, \"Band 14 Gain\" #23, \"Band 15 Gain\" #24, \"Band 16 Gain\" #25, "
       "\"Band 17 Gain\" #26, \"Band 18 Gain\" #27, \"Band 19 Gain\" #28, \"Band 20 Gain\" #29)\n",
       {}},
      {"a few close ones", "0 Mx 1\n", 1,
       "corvex render: {A}:1: unknown parameter \"Mx\" (2 close matches: \"Mix\" #40, \"Mix\" #41)\n", {}},
      {"none close", "0 Resonance 1\n", 1,
       "corvex render: {A}:1: unknown parameter \"Resonance\" (no close match among 33 parameters; 'corvex info' lists "
       "them)\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteAudio(dir.path() + "/in.wav", constant(2, 400, 1.0f, 1000));
    const std::string file = dir.WriteFile("a.automation", c.file);
    const ToolOutcome r = RunCorvex({"render", kTestplug, dir.path() + "/in.wav", dir.path() + "/out.wav",
                                     "--automation", file, "--quiet"},
                                    {"CORVEX_TESTPLUG_CROWD=1"});
    EXPECT_EQ(r.status, c.status);
    std::string want = c.err;
    for (size_t at = want.find("{A}"); at != std::string::npos; at = want.find("{A}")) want.replace(at, 3, file);
    EXPECT_EQ(r.err, want);
    // Rows that are refused have no samples to compare. For the others four frames 100 ms apart
    // are enough, as the files change values at multiples of 0.1 s.
    if (c.status != 0) continue;
    const Audio got = ReadAudio(dir.path() + "/out.wav");
    ASSERT_EQ(got.frames(), 400);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got.at(k * 100, 0), c.samples[static_cast<size_t>(k)]) << "frame " << k * 100;
  }
  // --set takes the same names.
  ScratchDir dir;
  WriteAudio(dir.path() + "/in.wav", constant(2, 400, 1.0f, 1000));
  // An empty second field means that the render must succeed without a word. The last row is one
  // unit over the limit: 128 digits, where a plug-in reads 127. The order matters as well, because
  // the rows share one out.wav that is read after the loop.
  for (const auto& [set, err] : std::vector<std::pair<std::string, std::string>>{
           // One writable "Depth" beside a read-only one: that one.
           {"Depth=0.5", ""},
           {"Shape=2", ""},
           // A list entry by its name, or by its index from 0 ("1" is "2x").
           {"Oversampling=2x", ""},
           {"Oversampling=1", ""},
           {"#1=0.5", ""},
           {"Mix=1", "corvex render: --set: \"Mix\" names 2 parameters (#40, #41): name one by its ID, as #ID\n"},
           {"Meter=1", "corvex render: --set: parameter \"Meter\" (#50) is read-only\n"},
           {"Shape=3", "corvex render: --set: cannot read \"3\" as a value of \"Shape\"; write the value as the "
                       "plug-in shows it, e.g. Sine\n"},
           {"Shape=Purple", "corvex render: --set: cannot read \"Purple\" as a value of \"Shape\"; write the value "
                            "as the plug-in shows it, e.g. Sine\n"},
           {"Offset=" + std::string(128, '1'),
            "corvex render: --set: the value for \"Offset\" is 128 UTF-16 units long; a plug-in reads at most 127\n"}}) {
    SCOPED_TRACE(set);
    const ToolOutcome r = RunCorvex(
        {"render", kTestplug, dir.path() + "/in.wav", dir.path() + "/out.wav", "--set", set, "--quiet"},
        {"CORVEX_TESTPLUG_CROWD=1"});
    EXPECT_EQ(r.status, err.empty() ? 0 : 1);
    EXPECT_EQ(r.err, err);
  }
  // The file left over is from "#1=0.5", the last row that succeeds: level 1 plus offset 0.5 on an
  // input of 1.0 gives 1.5. The refused rows after it must leave that file alone. A succeeding row
  // added below it would change what is read here.
  EXPECT_EQ(ReadAudio(dir.path() + "/out.wav").at(0, 0), 1.5f);
}

// A value the plug-in read as something else than asked is refused with
// what it took: its own text for the value does not say what was asked.
TEST(CorvexRender, SetRefusesAValueThePluginTookOtherwise) {
  ScratchDir dir;
  WriteAudio(dir.path() + "/in.wav", constant(2, 400, 1.0f, 1000));
  struct Case {
    const char* set;
    std::string err;
  };
  const Case cases[] = {
      // It shows percent and reads a fraction: 0.5 is taken as 50 %.
      {"Gain=0.5", "corvex render: --set: \"Gain\" read \"0.5\" as 50; write the value as the plug-in shows it, e.g. 50\n"},
      {"Gain=1", "corvex render: --set: \"Gain\" read \"1\" as 100; write the value as the plug-in shows it, e.g. 50\n"},
      // What it reads and shows alike passes: 0 is 0 either way.
      {"Gain=0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    const ToolOutcome r = RunCorvex({"render", kTestplug, dir.path() + "/in.wav", dir.path() + "/out.wav", "--class",
                                     "Broken Text Does Not Read Back", "--set", c.set, "--quiet"},
                                    {"CORVEX_TESTPLUG=broken"});
    // An empty `err` means that the value is accepted, so both the status and the whole of stderr
    // follow from that one field.
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    EXPECT_EQ(r.err, c.err);
  }
}

// A text that says more than the value is no misreading: the Retained
// editions show damping "0" at 10 kHz until it is edited, and a setting of 10
// (on the command line or at time 0 of an automation file) is that edit: it
// renders the assigned 10 kHz, not the unassigned default.
TEST(CorvexRender, SetTakesAValueWhoseTextWaitsForTheEdit) {
  ScratchDir dir;
  const std::string in = dir.path() + "/in.wav";
  WriteAudio(in, tone(2, 3000));
  const std::string automation = dir.WriteFile("auto.txt", "0 Damping 10\n");
  // The order is relied on below: index 0 is the untouched default, 1 the setting from the command
  // line and 2 the same setting from the automation file at time 0.
  std::vector<std::vector<std::string>> runs = {
      {},
      {"--set", "Damping=10"},
      {"--automation", automation},
  };
  std::vector<Audio> outs;
  for (size_t k = 0; k < runs.size(); ++k) {
    const std::string out = dir.path() + "/out" + std::to_string(k) + ".wav";
    std::vector<std::string> args = {"render", kCoilwarm, in, out, "--class", "Coilwarm (Retained x64)", "--quiet"};
    args.insert(args.end(), runs[k].begin(), runs[k].end());
    const ToolOutcome r = RunCorvex(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    outs.push_back(ReadAudio(out));
  }
  // This shows that the setting reached the processor at all; a tool that dropped it because the
  // value looks unchanged would render the default twice. The next line then requires the two ways
  // of giving it to agree.
  EXPECT_NE(outs[1].samples, outs[0].samples);  // assigned 10 kHz, not the unassigned 12 kHz
  EXPECT_EQ(outs[2].samples, outs[1].samples);
}

// A latency that follows a parameter: read once the settings are in, so a
// --set and the same setting loaded as state render alike, aligned.
TEST(CorvexRender, LatencyReadAfterTheSettings) {
  ScratchDir dir;
  Audio ramp{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, {}};
  // Both channels rise by 1/2000 a frame and no value repeats, so being out of line by a single
  // sample makes the comparison fail.
  for (int i = 0; i < 2000; ++i) ramp.samples.insert(ramp.samples.end(), 2, static_cast<float>(i) / 2000);
  const std::string in = dir.path() + "/in.wav", set = dir.path() + "/set.wav", loaded = dir.path() + "/loaded.wav";
  const std::string state = dir.path() + "/delay.state";
  WriteAudio(in, ramp);
  const ToolOutcome r1 = RunCorvex({"render", kTestplug, in, set, "--class", "Testplug Latency Follows", "--set",
                                    "Delay=300", "--save-state", state, "--quiet"});
  ASSERT_EQ(r1.status, 0) << r1.err;
  const ToolOutcome r2 =
      RunCorvex({"render", kTestplug, in, loaded, "--class", "Testplug Latency Follows", "--state", state, "--quiet"});
  ASSERT_EQ(r2.status, 0) << r2.err;
  // The class delays its input by the setting and reports that as its latency, which is 0 before
  // the setting is in. Had the tool read the latency first, it would remove nothing and the output
  // would come 300 frames late. Read afterwards, the 2000 frames equal the input, whether the
  // setting came from --set or from the state.
  EXPECT_EQ(ReadAudio(set).samples, ramp.samples);
  EXPECT_EQ(ReadAudio(loaded).samples, ramp.samples);
  // Automation that moves it mid-render is said, not silently misaligned.
  const std::string moves = dir.WriteFile("moves.automation", "0.02 Delay 100\n");
  const ToolOutcome r3 = RunCorvex({"render", kTestplug, in, set, "--class", "Testplug Latency Follows", "--automation",
                                    moves, "--quiet"});
  ASSERT_EQ(r3.status, 0) << r3.err;
  // The status stays 0 and the file is written; the change is only reported. The point at 0.02 s
  // falls on sample 960, well inside the input, so the latency really moves while the render runs.
  EXPECT_EQ(r3.err,
            "corvex render: warning: the plug-in's latency changed during the render, from 0 to 100 samples; the "
            "output is aligned for 0 (a change mid-render is not compensated)\n");
}

// The maximum announced is the block unless --max-block says otherwise: a
// convolver that works only in blocks of the maximum is wet by default and
// passes the input through under a larger maximum.
TEST(CorvexRender, TheMaximumBlockIsTheBlock) {
  ScratchDir dir;
  Audio ramp{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, {}};
  // The values are multiples of 1/8, so the average that the convolver forms is exact in float and
  // can be compared with ==.
  for (int i = 0; i < 2048; ++i) ramp.samples.insert(ramp.samples.end(), 2, static_cast<float>(i % 7) / 8);
  const std::string in = dir.path() + "/in.wav", out = dir.path() + "/out.wav";
  WriteAudio(in, ramp);
  for (const bool larger : {false, true}) {
    std::vector<std::string> args = {"render", kTestplug, in, out, "--class", "Testplug Block Convolver", "--quiet"};
    if (larger) args.insert(args.end(), {"--max-block", "4096"});
    const ToolOutcome r = RunCorvex(args, {"CORVEX_TESTPLUG=analysis"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio got = ReadAudio(out);
    // Frame 100 holds 100 % 7 = 2, or 0.25, and frame 99 holds 0.125. The working convolver gives
    // their mean, 0.1875; with a maximum of 4096 the blocks are smaller than it expects and 0.25
    // passes through unchanged.
    EXPECT_EQ(got.at(100, 0), larger ? ramp.at(100, 0) : 0.5f * (ramp.at(100, 0) + ramp.at(99, 0)));
  }
  // A block above the announced maximum breaks the promise made to the plug-in, so it is refused
  // as a usage error and not quietly adjusted.
  const ToolOutcome above = RunCorvex({"render", kTestplug, in, out, "--block", "1024", "--max-block", "512"});
  EXPECT_EQ(above.status, 2);
  EXPECT_NE(above.err.find("--block 1024 is above --max-block 512"), std::string::npos) << above.err;
}

// A big-endian number of `bytes` bytes.
std::string be(uint32_t v, int bytes) {
  // Appends the highest of the requested bytes first: be(480, 2) is 01 E0. Bits above the
  // requested width are dropped. NUL bytes are appended as characters, which is why the MIDI data
  // below uses this for zeros: a string literal would end at the first one.
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// The length field counts the body alone, without the 8 bytes of ID and length in front of it.
std::string chunk(const std::string& id, const std::string& body) { return id + be(static_cast<uint32_t>(body.size()), 4) + body; }

// An instrument plays the notes of a notes file and of a Standard MIDI File
// at their exact samples; without notes it says so in one line.
TEST(CorvexRender, AnInstrumentPlaysNotes) {
  ScratchDir dir;
  const std::string in = dir.path() + "/in.wav", out = dir.path() + "/out.wav";
  WriteAudio(in, constant(2, 48000, 0.0f, 48000));
  // A4 at 0.1 s for 0.2 s at velocity 127, C4 at 0:00.500 for 0.25 s.
  const std::string notes = dir.WriteFile("a.notes", "# time note velocity length\n0.1 A4 127 0.2\n0:00.500 60 127 0.25\n");
  // The same notes in a type-1 file: 480 ticks per quarter, a tempo track
  // at 120 BPM (0.5 s per quarter) then 60 BPM from tick 480 (0.5 s), the
  // notes in track 2 (running status on the second note-off).
  const std::string tempo = be(0, 1) + "\xFF\x51\x03" + be(500000, 3) + be(480 >> 7 | 0x80, 1) + be(480 & 0x7F, 1) +
                            "\xFF\x51\x03" + be(1000000, 3) + be(0, 1) + "\xFF\x2F" + be(0, 1);
  // 0.1 s = 96 ticks; 0.3 s = 288; 0.5 s = 480; 0.75 s = 480 + 120 at 60 BPM.
  const std::string track = be(96, 1) + "\x90\x45\x7F" + be(192 >> 7 | 0x80, 1) + be(192 & 0x7F, 1) + be(0x804500, 3) +
                            be(192 >> 7 | 0x80, 1) + be(192 & 0x7F, 1) + "\x90\x3C\x7F" + be(120, 1) + be(0x3C00, 2) +
                            be(0, 1) + "\xFF\x2F" + be(0, 1);
  // Delta times above 127 take two bytes of 7 bits each, the first with its top bit set: 480 is 83
  // 60 and 192 is 81 40. The end of the second note has no status byte; it reuses the 0x90 before
  // it, and a note-on with velocity 0 counts as a note-off. The header says format 1, two tracks
  // and 480 ticks a quarter.
  const std::string midi = dir.WriteFile("a.mid", chunk("MThd", be(1, 2) + be(2, 2) + be(480, 2)) + chunk("MTrk", tempo) +
                                                      chunk("MTrk", track));
  for (const std::vector<std::string>& option : {std::vector<std::string>{"--notes", notes}, {"--midi", midi}}) {
    SCOPED_TRACE(option[0]);
    const ToolOutcome r = RunCorvex(
        {"render", kTestplug, in, out, "--class", "Testplug Instrument", option[0], option[1], "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Audio got = ReadAudio(out);
    ASSERT_EQ(got.frames(), 48000);
    // Tells whether the left channel has a non-zero sample in the half-open range from `from` up
    // to but not including `to`.
    auto sounding = [&](int64_t from, int64_t to) {
      for (int64_t i = from; i < to; ++i) {
        if (got.at(i, 0) != 0) return true;
      }
      return false;
    };
    // Silent before each note-on and from each note-off, the note's sine between.
    EXPECT_FALSE(sounding(0, 4801));
    // The note starts at 0.1 s, sample 4800, but a sine starting at phase 0 is 0 there, so the
    // first audible sample is 4801, with sin(2 * pi * 440 / 48000), about 0.0576. For the same
    // reason the silence checks run one sample past each note-on. Velocity 127 gives an amplitude
    // of 1.
    EXPECT_NEAR(got.at(4801, 0), std::sin(2 * M_PI * 440 / 48000), 1e-6);
    EXPECT_TRUE(sounding(4801, 14400));
    // The first note ends at 0.3 s, sample 14400, and the second begins at 0.5 s, sample 24000. In
    // the MIDI file the second one ends 120 ticks later at 60 BPM, 0.25 s, which makes sample
    // 36000; ignoring the tempo change would end it at sample 30000.
    EXPECT_FALSE(sounding(14400, 24001));
    EXPECT_NEAR(got.at(24001, 1), std::sin(2 * M_PI * 261.6255653005986 / 48000), 1e-6);
    EXPECT_FALSE(sounding(36000, 48000));
  }
  const ToolOutcome none = RunCorvex({"render", kTestplug, in, out, "--class", "Testplug Instrument", "--quiet"});
  // An instrument without notes is still rendered, with status 0. The warning comes through
  // --quiet, since a silent file could otherwise pass for a result.
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.err,
            "corvex render: warning: \"Testplug Instrument\" takes notes and none were given (--notes or --midi); "
            "rendering silence in, whatever it makes out\n");
  struct Bad {
    std::string file;
    const char* option;
    std::string err;
  };
  // In the last row the header takes 14 bytes and the track's ID and length 8, so the track data
  // begins at byte 22. It holds a delta time, the status 0x90 and a note, bytes 22 to 24, and the
  // missing velocity would be byte 25. The track's length of 3 matches its data, so the fault is
  // in the message and not in the chunk.
  const Bad bad[] = {
      {"0 H4 100 1\n", "--notes", ":1: note \"H4\" is not a note name (C4, F#3, Bb2) or a number from 0 to 127\n"},
      {"0 C4 0 1\n", "--notes", ":1: velocity \"0\" is not a whole number from 1 to 127\n"},
      {"0 C4 100\n", "--notes", ":1: expected TIME NOTE VELOCITY LENGTH\n"},
      {"MThd", "--midi", ": not a Standard MIDI File (no MThd header)\n"},
      {chunk("MThd", be(2, 2) + be(1, 2) + be(96, 2)), "--midi",
       ": format 2: only formats 0 and 1 are played (format 2 holds independent sequences)\n"},
      {chunk("MThd", be(0, 2) + be(1, 2) + be(96, 2)) + "MTrk" + be(3, 4) + be(0x00903C, 3), "--midi",
       ": track 1: a channel message cut short at byte 25\n"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.err);
    const std::string file = dir.WriteFile("bad", b.file);
    const ToolOutcome r =
        RunCorvex({"render", kTestplug, in, out, "--class", "Testplug Instrument", b.option, file, "--quiet"});
    EXPECT_EQ(r.status, 1);
    // The third character tells "--midi" from "--notes". Errors in a MIDI file name the option and
    // the quoted path; errors in a notes file begin with the bare path, followed by a line number
    // as for automation files.
    const std::string prefix = std::string("corvex render: ") + (b.option[2] == 'm' ? "--midi \"" + file + "\"" : file);
    EXPECT_EQ(r.err, prefix + b.err);
  }
}

// SIGKILL cannot be caught, so the tool gets no chance to clean up and its temporary file stays.
// The kernel drops a dead process's file locks, which is how the next render can tell that this
// file is no longer in use.
TEST(CorvexRender, AKilledRenderLeavesOnlyItsTemporaryFileForTheNextToRemove) {
  ScratchDir dir;
  const std::string in = dir.path() + "/in.wav";
  WriteAudio(in, tone(2, 4000, 1000));
  const std::vector<std::string> args = {"render", kTestplug, in, dir.path() + "/out.wav", "--block", "16"};
  const pid_t pid = StartCorvex(args, {"CORVEX_TESTPLUG_SLOW=20000"});
  ASSERT_GT(pid, 0);
  std::string partial;
  // Waits up to 5 s for the temporary file, whose name holds OUT and the process ID. The name is
  // kept because the listing after the kill has to contain exactly that file beside the input.
  for (int i = 0; i < 500 && partial.empty(); ++i) {
    for (const std::string& name : ListDir(dir.path())) {
      if (name.rfind("out.wav.partial-" + std::to_string(pid) + "-", 0) == 0) partial = name;
    }
    if (partial.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(partial.empty()) << "named after OUT and the process";
  ::kill(pid, SIGKILL);
  EXPECT_EQ(WaitTool(pid), 128 + SIGKILL);
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"in.wav", partial}));
  // This run leaves out the slowdown, as it only has to finish. It writes to the same OUT, and by
  // the end the killed run's temporary file must be gone with just the input and the new output
  // left.
  ASSERT_EQ(RunCorvex({"render", kTestplug, in, dir.path() + "/out.wav", "--quiet"}).status, 0);
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"in.wav", "out.wav"}));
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
  // Half a second at 44100 Hz is 22050 frames.
  ASSERT_EQ(a.frames(), 22050);
  float peak = 0;
  for (int64_t i = 0; i < a.frames(); ++i) {
    // Both channels carry the same signal, so the peak can be taken from the left one alone.
    ASSERT_EQ(a.at(i, 0), a.at(i, 1));
    peak = std::max(peak, std::fabs(a.at(i, 0)));
  }
  // A level of -6 dBFS is 10^(-6/20), about 0.5012 of full scale. The peak is searched for over
  // the whole file because no single frame is known to hold it.
  EXPECT_NEAR(peak, 0.5012, 0.001);
  // A level above full scale is a usage error, status 2, even though a float file could hold such
  // samples.
  EXPECT_EQ(RunCorvex({"signal", path, "--level", "3"}).status, 2);
}

}  // namespace
}  // namespace corvex::testing
