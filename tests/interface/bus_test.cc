// Bus counts, bus information, activation and speaker arrangements through
// the binary interface, over the test processor's layouts and Coilwarm's.
#include <functional>

#include "base/utf16.h"
#include "instance_fixture.h"

namespace {

using namespace vst3;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;
using corvex::testing::ScopedEnv;

// One expected bus: media, dir and index form the query, the other fields are what the answers to
// it must hold.
struct BusWant {
  MediaType media;
  BusDirection dir;
  int32_t index;
  int32_t channels;
  const char* name;
  int32_t busType;
  uint32_t flags;
  SpeakerArrangement arrangement;  // audio buses only
};

// Each layout gets a fresh instance, which is queried without calling initialize here: counts
// first, then each listed bus, then the refusals.
TEST(Buses, LayoutsAsTheHostSeesThem) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  const struct {
    const char* layout;
    // Each count is also the first index past the end of its list, which is how the refusals below
    // use counts[1].
    int32_t counts[4];  // audio in, audio out, event in, event out
    // Need not name every counted bus: the events row counts one audio input and one audio output
    // but lists only its event buses.
    std::vector<BusWant> buses;
  } cases[] = {
      {"stereo",
       {1, 1, 0, 0},
       {{kAudio, kInput, 0, 2, "Stereo In", kMain, kDefaultActive, kStereo},
        {kAudio, kOutput, 0, 2, "Stereo Out", kMain, kDefaultActive, kStereo}}},
      {"mono",
       {1, 1, 0, 0},
       {{kAudio, kInput, 0, 1, "Mono In", kMain, kDefaultActive, kMono},
        {kAudio, kOutput, 0, 1, "Mono Out", kMain, kDefaultActive, kMono}}},
      {"sidechain",
       {2, 1, 0, 0},
       {{kAudio, kInput, 0, 2, "Main In", kMain, kDefaultActive, kStereo},
        {kAudio, kInput, 1, 1, "Sidechain", kAux, 0, kMono},
        {kAudio, kOutput, 0, 2, "Main Out", kMain, kDefaultActive, kStereo}}},
      {"events",
       {1, 1, 1, 1},
       {{kEvent, kInput, 0, 16, "Notes In", kMain, kDefaultActive, 0},
        {kEvent, kOutput, 0, 16, "Notes Out", kMain, kDefaultActive, 0}}},
      {"none", {0, 0, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    // Set ahead of create, because one bundle serves all the rows and the new instance has to come
    // up with this row's layout.
    ScopedEnv layout("CORVEX_TESTPLUG_LAYOUT", c.layout);
    Faces f = bundle.create(bundle.classNamed("Testplug Scripted"));
    auto* comp = f.c();
    EXPECT_EQ(comp->vtbl->getBusCount(f.component, kAudio, kInput), c.counts[0]);
    EXPECT_EQ(comp->vtbl->getBusCount(f.component, kAudio, kOutput), c.counts[1]);
    EXPECT_EQ(comp->vtbl->getBusCount(f.component, kEvent, kInput), c.counts[2]);
    EXPECT_EQ(comp->vtbl->getBusCount(f.component, kEvent, kOutput), c.counts[3]);
    EXPECT_EQ(comp->vtbl->getBusCount(f.component, 2, kInput), 0) << "unknown media type";
    for (const BusWant& w : c.buses) {
      BusInfo info;
      // The fill makes a field the call leaves unwritten show: channelCount would read 0x55555555
      // instead of, say, 2.
      std::memset(&info, 0x55, sizeof info);
      ASSERT_EQ(comp->vtbl->getBusInfo(f.component, w.media, w.dir, w.index, &info), kResultOk) << w.name;
      EXPECT_EQ(info.mediaType, w.media);
      EXPECT_EQ(info.direction, w.dir);
      EXPECT_EQ(info.channelCount, w.channels);
      EXPECT_EQ(corvex::takeUTF16(info.name), w.name);
      EXPECT_EQ(info.busType, w.busType);
      EXPECT_EQ(info.flags, w.flags);
      // Speaker arrangements exist for audio buses only, so the 0 in the event rows is never
      // compared.
      if (w.media == kAudio) {
        SpeakerArrangement arr = 0;
        ASSERT_EQ(f.audio->vtbl->getBusArrangement(f.audio, w.dir, w.index, &arr), kResultOk);
        EXPECT_EQ(arr, w.arrangement);
      }
    }
    // Index counts[1] is one past the last output: 1 for the stereo layout, 0 for the one without
    // buses. A negative index and a null result pointer have to be refused as well.
    BusInfo info;
    EXPECT_EQ(comp->vtbl->getBusInfo(f.component, kAudio, kOutput, c.counts[1], &info), kResultFalse);
    EXPECT_EQ(comp->vtbl->getBusInfo(f.component, kAudio, kOutput, -1, &info), kResultFalse);
    EXPECT_EQ(comp->vtbl->getBusInfo(f.component, kAudio, kInput, 0, nullptr), kResultFalse);
    // 77 is a marker: a refused query must leave the caller's variable as it was.
    SpeakerArrangement untouched = 77;
    EXPECT_EQ(f.audio->vtbl->getBusArrangement(f.audio, kOutput, c.counts[1], &untouched), kResultFalse);
    EXPECT_EQ(untouched, 77u);
    BundleFixture::release(f);
  }
}

// The first row is the one accepted call; each later row changes only its input side or only its
// output side, so a wrong result points at the check for that side.
TEST(Buses, ArrangementsOnlyTheDeclaredOnesAreAccepted) {
  BundleFixture bundle(COILWARM_BUNDLE);
  Faces f = bundle.create(bundle.classNamed("Coilwarm (Isolating Transformer)"));
  IAudioProcessor* a = f.audio;
  // Two entries, so that the row with two outputs passes a full array and can be refused for its
  // count alone.
  SpeakerArrangement stereo[2] = {kStereo, kStereo};
  SpeakerArrangement mono[1] = {kMono};
  const struct {
    const char* name;
    SpeakerArrangement* in;
    int32_t numIns;
    SpeakerArrangement* out;
    int32_t numOuts;
    tresult want;
  } cases[] = {
      {"stereo in, stereo out", stereo, 1, stereo, 1, kResultOk},
      {"mono in", mono, 1, stereo, 1, kResultFalse},
      {"mono out", stereo, 1, mono, 1, kResultFalse},
      {"two outputs", stereo, 1, stereo, 2, kResultFalse},
      {"no inputs", nullptr, 0, stereo, 1, kResultFalse},
      {"null inputs with a count", nullptr, 1, stereo, 1, kResultFalse},
      {"negative count", stereo, -1, stereo, 1, kResultFalse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a->vtbl->setBusArrangements(a, c.in, c.numIns, c.out, c.numOuts), c.want) << c.name;
  }
  BundleFixture::release(f);
}

// With two input buses each mask is compared with its own bus: the
// side-chain layout (stereo main and mono side-chain in, stereo out).
TEST(Buses, ArrangementsOfASideChainLayoutAreComparedBusByBus) {
  ScopedEnv layout("CORVEX_TESTPLUG_LAYOUT", "sidechain");
  BundleFixture bundle(TESTPLUG_BUNDLE);
  Faces f = bundle.create(bundle.classNamed("Testplug Scripted"));
  ASSERT_EQ(f.c()->vtbl->initialize(f.component, nullptr), kResultOk);
  IAudioProcessor* a = f.audio;
  // Entries follow the bus index: 0 is the main input, 1 the side-chain.
  SpeakerArrangement mainAndSide[2] = {kStereo, kMono};
  // Same masks and same count as the accepted call, so only a comparison by position can refuse
  // it.
  SpeakerArrangement swapped[2] = {kMono, kStereo};
  SpeakerArrangement bothStereo[2] = {kStereo, kStereo};
  SpeakerArrangement stereo[1] = {kStereo};
  SpeakerArrangement mono[1] = {kMono};
  const struct {
    const char* name;
    SpeakerArrangement* in;
    int32_t numIns;
    SpeakerArrangement* out;
    int32_t numOuts;
    tresult want;
  } cases[] = {
      {"main stereo, side-chain mono", mainAndSide, 2, stereo, 1, kResultOk},
      {"the two inputs swapped", swapped, 2, stereo, 1, kResultFalse},
      {"a stereo side-chain", bothStereo, 2, stereo, 1, kResultFalse},
      {"the main input only", stereo, 1, stereo, 1, kResultFalse},
      {"a mono output", mainAndSide, 2, mono, 1, kResultFalse},
  };
  // The main input alone has the right mask for bus 0 and must still fail, since one entry does
  // not cover two buses.
  for (const auto& c : cases) {
    EXPECT_EQ(a->vtbl->setBusArrangements(a, c.in, c.numIns, c.out, c.numOuts), c.want) << c.name;
  }
  BundleFixture::release(f);
}

// The order matters: activateBus is tried before and after initialize on the same instance, and
// the flags are read again only once bus 0 has been switched off.
TEST(Buses, ActivationNeedsAnInitializedComponentAndKeepsTheDefaultFlag) {
  BundleFixture bundle(COILWARM_BUNDLE);
  Faces f = bundle.create(bundle.classNamed("Coilwarm (Oct 2011 x86)"));
  auto* comp = f.c();
  EXPECT_EQ(comp->vtbl->activateBus(f.component, kAudio, kInput, 0, 0), kResultFalse)
      << "before initialize there is nothing to switch";
  BusInfo info;
  EXPECT_EQ(comp->vtbl->getBusInfo(f.component, kAudio, kInput, 0, &info), kResultOk) << "but it answers";
  ASSERT_EQ(comp->vtbl->initialize(f.component, nullptr), kResultOk);
  EXPECT_EQ(comp->vtbl->activateBus(f.component, kAudio, kInput, 0, 0), kResultOk);
  // Initialized or not, a bus that does not exist is refused: here a second audio input and an
  // event output.
  EXPECT_EQ(comp->vtbl->activateBus(f.component, kAudio, kInput, 1, 1), kResultFalse);
  EXPECT_EQ(comp->vtbl->activateBus(f.component, kEvent, kOutput, 0, 1), kResultFalse);
  ASSERT_EQ(comp->vtbl->getBusInfo(f.component, kAudio, kInput, 0, &info), kResultOk);
  EXPECT_EQ(info.flags, kDefaultActive) << "flags report the default, not the current state";
  EXPECT_EQ(comp->vtbl->activateBus(f.component, kAudio, kInput, 0, 7), kResultOk) << "any non-zero is on";
  BundleFixture::release(f);
}

// A record holds the call's integer arguments in order, filled up with zeros to four: getBusInfo
// for event (1), input (0), index 2 gives "1 0 2 0". Pointers are left out, so setBusArrangements
// shows just its two counts.
TEST(Buses, EachBusOperationIsTracedOnceUnlessRefusedAtTheBridge) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  // These three stand outside the table because its lambdas capture them by reference and run
  // later, in the loop.
  SpeakerArrangement stereo[1] = {kStereo};
  SpeakerArrangement arrangement = 0;
  BusInfo info;
  const struct {
    const char* name;
    std::function<void(const Faces&)> call;
    std::vector<std::string> records;
  } cases[] = {
      {"getBusCount", [](const Faces& f) { f.c()->vtbl->getBusCount(f.component, kAudio, kOutput); },
       {"host IComponent.getBusCount 0 1 0 0"}},
      {"getBusInfo", [&](const Faces& f) { f.c()->vtbl->getBusInfo(f.component, kEvent, kInput, 2, &info); },
       {"host IComponent.getBusInfo 1 0 2 0"}},
      {"activateBus", [](const Faces& f) { f.c()->vtbl->activateBus(f.component, kAudio, kInput, 0, 1); },
       {"host IComponent.activateBus 0 0 0 1"}},
      {"setBusArrangements",
       [&](const Faces& f) { f.audio->vtbl->setBusArrangements(f.audio, stereo, 1, stereo, 1); },
       {"host IAudioProcessor.setBusArrangements 1 1 0 0"}},
      {"getBusArrangement", [&](const Faces& f) { f.audio->vtbl->getBusArrangement(f.audio, kOutput, 0, &arrangement); },
       {"host IAudioProcessor.getBusArrangement 1 0 0 0"}},
      {"setBusArrangements with a negative count",
       [&](const Faces& f) {
         EXPECT_EQ(f.audio->vtbl->setBusArrangements(f.audio, stereo, -1, stereo, 1), kResultFalse);
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new trace for each row, opened before the instance exists, keeps earlier rows out of the
    // comparison.
    corvex::testing::TraceFile trace;
    Faces f = bundle.create(bundle.classNamed("Testplug Scripted"));
    c.call(f);
    // The whole list is compared, so a doubled record fails, and so would a host record left by
    // create. Reading it before release keeps that call out.
    EXPECT_EQ(trace.grep("host "), c.records);
    BundleFixture::release(f);
  }
}

// The name field has 128 UTF-16 units, the last needed for the terminator, which leaves 127. A
// surrogate pair starting at index 126 would need index 127 for its second half, so it is dropped
// whole and 126 units remain.
TEST(Buses, LongNamesAreCutAtWholeUnits) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  const struct {
    const char* layout;
    size_t units;
  } cases[] = {{"long-name", 127}, {"surrogate-name", 126}};
  for (const auto& c : cases) {
    ScopedEnv layout("CORVEX_TESTPLUG_LAYOUT", c.layout);
    Faces f = bundle.create(bundle.classNamed("Testplug Scripted"));
    BusInfo info;
    // With no zero in the field beforehand, a missing terminator lets the count below run to 128
    // and fail.
    std::fill(std::begin(info.name), std::end(info.name), u'#');
    ASSERT_EQ(f.c()->vtbl->getBusInfo(f.component, kAudio, kInput, 0, &info), kResultOk);
    size_t n = 0;
    while (n < 128 && info.name[n] != 0) ++n;
    EXPECT_EQ(n, c.units) << c.layout;
    BundleFixture::release(f);
  }
}

}  // namespace
