// corvex render's files at their limits: recordings past 4 GiB (RF64; AIFF
// refused before the work), every container of plain samples as input,
// header rates no host runs, files that never end, names at the length
// limit, long chains of links, and the state and the audio as one file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/test_dirs.h"
#include "tests/tools/tool_run.h"

namespace corvex::testing {
namespace {

const std::string kTestplug = TESTPLUG_BUNDLE;
const std::vector<std::string> kEnv = {"CORVEX_TESTPLUG=render"};

Audio ramp(int format, int frames, int rate = 48000) {
  Audio a{format, 2, rate, {}};
  for (int i = 0; i < frames; ++i) {
    a.samples.push_back(static_cast<float>((i % 200) - 100) / 256.0f);
    a.samples.push_back(static_cast<float>((i % 50) - 25) / 64.0f);
  }
  return a;
}

// What libsndfile reads, other than WAV, AIFF and FLAC, renders as the same
// samples in WAV do; other samples there are refused with the reason.
TEST(CorvexRenderFiles, EveryContainerOfPlainSamplesIsRead) {
  ScratchDir dir;
  WriteAudio(dir.path() + "/ref.wav", ramp(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3000));
  ASSERT_EQ(RunCorvex({"render", kTestplug, dir.path() + "/ref.wav", dir.path() + "/ref-out.wav", "--quiet"}, kEnv).status, 0);
  const Audio want = ReadAudio(dir.path() + "/ref-out.wav");
  const struct {
    const char* name;
    int format;
  } containers[] = {
      {"in.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16}, {"in.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
      {"in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},   {"in.au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
      {"in.raw.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
  };
  for (const auto& c : containers) {
    SCOPED_TRACE(c.name);
    WriteAudio(dir.path() + "/" + c.name, ramp(c.format, 3000));
    const ToolOutcome r = RunCorvex({"render", kTestplug, dir.path() + "/" + c.name, dir.path() + "/out.wav",
                                     "--subtype", "pcm16", "--quiet"}, kEnv);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAudio(dir.path() + "/out.wav").samples, want.samples);
  }
  const ToolOutcome said = RunCorvex(
      {"render", kTestplug, dir.path() + "/in.rf64", dir.path() + "/out.wav", "--quiet", "--verbose"}, kEnv);
  EXPECT_NE(said.err.find("corvex render: read RF64 (RIFF 64), pcm16 samples, 3000 frames\n"), std::string::npos)
      << said.err;
  WriteAudio(dir.path() + "/adpcm.w64", Audio{SF_FORMAT_W64 | SF_FORMAT_IMA_ADPCM, 2, 48000, ramp(0, 1000).samples});
  const ToolOutcome r = RunCorvex({"render", kTestplug, dir.path() + "/adpcm.w64", dir.path() + "/out2.wav"}, kEnv);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ima-adpcm samples in a W64 (SoundFoundry WAVE 64) file are not read here"), std::string::npos)
      << r.err;
}

// info of an audio file names what the render reads: the container and the
// samples, the channels, rate and length; refused files give the render's reason.
TEST(CorvexRenderFiles, InfoNamesTheContainerAndSamples) {
  ScratchDir dir;
  const struct {
    const char* name;
    int format;
    const char* container;
    const char* samples;
  } files[] = {
      {"a.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "RF64 (RIFF 64)", "pcm16"},
      {"a.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, "W64 (SoundFoundry WAVE 64)", "float"},
      {"a.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, "CAF (Apple Core Audio File)", "pcm24"},
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "WAV (Microsoft)", "double"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.path() + "/" + f.name;
    WriteAudio(path, ramp(f.format, 24000));
    const ToolOutcome text = RunCorvex({"info", path});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "Audio file  \"" + path + "\"\nContainer   " + f.container + "\nSamples     " + f.samples +
                            "\nChannels    2\nRate        48000 Hz\nFrames      24000 (0.500 s)\n");
  }
  const ToolOutcome json = RunCorvex({"info", "--json", dir.path() + "/a.w64"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, "{\n  \"audioFile\": \"" + dir.path() +
                          "/a.w64\",\n  \"container\": \"W64 (SoundFoundry WAVE 64)\",\n  \"samples\": \"float\",\n"
                          "  \"channels\": 2,\n  \"sampleRate\": 48000,\n  \"frames\": 24000,\n"
                          "  \"declaredFrames\": 24000\n}\n");
  // A header promising more than the file holds.
  const std::string cut = dir.path() + "/cut.wav";
  WriteAudio(cut, ramp(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 24000));
  ASSERT_EQ(::truncate(cut.c_str(), static_cast<off_t>(ReadBytes(cut).size() - 4 * 12000)), 0);
  EXPECT_NE(RunCorvex({"info", cut}).out.find("Frames      12000 (0.250 s); the header promises 24000: the file is cut "
                                             "short\n"),
            std::string::npos);
  WriteAudio(dir.path() + "/adpcm.w64", Audio{SF_FORMAT_W64 | SF_FORMAT_IMA_ADPCM, 2, 48000, ramp(0, 1000).samples});
  const ToolOutcome refused = RunCorvex({"info", dir.path() + "/adpcm.w64"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("ima-adpcm samples in a W64 (SoundFoundry WAVE 64) file are not read here"),
            std::string::npos)
      << refused.err;
}

// A rename lasts only once its folder is synced: the file is synced, renamed
// onto OUT, then the folder is synced (the interposer logs the calls).
TEST(CorvexRenderFiles, TheFolderIsSyncedAfterTheRename) {
  ScratchDir dir;
  const std::string folder = std::filesystem::canonical(dir.MakeDir("out")).string();
  const std::string in = dir.path() + "/in.wav", out = folder + "/out.wav", log = dir.path() + "/calls.log";
  WriteAudio(in, ramp(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3000));
  std::vector<std::string> env = PreloadInterposer();
  env.insert(env.end(), {"CORVEX_SYNC_LOG=" + log, kEnv[0]});
  const ToolOutcome r = RunCorvex({"render", kTestplug, in, out, "--quiet"}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string calls = ReadBytes(log);
  const size_t renamed = calls.find("renameat " + out + "\n");
  ASSERT_NE(renamed, std::string::npos) << calls;
  const size_t fileSynced = calls.rfind("fsync file " + folder + "/", renamed);
  EXPECT_NE(fileSynced, std::string::npos) << calls;
  EXPECT_NE(calls.find("fsync folder " + folder + "\n", renamed), std::string::npos) << calls;
}

// The sample rate field of an AIFF header (80-bit extended) set to `bytes`.
void patchAiffRate(const std::string& path, const unsigned char (&bytes)[10]) {
  std::string data = ReadBytes(path);
  const size_t comm = data.find("COMM");
  ASSERT_NE(comm, std::string::npos);
  std::memcpy(&data[comm + 16], bytes, 10);
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fd);
}

TEST(CorvexRenderFiles, RatesNoHostRunsAreRefused) {
  const unsigned char zero[10] = {}, nan[10] = {0x7F, 0xFF, 0xC0}, inf[10] = {0x7F, 0xFF, 0x80},
                      huge[10] = {0x40, 0x40, 0x80};  // 2^65 Hz
  for (const auto* bytes : {&zero, &nan, &inf, &huge}) {
    ScratchDir dir;
    const std::string in = dir.path() + "/in.aiff";
    WriteAudio(in, ramp(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 100));
    patchAiffRate(in, *bytes);
    const ToolOutcome r = RunCorvex({"render", kTestplug, in, dir.path() + "/out.wav"}, kEnv);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Hz; hosts run from 1000 to 768000 Hz"), std::string::npos) << r.err;
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"in.aiff"});
  }
}

// An hour of tail at 192 kHz is more than AIFF's 32-bit sizes hold: said at
// once, nothing written.
TEST(CorvexRenderFiles, AnAiffPastItsLimitIsRefusedBeforeTheWork) {
  ScratchDir dir;
  WriteAudio(dir.path() + "/in.wav", ramp(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 100, 192000));
  const ToolOutcome r = RunCorvex(
      {"render", kTestplug, dir.path() + "/in.wav", dir.path() + "/out.aiff", "--tail", "3600"}, kEnv);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "corvex render: \"" + dir.path() + "/out.aiff\": 691200100 frames of float would take 5.15 GiB, "
                   "more than an AIFF file holds (4 GiB): use .wav (written as RF64 when it is this long) or .flac\n");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"in.wav"});
}

// Past 4 GiB of samples a WAV output is RF64 and reads back whole. About
// 4.4 GB of output: run by scripts/long-render-check.sh on a tmpfs, not in
// the default suite.
TEST(CorvexRenderFiles, AWavPast4GiBIsWrittenAsRf64) {
  const char* where = std::getenv("CORVEX_LONG_RENDER_DIR");
  if (where == nullptr || *where == 0) GTEST_SKIP() << "set CORVEX_LONG_RENDER_DIR (scripts/long-render-check.sh)";
  const std::string in = std::string(where) + "/long-in.wav", out = std::string(where) + "/long-out.wav";
  WriteAudio(in, ramp(SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1000, 76000));
  // 1000 + 3600 s * 76000 frames of stereo double: 4 377 616 000 bytes.
  const ToolOutcome r = RunCorvex({"render", kTestplug, in, out, "--tail", "3600", "--block", "4096"}, kEnv);
  ASSERT_EQ(r.status, 0) << r.err;
  SF_INFO info{};
  SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_DOUBLE);
  EXPECT_EQ(info.frames, 1000 + 3600 * 76000);
  double first[4] = {}, last[4] = {1, 1, 1, 1};
  EXPECT_EQ(sf_readf_double(f, first, 2), 2);
  EXPECT_EQ(first[0], -100.0 / 256);
  EXPECT_EQ(sf_seek(f, info.frames - 2, SEEK_SET), info.frames - 2);
  EXPECT_EQ(sf_readf_double(f, last, 2), 2);
  EXPECT_EQ(last[0], 0.0);
  EXPECT_EQ(last[3], 0.0);
  sf_close(f);
  ::unlink(in.c_str());
  ::unlink(out.c_str());
}

// A FLAC stream whose header does not give its length (total samples 0
// in STREAMINFO) renders its frames, and ends.
TEST(CorvexRenderFiles, AFlacWithoutItsLengthEnds) {
  ScratchDir dir;
  const std::string in = dir.path() + "/in.flac";
  WriteAudio(in, ramp(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 5000));
  std::string data = ReadBytes(in);
  ASSERT_EQ(data.substr(0, 4), "fLaC");
  data[21] = static_cast<char>(data[21] & 0xF0);  // the 36-bit total after rate, channels and bits
  std::memset(&data[22], 0, 4);
  const int fd = ::open(in.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fd);
  const ToolOutcome r = RunCorvex({"render", kTestplug, in, dir.path() + "/out.wav", "--quiet"}, kEnv);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAudio(dir.path() + "/out.wav").frames(), 5000);
}

// Files that never end are refused with the limit, not read until memory
// runs out.
TEST(CorvexRenderFiles, AFileThatNeverEndsIsRefused) {
  ScratchDir dir;
  WriteAudio(dir.path() + "/in.wav", ramp(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 100));
  const std::string in = dir.path() + "/in.wav", out = dir.path() + "/out.wav";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{"render", kTestplug, in, out, "--automation", "/dev/zero"},
       "corvex render: --automation: cannot read \"/dev/zero\": more than the 268435456 bytes this file may have\n"},
      {{"render", kTestplug, in, out, "--state", "/dev/zero"},
       "corvex render: --state: cannot read \"/dev/zero\": more than the 67108864 bytes this file may have\n"},
      {{"state", "--decode", "/dev/zero"},
       "corvex state: cannot read \"/dev/zero\": more than the 67108864 bytes this file may have\n"},
  };
  for (const auto& row : rows) {
    const ToolOutcome r = RunCorvex(row.args, kEnv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, row.err);
  }
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"in.wav"});
}

// Output names up to the longest a folder takes, a chain of 20 links, and
// --save-state naming the audio file by another spelling.
TEST(CorvexRenderFiles, NamesAndLinksAtTheirLimits) {
  ScratchDir dir;
  const std::string in = dir.path() + "/in.wav";
  WriteAudio(in, ramp(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 100));
  for (size_t length : {233u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".wav";
    const ToolOutcome r = RunCorvex({"render", kTestplug, in, dir.path() + "/" + name, "--quiet"}, kEnv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAudio(dir.path() + "/" + name).frames(), 100);
    ::unlink((dir.path() + "/" + name).c_str());
  }
  const auto link = [](int i) {
    std::string name = "l";
    name += std::to_string(i);
    return name.append(".wav");
  };
  for (int i = 0; i < 20; ++i) {
    const std::string next = i == 19 ? "end.wav" : link(i + 1);
    ASSERT_EQ(::symlink(next.c_str(), (dir.path() + "/" + link(i)).c_str()), 0);
  }
  const ToolOutcome chain = RunCorvex({"render", kTestplug, in, dir.path() + "/l0.wav", "--quiet"}, kEnv);
  EXPECT_EQ(chain.status, 0) << chain.err;
  EXPECT_EQ(ReadAudio(dir.path() + "/end.wav").frames(), 100);

  const ToolOutcome same = RunCorvex(
      {"render", kTestplug, in, dir.path() + "/fresh.wav", "--save-state", dir.path() + "/./fresh.wav"}, kEnv);
  EXPECT_EQ(same.status, 1);
  EXPECT_NE(same.err.find("would overwrite an audio file"), std::string::npos) << same.err;
  EXPECT_FALSE(ListDir(dir.path()).empty());
  // A title of 2 MB in an error: one line, cut in the middle.
  const std::string points = dir.WriteFile("huge.automation", "0 " + std::string(2 << 20, 't') + " 1\n");
  const ToolOutcome huge = RunCorvex({"render", kTestplug, in, dir.path() + "/x.wav", "--automation", points}, kEnv);
  EXPECT_EQ(huge.status, 1);
  EXPECT_LT(huge.err.size(), 2100u);
  EXPECT_NE(huge.err.find(points + ":1: unknown parameter \"ttt"), std::string::npos) << huge.err.substr(0, 200);
  EXPECT_NE(huge.err.find("bytes ...]"), std::string::npos) << huge.err.substr(0, 200);
  EXPECT_EQ(std::count(huge.err.begin(), huge.err.end(), '\n'), 1);
  const ToolOutcome empty = RunCorvex({"render", kTestplug, in, dir.path() + "/x.wav", "--class", ""}, kEnv);
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "corvex render: --class needs a name or an index\nsee 'corvex render --help'\n");
}

// Integer output counts a sample as clipped only when it rounds past the
// largest or smallest integer: full scale negative and the largest positive
// integer are not.
TEST(CorvexRenderFiles, OnlySamplesPastTheBoundClip) {
  ScratchDir dir;
  const std::string in = dir.path() + "/in.wav";
  WriteAudio(in, Audio{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, {-1.0f, 32767.0f / 32768, 0.5f, -0.5f}});
  const ToolOutcome r = RunCorvex({"render", kTestplug, in, dir.path() + "/out.wav", "--subtype", "pcm16"}, kEnv);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("0 samples clipped"), std::string::npos) << r.out << r.err;
  WriteAudio(in, Audio{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, {1.0f, 0.0f, 0.0f, 0.0f}});
  const ToolOutcome one = RunCorvex({"render", kTestplug, in, dir.path() + "/out.wav", "--subtype", "pcm16"}, kEnv);
  EXPECT_NE(one.err.find("1 sample clipped"), std::string::npos) << one.err;
}

// Points past the end: the first few lines, then the count; a point at the
// sample just after the input, none; '#' after a value starts a comment.
TEST(CorvexRenderFiles, AutomationPastTheEndAndComments) {
  ScratchDir dir;
  const std::string in = dir.path() + "/in.wav";
  WriteAudio(in, Audio{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 1000, std::vector<float>(2 * 400, 1.0f)});
  std::string text = "0 Level 0.5  # half\n0.4 Offset 0\n";
  for (int i = 0; i < 30; ++i) text += "0." + std::to_string(500 + i) + " Level 1\n";
  const std::string file = dir.WriteFile("a.automation", text);
  const ToolOutcome r = RunCorvex({"render", kTestplug, in, dir.path() + "/out.wav", "--automation", file, "--quiet"},
                                  kEnv);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string want;
  for (int i = 0; i < 5; ++i) {
    want += "corvex render: warning: " + file + ":" + std::to_string(3 + i) + ": time 0." + std::to_string(500 + i) +
            " s (sample " + std::to_string(500 + i) + ") is past the end of the input (0.4 s, sample 400)\n";
  }
  want += "corvex render: warning: " + file + ": 25 more points past the end of the input\n";
  EXPECT_EQ(r.err, want);
  EXPECT_EQ(ReadAudio(dir.path() + "/out.wav").at(0, 0), 0.5f);
}

}  // namespace
}  // namespace corvex::testing
