// The audio thread allocates, frees and locks nothing, from the very first
// block after setProcessing(true): automation on several parameters, input
// note events, output notes and a playing transport, and a block the
// component refuses. The count covers the whole call, the module included.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>

#include "audio_thread_counter.h"
#include "hostlib/event_list.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "instance_fixture.h"

namespace {

using namespace vst3;
using corvex::hostlib::EventList;
using corvex::hostlib::ParameterChanges;
using corvex::hostlib::ProcessBlock;
using corvex::testing::AudioThreadCounter;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;
using corvex::testing::ScopedEnv;

TEST(AudioThread, NoAllocationNoFreeNoLockFromTheFirstBlock) {
  // The scripted processor echoes input notes as output notes; it writes no
  // trace here, so it allocates nothing itself.
  ScopedEnv layout("CORVEX_TESTPLUG_LAYOUT", "events");
  ScopedEnv echo("CORVEX_TESTPLUG_ECHO", "1");
  const struct {
    const char* bundle;
    const char* className;
    int programParameter;  // automated as well; -1 when the class has none
  } cases[] = {{TESTPLUG_BUNDLE, "Testplug Scripted", -1},
               // One edition per engine mode; ID 1 is the Oct 2011 editions'
               // program parameter and is automated below anyway.
               {COILWARM_BUNDLE, "Coilwarm (Oct 2011 x86)", -1},
               {COILWARM_BUNDLE, "Coilwarm (Retained x64)", 2},
               {COILWARM_BUNDLE, "Coilwarm (Isolating Transformer)", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    BundleFixture bundle(c.bundle);
    Faces f = bundle.create(bundle.classNamed(c.className));
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(f.c()->vtbl->initialize(f.component, nullptr), kResultOk);
    ASSERT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
    ASSERT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
    ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 1), kResultOk);

    ProcessBlock block({2}, {2}, 512);
    block.UseTransport(true);
    block.transport().state = kPlaying | kTempoValid | kProjectTimeMusicValid | kContTimeValid;
    block.transport().tempo = 120;
    ParameterChanges changes;
    changes.AddQueue(0).AddPoint(0, 0.1).AddPoint(100, 0.4).AddPoint(300, 0.9);
    changes.AddQueue(1).AddPoint(200, 0.3).AddPoint(300, 0.6);
    changes.AddQueue(2).AddPoint(50, 0.0);
    if (c.programParameter >= 0) changes.AddQueue(static_cast<uint32_t>(c.programParameter)).AddPoint(400, 1.0);
    EventList in, out;
    for (int i = 0; i < 40; ++i) {
      in.AddNoteOn(i * 12, 0, static_cast<int16_t>(40 + i), 0.8f);
      in.AddNoteOff(i * 12 + 6, 0, static_cast<int16_t>(40 + i), 0.2f);
    }
    block.data()->inputParameterChanges = changes.face();
    block.data()->inputEvents = in.face();
    block.data()->outputEvents = out.face();

    long allocations = 0, locks = 0;
    size_t notesSent = 0;
    for (int i = 0; i < 200; ++i) {
      out.Clear();
      block.transport().projectTimeSamples += 512;
      // Every tenth block asks for 64-bit samples, which is refused; every
      // seventh carries a NaN, from which the effect recovers after the
      // block.
      const bool refused = i % 10 == 9;
      block.samples(0, 0, 0)[5] = i % 7 == 3 ? std::numeric_limits<float>::quiet_NaN() : 0.25f;
      block.data()->symbolicSampleSize = refused ? kSample64 : kSample32;
      {
        AudioThreadCounter counter;
        ASSERT_EQ(f.audio->vtbl->process(f.audio, block.data()), refused ? kResultFalse : kResultOk);
        allocations += counter.allocations();
        locks += counter.locks();
      }
      if (!refused) notesSent = out.events().size();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    if (std::string(c.bundle) == TESTPLUG_BUNDLE) {
      EXPECT_EQ(notesSent, 80u) << "the output path ran";
    }

    ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 0), kResultOk);
    ASSERT_EQ(f.c()->vtbl->setActive(f.component, 0), kResultOk);
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
  // Checked last: the interposed functions have certainly been called.
  EXPECT_TRUE(corvex::testing::callsInterposed());
}

// The counter sees what the module itself allocates: creating an instance
// builds its component inside the module.
TEST(AudioThread, TheCounterSeesTheModulesAllocations) {
  BundleFixture bundle(COILWARM_BUNDLE);
  const auto cid = bundle.classNamed("Coilwarm (Retained x64)");
  long allocations = 0;
  Faces f;
  {
    AudioThreadCounter counter;
    f = bundle.create(cid);
    allocations = counter.allocations();
  }
  EXPECT_GT(allocations, 0);
  EXPECT_EQ(BundleFixture::release(f), 0u);
}

// An audio thread that never called the module before: its first block
// claims the thread's reader slot, and that allocates nothing either.
TEST(AudioThread, AFreshThreadsFirstBlockAllocatesNothing) {
  BundleFixture bundle(COILWARM_BUNDLE);
  Faces f = bundle.create(bundle.classNamed("Coilwarm (Isolating Transformer)"));
  ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
  ASSERT_EQ(f.c()->vtbl->initialize(f.component, nullptr), kResultOk);
  ASSERT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
  ASSERT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
  ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 1), kResultOk);
  ProcessBlock block({2}, {2}, 64);
  for (int t = 0; t < 3; ++t) {
    long allocations = -1, locks = -1;
    std::thread([&] {
      AudioThreadCounter counter;
      EXPECT_EQ(f.audio->vtbl->process(f.audio, block.data()), kResultOk);
      allocations = counter.allocations();
      locks = counter.locks();
    }).join();
    EXPECT_EQ(allocations, 0) << "thread " << t;
    EXPECT_EQ(locks, 0) << "thread " << t;
  }
  ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 0), kResultOk);
  ASSERT_EQ(f.c()->vtbl->setActive(f.component, 0), kResultOk);
  EXPECT_EQ(BundleFixture::release(f), 0u);
}

}  // namespace
