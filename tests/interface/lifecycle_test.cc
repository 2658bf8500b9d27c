// Lifecycle of the scripted test processor through the binary interface:
// host-call order, odd call orders real hosts make, errors and faults.
#include <algorithm>

#include "hostlib/memory_stream.h"
#include "instance_fixture.h"
#include "tests/support/stderr_capture.h"

namespace {

using namespace vst3;
using corvex::testing::BundleFixture;
using corvex::testing::countOf;
using corvex::testing::Faces;
using corvex::testing::ScopedEnv;
using corvex::testing::StderrCapture;
using corvex::testing::TraceFile;

// Each test gets its own bundle and trace. The trace is in place before create() runs, so what the
// processor hears during its creation is recorded too. create() returns an instance on which the
// host has not yet called initialize.
class Scripted : public ::testing::Test {
 protected:
  Faces create() { return bundle.create(bundle.classNamed("Testplug Scripted")); }
  BundleFixture bundle{TESTPLUG_BUNDLE};
  TraceFile trace;
};

TEST_F(Scripted, TheObserverSeesEachCallBeforeTheProcessorRuns) {
  Faces f = create();
  EXPECT_EQ(f.c()->vtbl->initialize(f.component, nullptr), kResultOk);
  EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
  BundleFixture::release(f);
  // The host never calls setupProcessing here, so the processor is initialized with 48000 and
  // 8192. The test does not call terminate either: the last three lines all come from the final
  // release. Each host line stands before the processor call it leads to.
  const std::vector<std::string> want = {
      "call SetLatencyChangeNotifier",
      "host IComponent.initialize 0 0 0 0",
      "call Initialize 48000 8192",
      "host IComponent.setActive 1 0 0 0",
      "call SetActive 1",
      "host IComponent.terminate 0 0 0 0",
      "call Terminate",
      "call ~Processor",
  };
  EXPECT_EQ(trace.lines(), want);
}

TEST_F(Scripted, OddCallOrdersHaveDefinedAnswers) {
  // The table's lambdas capture setup and data by reference, so both must be declared before the
  // table and outlive the loop.
  ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
  ProcessData data{};
  data.numSamples = 16;
  const struct {
    const char* name;
    std::function<void(const Faces&)> calls;
    std::vector<std::string> processorCalls;  // "call ..." lines before the final release
  } cases[] = {
      {"setActive(true) twice",
       [](const Faces& f) {
         EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
         // A repeated activation is not swallowed: the second call reaches the processor again,
         // hence two equal lines in the expected list.
         EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
       },
       {"call SetActive 1", "call SetActive 1"}},
      {"setActive(false) without activation",
       [](const Faces& f) { EXPECT_EQ(f.c()->vtbl->setActive(f.component, 0), kResultOk); },
       {"call SetActive 0"}},
      {"terminate twice: the processor terminates once",
       [](const Faces& f) {
         EXPECT_EQ(f.c()->vtbl->terminate(f.component), kResultOk);
         // The second terminate still answers kResultOk, but the processor does not hear it.
         EXPECT_EQ(f.c()->vtbl->terminate(f.component), kResultOk);
       },
       {"call Terminate"}},
      {"terminate while active",
       [](const Faces& f) {
         EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
         // No deactivation is slipped in on the way: the expected list goes straight from
         // SetActive 1 to Terminate.
         EXPECT_EQ(f.c()->vtbl->terminate(f.component), kResultOk);
       },
       {"call SetActive 1", "call Terminate"}},
      {"setupProcessing before initialize",
       [&](const Faces& f) { EXPECT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk); },
       {"call Initialize 48000 256"}},
      {"process after setActive(false)",
       [&](const Faces& f) {
         // This call already initializes the processor, with the block size 256 from setup, so the
         // later activation adds no second Initialize line.
         EXPECT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
         EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
         EXPECT_EQ(f.audio->vtbl->setProcessing(f.audio, 1), kResultOk);
         EXPECT_EQ(f.audio->vtbl->setProcessing(f.audio, 0), kResultOk);
         EXPECT_EQ(f.c()->vtbl->setActive(f.component, 0), kResultOk);
         EXPECT_EQ(f.audio->vtbl->process(f.audio, &data), kResultOk) << "not processing: nothing is done";
       },
       {"call Initialize 48000 256", "call SetActive 1", "call SetProcessing 1", "call SetProcessing 0",
        "call SetActive 0"}},
      {"initialize after terminate does not terminate again",
       [](const Faces& f) {
         EXPECT_EQ(f.c()->vtbl->terminate(f.component), kResultOk);
         // Without a preceding setupProcessing the values are 48000 and 8192 again, and the
         // processor is initialized although it was terminated just before.
         EXPECT_EQ(f.c()->vtbl->initialize(f.component, nullptr), kResultOk);
       },
       {"call Terminate", "call Initialize 48000 8192"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A trace per case keeps the lines of earlier cases out of the comparison.
    TraceFile local;
    Faces f = create();
    c.calls(f);
    // Read before the release below, so the Terminate and ~Processor lines of the teardown are not
    // in the list. The prefix also leaves out the observer's "host ..." lines.
    std::vector<std::string> calls = local.grep("call ");
    calls.erase(calls.begin());  // SetLatencyChangeNotifier at creation
    EXPECT_EQ(calls, c.processorCalls);
    // A count of 0 shows that none of the call orders leaves a reference behind.
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
}

TEST_F(Scripted, FinalReleaseWhileActiveTearsDown) {
  Faces f = create();
  ProcessSetup setup{kRealtime, kSample32, 128, 44100.0};
  EXPECT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
  EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
  EXPECT_EQ(f.audio->vtbl->setProcessing(f.audio, 1), kResultOk);
  // The host lets go without setProcessing(0), setActive(0) or terminate, so the release itself
  // has to bring about the teardown.
  EXPECT_EQ(BundleFixture::release(f), 0u);
  std::vector<std::string> calls = trace.grep("call ");
  // Guards the index below: with fewer than two lines, size() - 2 would wrap around to a huge
  // unsigned value.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "call Terminate");
  EXPECT_EQ(calls.back(), "call ~Processor");
}

TEST_F(Scripted, ATerminateThatFailsIsRetriedAndReportedOnFinalRelease) {
  // Stays set to the end of the test, so both the host's terminate and the one made by the final
  // release are refused.
  ScopedEnv fail("CORVEX_TESTPLUG_FAIL", "Terminate");
  Faces f = create();
  EXPECT_EQ(f.c()->vtbl->terminate(f.component), kResultFalse);
  // Started only after the first terminate, so the exact comparison below covers just what the
  // release prints. The release returns a reference count and not a result, which leaves stderr to
  // carry the error.
  StderrCapture capture;
  EXPECT_EQ(BundleFixture::release(f), 0u);
  EXPECT_EQ(capture.take(), "corvex: terminate component on final release: testplug: Terminate refused\n");
  EXPECT_EQ(trace.grep("call Terminate").size(), 2u) << "a failed terminate is tried again";
  EXPECT_EQ(trace.grep("call ~Processor").size(), 1u) << "the instance is freed regardless";
}

TEST_F(Scripted, ProcessorErrorsBecomeResultFalse) {
  for (const char* op : {"Initialize", "SetActive", "SetProcessing"}) {
    SCOPED_TRACE(op);
    // Set before the instance is created and renewed for each operation, so exactly one of the
    // three calls is refused per round.
    ScopedEnv fail("CORVEX_TESTPLUG_FAIL", op);
    Faces f = create();
    ProcessSetup setup{kRealtime, kSample32, 64, 44100.0};
    tresult r = std::string(op) == "Initialize"      ? f.c()->vtbl->initialize(f.component, nullptr)
                : std::string(op) == "SetActive"     ? f.c()->vtbl->setActive(f.component, 1)
                                                     : f.audio->vtbl->setProcessing(f.audio, 1);
    EXPECT_EQ(r, kResultFalse);
    // setupProcessing runs the processor's Initialize as well, so the same refusal must come back
    // through this second entry.
    if (std::string(op) == "Initialize") {
      EXPECT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultFalse);
    }
    BundleFixture::release(f);
  }
}

TEST_F(Scripted, FaultsAreContainedWithTheirEntrysResult) {
  const struct {
    const char* op;
    const char* entry;
    // The result depends on the entry: a fault in Initialize still gives the host kResultOk,
    // although a plain error from the same call gives kResultFalse in the test above. The other
    // three entries answer kResultFalse.
    tresult want;
  } cases[] = {
      {"SetActive", "BridgeComponentSetActive", kResultFalse},
      {"Initialize", "BridgeComponentInitialize", kResultOk},
      {"Terminate", "BridgeComponentTerminate", kResultFalse},
      {"SetProcessing", "BridgeAudioSetProcessing", kResultFalse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    ScopedEnv fault("CORVEX_TESTPLUG_FAULT", c.op);
    Faces f = create();
    StderrCapture capture;
    // The last branch takes whatever the others do not name, so a new row in the table needs a
    // branch of its own here, or it would call setProcessing.
    tresult r = std::string(c.op) == "SetActive"       ? f.c()->vtbl->setActive(f.component, 1)
                : std::string(c.op) == "Initialize"    ? f.c()->vtbl->initialize(f.component, nullptr)
                : std::string(c.op) == "Terminate"     ? f.c()->vtbl->terminate(f.component)
                                                       : f.audio->vtbl->setProcessing(f.audio, 1);
    std::string out = capture.take();
    EXPECT_EQ(r, c.want);
    EXPECT_EQ(countOf(out, "corvex: panic in "), 1u) << out;
    // rfind with position 0 can match only at the start, so this is a "starts with" test. For
    // SetActive the output must begin with "corvex: panic in BridgeComponentSetActive: testplug:
    // fault in SetActive".
    EXPECT_EQ(out.rfind(std::string("corvex: panic in ") + c.entry + ": testplug: fault in " + c.op + "\n", 0), 0u)
        << out;
    // The component lock a fault passed through is free again: later calls
    // that take it still run (a second SetActive fault would show up here as
    // a hang, not a failure).
    StderrCapture again;
    if (std::string(c.op) == "Initialize") {
      // setupProcessing holds the lock across the processor's Initialize.
      ProcessSetup setup{kRealtime, kSample32, 64, 44100.0};
      // The same processor fault, met through another entry, takes that entry's name and result:
      // kResultFalse here, where initialize gave kResultOk.
      EXPECT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultFalse);
      EXPECT_EQ(again.take().rfind("corvex: panic in BridgeAudioSetupProcessing: testplug: fault in Initialize\n", 0),
                0u);
    }
    // Results are left unchecked, because the fault is still set and one of these calls may run
    // into it again. What counts is that they return.
    f.c()->vtbl->setActive(f.component, 0);
    f.c()->vtbl->terminate(f.component);
    // Drops whatever the two calls printed before the next capture starts.
    again.take();
    StderrCapture quiet;  // the final release may meet the fault again (Terminate)
    BundleFixture::release(f);
    quiet.take();
  }
}

// Faults below the four state entries give kResultFalse and one message.
TEST_F(Scripted, StateFaultsAreContained) {
  const struct {
    const char* op;
    const char* entry;
    // load chooses setState over getState, and controller chooses the controller's face over the
    // component's; together they reach the four entries.
    bool load, controller;
  } cases[] = {
      {"SaveCustomState", "BridgeComponentGetState", false, false},
      {"LoadCustomState", "BridgeComponentSetState", true, false},
      {"SaveCustomState", "BridgeEditControllerGetState", false, true},
      {"LoadCustomState", "BridgeEditControllerSetState", true, true},
  };
  // A state saved by the same class while no fault is set. The two load cases read it, so they
  // start from real data and not from an empty stream.
  std::vector<uint8_t> blob;
  {
    Faces f = bundle.create(bundle.classNamed("Testplug Programs"));
    corvex::hostlib::MemoryStream out;
    ASSERT_EQ(f.c()->vtbl->getState(f.component, out.face()), kResultOk);
    blob = out.bytes();
    BundleFixture::release(f);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    ScopedEnv fault("CORVEX_TESTPLUG_FAULT", c.op);
    Faces f = bundle.create(bundle.classNamed("Testplug Programs"));
    corvex::hostlib::MemoryStream stream(c.load ? blob : std::vector<uint8_t>{});
    StderrCapture capture;
    // The outer choice picks the face, the inner one the direction. For load and controller both
    // true this is the controller's setState.
    tresult r = c.controller ? (c.load ? f.controller->vtbl->setState(f.controller, stream.face())
                                       : f.controller->vtbl->getState(f.controller, stream.face()))
                             : (c.load ? f.c()->vtbl->setState(f.component, stream.face())
                                       : f.c()->vtbl->getState(f.component, stream.face()));
    const std::string out = capture.take();
    EXPECT_EQ(r, kResultFalse);
    EXPECT_EQ(countOf(out, "corvex: panic in "), 1u) << out;
    EXPECT_EQ(out.rfind(std::string("corvex: panic in ") + c.entry + ": testplug: fault in " + c.op + "\n", 0), 0u)
        << out;
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
}

TEST_F(Scripted, CreateInstanceForAnInterfaceNotOfferedTerminatesAndDestroys) {
  IPluginFactory* f = bundle.factory();
  const Uid cid = bundle.classNamed("Testplug Scripted");
  // Starts as a non-null value, so the nullptr check below proves that the failed call wrote to
  // it.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(f->vtbl->createInstance(f, reinterpret_cast<const char*>(cid.bytes),
                                    reinterpret_cast<const char*>(kIMidiMappingIID.bytes), &obj),
            kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // The processor is built before the interface is refused, so the refusal has to take it down
  // again. Terminate is called even though Initialize never was.
  const std::vector<std::string> want = {
      "call SetLatencyChangeNotifier",
      "host IComponent.terminate 0 0 0 0",
      "call Terminate",
      "call ~Processor",
  };
  EXPECT_EQ(trace.lines(), want);
}

// The trace file outlives the processor that writes it: nothing reaches it
// once the final release has destroyed the instance.
TEST_F(Scripted, NoTraceRecordAfterTheFinalRelease) {
  Faces f = create();
  ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
  EXPECT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
  EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
  EXPECT_EQ(BundleFixture::release(f), 0u);
  std::vector<std::string> lines = trace.lines();
  // Stops the test before back() is used on an empty list.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "call ~Processor");
  // Another instance's calls go to its own processor only.
  Faces other = create();
  EXPECT_EQ(other.c()->vtbl->setActive(other.component, 1), kResultOk);
  BundleFixture::release(other);
  lines = trace.lines();
  // The trace holds the lines of both instances, so there must be exactly one destructor line for
  // each.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "call ~Processor"), 2);
  EXPECT_EQ(lines.back(), "call ~Processor");
}

TEST_F(Scripted, NegativeLatencyIsReportedAsItsUnsignedValue) {
  ScopedEnv latency("CORVEX_TESTPLUG_LATENCY", "-1");
  Faces f = create();
  // Converting -1 to 32 unsigned bits adds 2^32: 4294967296 - 1 = 4294967295.
  EXPECT_EQ(f.audio->vtbl->getLatencySamples(f.audio), 4294967295u);
  BundleFixture::release(f);
}

TEST_F(Scripted, MidiMappingIsOfferedOnlyByAMapper) {
  void* face = nullptr;
  Faces plain = create();
  EXPECT_EQ(queryInterface(plain.component, kIMidiMappingIID, &face), kNoInterface);
  BundleFixture::release(plain);

  Faces mapper = bundle.create(bundle.classNamed("Testplug MIDI Mapper"));
  // Asserted rather than expected, since the next lines call through the returned face. The query
  // also takes a reference, which keeps the instance alive after the mapper's other faces are
  // released.
  ASSERT_EQ(queryInterface(mapper.audio, kIMidiMappingIID, &face), kResultOk);
  auto* midi = static_cast<IMidiMapping*>(face);
  // Bus 0, channel 0 and controller 7 are in range, so the null output pointer is what gets
  // refused.
  EXPECT_EQ(midi->vtbl->getMidiControllerAssignment(face, 0, 0, 7, nullptr), kInvalidArgument);
  // Releasing the last reference through the mapping face destroys the instance.
  BundleFixture::release(mapper);
  EXPECT_EQ(release(face), 0u);
}

// The optional faces of a real component follow its processor's
// capabilities: program list, MIDI mapping.
TEST_F(Scripted, OptionalFacesFollowTheProcessor) {
  const struct {
    const char* className;
    const Uid* iid;
    tresult want;
  } cases[] = {
      {"Testplug Scripted", &kIUnitInfoIID, kNoInterface},   // no program list
      {"Testplug Programs", &kIUnitInfoIID, kResultOk},
      {"Testplug Plain", &kIUnitInfoIID, kNoInterface},
      {"Testplug Programs", &kIMidiMappingIID, kNoInterface},
      {"Testplug MIDI Mapper", &kIMidiMappingIID, kResultOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    Faces f = bundle.create(bundle.classNamed(c.className));
    // A non-null start value lets the refused cases show that the query cleared the pointer.
    void* face = reinterpret_cast<void*>(1);
    EXPECT_EQ(queryInterface(f.controller, *c.iid, &face), c.want);
    if (c.want == kResultOk) {
      EXPECT_NE(face, nullptr);
      // Gives back the reference the successful query added; otherwise the final release below
      // could not reach 0.
      release(face);
    } else {
      EXPECT_EQ(face, nullptr);
    }
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
}

}  // namespace
