// corvex render's file threads and its folder mode: the streams hand every
// frame over in order across their ring blocks, and a batch writes what
// single renders write, one file per input, going on past a failed one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "corvex/audio_file.h"
#include "corvex/render_batch.h"
#include "corvex/render_pipeline.h"
#include "tests/tools/test_dirs.h"
#include "tests/tools/tool_run.h"

namespace corvex::testing {
namespace {

// Two kinds of test share the audio that ramp generates. The RenderPipeline tests run the streams
// in-process with no plug-in between them: an AudioReader feeds an InputStream, whose planes go
// straight to an OutputStream and its AudioWriter, and the samples are compared bit by bit. The
// RenderBatch tests run the built command on files in a scratch folder and judge its exit status,
// its messages and the files it leaves. In-process, the output stream has to be finished and the
// writer closed before the written file is read back.
const std::string kCoilwarm = COILWARM_BUNDLE;
// Float samples keep their exact bits and may exceed 1.0, which ramp's channels after the first
// do.
constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Sample i of channel c is 0.001 * i + c, so frame 5 of a stereo file holds 0.005 and 1.005. A
// lost or repeated frame or a swapped channel thus shows up as a wrong value. Zero frames give an
// empty file.
Audio ramp(int channels, int frames, int rate = 48000) {
  Audio a{kWavFloat, channels, rate, {}};
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) a.samples.push_back(static_cast<float>(0.001 * i + c));
  }
  return a;
}

// Through an InputStream and an OutputStream, in reads of `step` frames:
// every frame arrives, in order, in planar form (a mono file feeding both
// channels), and is written back interleaved; non-finite samples are
// counted where they are.
TEST(RenderPipeline, EveryFrameCrossesTheRingsInOrder) {
  // The rows cover an empty file, a single frame, lengths that the step divides and lengths that
  // it doesn't: 40000 frames in reads of 333 end with a read of 40, and 70000 in reads of 65536
  // with one of 4464.
  const struct {
    int fileChannels;
    int frames;
    int step;
  } rows[] = {{2, 0, 512}, {2, 1, 512}, {2, 4095, 512}, {2, 4096, 4096}, {2, 40000, 333},
              {1, 20000, 1000}, {3, 9000, 7}, {2, 70000, 65536}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.fileChannels << " channels, " << row.frames << " frames, reads of "
                                      << row.step);
    ScratchDir dir;
    Audio in = ramp(row.fileChannels, row.frames);
    // The index is that of channel 0 in frame 5, so the file holds exactly one NaN. The rows with
    // 0 and 1 frames are too short for it and stay finite.
    if (row.frames > 10) in.samples[static_cast<size_t>(5 * row.fileChannels)] = NAN;  // frame 5
    WriteAudio(dir.path() + "/in.wav", in);
    cli::AudioReader reader;
    // The calls on readers, writers and streams return a value that is true on failure, so
    // ASSERT_FALSE demands success.
    ASSERT_FALSE(cli::AudioReader::Open(dir.path() + "/in.wav", &reader));
    // Only mono is widened, to two channels; three channels stay three.
    const int channels = row.fileChannels == 1 ? 2 : row.fileChannels;
    // One buffer per channel with room for a full read. `pointers` refers into these buffers, so
    // they must not be resized after this.
    std::vector<std::vector<float>> planes(static_cast<size_t>(channels), std::vector<float>(row.step));
    std::vector<float*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());

    // The descriptor has to stay open until writer.Close() has run; the test closes it itself
    // after that.
    const int fd = ::open((dir.path() + "/out.wav").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    cli::AudioWriter writer;
    ASSERT_FALSE(cli::AudioWriter::Open(fd, cli::FileFormat::kWav, SF_FORMAT_FLOAT, channels, 48000, 0, &writer));
    // Declared outside the inner block because it is checked after the streams are gone. That
    // block ends both streams before the writer is closed.
    cli::NonFiniteSamples inScan;
    {
      cli::InputStream input(reader, channels);
      cli::OutputStream output(writer, channels, fd);
      int64_t total = 0;
      for (;;) {
        int64_t got = 0;
        ASSERT_FALSE(input.Read(pointers.data(), row.step, &got));
        for (int64_t i = 0; i < got; ++i) {
          for (int c = 0; c < channels; ++c) {
            const float want = in.at(total + i, row.fileChannels == 1 ? 0 : c);
            // The bits are compared because a NaN is unequal even to itself; this also rules out
            // any rounding on the way.
            ASSERT_EQ(std::memcmp(&planes[static_cast<size_t>(c)][static_cast<size_t>(i)], &want, sizeof want), 0)
                << "frame " << total + i;
          }
        }
        // Only `got` frames are handed on, since after a short read the rest of the planes isn't
        // part of the file.
        ASSERT_FALSE(output.Write(pointers.data(), 0, got));
        total += got;
        // A short read marks the end. When the step divides the length, as with 4096 frames in
        // reads of 4096, one more read returns 0 frames and ends the loop.
        if (got < row.step) break;
      }
      EXPECT_EQ(total, row.frames);
      inScan = input.Close();
      ASSERT_FALSE(output.Finish());
      // The input counts samples as they stand in the file and the output counts them after
      // widening, so the one NaN of a mono file counts once going in and twice going out.
      EXPECT_EQ(output.nonFinite().count, inScan.count * (row.fileChannels == 1 ? 2 : 1));
    }
    // Without a non-finite sample the count is 0 and the first frame is -1.
    EXPECT_EQ(inScan.count, row.frames > 10 ? 1 : 0);
    EXPECT_EQ(inScan.firstFrame, row.frames > 10 ? 5 : -1);
    ASSERT_FALSE(writer.Close());
    ::close(fd);
    const Audio out = ReadAudio(dir.path() + "/out.wav");
    ASSERT_EQ(out.frames(), row.frames);
    for (int64_t i = 0; i < out.frames(); ++i) {
      for (int c = 0; c < channels; ++c) {
        const float want = in.at(i, row.fileChannels == 1 ? 0 : c);
        // The file read back is interleaved with the widened channel count: sample c of frame i is
        // at i * channels + c.
        ASSERT_EQ(std::memcmp(&out.samples[static_cast<size_t>(i * channels + c)], &want, sizeof want), 0);
      }
    }
  }
}

// A stream left early (the render failed) stops its thread.
TEST(RenderPipeline, AStreamLeftEarlyStops) {
  ScratchDir dir;
  WriteAudio(dir.path() + "/in.wav", ramp(2, 100000));
  cli::AudioReader reader;
  ASSERT_FALSE(cli::AudioReader::Open(dir.path() + "/in.wav", &reader));
  std::vector<float> a(16), b(16);
  float* p[] = {a.data(), b.data()};
  // Declared after the reader and the buffers so that it is destroyed first: its thread has ended
  // before the reader it draws from goes away. Only 16 of the 100000 frames are read, which leaves
  // nearly the whole file pending at that moment.
  cli::InputStream input(reader, 2);
  int64_t got = 0;
  ASSERT_FALSE(input.Read(p, 16, &got));
  EXPECT_EQ(got, 16);
}  // joins here; a hang fails the test by its timeout

TEST(RenderBatch, EachFileAsASingleRenderWritesIt) {
  ScratchDir dir;
  dir.MakeDir("in");
  dir.MakeDir("out");
  dir.MakeDir("single");
  std::vector<std::string> args = {"render", kCoilwarm};
  for (int i = 0; i < 5; ++i) {
    const std::string name = dir.path() + "/in/take" + std::to_string(i) + ".wav";
    // The lengths run from 3000 to 7000 frames, so outputs swapped between files would differ in
    // size as well.
    WriteAudio(name, ramp(2, 3000 + 1000 * i));
    args.push_back(name);
  }
  // The single renders below must use the same class and block size, or the bytes would not be
  // comparable. --quiet is left out here because the "wrote" lines are checked.
  args.insert(args.end(), {"--out-dir", dir.path() + "/out", "--class", "0", "--block", "500"});
  const ToolOutcome batch = RunCorvex(args);
  ASSERT_EQ(batch.status, 0) << batch.err;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "take" + std::to_string(i) + ".wav";
    EXPECT_NE(batch.out.find("wrote \"" + dir.path() + "/out/" + name + "\""), std::string::npos) << batch.out;
    const ToolOutcome one = RunCorvex({"render", kCoilwarm, dir.path() + "/in/" + name, dir.path() + "/single/" + name,
                                       "--class", "0", "--block", "500", "--quiet"});
    ASSERT_EQ(one.status, 0) << one.err;
    // Whole files are compared, headers included, not just their samples.
    EXPECT_EQ(ReadBytes(dir.path() + "/out/" + name), ReadBytes(dir.path() + "/single/" + name)) << name;
  }
  // --format names the extension; the stem stays.
  const ToolOutcome flac = RunCorvex({"render", kCoilwarm, dir.path() + "/in/take0.wav", "--out-dir",
                                      dir.path() + "/out", "--format", "flac", "--quiet"});
  ASSERT_EQ(flac.status, 0) << flac.err;
  // FLAC stores integers, so its bytes can't be held against the float files; the length shows
  // that the whole take was rendered.
  EXPECT_EQ(ReadAudio(dir.path() + "/out/take0.flac").frames(), 3000);
  // A name that is all extension keeps none of it.
  WriteAudio(dir.path() + "/in/.flac", Audio{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, std::vector<float>(200, 0.25f)});
  const ToolOutcome bare = RunCorvex({"render", kCoilwarm, dir.path() + "/in/.flac", "--out-dir", dir.path() + "/out",
                                      "--format", "wav", "--quiet"});
  ASSERT_EQ(bare.status, 0) << bare.err;
  // The stem of ".flac" is empty, so the output is ".wav" and not ".flac.wav". Its 200 samples in
  // two channels make 100 frames.
  EXPECT_EQ(ReadAudio(dir.path() + "/out/.wav").frames(), 100);
}

TEST(RenderBatch, AFailedFileIsReportedAndTheOthersWritten) {
  ScratchDir dir;
  dir.MakeDir("out");
  const std::string good = dir.path() + "/good.wav";
  WriteAudio(good, ramp(2, 2000));
  const std::string bad = dir.WriteFile("bad.wav", "not audio");
  // The bad file comes first, so the good one is written only if the batch goes on after a
  // failure.
  const ToolOutcome r = RunCorvex({"render", kCoilwarm, bad, good, "--out-dir", dir.path() + "/out", "--quiet"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("corvex render: " + bad + ": "), std::string::npos) << r.err;
  EXPECT_EQ(ReadAudio(dir.path() + "/out/good.wav").frames(), 2000) << r.err;
  // The folder must hold the good file and nothing else, neither an output for the bad one nor a
  // temporary file.
  EXPECT_EQ(ListDir(dir.path() + "/out"), std::vector<std::string>{"good.wav"});
}

// What a file's render says about its samples names that file.
TEST(RenderBatch, SampleMessagesNameTheirFile) {
  ScratchDir dir;
  dir.MakeDir("out");
  Audio a = ramp(2, 1000);
  // Sample 20 of a stereo file is channel 0 of frame 10.
  a.samples[20] = std::nanf("");
  const std::string odd = dir.path() + "/odd.wav", plain = dir.path() + "/plain.wav";
  WriteAudio(odd, a);
  WriteAudio(plain, ramp(2, 1000));  // its second channel is past full scale
  // Clipping needs an integer subtype, as float would simply store values past 1.0. In plain.wav
  // the second channel runs from 1.0 to 1.999 and the first only to 0.999, so the 1000 clipped
  // samples are one for each frame.
  const ToolOutcome r = RunCorvex({"render", TESTPLUG_BUNDLE, plain, odd, "--out-dir", dir.path() + "/out",
                                   "--subtype", "pcm16", "--quiet"},
                                  {"CORVEX_TESTPLUG=render"});
  EXPECT_NE(r.err.find("corvex render: \"" + odd + "\": input holds 1 non-finite sample, the first at"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("corvex render: \"" + plain + "\": 1000 samples clipped, peak"), std::string::npos) << r.err;
}

// A batch loads the module once, as a host does: its entry point runs once
// however many files there are (a module may count its entries without a
// lock, and the jobs run at once).
TEST(RenderBatch, TheModuleIsEnteredOnce) {
  ScratchDir dir;
  dir.MakeDir("out");
  std::vector<std::string> args = {"render", FAKE_BUNDLES_DIR "/FakeWorking.vst3"};
  for (int i = 0; i < 6; ++i) {
    args.push_back(dir.path() + "/in" + std::to_string(i) + ".wav");
    WriteAudio(args.back(), ramp(2, 100));
  }
  args.insert(args.end(), {"--out-dir", dir.path() + "/out", "--quiet"});
  const std::string log = dir.path() + "/entries";
  const ToolOutcome r = RunCorvex(args, {"FAKE_ENTRY_LOG=" + log});
  EXPECT_EQ(r.status, 1) << "the fake module has no audio class";
  // One line for six input files: the whole log is compared, so a second entry would show.
  EXPECT_EQ(ReadBytes(log), "ModuleEntry\n");
}

TEST(RenderBatch, BadPlansAreRefusedBeforeAnyRender) {
  ScratchDir dir;
  dir.MakeDir("out");
  dir.MakeDir("a");
  dir.MakeDir("b");
  // Both files are named x.wav in different folders, so each is fine alone but together they
  // collide in one output folder.
  WriteAudio(dir.path() + "/a/x.wav", ramp(2, 100));
  WriteAudio(dir.path() + "/b/x.wav", ramp(2, 100));
  const std::string raw = dir.WriteFile("x.raw", "");
  const std::string out = dir.path() + "/out";
  const struct {
    std::vector<std::string> args;
    // 1 when the files or folders don't allow the plan, 2 when the command line itself is wrong.
    int status;
    std::string message;
  } rows[] = {
      {{dir.path() + "/a/x.wav", "--out-dir", dir.path() + "/missing"}, 1,
       "--out-dir \"" + dir.path() + "/missing\": not a folder (create it first)"},
      {{dir.path() + "/a/x.wav", dir.path() + "/b/x.wav", "--out-dir", out}, 1,
       "\"" + dir.path() + "/a/x.wav\" and \"" + dir.path() + "/b/x.wav\" would both be rendered to \"" + out +
           "/x.wav\""},
      {{raw, "--out-dir", out}, 1, "\"" + raw + "\": its name has no .wav, .aif, .aiff or .flac extension to keep"},
      {{dir.path() + "/a/x.wav", "--out-dir", out, "--save-state", dir.path() + "/s"}, 2,
       "--save-state writes one file: not with --out-dir"},
      {{"--out-dir", out}, 2, "expected BUNDLE IN... with --out-dir"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args = {"render"};
    // The row that starts with --out-dir tests a missing bundle, so none is put in front of it.
    if (row.args.front() != "--out-dir") args.push_back(kCoilwarm);
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ToolOutcome r = RunCorvex(args);
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
  }
  // The inputs named x.wav can be rendered, so a render begun before its plan was refused could
  // leave a file here.
  EXPECT_TRUE(ListDir(out).empty());
}

}  // namespace
}  // namespace corvex::testing
