// The host protocol with two threads, run under ThreadSanitizer: while the
// audio thread processes with automation and note events, the UI thread
// sets and reads parameters (the program parameter too), saves and loads
// the state and reads bus info. Then processing stops, the component is set
// up again at another rate and processing starts again, many times.
#include <atomic>
#include <thread>

#include "hostlib/event_list.h"
#include "hostlib/memory_stream.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "instance_fixture.h"

namespace {

using namespace vst3;
using corvex::hostlib::EventList;
using corvex::hostlib::MemoryStream;
using corvex::hostlib::ParameterChanges;
using corvex::hostlib::ProcessBlock;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;

// Takes one instance of each of two classes through twelve rounds of setup, activation, processing
// and stop, with a fresh audio thread in each round. The threads share the instance and the
// audioDone flag, while the block, event lists and streams each belong to one thread. The audio
// thread is joined before setProcessing(0) and setActive(0), so process never overlaps a change of
// state. Both threads write the same parameters in no fixed order, so only result codes are
// checked and the values read back are ignored.
TEST(HostProtocol, TheUIThreadWorksWhileTheAudioThreadProcesses) {
  const struct {
    const char* bundle;
    const char* className;
    ParamID program;
  } cases[] = {{COILWARM_BUNDLE, "Coilwarm (Retained x64)", 2}, {TESTPLUG_BUNDLE, "Testplug Programs", 9}};
  constexpr int kRounds = 12;
  constexpr int kBlocks = 16;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    BundleFixture bundle(c.bundle);
    Faces f = bundle.create(bundle.classNamed(c.className));
    IEditController* ui = f.controller;
    ASSERT_EQ(f.c()->vtbl->initialize(f.component, nullptr), kResultOk);
    for (int round = 0; round < kRounds; ++round) {
      ProcessSetup setup{kRealtime, kSample32, 256, round % 2 == 0 ? 44100.0 : 96000.0};
      ASSERT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
      ASSERT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
      ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 1), kResultOk);

      std::atomic<bool> audioDone{false};
      std::thread audio([&] {
        ProcessBlock block({2}, {2}, 256);
        ParameterChanges changes;
        changes.AddQueue(0).AddPoint(0, 0.2).AddPoint(128, 0.8);
        // The remainder is taken first, as an integer, and then divided as a double: rounds 0, 1
        // and 2 give 0, 0.5 and 1, and round 4 gives 0.5 again.
        changes.AddQueue(c.program).AddPoint(64, round % 3 / 2.0);
        EventList in, out;
        in.AddNoteOn(10, 0, 60, 0.5f).AddNoteOff(200, 0, 60, 0.0f);
        block.data()->inputParameterChanges = changes.face();
        block.data()->inputEvents = in.face();
        block.data()->outputEvents = out.face();
        for (int i = 0; i < kBlocks; ++i) {
          // The same block and input lists are replayed for each call; only the output list has to
          // be emptied, or events from earlier blocks would pile up in it.
          out.Clear();
          EXPECT_EQ(f.audio->vtbl->process(f.audio, block.data()), kResultOk);
        }
        audioDone = true;
      });
      // Runs until the audio thread is done but at least four times, so the calls below are made
      // even when all the blocks finish before this loop starts.
      for (int i = 0; !audioDone.load() || i < 4; ++i) {
        EXPECT_EQ(ui->vtbl->setParamNormalized(ui, 0, (i % 10) / 10.0), kResultOk);
        (void)ui->vtbl->getParamNormalized(ui, 0);
        EXPECT_EQ(ui->vtbl->setParamNormalized(ui, c.program, (i % 3) / 2.0), kResultOk);
        (void)ui->vtbl->getParamNormalized(ui, c.program);
        MemoryStream saved;
        EXPECT_EQ(f.c()->vtbl->getState(f.component, saved.face()), kResultOk);
        // getState leaves the stream positioned after what it wrote, so without this setState
        // would start reading at the end.
        saved.rewind();
        EXPECT_EQ(f.c()->vtbl->setState(f.component, saved.face()), kResultOk);
        BusInfo info;
        EXPECT_EQ(f.c()->vtbl->getBusInfo(f.component, kAudio, kInput, 0, &info), kResultOk);
        String128 text;
        EXPECT_EQ(ui->vtbl->getParamStringByValue(ui, 0, 0.5, text), kResultOk);
      }
      audio.join();
      ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 0), kResultOk);
      ASSERT_EQ(f.c()->vtbl->setActive(f.component, 0), kResultOk);
    }
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
}

}  // namespace
