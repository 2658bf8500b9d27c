// Bridge entries linked directly: handle ids, unknown-id and on-fault
// results, fault messages, tracing, final release and the factory entries.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>

#include "fake_component.h"
#include "hostlib/memory_stream.h"
#include "framework/plugin/class_table.h"
#include "vst3/bridge/bridge.h"
#include "vst3/component/component_impl.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/bridge/fault.h"
#include "vst3/bridge/handle_table.h"
#include "vst3/bridge/reclaim.h"
#include "product/product.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/stderr_capture.h"

using namespace corvex;
using corvex::testing::countOf;
using corvex::testing::FakeComponent;
using corvex::testing::registerFake;
using corvex::testing::StderrCapture;

namespace {

// The ways in which making a processor can end: normally, by a raised fault, by a C++ exception,
// or with a null pointer and no fault at all.
enum class Create { Plain, Fault, Throw, Null };

// A processor with nothing to offer: null buses and null parameters. Tests that need a real
// component build one on it, and the custom-state test derives from it.
struct NullProcessor : plugin::Processor {
  bus::Configuration* GetBuses() override { return nullptr; }
  int32_t GetLatencySamples() override { return 0; }
  param::Registry* GetParameters() override { return nullptr; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double, int32_t) override { return Error(); }
  void ProcessAudio(process::Context&) override {}
  Error SetActive(bool) override { return Error(); }
};

struct TestPlugin : plugin::Plugin {
  TestPlugin(std::string id, Create mode) : id(std::move(id)), mode(mode) {}
  std::unique_ptr<plugin::Processor> CreateProcessor() override {
    switch (mode) {
      // raiseFault does not return, so this case needs no break and can't run on into the next
      // one.
      case Create::Fault: bridge::raiseFault("cannot create");
      case Create::Throw: throw std::runtime_error("thrown while creating");
      case Create::Null: return nullptr;
      case Create::Plain: break;
    }
    return std::make_unique<NullProcessor>();
  }
  // The id is part of the name, so the registered classes can be told apart; \"plain\" is listed
  // as \"Class plain\".
  plugin::Info GetInfo() override { return {id, "Class " + id, "1", "V", "C"}; }
  std::string id;
  Create mode;
};

}  // namespace

void corvexProductStartup() {
  product::Product p{"Bridge tests", {"Bridge Vendor", "", ""}, {}};
  // The order matters: it gives the class indexes used by the factory test, where 0 is plain, 1
  // fault, 2 throw and 3 null. Adding a class also changes the count expected there.
  p.Plugins = {std::make_shared<TestPlugin>("plain", Create::Plain),
               std::make_shared<TestPlugin>("fault", Create::Fault),
               std::make_shared<TestPlugin>("throw", Create::Throw),
               std::make_shared<TestPlugin>("null", Create::Null)};
  p.MustRegister();
}

namespace {

TEST(HandleTable, IdsCountUpAndAreNeverReused) {
  const uint64_t first = registerFake();
  const uint64_t second = registerFake();
  EXPECT_EQ(second, first + 1);
  EXPECT_NE(bridge::unregisterComponent(first), nullptr);
  // Registered while the first id is free again. With ids n and n+1 handed out and n released,
  // this one must be n+2; a table that reused free entries would return n.
  const uint64_t third = registerFake();
  EXPECT_EQ(third, second + 1);
  EXPECT_EQ(bridge::getComponent(first), nullptr) << "a released slot stays null";
  ASSERT_NE(bridge::getComponent(second), nullptr);
  EXPECT_EQ(bridge::getComponent(second)->id, second) << "the wrapper knows its id";
  EXPECT_EQ(bridge::getComponent(0), nullptr);
  EXPECT_EQ(bridge::newestComponentID(), third);
  EXPECT_EQ(bridge::unregisterComponent(first), nullptr) << "already removed";
  EXPECT_EQ(bridge::unregisterComponent(0), nullptr);
  // Three ways to miss: an id already released, the reserved 0, and one beyond the newest. Each
  // answers null and leaves the table as it was.
  EXPECT_EQ(bridge::unregisterComponent(third + 100), nullptr);
  bridge::unregisterComponent(second);
  // Released while it is the newest, an id is still never handed out again.
  EXPECT_NE(bridge::unregisterComponent(third), nullptr);
  const uint64_t fourth = registerFake();
  EXPECT_EQ(fourth, third + 1);
  EXPECT_EQ(bridge::getComponent(third), nullptr);
  // The tests of this binary share one table, so what a test registers it also removes.
  bridge::unregisterComponent(fourth);
}

// Lookups go through an index by id with linear probing: after churn that
// leaves live ids scattered (colliding in the index, with runs that wrap
// past its end), every live id still finds its own wrapper, and released
// ids, ids not yet handed out and the probe runs past them find nothing.
TEST(HandleTable, EveryLiveIdIsFoundAfterChurn) {
  // About 50 live ids spread over 2000: many share a slot of the index.
  const uint64_t first = bridge::newestComponentID() + 1;
  std::set<uint64_t> live;
  for (int i = 0; i < 2000; ++i) {
    const uint64_t id = registerFake();
    // Ids that leave 63 modulo 64 agree in their low six bits, and the multiples of 97 are
    // scattered between them. Over 2000 ids that keeps about 31 + 20 of them; the others are
    // released at once.
    if (id % 97 == 0 || id % 64 == 63) {
      live.insert(id);
    } else {
      EXPECT_NE(bridge::unregisterComponent(id), nullptr);
    }
  }
  // Twenty more ids in a row, all kept, put a dense run beside the scattered ones.
  for (int i = 0; i < 20; ++i) live.insert(registerFake());
  const uint64_t newest = bridge::newestComponentID();
  int wrong = 0;
  // Goes 300 past the newest id, so ids not yet handed out are looked up as well.
  for (uint64_t id = first; id <= newest + 300; ++id) {
    bridge::componentWrapper* w = bridge::getComponent(id);
    // A live id is wrong if it finds nothing or another id's wrapper; any other id is wrong if it
    // finds something. The misses are summed and checked once, which keeps a broken table from
    // printing thousands of failures.
    wrong += live.count(id) ? (w == nullptr || w->id != id) : w != nullptr;
  }
  EXPECT_EQ(wrong, 0);
  for (uint64_t id : live) bridge::unregisterComponent(id);
  bridge::reclaim();
}

TEST(HandleTable, SizeFollowsTheLiveInstancesNotTheHistory) {
  // 10^5 create/release cycles beside three long-lived instances: the
  // table never holds more than the live ones, so each cycle copies the
  // same few entries at the end as at the start. The two timings are
  // recorded for reading, not asserted.
  const uint64_t base = bridge::componentTableLength();
  const uint64_t kept[3] = {registerFake(), registerFake(), registerFake()};
  constexpr int kCycles = 100000;
  int oversized = 0, unreleased = 0;
  // Runs count create and release cycles and returns the time they took in microseconds. Errors
  // are added up in the two counters, so no assertion runs inside the timed loop.
  auto cycles = [&](int count) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      const uint64_t id = registerFake();
      // Three kept components plus the one just registered. A table that also held entries for
      // released ids would be longer from the second cycle on.
      oversized += bridge::componentTableLength() != base + 4;
      unreleased += bridge::unregisterComponent(id) == nullptr || bridge::getComponent(id) != nullptr;
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  };
  const double first = cycles(1000);
  // The middle part of the run: 1000 + 98000 + 1000 makes the 100000 cycles, with the first and
  // last thousand timed.
  cycles(kCycles - 2000);
  const double last = cycles(1000);
  EXPECT_EQ(oversized, 0) << "the table holds the live components alone";
  EXPECT_EQ(unreleased, 0);
  ::testing::Test::RecordProperty("first_1000_us", std::to_string(first));
  ::testing::Test::RecordProperty("last_1000_us", std::to_string(last));
  EXPECT_EQ(bridge::componentTableLength(), base + 3);
  for (uint64_t id : kept) {
    EXPECT_NE(bridge::getComponent(id), nullptr) << id;
    EXPECT_NE(bridge::unregisterComponent(id), nullptr);
  }
  EXPECT_EQ(bridge::componentTableLength(), base);
  bridge::reclaim();
  EXPECT_EQ(bridge::pendingRetired(), 0u) << "every replaced table is freed";
}

// The ids of a table nothing has used yet. Earlier tests of this binary use
// the table, so CMakeLists.txt runs this one alone in its own process.
TEST(FreshHandleTable, FirstIdsAreOneTwoThree) {
  // The exact ids hold just in a process where nothing was registered before, so the test skips
  // itself unless the variable is set.
  if (std::getenv("CORVEX_FRESH_HANDLE_TABLE") == nullptr) GTEST_SKIP() << "runs in a process of its own";
  ASSERT_EQ(bridge::newestComponentID(), 0u) << "the table was used before this test";
  EXPECT_EQ(bridge::getComponent(1), nullptr) << "no table yet";
  EXPECT_EQ(bridge::unregisterComponent(1), nullptr);
  EXPECT_EQ(registerFake(), 1u);
  EXPECT_EQ(registerFake(), 2u);
  EXPECT_NE(bridge::unregisterComponent(1), nullptr);
  EXPECT_EQ(registerFake(), 3u);
  EXPECT_EQ(bridge::getComponent(1), nullptr) << "slot 1 stays null";
  // Three ids were handed out and one was released, so the length is 2 while the newest id is 3:
  // the length follows live entries, the ids follow history.
  EXPECT_EQ(bridge::componentTableLength(), 2u) << "live components only";
  bridge::unregisterComponent(2);
  bridge::unregisterComponent(3);
}

TEST(Bridge, UnknownIdResults) {
  const uint64_t stale = registerFake();
  BridgeReleaseComponent(stale);
  // Three kinds of unknown id: the reserved 0, one that was valid and has been released, and 2^40,
  // far above any handed out here.
  for (uint64_t id : {uint64_t{0}, stale, uint64_t{1} << 40}) {
    SCOPED_TRACE(id);
    // The x here and the 5 below are markers; at the end of the loop they show that the outputs
    // were left alone.
    char16_t text[128] = {u'x', 0};
    double value = 5;
    uint32_t param = 0;
    uint64_t arrangement = 0;
    uint8_t scaling = 0;
    // For an unknown id the entries that return a result code answer 1, the kResultFalse value,
    // and the counts answer 0. None of them may crash, even with null pointers as arguments.
    EXPECT_EQ(BridgeComponentInitialize(id, nullptr), 1);
    EXPECT_EQ(BridgeComponentTerminate(id), 1);
    EXPECT_EQ(BridgeComponentSetIoMode(id, 0), 1);
    EXPECT_EQ(BridgeComponentGetBusCount(id, 0, 0), 0);
    EXPECT_EQ(BridgeComponentGetBusInfo(id, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(BridgeComponentActivateBus(id, 0, 0, 0, true), 1);
    EXPECT_EQ(BridgeComponentSetActive(id, true), 1);
    EXPECT_EQ(BridgeComponentSetState(id, nullptr), 1);
    EXPECT_EQ(BridgeComponentGetState(id, nullptr), 1);
    EXPECT_EQ(BridgeAudioSetBusArrangements(id, nullptr, 0, nullptr, 0), 1);
    EXPECT_EQ(BridgeAudioGetBusArrangement(id, 0, 0, &arrangement), 1);
    EXPECT_EQ(BridgeAudioCanProcessSampleSize(id, 0), 1);
    EXPECT_EQ(BridgeAudioGetLatencySamples(id), 0u);
    EXPECT_EQ(BridgeAudioSetupProcessing(id, nullptr), 1);
    EXPECT_EQ(BridgeAudioSetProcessing(id, true), 1);
    EXPECT_EQ(BridgeAudioProcess(id, nullptr), 1);
    EXPECT_EQ(BridgeAudioGetTailSamples(id), 0u);
    EXPECT_EQ(BridgeEditControllerSetComponentState(id, nullptr), 1);
    EXPECT_EQ(BridgeEditControllerSetState(id, nullptr), 1);
    EXPECT_EQ(BridgeEditControllerGetState(id, nullptr), 1);
    EXPECT_EQ(BridgeEditControllerGetParameterCount(id), 0);
    EXPECT_EQ(BridgeEditControllerGetParameterInfo(id, 0, nullptr), 1);
    EXPECT_EQ(BridgeEditControllerGetParamStringByValue(id, 0, 0.5, text), 1);
    EXPECT_EQ(BridgeEditControllerGetParamValueByString(id, 0, text, &value), 1);
    // The two conversions hand their argument back unchanged for an unknown id, unlike after a
    // fault, when they answer 0.
    EXPECT_EQ(BridgeEditControllerNormalizedParamToPlain(id, 0, 0.75), 0.75);
    EXPECT_EQ(BridgeEditControllerPlainParamToNormalized(id, 0, 42.0), 42.0);
    EXPECT_EQ(BridgeEditControllerGetParamNormalized(id, 0), 0.0);
    EXPECT_EQ(BridgeEditControllerSetParamNormalized(id, 0, 0.5), 1);
    EXPECT_EQ(BridgeEditControllerSetComponentHandler(id, nullptr), 1);
    EXPECT_EQ(BridgeEditControllerCreateView(id, nullptr, &scaling), 0u);
    EXPECT_EQ(BridgeHasMIDIControllerMapping(id), 0);
    EXPECT_EQ(BridgeGetMIDIControllerAssignment(id, 0, 0, 7, &param), 1);
    EXPECT_EQ(BridgeFactoryProgramListCount(id), 0);
    EXPECT_EQ(BridgeFactoryProgramListInfo(id, nullptr), 1);
    EXPECT_EQ(BridgeFactoryProgramName(id, 0, 0, text), 1);
    BridgeReleaseComponent(id);  // nothing happens
    EXPECT_EQ(value, 5) << "nothing is written for an unknown id";
    EXPECT_EQ(text[0], u'x');
  }
}

TEST(Bridge, KnownIdsReachTheComponent) {
  FakeComponent* fake = nullptr;
  const uint64_t id = registerFake(&fake);
  EXPECT_EQ(BridgeAudioGetLatencySamples(id), 7u);
  EXPECT_EQ(BridgeAudioGetTailSamples(id), 9u);
  EXPECT_EQ(BridgeEditControllerGetParameterCount(id), 2);
  // The expected 0.5, like the 7, 9 and 2 above, is the fake's own answer, which no default for an
  // unknown id would match. It shows that the call reached the component.
  EXPECT_EQ(BridgeEditControllerNormalizedParamToPlain(id, 0, 0.25), 0.5);
  EXPECT_EQ(BridgeEditControllerGetParamNormalized(id, 0), 0.25);
  uint64_t arrangement = 0;
  EXPECT_EQ(BridgeAudioGetBusArrangement(id, 1, 0, &arrangement), 0);
  EXPECT_EQ(arrangement, 3u);
  EXPECT_EQ(BridgeAudioGetBusArrangement(id, 1, 0, nullptr), 1) << "no place to store the mask";
  EXPECT_EQ(BridgeComponentSetActive(id, true), 0);
  // Replaces the fake's hook, so the same entry that just succeeded now gets an error from the
  // component.
  fake->setActive = [](bool) { return Error::New("refused"); };
  EXPECT_EQ(BridgeComponentSetActive(id, false), 1) << "an error becomes kResultFalse";
  // Both activations are traced, the refused one included, while the value queries made before
  // them leave no entry.
  EXPECT_EQ(fake->traces, (std::vector<std::string>{"IComponent.setActive", "IComponent.setActive"}));
  // An answer of parameter 3 with no error, so the failure in the next call can come just from the
  // missing output pointer.
  fake->midiAssignment = {3, Error()};
  uint32_t param = 0;
  EXPECT_EQ(BridgeGetMIDIControllerAssignment(id, 0, 0, 7, nullptr), 1) << "a found answer and no place for it";
  EXPECT_EQ(BridgeGetMIDIControllerAssignment(id, 0, 0, 7, &param), 0);
  EXPECT_EQ(param, 3u);
  BridgeReleaseComponent(id);
}

TEST(Bridge, FaultsAreContainedWithOneMessageAndTheOnFaultResult) {
  FakeComponent* fake = nullptr;
  const uint64_t id = registerFake(&fake);
  // One fault is raised through raiseFault and the other is a plain C++ exception. The guard has
  // to contain both and log them in the same form, with the name of the entry.
  fake->setActive = [](bool) -> Error { bridge::raiseFault("boom"); };
  fake->process = []() -> Error { throw std::logic_error("broken invariant"); };
  StderrCapture capture;
  EXPECT_EQ(BridgeComponentSetActive(id, true), 1);
  EXPECT_EQ(BridgeAudioProcess(id, nullptr), 0) << "process answers kResultOk after a fault";
  std::string out = capture.take();
  EXPECT_EQ(countOf(out, "corvex: panic in "), 2u) << out;
  EXPECT_NE(out.find("corvex: panic in BridgeComponentSetActive: boom\n"), std::string::npos) << out;
  EXPECT_NE(out.find("corvex: panic in BridgeAudioProcess: broken invariant\n"), std::string::npos) << out;
  // The stack trace follows the first line, one frame per line.
  size_t line = out.find("boom\n");
  // \"boom\" and its newline are five characters, so line + 5 is the start of the next line, which
  // must open with a tab.
  EXPECT_EQ(out.compare(line + 5, 1, "\t"), 0) << out;
  BridgeReleaseComponent(id);
}

TEST(Bridge, EntriesThatReturnValuesAnswerZeroOnFault) {
  FakeComponent* fake = nullptr;
  const uint64_t id = registerFake(&fake);
  uint8_t scaling = 0;
  // The conversions' arguments are not 0: on a fault they are not passed
  // back, as they are for an unknown id.
  const struct {
    const char* op;
    const char* entry;
    // Returning double lets one table hold entries with different integer and floating-point
    // results; each is compared with 0.0.
    std::function<double()> call;
  } cases[] = {
      {"NormalizedParamToPlain", "BridgeEditControllerNormalizedParamToPlain",
       [&] { return BridgeEditControllerNormalizedParamToPlain(id, 0, 0.75); }},
      {"PlainParamToNormalized", "BridgeEditControllerPlainParamToNormalized",
       [&] { return BridgeEditControllerPlainParamToNormalized(id, 0, 42.0); }},
      {"GetLatencySamples", "BridgeAudioGetLatencySamples", [&] { return BridgeAudioGetLatencySamples(id); }},
      {"GetBusCount", "BridgeComponentGetBusCount", [&] { return BridgeComponentGetBusCount(id, 0, 0); }},
  };
  // createView asks only framework components for an editor (a fake gets
  // 0 before anything could fault); its fault answer is a view test's.
  EXPECT_EQ(BridgeEditControllerCreateView(id, nullptr, &scaling), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    // Names the one operation in which the fake raises a fault. The other operations keep working.
    fake->faultIn = c.op;
    StderrCapture capture;
    EXPECT_EQ(c.call(), 0.0);
    std::string out = capture.take();
    EXPECT_EQ(countOf(out, "corvex: panic in "), 1u) << out;
    // Searching back from position 0 matches only at the start, so nothing may be printed before
    // the fault line. The stack trace may follow it.
    EXPECT_EQ(out.rfind(std::string("corvex: panic in ") + c.entry + ": fault in " + c.op + "\n", 0), 0u) << out;
  }
  // Cleared before the release, so that cleaning up runs without a planted fault.
  fake->faultIn.clear();
  BridgeReleaseComponent(id);
}

TEST(Bridge, ThreadCancellationPassesTheGuard) {
#if defined(_LIBCPP_VERSION)
  // glibc cancels by unwinding with libgcc's unwinder, which cannot drive
  // the personality of Debian's libc++abi (built on LLVM's libunwind); the
  // process dies inside the unwinder, before any code of ours runs. macOS
  // cancels without unwinding, so this is a libstdc++/glibc question only.
  GTEST_SKIP() << "forced unwinding needs libgcc's C++ runtime";
#endif
  FakeComponent* fake = nullptr;
  const uint64_t id = registerFake(&fake);
  // The thread cancels itself inside the component's call. pthread_cancel just leaves the request
  // pending; pthread_testcancel acts on it and, with glibc, unwinds the stack through the bridge's
  // guard. A catch-all that did not rethrow would end the process there.
  fake->setActive = [](bool) -> Error {
    pthread_cancel(pthread_self());
    pthread_testcancel();
    return Error();
  };
  StderrCapture capture;
  // A thread of its own, because cancellation ends the thread it hits. The id passed by address
  // stays valid, since the test joins before leaving.
  pthread_t thread;
  pthread_create(
      &thread, nullptr,
      [](void* arg) -> void* {
        BridgeComponentSetActive(*static_cast<uint64_t*>(arg), true);
        return nullptr;
      },
      const_cast<uint64_t*>(&id));
  void* result = nullptr;
  pthread_join(thread, &result);
  // The thread function returns null when it ends normally, so this value proves that the
  // cancellation went through to the end.
  EXPECT_EQ(result, PTHREAD_CANCELED);
  EXPECT_EQ(capture.take(), "") << "cancellation is not a fault";
  BridgeReleaseComponent(id);
}

TEST(Bridge, FinalReleaseTerminatesAndFreesOnceNoReaderRemains) {
  std::atomic<int> destroyed{0};
  FakeComponent* fake = nullptr;
  const uint64_t id = registerFake(&fake);
  // The fake counts its destruction in this variable, which outlives the component because the
  // release comes before the end of the test.
  fake->destroyed = &destroyed;
  int terminated = 0;
  // Terminating fails on purpose: the final release must log the error and still go on to destroy
  // the component.
  fake->terminate = [&] {
    ++terminated;
    return Error::New("nope");
  };
  StderrCapture capture;
  BridgeReleaseComponent(id);
  EXPECT_EQ(capture.take(), "corvex: terminate component on final release: nope\n");
  EXPECT_EQ(terminated, 1);
  // Destroyed without a reclaim call from the test: with no reader open, the release entry frees
  // the component itself.
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(BridgeComponentSetActive(id, true), 1);
  EXPECT_EQ(bridge::pendingRetired(), 0u);
}

TEST(Bridge, AReaderKeepsAReleasedComponentAlive) {
  std::atomic<int> destroyed{0};
  FakeComponent* fake = nullptr;
  const uint64_t id = registerFake(&fake);
  fake->destroyed = &destroyed;
  {
    // Opened before the lookup. A pointer fetched outside a section could be freed between the
    // lookup and its first use.
    bridge::ReadSection section;
    bridge::componentWrapper* held = bridge::getComponent(id);
    ASSERT_NE(held, nullptr);
    // The release runs on a thread with no section of its own, and the join means that it has
    // finished, with its own attempt to free, before the check below.
    std::thread([id] { BridgeReleaseComponent(id); }).join();
    EXPECT_EQ(destroyed.load(), 0) << "still reachable from an open read section";
    EXPECT_EQ(held->component->GetLatencySamples(), 7u);
  }
  // The release could not free the component while the section was open, and closing the section
  // is not expected to do so. It takes a later reclaim to free what was held back.
  bridge::reclaim();
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(Reclaim, MoreOpenSectionsThanSlotsStillHoldBackEveryFree) {
  // More readers than the fixed slots: the overflow ones are only counted,
  // so nothing at all may be freed while any of them is open.
  bridge::reclaim();
  int freed = 0;
  {
    std::vector<std::unique_ptr<bridge::ReadSection>> sections;
    for (int i = 0; i < 100; ++i) sections.push_back(std::make_unique<bridge::ReadSection>());
    // Retired after the sections were opened, so any of them could still be using the object. That
    // is why both reclaims below must free nothing.
    bridge::retire([&] { ++freed; });
    EXPECT_EQ(bridge::reclaim(), 0u);
    // Destroys the sections from index 10 on and keeps the first ten open, which were opened
    // before the retirement.
    sections.resize(10);  // every overflow reader leaves; ten slot holders stay
    EXPECT_EQ(bridge::reclaim(), 0u) << "older sections in slots still open";
  }
  EXPECT_EQ(bridge::reclaim(), 1u);
  EXPECT_EQ(freed, 1);
}

// Each thread holds one reader slot from its first section until it ends:
// live threads hold distinct slots, ended ones give theirs back, and threads
// beyond the last slot still hold every free back while they read.
TEST(Reclaim, ReaderSlotsFollowTheLivingThreads) {
  bridge::reclaim();
  { bridge::ReadSection claimHere; }
  // Includes the slot of this thread, claimed by the section just above. Without that claim the
  // later counts could be one off.
  const size_t before = bridge::readerSlotsInUse();
  // One thread after another, twice as many as there are slots. If ended threads kept theirs, the
  // slots would run out halfway.
  for (size_t i = 0; i < 2 * bridge::kReaderSlots; ++i) {
    std::thread([] { bridge::ReadSection section; }).join();
  }
  EXPECT_EQ(bridge::readerSlotsInUse(), before) << "an ended thread gives its slot back";

  // More threads inside a section at once than there are slots.
  const size_t threads = bridge::kReaderSlots - before + 8;
  std::atomic<size_t> inside{0};
  std::atomic<bool> leave{false};
  std::vector<std::thread> readers;
  for (size_t i = 0; i < threads; ++i) {
    readers.emplace_back([&] {
      bridge::ReadSection section;
      // Counted after the section is open, so once the count reaches the number of threads, each
      // of them is known to be inside.
      inside.fetch_add(1);
      while (!leave.load()) std::this_thread::yield();
    });
  }
  while (inside.load() < threads) std::this_thread::yield();
  EXPECT_EQ(bridge::readerSlotsInUse(), bridge::kReaderSlots) << "one slot per thread, all taken";
  int freed = 0;
  bridge::retire([&] { ++freed; });
  EXPECT_EQ(bridge::reclaim(), 0u) << "readers with and without a slot are still inside";
  leave.store(true);
  // Joined before the reclaim, so the sections are closed and the thread exits have given the
  // slots back.
  for (auto& t : readers) t.join();
  EXPECT_EQ(bridge::reclaim(), 1u);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(bridge::readerSlotsInUse(), before);
}

// A thread claims its slot once: its later sections, nested or not, find
// the same slot through the thread key.
TEST(Reclaim, AThreadsLaterSectionsKeepItsOneSlot) {
  bridge::reclaim();
  const size_t before = bridge::readerSlotsInUse();
  // Needs a free slot. With none left, the thread below could not claim one and the count would
  // not rise by one.
  ASSERT_LT(before, bridge::kReaderSlots);
  size_t first = 0;
  size_t later = 0;
  // Runs on a new thread, because this one may already hold a slot. The join before the counts are
  // read makes their plain variables fine to share.
  std::thread([&] {
    { bridge::ReadSection section; }
    first = bridge::readerSlotsInUse();
    // Nested pairs, repeated: neither the inner section nor a later round may claim another slot.
    for (int i = 0; i < 4; ++i) {
      bridge::ReadSection outer;
      bridge::ReadSection inner;
    }
    later = bridge::readerSlotsInUse();
  }).join();
  EXPECT_EQ(first, before + 1);
  EXPECT_EQ(later, first) << "no slot beyond the first";
  EXPECT_EQ(bridge::readerSlotsInUse(), before);
}

// The release and setup entries reclaim after their fault guard, so the
// reclaim must not allocate: here every allocation fails from inside the
// component's call on, and what was retired is freed all the same.
TEST(Reclaim, FreesAfterTheGuardEvenWhenAllocationFails) {
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000.0};
  const struct {
    const char* entry;
    std::function<void(uint64_t)> call;
  } cases[] = {
      {"BridgeReleaseComponent", [](uint64_t id) { BridgeReleaseComponent(id); }},
      {"BridgeAudioSetupProcessing", [&](uint64_t id) { EXPECT_EQ(BridgeAudioSetupProcessing(id, &setup), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // Clears what earlier work left, so the counts below come from this case alone.
    bridge::reclaim();
    std::atomic<int> destroyed{0};
    FakeComponent* fake = nullptr;
    const uint64_t id = registerFake(&fake);
    fake->destroyed = &destroyed;
    int freed = 0;
    bridge::retire([&] { ++freed; });  // something for the reclaim to do
    auto failFromHere = [] {
      // Switched on inside the component's call and left on when it returns, so the rest of the
      // entry, its reclaim included, runs with failing allocations.
      corvex::testing::FailAllocations(true);
      return Error();
    };
    // Both hooks are set, but each entry reaches one of them: the release calls terminate, the
    // setup calls setupProcessing.
    fake->terminate = failFromHere;
    fake->setupProcessing = failFromHere;
    StderrCapture capture;
    EXPECT_NO_THROW(c.call(id));
    // Must come before capture.take() and the checks, which need to allocate.
    corvex::testing::FailAllocations(false);
    EXPECT_EQ(capture.take(), "");
    EXPECT_EQ(freed, 1);
    if (std::string(c.entry) == "BridgeReleaseComponent") {
      EXPECT_EQ(destroyed.load(), 1) << "the final release frees the component";
    } else {
      // After the setup case the component is still registered. Its terminate hook is replaced
      // first, as the release would otherwise turn the allocation failures on again, with nothing
      // to turn them off.
      fake->terminate = [] { return Error(); };
      BridgeReleaseComponent(id);
    }
    EXPECT_EQ(bridge::pendingRetired(), 0u);
  }
}

TEST(Bridge, ProcessLookupAllocatesNothing) {
  const uint64_t id = registerFake();
  // Made after the registration, whose allocations are therefore not counted. From here to the
  // check, the thousand calls are all that runs.
  corvex::testing::AllocationCounter allocations;
  for (int i = 0; i < 1000; ++i) BridgeAudioProcess(id, nullptr);
  EXPECT_EQ(allocations.count(), 0);
  BridgeReleaseComponent(id);
}

TEST(Bridge, AReplacedProcessContextIsFreedBySetupItself) {
  auto wrapper = std::make_shared<bridge::componentWrapper>();
  // A real component and not a fake, because the test is about the processing context that the
  // real setup builds and replaces.
  wrapper->component = std::make_unique<bridge::componentImpl>(std::make_unique<NullProcessor>());
  const uint64_t id = bridge::registerComponent(wrapper);
  // Registering may leave a replaced table waiting to be freed. Emptying the list here means that
  // whatever is pending later comes from the setups.
  bridge::reclaim();
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 256, 48000.0};
  // Repeated so that the later rounds have an earlier context to replace; a single setup might
  // have nothing to free.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(BridgeAudioSetupProcessing(id, &setup), 0);
    EXPECT_EQ(bridge::pendingRetired(), 0u) << "setup " << i;
  }
  // Drops the test's own reference first, so that it does not keep the component alive past the
  // release.
  wrapper.reset();
  BridgeReleaseComponent(id);
}

// A parameterless processor with a custom section of its own: its state is
// that section alone, saved and restored through the state entries.
TEST(Bridge, AProcessorWithoutParametersKeepsItsCustomState) {
  struct CustomOnly final : NullProcessor, plugin::StatefulProcessor {
    Error LoadCustomState(plugin::ByteReader& reader) override {
      uint8_t byte = 0;
      Error err = plugin::ReadFull(reader, &byte, 1);
      // The byte is taken over after a successful read, so a stream that ends early leaves the old
      // value in place.
      if (!err) kept = byte;
      return err;
    }
    Error SaveCustomState(plugin::ByteWriter& writer) override {
      size_t put = 0;
      // put receives the number of bytes written and is not looked at; a failure is reported
      // through the returned error.
      return writer.Write(&kept, 1, put);
    }
    uint8_t kept = 7;
  };
  auto wrapper = std::make_shared<bridge::componentWrapper>();
  auto processor = std::make_unique<CustomOnly>();
  // The component takes over the processor, so this plain pointer is valid until the release at
  // the end of the test.
  CustomOnly* custom = processor.get();
  wrapper->component = std::make_unique<bridge::componentImpl>(std::move(processor));
  const uint64_t id = bridge::registerComponent(wrapper);
  hostlib::MemoryStream saved;
  ASSERT_EQ(BridgeComponentGetState(id, saved.face()), 0);
  // header, version 2, no parameter, marker 1, length 1, the byte
  const std::vector<uint8_t> expected = {'C', 'O', 'R', 'V', 'E', 'X', 2, 0, 0, 0, 0, 0, 0, 0,
                                         1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7};
  // 27 bytes: 6 letters, a 4-byte version, a 4-byte parameter count, a 4-byte marker, an 8-byte
  // length and the one custom byte. The numbers are little-endian, and a change of layout would
  // make states already saved unreadable.
  EXPECT_EQ(saved.bytes(), expected);
  // Set to another value first, so the 7 found after loading must come from the stream. The rewind
  // is needed because saving left the position at the end.
  custom->kept = 0;
  saved.rewind();
  ASSERT_EQ(BridgeComponentSetState(id, saved.face()), 0);
  EXPECT_EQ(custom->kept, 7);
  wrapper.reset();
  BridgeReleaseComponent(id);
}

TEST(FactoryEntries, ClassesAndInstances) {
  EXPECT_EQ(BridgeCountClasses(), 4);
  uint8_t cid[16];
  int32_t cardinality = 0;
  char category[32], name[64];
  EXPECT_EQ(BridgeGetClassInfo(-1, cid, &cardinality, category, name), 1);
  // With four classes the valid indexes are 0 to 3, so -1 and 4 are the nearest ones outside on
  // either side.
  EXPECT_EQ(BridgeGetClassInfo(4, cid, &cardinality, category, name), 1);
  ASSERT_EQ(BridgeGetClassInfo(0, cid, &cardinality, category, name), 0);
  EXPECT_EQ(cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(category, "Audio Module Class");
  EXPECT_STREQ(name, "Class plain");
  EXPECT_EQ(BridgeGetClassInfo(1, cid, &cardinality, nullptr, nullptr), 0) << "null fields are skipped";

  // url and email start as \"x\" because the product registers them empty: without the marker, an
  // entry that wrote nothing could pass.
  char vendor[64], url[256] = "x", email[128] = "x";
  int32_t flags = 0;
  BridgeGetFactoryInfo(vendor, url, email, &flags);
  EXPECT_STREQ(vendor, "Bridge Vendor");
  EXPECT_STREQ(url, "");
  EXPECT_STREQ(email, "");
  EXPECT_EQ(flags, 16);
  // Nothing to check but that it returns: each output may be left out.
  BridgeGetFactoryInfo(nullptr, nullptr, nullptr, nullptr);

  EXPECT_EQ(BridgeCreateInstance(nullptr), nullptr);
  // A class id that no registered class is expected to have; the 13 bytes not listed are zero.
  uint8_t unknown[16] = {1, 2, 3};
  EXPECT_EQ(BridgeCreateInstance(unknown), nullptr);

  const struct {
    int index;
    const char* message;
  } faulty[] = {{1, "corvex: panic in BridgeCreateInstance: cannot create\n"},
                {2, "corvex: panic in BridgeCreateInstance: thrown while creating\n"}};
  for (const auto& f : faulty) {
    // Fetches the class id by index, with the other outputs left out, since an instance is created
    // by id and not by index.
    ASSERT_EQ(BridgeGetClassInfo(f.index, cid, nullptr, nullptr, nullptr), 0);
    StderrCapture capture;
    EXPECT_EQ(BridgeCreateInstance(cid), nullptr);
    std::string out = capture.take();
    EXPECT_EQ(countOf(out, "corvex: panic in"), 1u) << out;
    // Compares the start of the output, as a stack trace may follow the first line. Both kinds of
    // failure must read the same apart from the message.
    EXPECT_EQ(out.rfind(f.message, 0), 0u) << out;
  }
  // Index 3 is the class whose processor comes back null without a fault. The factory has to
  // notice the null itself and answer with no instance.
  ASSERT_EQ(BridgeGetClassInfo(3, cid, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(BridgeCreateInstance(cid), nullptr) << "a processor that cannot be made";
}

}  // namespace
