// Factory programs through the process call, with the test bundle's
// processor of three programs on parameter 9 (program_processor.cc): when a
// controller's choice is applied, how it meets the block's own automation
// and the state, and which thread applies it.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/format.h"
#include "platform/thread_id.h"
#include "hostlib/memory_stream.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "instance_fixture.h"

namespace {

using namespace vst3;
using corvex::Sprintf;
using corvex::hostlib::MemoryStream;
using corvex::hostlib::ParameterChanges;
using corvex::hostlib::ProcessBlock;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;
using corvex::testing::TraceFile;

constexpr ParamID kProgram = 9;
constexpr ParamID kGain = 0;
// Normalized values of the three programs.
constexpr double kClean = 0.0, kWarm = 0.5, kHot = 1.0;

// The trace without the thread ids: what was called, in order.
std::vector<std::string> calls(const TraceFile& trace) {
  std::vector<std::string> out;
  for (std::string line : trace.lines()) {
    line = line.substr(0, line.find(" tid="));
    if (line.rfind("process ", 0) == 0 || line.rfind("call ", 0) == 0) out.push_back(line);
  }
  return out;
}

// An instance of the processor, processing 512-sample stereo blocks.
class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    f = bundle.create(bundle.classNamed("Testplug Programs"));
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(f.c()->vtbl->initialize(f.component, nullptr), kResultOk);
    ASSERT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
    ASSERT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
    processing(true);
  }
  void TearDown() override {
    processing(false);
    f.c()->vtbl->setActive(f.component, 0);
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
  void processing(bool on) { ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, on ? 1 : 0), kResultOk); }
  tresult choose(double value) { return f.controller->vtbl->setParamNormalized(f.controller, kProgram, value); }
  double shown(ParamID id) { return f.controller->vtbl->getParamNormalized(f.controller, id); }
  // One block; `changes` may be null.
  void process(ParameterChanges* changes = nullptr) {
    ProcessBlock block({2}, {2}, 512);
    block.data()->inputParameterChanges = changes ? changes->face() : nullptr;
    ASSERT_EQ(f.audio->vtbl->process(f.audio, block.data()), kResultOk);
  }
  std::vector<uint8_t> state() {
    MemoryStream out;
    EXPECT_EQ(f.c()->vtbl->getState(f.component, out.face()), kResultOk);
    return out.bytes();
  }

  TraceFile trace;  // before the instance: its processor opens the file
  BundleFixture bundle{TESTPLUG_BUNDLE};
  Faces f;
};

TEST_F(Programs, APendingChoiceIsAppliedBeforeTheNextBlock) {
  ASSERT_EQ(choose(kHot), kResultOk);
  EXPECT_TRUE(calls(trace).empty()) << "only recorded while processing";
  process();
  EXPECT_EQ(calls(trace), (std::vector<std::string>{"call ApplyFactoryProgram 2 gain=0.5",
                                                     "process samples=512 program=2 gain=0.5"}));
  EXPECT_EQ(shown(kProgram), kHot);
}

// A program change and a gain change at one offset: the program first, both
// between the chunks around the offset, and neither the parameter path nor
// the automation hook hears of the program parameter.
TEST_F(Programs, AProgramChangeGoesFirstAndOnlyToTheProgramList) {
  ParameterChanges changes;
  changes.AddQueue(kGain).AddPoint(100, 0.25);
  changes.AddQueue(kProgram).AddPoint(100, 0.6);  // selects "Warm"
  process(&changes);
  EXPECT_EQ(calls(trace), (std::vector<std::string>{"process samples=100 program=0 gain=0.5",
                                                     "call ApplyFactoryProgram 1 gain=0.5",
                                                     "call AutomationParameterChanged 0 0.25",
                                                     "process samples=412 program=1 gain=0.25"}));
  EXPECT_EQ(shown(kProgram), kWarm) << "the stepped value, not the host's 0.6";
}

TEST_F(Programs, APendingChoiceOutlivesABlockThatAutomatesAnotherProgramAndTheLastChoiceWins) {
  ASSERT_EQ(choose(kWarm), kResultOk);
  ASSERT_EQ(choose(kHot), kResultOk);  // replaces the pending "Warm"
  ParameterChanges changes;
  changes.AddQueue(kProgram).AddPoint(50, kClean);
  changes.AddQueue(kGain).AddPoint(50, 0.75);
  process(&changes);  // the host picks "Clean", already current: nothing to apply
  process();
  EXPECT_EQ(calls(trace), (std::vector<std::string>{"process samples=50 program=0 gain=0.5",
                                                     "call AutomationParameterChanged 0 0.75",
                                                     "process samples=462 program=0 gain=0.75",
                                                     "call ApplyFactoryProgram 2 gain=0.75",
                                                     "process samples=512 program=2 gain=0.75"}));
}

TEST_F(Programs, ASuccessfulSetStateDropsAPendingChoiceAndARefusedOneKeepsIt) {
  const std::vector<uint8_t> blob = state();
  ASSERT_EQ(choose(kHot), kResultOk);
  std::vector<uint8_t> bad = blob;
  bad[0] = 'X';
  MemoryStream refused(bad);
  EXPECT_EQ(f.c()->vtbl->setState(f.component, refused.face()), kResultFalse);
  process();
  EXPECT_EQ(calls(trace).front(), "call ApplyFactoryProgram 2 gain=0.5") << "kept by the refused blob";

  ASSERT_EQ(choose(kWarm), kResultOk);
  MemoryStream accepted(state());
  EXPECT_EQ(f.c()->vtbl->setState(f.component, accepted.face()), kResultOk);
  const size_t before = calls(trace).size();
  process();
  const std::vector<std::string> after = calls(trace);
  ASSERT_EQ(after.size(), before + 1) << "the choice was dropped; processing goes on";
  EXPECT_EQ(after.back(), "process samples=512 program=2 gain=0.5");
}

TEST_F(Programs, ChoosingTheCurrentProgramCallsNothing) {
  ASSERT_EQ(choose(kClean), kResultOk);  // while processing
  process();
  processing(false);
  ASSERT_EQ(choose(kClean), kResultOk);  // while stopped
  ASSERT_EQ(choose(kWarm), kResultOk);   // applied at once
  EXPECT_EQ(calls(trace), (std::vector<std::string>{"process samples=512 program=0 gain=0.5",
                                                     "call ApplyFactoryProgram 1 gain=0.5"}));
  processing(true);
}

long threadID() { return static_cast<long>(corvex::platform::CurrentThreadId()); }

// The program list's number in an ApplyFactoryProgram line, and its thread.
struct Applied {
  int program;
  long thread;
};
std::vector<Applied> applied(const TraceFile& trace) {
  std::vector<Applied> out;
  for (const std::string& line : trace.grep("call ApplyFactoryProgram ")) {
    out.push_back({std::stoi(line.substr(25)), std::stol(line.substr(line.find(" tid=") + 5))});
  }
  return out;
}

// Run under ThreadSanitizer: the UI thread chooses programs while the audio
// thread processes, first without then with program automation in every
// other block. Each choice reaches ApplyFactoryProgram once, and every call
// is made on the audio thread, never on the UI thread while processing.
TEST_F(Programs, ChoicesFromTheUIThreadReachTheAudioThreadOnce) {
  std::atomic<bool> stop{false}, automate{false};
  std::atomic<long> audioThread{0};
  std::thread audio([&] {
    audioThread = threadID();
    ParameterChanges changes;
    changes.AddQueue(kProgram).AddPoint(0, kClean);
    for (int block = 0; !stop.load(); ++block) {
      process(automate.load() && block % 2 == 0 ? &changes : nullptr);
    }
  });
  const long uiThread = threadID();
  auto waitUntilShown = [&](double value) {
    // By the clock, not a count of sleeps: a short sleep lasts a scheduler
    // tick on some systems (Windows), far more than asked for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown(kProgram) != value && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_EQ(shown(kProgram), value);
  };
  constexpr int kChoices = 20;
  for (int k = 0; k < kChoices; ++k) {
    const double value = k % 2 == 0 ? kWarm : kHot;
    ASSERT_EQ(choose(value), kResultOk);
    waitUntilShown(value);
  }
  automate = true;
  for (int k = 0; k < kChoices; ++k) {
    ASSERT_EQ(choose(k % 2 == 0 ? kWarm : kHot), kResultOk);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  automate = false;
  ASSERT_EQ(choose(kWarm), kResultOk);
  waitUntilShown(kWarm);  // the last choice, after the host's last word
  stop = true;
  audio.join();

  const std::vector<Applied> all = applied(trace);
  ASSERT_GE(all.size(), static_cast<size_t>(kChoices));
  for (int k = 0; k < kChoices; ++k) EXPECT_EQ(all[k].program, k % 2 == 0 ? 1 : 2) << "choice " << k;
  for (const Applied& a : all) {
    EXPECT_EQ(a.thread, audioThread.load());
    EXPECT_NE(a.thread, uiThread);
  }
  EXPECT_EQ(all.back().program, 1);
}

}  // namespace
