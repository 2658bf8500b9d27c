// The process call through the binary interface, as a host drives it:
// sample-accurate chunks at the automation offsets, the transport per
// chunk, buffer mapping, input events per chunk and output notes, and the
// gates in front of it all. The scripted test processor traces one line per
// ProcessAudio call (testplug_processors.h).
#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/format.h"
#include "hostlib/event_list.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "instance_fixture.h"

namespace {

using namespace vst3;
using corvex::Sprintf;
using corvex::hostlib::EventList;
using corvex::hostlib::ParameterChanges;
using corvex::hostlib::ProcessBlock;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;
using corvex::testing::ScopedEnv;
using corvex::testing::TraceFile;

// Lowers the soft address-space limit to what the process uses now plus
// `headroom` bytes for the scope (Linux only, and nothing in sanitizer
// builds: elsewhere the test runs uncapped).
class AddressSpaceCap {
 public:
  explicit AddressSpaceCap(size_t headroom) {
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The first number in statm is the total virtual size in pages, which is what RLIMIT_AS
    // limits; resident memory would be too small a base. If the file cannot be opened or parsed,
    // pages stays 0 and the check below leaves the process uncapped.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (pages <= 0 || getrlimit(RLIMIT_AS, &saved_) != 0) return;
    // Starts from the limits just read, so the hard limit keeps its value. An unprivileged process
    // may raise its soft limit again up to the hard one, which is what lets the destructor undo
    // the cap.
    rlimit capped = saved_;
    capped.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
    active_ = setrlimit(RLIMIT_AS, &capped) == 0;
#else
    (void)headroom;
#endif
  }
#if defined(__linux__)
  // Writes the limit back only if it was lowered. When the constructor returned early or did
  // nothing, saved_ can still be all zero, and restoring that would set a limit of 0 bytes.
  ~AddressSpaceCap() {
    if (active_) setrlimit(RLIMIT_AS, &saved_);
  }

 private:
  rlimit saved_{};
  bool active_ = false;
#endif
};

using Session = corvex::testing::ProcessingSession;

// The value of "key=" in a trace line; for events the bracketed list.
std::string field(const std::string& line, const std::string& key) {
  // The leading space keeps a short key such as "in" from matching the tail of a longer one. The
  // step of key.size() + 2 then skips that space and the equals sign: for "gain" it is 6
  // characters.
  size_t at = line.find(" " + key + "=");
  // A missing key gives "?" and not an exception, so the caller's comparison fails with the odd
  // value in its message.
  if (at == std::string::npos) return "?";
  at += key.size() + 2;
  // The list holds spaces between and inside events, so it is cut at the last closing bracket and
  // not at the next space. "[]" gives an empty string, which is how a call without events reads.
  if (key == "events") return line.substr(at + 1, line.rfind(']') - at - 1);
  // For the last field of a line find returns npos; the count is then huge and substr stops at the
  // end of the line.
  return line.substr(at, line.find(' ', at) - at);
}

// "samples time gain" of every ProcessAudio call.
std::vector<std::string> chunks(const TraceFile& trace) {
  std::vector<std::string> out;
  for (const auto& l : trace.grep("process ")) {
    out.push_back(field(l, "samples") + " " + field(l, "time") + " " + field(l, "gain"));
  }
  return out;
}

std::vector<std::string> fieldOfCalls(const TraceFile& trace, const std::string& key) {
  std::vector<std::string> out;
  for (const auto& l : trace.grep("process ")) out.push_back(field(l, key));
  return out;
}

// Playing at sample 1000 (continuous 5000), quarter note 8, 120 bpm.
void playing(ProcessBlock& block) {
  // The bits in state say which of the fields below count, so tests remove a case by clearing a
  // bit and leaving the number in place. With these values a chunk at offset 100 is expected at
  // project time 1100 and continuous time 5100.
  block.UseTransport(true);
  ProcessContext& t = block.transport();
  t.state = kPlaying | kContTimeValid | kProjectTimeMusicValid | kTempoValid;
  t.projectTimeSamples = 1000;
  t.continousTimeSamples = 5000;
  t.projectTimeMusic = 8.0;
  t.tempo = 120.0;
}

// One automation point as the host sends it. The offset may be negative or past the block and the
// value may be outside 0 to 1 or NaN; the tables use such points on purpose.
struct Point {
  ParamID id;
  int32_t offset;
  double value;
};

// A point ends the chunk before it and its value holds from the chunk that starts at its offset.
// With points at 100 and 300, 512 samples split into 100 + 200 + 212, starting at times 1000, 1100
// and 1300; the first chunk still runs at the default gain 0.5. Points at or below 0 act before
// the first chunk, points at or past the block's length after the last.
TEST(Process, ChunksFollowTheAutomationOffsets) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  const struct {
    const char* name;
    int32_t numSamples;
    std::vector<std::vector<Point>> queues;
    std::vector<std::string> calls;        // "samples time gain"
    // Holds the points as the host sent them but in the order they are applied: 1.5, -5 and NaN
    // appear unaltered, and so do points for IDs 7 and 9, which give no automation record.
    std::vector<std::string> reported;     // process.parameter records
    // Holds what the processor was told: the value after limiting, so 1.5 shows as 1. A NaN or a
    // point for ID 7 or 9 leaves no entry here.
    std::vector<std::string> automation;   // AutomationParameterChanged records
    double gainAfter;
  } cases[] = {
      {"no changes: one call", 512, {}, {"512 1000 0.5"}, {}, {}, 0.5},
      {"offsets 100 and 300",
       512,
       {{{0, 100, 0.25}, {0, 300, 0.75}}},
       {"100 1000 0.5", "200 1100 0.25", "212 1300 0.75"},
       {"0 100 0 0.25", "0 300 0 0.75"},
       {"0 0.25", "0 0.75"},
       0.75},
      {"points of two queues are sorted by offset",
       512,
       {{{0, 300, 0.75}}, {{7, 100, 0.3}}},
       {"100 1000 0.5", "200 1100 0.5", "212 1300 0.75"},
       {"7 100 0 0.3", "0 300 0 0.75"},
       {"0 0.75"},
       0.75},
      {"offset 0 applies before the first sample", 512, {{{0, 0, 0.25}}}, {"512 1000 0.25"}, {"0 0 0 0.25"},
       {"0 0.25"}, 0.25},
      {"offset 512 applies after the block", 512, {{{0, 512, 0.25}}}, {"512 1000 0.5"}, {"0 512 0 0.25"},
       {"0 0.25"}, 0.25},
      {"offset 600 applies after the block", 512, {{{0, 600, 0.25}}}, {"512 1000 0.5"}, {"0 600 0 0.25"},
       {"0 0.25"}, 0.25},
      {"offset -5 applies first and is reported as sent", 512, {{{0, -5, 0.25}}}, {"512 1000 0.25"},
       {"0 -5 0 0.25"}, {"0 0.25"}, 0.25},
      {"two changes at one offset apply in order",
       512,
       {{{0, 100, 0.2}, {0, 100, 0.7}}},
       {"100 1000 0.5", "412 1100 0.7"},
       {"0 100 0 0.2", "0 100 0 0.7"},
       {"0 0.2", "0 0.7"},
       0.7},
      {"one-sample chunks", 4, {{{0, 1, 0.1}, {0, 2, 0.2}, {0, 3, 0.3}}},
       {"1 1000 0.5", "1 1001 0.1", "1 1002 0.2", "1 1003 0.3"},
       {"0 1 0 0.1", "0 2 0 0.2", "0 3 0 0.3"}, {"0 0.1", "0 0.2", "0 0.3"}, 0.3},
      {"0 samples with a change: no call, applied", 0, {{{0, 0, 0.25}}}, {}, {"0 0 0 0.25"}, {"0 0.25"}, 0.25},
      {"0 samples without changes: one call", 0, {}, {"0 1000 0.5"}, {}, {}, 0.5},
      {"-1 samples count as 0", -1, {}, {"0 1000 0.5"}, {}, {}, 0.5},
      {"1.5 is limited to 1", 512, {{{0, 200, 1.5}}}, {"200 1000 0.5", "312 1200 1"}, {"0 200 0 1.5"}, {"0 1"}, 1.0},
      {"NaN changes nothing and is not reported to the processor", 512, {{{0, 200, NAN}}},
       {"200 1000 0.5", "312 1200 0.5"}, {"0 200 0 NaN"}, {}, 0.5},
      {"an unknown ID still cuts the block", 512, {{{9, 200, 0.3}}}, {"200 1000 0.5", "312 1200 0.5"},
       {"9 200 0 0.3"}, {}, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TraceFile trace;
    // The trace comes before the session, so the instance created here writes to this row's own
    // file and records of earlier rows cannot mix in.
    Session s(bundle);
    ProcessBlock block({2}, {2}, 512);
    playing(block);
    // Only the announced length changes; the buffers keep their 512 samples. Rows with 0, -1 or 4
    // samples therefore have room behind the block in which a stray write would show.
    block.data()->numSamples = c.numSamples;
    ParameterChanges changes;
    for (const auto& q : c.queues) {
      // Each inner list becomes one queue, named by the ID of its first point. An inner list must
      // not be empty, and its points should share one ID, since the IDs of the later ones are not
      // read.
      auto& queue = changes.AddQueue(q.front().id);
      for (const auto& p : q) queue.AddPoint(p.offset, p.value);
    }
    block.data()->inputParameterChanges = changes.face();
    const ProcessContext hostTransport = block.transport();
    ASSERT_EQ(s.process(block.data()), kResultOk);
    EXPECT_EQ(chunks(trace), c.calls);
    std::vector<std::string> reported;
    // 39 is the length of the searched prefix with its trailing space, and 32 below is that of the
    // automation prefix. A changed record name needs both the text and the number adjusted.
    for (const auto& l : trace.grep("host IAudioProcessor.process.parameter ")) reported.push_back(l.substr(39));
    EXPECT_EQ(reported, c.reported);
    std::vector<std::string> automation;
    for (const auto& l : trace.grep("call AutomationParameterChanged ")) automation.push_back(l.substr(32));
    EXPECT_EQ(automation, c.automation);
    EXPECT_EQ(s.param(0), c.gainAfter);
    // Every output sample was processed exactly once; the input is untouched.
    for (int ch = 0; ch < 2; ++ch) {
      const auto& out = block.samples(1, 0, ch);
      const int32_t n = std::max(c.numSamples, 0);
      // The loop covers the whole buffer and not just n samples. A processed sample reads 1.0 and
      // an untouched one 0.0, so for -1 samples, where n is 0, all 512 must still be 0.0.
      for (int32_t i = 0; i < 512; ++i) ASSERT_EQ(out[i], i < n ? 1.0f : 0.0f) << "sample " << i;
      for (float v : block.samples(0, 0, ch)) ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(std::memcmp(&hostTransport, &block.transport(), sizeof hostTransport), 0) << "the host's transport is read only";
  }
}

TEST(Process, TheTransportIsCopiedAndMovesPerChunk) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  // At 120 bpm a quarter note lasts half a second, which is 24000 samples at 48000 Hz. The second
  // chunk starts 100 samples on, so its musical position is 8 plus 100/24000 quarter notes.
  const double music100 = 8.0 + 100.0 / 24000.0;
  const struct {
    const char* name;
    std::function<void(ProcessBlock&)> transport;
    // Expected values as the trace prints them. Project and continuous time move by the chunk's
    // offset whenever the transport plays; musical time also needs a valid, nonzero tempo.
    std::vector<std::string> time, cont, music;  // per chunk (offsets 0 and 100)
  } cases[] = {
      {"playing with tempo", playing, {"1000", "1100"}, {"5000", "5100"}, {"8", Sprintf("%v", music100)}},
      {"no processContext", [](ProcessBlock& b) { b.UseTransport(false); }, {"0", "0"}, {"0", "0"}, {"0", "0"}},
      {"not playing: nothing moves",
       [](ProcessBlock& b) {
         playing(b);
         b.transport().state &= ~kPlaying;
       },
       {"1000", "1000"}, {"5000", "5000"}, {"8", "8"}},
      {"no tempo: music stays",
       [](ProcessBlock& b) {
         playing(b);
         b.transport().state &= ~kTempoValid;
       },
       {"1000", "1100"}, {"5000", "5100"}, {"8", "8"}},
      {"tempo 0: music stays",
       [](ProcessBlock& b) {
         playing(b);
         // The valid bit stays set here, unlike in the row before, so this tests the number
         // itself: a tempo of 0 moves the music by nothing while the sample times go on.
         b.transport().tempo = 0;
       },
       {"1000", "1100"}, {"5000", "5100"}, {"8", "8"}},
      {"fields without their bit read as 0",
       [](ProcessBlock& b) {
         playing(b);
         // The numbers set by playing() remain in the struct and only their bits are gone.
         // Continuous and musical time must read as 0 in both chunks, not 100 in the second;
         // project time has no bit of its own and still counts.
         b.transport().state = kPlaying;
       },
       {"1000", "1100"}, {"0", "0"}, {"0", "0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TraceFile trace;
    Session s(bundle);
    ProcessBlock block({2}, {2}, 512);
    c.transport(block);
    ParameterChanges changes;
    // The point's value is not checked. It is there to cut the block at 100, because movement can
    // only be seen with a second chunk.
    changes.AddQueue(0).AddPoint(100, 0.25);
    block.data()->inputParameterChanges = changes.face();
    ASSERT_EQ(s.process(block.data()), kResultOk);
    EXPECT_EQ(fieldOfCalls(trace, "time"), c.time);
    EXPECT_EQ(fieldOfCalls(trace, "cont"), c.cont);
    EXPECT_EQ(fieldOfCalls(trace, "music"), c.music);
  }
}

// A bus is mapped whole or not at all: a stereo input given one channel, or one null pointer,
// counts 0 channels and not 1. It still keeps its place in the list, as in "2,0,/2,", where the
// inactive sidechain is the 0, so the buses after it do not change index. The slash parts inputs
// from outputs, and the two leading numbers are the channel totals.
TEST(Process, BuffersAreMappedPerBus) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  const struct {
    const char* name;
    const char* layout;
    std::vector<int32_t> in, out;
    // Runs once the block and the session exist and before the process call, so it can spoil host
    // pointers or switch buses. A null function means the row is used as built.
    std::function<void(ProcessBlock&, Session&)> adjust;
    std::string want;  // "in out buses" of each call (one change at 100 gives two calls)
  } cases[] = {
      {"stereo", "stereo", {2}, {2}, nullptr, "2 2 2,/2,"},
      {"a stereo input given 1 channel", "stereo", {1}, {2}, nullptr, "0 2 0,/2,"},
      {"a stereo input with a null channel", "stereo", {2}, {2},
       [](ProcessBlock& b, Session&) { b.channelPointers(0, 0)[1] = nullptr; }, "0 2 0,/2,"},
      {"a null channel array", "stereo", {2}, {2},
       [](ProcessBlock& b, Session&) { b.bus(0, 0).channelBuffers32 = nullptr; }, "0 2 0,/2,"},
      {"null inputs", "stereo", {2}, {2}, [](ProcessBlock& b, Session&) { b.data()->inputs = nullptr; }, "0 2 0,/2,"},
      {"no input count", "stereo", {2}, {2}, [](ProcessBlock& b, Session&) { b.data()->numInputs = 0; }, "0 2 0,/2,"},
      {"no outputs", "stereo", {2}, {}, nullptr, "2 0 2,/0,"},
      {"more host buses than configured", "stereo", {2, 2}, {2, 1}, nullptr, "2 2 2,/2,"},
      {"an inactive sidechain is not mapped", "sidechain", {2, 1}, {2}, nullptr, "2 2 2,0,/2,"},
      {"an activated sidechain is mapped", "sidechain", {2, 1}, {2},
       [](ProcessBlock&, Session& s) { EXPECT_EQ(s.activateBus(kAudio, kInput, 1, true), kResultOk); },
       "3 2 2,1,/2,"},
      {"an inactive main input is not mapped", "sidechain", {2, 1}, {2},
       [](ProcessBlock&, Session& s) { EXPECT_EQ(s.activateBus(kAudio, kInput, 0, false), kResultOk); },
       "0 2 0,0,/2,"},
      {"no buses", "none", {2}, {2}, nullptr, "0 0 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv layout("CORVEX_TESTPLUG_LAYOUT", c.layout);
    TraceFile trace;
    Session s(bundle);
    ProcessBlock block(c.in, c.out, 512);
    if (c.adjust) c.adjust(block, s);
    ParameterChanges changes;
    changes.AddQueue(0).AddPoint(100, 0.25);
    block.data()->inputParameterChanges = changes.face();
    ASSERT_EQ(s.process(block.data()), kResultOk);
    std::vector<std::string> got;
    for (const auto& l : trace.grep("process ")) {
      got.push_back(field(l, "in") + " " + field(l, "out") + " " + field(l, "buses"));
    }
    // Both chunks must report the same mapping: moving the channel pointers forward for the second
    // one may not lose a bus or a channel.
    EXPECT_EQ(got, std::vector<std::string>(2, c.want));
    EXPECT_EQ(fieldOfCalls(trace, "samples"), (std::vector<std::string>{"100", "412"}));
    // Mapped outputs were processed; an unmapped bus's buffers are untouched.
    for (size_t b = 0; b < c.out.size(); ++b) {
      // These layouts have at most one output bus, so a second host bus is never mapped. Sample
      // 511 lies in the second chunk, so a 1.0 there also shows that the output pointers moved on
      // correctly.
      const bool mapped = b == 0 && std::string(c.layout) != "none";
      for (int32_t ch = 0; ch < c.out[b]; ++ch) {
        EXPECT_EQ(block.samples(1, static_cast<int>(b), ch)[511], mapped ? 1.0f : 0.0f) << b << "/" << ch;
      }
    }
  }
}

TEST(Process, GatesInFrontOfTheBlock) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  {
    SCOPED_TRACE("not processing: success, nothing read or written");
    TraceFile trace;
    Session s(bundle);
    ASSERT_EQ(s.f.audio->vtbl->setProcessing(s.f.audio, 0), kResultOk);
    ProcessBlock block({2}, {2}, 64);
    // 0.5 is neither the 0.0 of a cleared output nor the 1.0 of a processed one, so either kind of
    // write would be noticed.
    block.Fill(0.5f);
    ParameterChanges changes;
    changes.AddQueue(0).AddPoint(0, 0.9);
    block.data()->inputParameterChanges = changes.face();
    EXPECT_EQ(s.process(block.data()), kResultOk);
    EXPECT_EQ(block.samples(1, 0, 0), std::vector<float>(64, 0.5f));
    // The prefix has no trailing space, so it also matches the process.parameter records: neither
    // the call nor its point may be reported.
    EXPECT_TRUE(trace.grep("host IAudioProcessor.process").empty());
    EXPECT_TRUE(trace.grep("process ").empty());
    EXPECT_EQ(s.param(0), 0.5);
  }
  {
    SCOPED_TRACE("kSample64: refused, nothing applied or processed");
    TraceFile trace;
    Session s(bundle);
    ProcessBlock block({2}, {2}, 64);
    block.data()->symbolicSampleSize = kSample64;
    ParameterChanges changes;
    changes.AddQueue(0).AddPoint(0, 0.9);
    block.data()->inputParameterChanges = changes.face();
    EXPECT_EQ(s.process(block.data()), kResultFalse);
    // The refused call is recorded, unlike one made while processing is off. The space at the end
    // of the prefix keeps parameter records out of the comparison.
    EXPECT_EQ(trace.grep("host IAudioProcessor.process "), (std::vector<std::string>{"host IAudioProcessor.process 64 1 1 0"}));
    EXPECT_TRUE(trace.grep("process ").empty());
    EXPECT_EQ(block.samples(1, 0, 0), std::vector<float>(64, 0.0f));
    EXPECT_EQ(s.param(0), 0.5);
  }
  {
    SCOPED_TRACE("null process data");
    Session s(bundle);
    EXPECT_EQ(s.process(nullptr), kResultFalse);
  }
}

// Host objects with missing tables or methods are read as empty.
TEST(Process, MissingHostObjectsAndMethodsAreSkipped) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  // Value initialization makes every function pointer in the table null. Together with the objects
  // below that have no table at all, this covers both levels at which a host object can be
  // incomplete.
  static const IParameterChangesVtbl noChangeMethods{};
  static const IEventListVtbl noEventMethods{};
  IParameterChanges changesWithoutTable{nullptr};
  IParameterChanges changesWithoutMethods{&noChangeMethods};
  IEventList eventsWithoutTable{nullptr};
  IEventList eventsWithoutMethods{&noEventMethods};
  ParameterChanges mixed;  // a null queue, a failing point, then good points
  mixed.AddNullQueue();
  // The failing point stands before the good one and the null queue before this queue, so reading
  // must skip the bad entry and go on. The point at 100 then still cuts the block into 100 and 412
  // samples.
  mixed.AddQueue(0).AddFailingPoint().AddPoint(100, 0.25);
  const struct {
    const char* name;
    IParameterChanges* changes;
    IEventList* in;
    IEventList* out;
    std::vector<std::string> calls;
  } cases[] = {
      {"changes without a table", &changesWithoutTable, nullptr, nullptr, {"512 0 0.5"}},
      {"changes without methods", &changesWithoutMethods, nullptr, nullptr, {"512 0 0.5"}},
      {"a null queue and a failing point", mixed.face(), nullptr, nullptr, {"100 0 0.5", "412 0 0.25"}},
      {"event lists without a table", nullptr, &eventsWithoutTable, &eventsWithoutTable, {"512 0 0.5"}},
      {"event lists without methods", nullptr, &eventsWithoutMethods, &eventsWithoutMethods, {"512 0 0.5"}},
  };
  ScopedEnv layout("CORVEX_TESTPLUG_LAYOUT", "events");
  ScopedEnv echo("CORVEX_TESTPLUG_ECHO", "1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TraceFile trace;
    Session s(bundle);
    ProcessBlock block({2}, {2}, 512);
    block.data()->inputParameterChanges = c.changes;
    block.data()->inputEvents = c.in;
    block.data()->outputEvents = c.out;
    ASSERT_EQ(s.process(block.data()), kResultOk);
    EXPECT_EQ(chunks(trace), c.calls);
  }
}

// Builds an event of a kind that the list has no helper for. Clearing the whole struct first gives
// the unused payload defined bytes.
Event rawEvent(uint16_t type, int32_t offset) {
  Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.sampleOffset = offset;
  return e;
}

TEST(Process, InputEventsReachTheirChunk) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  const struct {
    const char* name;
    std::function<void(EventList&)> fill;
    // With a change at 100, offsets are counted from the start of the chunk: 99 stays in the first
    // call, while 100 and 150 reach the second as 0 and 50. Events at -1, 512 or 600 are dropped,
    // whereas parameter points at such offsets are still applied.
    int32_t changeAt;  // -1: no change, one call
    std::vector<std::string> events;  // per call
  } cases[] = {
      {"a note-on", [](EventList& l) { l.AddNoteOn(10, 2, 60, 0.5f); }, -1, {"NoteOn{ch:2, note:60, vel:64, offset:10}"}},
      {"a note-off", [](EventList& l) { l.AddNoteOff(0, 0, 64, 0.0f); }, -1, {"NoteOff{ch:0, note:64, vel:0, offset:0}"}},
      {"a note-on with velocity 0 stays a note-on", [](EventList& l) { l.AddNoteOn(0, 0, 64, 0.0f); }, -1,
       {"NoteOn{ch:0, note:64, vel:0, offset:0}"}},
      {"velocities",
       [](EventList& l) {
         // Velocity is limited to 0 to 1, multiplied by 127 and rounded with halves going up. So
         // 1.2 gives 127, -0.3 and NaN give 0, and 1/254, which comes to 0.5, gives 1. In the
         // first row 0.5 comes to 63.5 and gives 64.
         l.AddNoteOn(0, 0, 1, 1.2f).AddNoteOn(1, 0, 2, -0.3f).AddNoteOn(2, 0, 3, NAN).AddNoteOn(3, 0, 4, 1.0f / 254.0f);
         l.AddNoteOn(4, 0, 5, 1.0f);
       },
       -1,
       {"NoteOn{ch:0, note:1, vel:127, offset:0} NoteOn{ch:0, note:2, vel:0, offset:1} "
        "NoteOn{ch:0, note:3, vel:0, offset:2} NoteOn{ch:0, note:4, vel:1, offset:3} "
        "NoteOn{ch:0, note:5, vel:127, offset:4}"}},
      {"other kinds are dropped",
       [](EventList& l) {
         l.Add(rawEvent(2, 5)).Add(rawEvent(3, 6)).Add(rawEvent(65, 7));
         l.AddNoteOn(8, 0, 60, 1.0f);
       },
       -1, {"NoteOn{ch:0, note:60, vel:127, offset:8}"}},
      {"equal offsets keep host order",
       [](EventList& l) { l.AddNoteOn(30, 0, 1, 1.0f).AddNoteOn(10, 0, 2, 1.0f).AddNoteOn(30, 0, 3, 1.0f); }, -1,
       {"NoteOn{ch:0, note:2, vel:127, offset:10} NoteOn{ch:0, note:1, vel:127, offset:30} "
        "NoteOn{ch:0, note:3, vel:127, offset:30}"}},
      {"chunk-relative offsets",
       [](EventList& l) { l.AddNoteOn(150, 0, 1, 1.0f).AddNoteOn(100, 0, 2, 1.0f).AddNoteOn(99, 0, 3, 1.0f); }, 100,
       {"NoteOn{ch:0, note:3, vel:127, offset:99}",
        "NoteOn{ch:0, note:2, vel:127, offset:0} NoteOn{ch:0, note:1, vel:127, offset:50}"}},
      {"outside the block: never published",
       [](EventList& l) { l.AddNoteOn(-1, 0, 1, 1.0f).AddNoteOn(512, 0, 2, 1.0f).AddNoteOn(600, 0, 3, 1.0f); }, 100,
       {"", ""}},
      {"channel and pitch are narrowed", [](EventList& l) { l.AddNoteOn(0, 258, 300, 1.0f); }, -1,
       {"NoteOn{ch:2, note:44, vel:127, offset:0}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TraceFile trace;
    Session s(bundle);
    ProcessBlock block({2}, {2}, 512);
    EventList in;
    c.fill(in);
    block.data()->inputEvents = in.face();
    ParameterChanges changes;
    if (c.changeAt >= 0) changes.AddQueue(0).AddPoint(c.changeAt, 0.25);
    block.data()->inputParameterChanges = changes.face();
    ASSERT_EQ(s.process(block.data()), kResultOk);
    EXPECT_EQ(fieldOfCalls(trace, "events"), c.events);
    // The next block starts without them.
    ProcessBlock next({2}, {2}, 512);
    ASSERT_EQ(s.process(next.data()), kResultOk);
    std::vector<std::string> all = fieldOfCalls(trace, "events");
    // The trace keeps growing across both blocks, so the earlier calls are still in it and exactly
    // one more is expected.
    ASSERT_EQ(all.size(), c.events.size() + 1);
    EXPECT_EQ(all.back(), "");
  }
}

// With echo on, the processor sends its input notes back, so each row is a round trip. A note at
// 120 reaches the second chunk as offset 20 and must return as 120. Note 128 and channel 16 get
// past the input side and are stopped on the way out, where only notes 0 to 127 and channels 0 to
// 15 pass.
TEST(Process, OutputNotesGoToTheHostWithBlockOffsets) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  ScopedEnv echo("CORVEX_TESTPLUG_ECHO", "1");
  struct Sent {
    uint16_t type;
    int32_t offset;
    int16_t channel, pitch;
    // Compared exactly, so it is written as a step of 1/127: an input of 0.5 becomes 64 and comes
    // back as 64/127, not as 0.5.
    float velocity;
  };
  const struct {
    const char* name;
    const char* layout;
    std::function<void(EventList&)> fill;
    bool noteBusActive;
    std::vector<Sent> want;
  } cases[] = {
      {"a note-on in the second chunk", "events", [](EventList& l) { l.AddNoteOn(120, 1, 60, 100.0f / 127.0f); }, true,
       {{kNoteOnEvent, 120, 1, 60, 100.0f / 127.0f}}},
      {"a note-off in the first chunk", "events", [](EventList& l) { l.AddNoteOff(5, 15, 127, 1.0f); }, true,
       {{kNoteOffEvent, 5, 15, 127, 1.0f}}},
      {"note 128 and channel 16 are not sent", "events",
       [](EventList& l) { l.AddNoteOn(1, 0, 128, 1.0f).AddNoteOn(2, 16, 60, 1.0f).AddNoteOn(3, 0, 60, 0.5f); }, true,
       {{kNoteOnEvent, 3, 0, 60, 64.0f / 127.0f}}},
      {"a deactivated note bus sends nothing", "events", [](EventList& l) { l.AddNoteOn(120, 1, 60, 1.0f); }, false,
       {}},
      {"a layout without a note bus sends nothing", "stereo", [](EventList& l) { l.AddNoteOn(120, 1, 60, 1.0f); },
       true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv layout("CORVEX_TESTPLUG_LAYOUT", c.layout);
    Session s(bundle);
    if (!c.noteBusActive) {
      ASSERT_EQ(s.activateBus(kEvent, kOutput, 0, false), kResultOk);
    }
    ProcessBlock block({2}, {2}, 512);
    EventList in, out;
    c.fill(in);
    block.data()->inputEvents = in.face();
    block.data()->outputEvents = out.face();
    ParameterChanges changes;
    changes.AddQueue(0).AddPoint(100, 0.25);
    block.data()->inputParameterChanges = changes.face();
    ASSERT_EQ(s.process(block.data()), kResultOk);
    ASSERT_EQ(out.events().size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      const Event& e = out.events()[i];
      const Sent& w = c.want[i];
      EXPECT_EQ(e.busIndex, 0);
      EXPECT_EQ(e.type, w.type);
      EXPECT_EQ(e.sampleOffset, w.offset);
      EXPECT_EQ(e.ppqPosition, 0.0);
      EXPECT_EQ(e.flags, 0);
      if (w.type == kNoteOnEvent) {
        EXPECT_EQ(e.noteOn.channel, w.channel);
        EXPECT_EQ(e.noteOn.pitch, w.pitch);
        EXPECT_EQ(e.noteOn.velocity, w.velocity);
        EXPECT_EQ(e.noteOn.tuning, 0.0f);
        EXPECT_EQ(e.noteOn.length, 0);
        EXPECT_EQ(e.noteOn.noteId, -1);
      } else {
        EXPECT_EQ(e.noteOff.channel, w.channel);
        EXPECT_EQ(e.noteOff.pitch, w.pitch);
        EXPECT_EQ(e.noteOff.velocity, w.velocity);
        EXPECT_EQ(e.noteOff.tuning, 0.0f);
        EXPECT_EQ(e.noteOff.noteId, -1);
      }
    }
    // Whatever was left queued is gone at the next block.
    if (!c.noteBusActive) {
      // The bus is switched on again before the second block. With it still off, an empty list
      // would not show whether old notes had been discarded or were only being held back.
      ASSERT_EQ(s.activateBus(kEvent, kOutput, 0, true), kResultOk);
    }
    out.Clear();
    ProcessBlock next({2}, {2}, 512);
    next.data()->outputEvents = out.face();
    ASSERT_EQ(s.process(next.data()), kResultOk);
    EXPECT_TRUE(out.events().empty());
  }
}

// Coilwarm: automation of its parameters through a whole process call; the
// program parameter goes to the program list, not to the parameter.
TEST(Process, CoilwarmTakesAutomation) {
  BundleFixture bundle(COILWARM_BUNDLE);
  Session s(bundle, "Coilwarm (Oct 2011 x64)");
  ProcessBlock block({2}, {2}, 512);
  playing(block);
  ParameterChanges changes;
  // The second value lies above the range and must be limited, so the parameter ends at 1.0.
  changes.AddQueue(0).AddPoint(0, 0.25).AddPoint(256, 1.5);
  changes.AddQueue(1).AddPoint(100, 0.7);  // the program parameter of this edition
  block.data()->inputParameterChanges = changes.face();
  ASSERT_EQ(s.process(block.data()), kResultOk);
  EXPECT_EQ(s.param(0), 1.0);
  // The parameter itself stays at 0.0, which shows that the 0.7 was not stored as an ordinary
  // value.
  EXPECT_EQ(s.param(1), 0.0);
}

// One parameter's points fill the change array (capacity 1024 here); the
// only change of another in that block still arrives, so no parameter
// ends the block anywhere but at its last requested value.
TEST(Process, AFullChangeArrayLosesNoParametersLastValue) {
  BundleFixture bundle(COILWARM_BUNDLE);
  Session s(bundle, "Coilwarm (Retained x64)");  // 0 DC, 1 damping
  ProcessBlock block({2}, {2}, 512);
  ParameterChanges changes;
  // This queue has to come first: its 1024 points, two at each offset from 0 to 511, use up the
  // array before the other parameter's point is read. The last one has the value 1023/1023, hence
  // the 1.0 expected at the end.
  auto& damping = changes.AddQueue(1);
  for (int i = 0; i < 1024; ++i) damping.AddPoint(i / 2, i / 1023.0);
  changes.AddQueue(0).AddPoint(10, 0.75);
  block.data()->inputParameterChanges = changes.face();
  ASSERT_EQ(s.process(block.data()), kResultOk);
  EXPECT_EQ(s.param(0), 0.75);
  EXPECT_EQ(s.param(1), 1.0);
}

// A host announcing blocks near 2^31 samples gets a working setup that costs
// no more memory than an ordinary one (nothing is sized by the maximum but
// the change array, which is capped). The address space is capped while it
// sets up, so a regression fails here instead of exhausting the machine;
// sanitizers reserve vast address ranges, so they run it without the cap.
TEST(Process, AnAbsurdMaximumBlockCostsNoMemory) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  Faces f = bundle.create(bundle.classNamed("Testplug Scripted"));
  // The largest int32_t. A single float channel of that length would need about 8 GiB, far more
  // than the 512 MiB of headroom below, so an allocation sized by the maximum makes the setup
  // fail.
  ProcessSetup setup{kRealtime, kSample32, 2147483647, 48000.0};
  {
    AddressSpaceCap cap(512 << 20);
    EXPECT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
  }
  // The cap's scope has ended by now; only the setup runs under it. The block processed afterwards
  // is an ordinary one of 64 samples.
  ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 1), kResultOk);
  ProcessBlock block({2}, {2}, 64);
  EXPECT_EQ(f.audio->vtbl->process(f.audio, block.data()), kResultOk);
  EXPECT_EQ(block.samples(1, 0, 0)[63], 1.0f);
  ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 0), kResultOk);
  EXPECT_EQ(BundleFixture::release(f), 0u);
}

// A block four times the set-up maximum, with changes and events across all
// of it, is processed whole: every sample once, every event and change in
// place, nothing written past a buffer (AddressSanitizer watches).
TEST(Process, ABlockFourTimesTheMaximumIsProcessedWhole) {
  ScopedEnv layout("CORVEX_TESTPLUG_LAYOUT", "events");
  ScopedEnv echo("CORVEX_TESTPLUG_ECHO", "1");
  BundleFixture bundle(TESTPLUG_BUNDLE);
  Faces f = bundle.create(bundle.classNamed("Testplug Scripted"));
  ProcessSetup setup{kRealtime, kSample32, 128, 48000.0};  // change capacity 128
  ASSERT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
  ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 1), kResultOk);
  constexpr int kLength = 512;
  ProcessBlock block({2}, {2}, kLength);
  ParameterChanges changes;
  auto& gain = changes.AddQueue(0);
  // Offsets run from -40 to 558: the first 20 points lie before the block and the last 24 at 512
  // or later. The final value is 299/299, so the parameter must end at 1.0 although that point
  // comes long after the array is full.
  for (int i = 0; i < 300; ++i) gain.AddPoint(i * 2 - 40, i / 299.0);  // fills the array, some offsets past the end
  EventList in, out;
  // The remainder keeps pitches within 0 to 127, so the output side drops none for its note number
  // and the count below depends on offsets alone.
  for (int i = 0; i < 200; ++i) in.AddNoteOn(i * 3, 0, static_cast<int16_t>(i % 128), 1.0f);  // beyond the queue's 128
  block.data()->inputParameterChanges = changes.face();
  block.data()->inputEvents = in.face();
  block.data()->outputEvents = out.face();
  ASSERT_EQ(f.audio->vtbl->process(f.audio, block.data()), kResultOk);
  for (int side : {0, 1}) {
    const auto& samples = block.samples(1, 0, side);
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 1.0f), kLength) << "each sample processed exactly once";
  }
  ASSERT_EQ(out.events().size(), 171u);  // offsets 0 to 510
  // Event i must lie at 3 * i. Together with the count of 171, the last being 170 * 3 = 510, this
  // rules out gaps, repeats and a changed order across the chunks.
  for (size_t i = 0; i < out.events().size(); ++i) EXPECT_EQ(out.events()[i].sampleOffset, static_cast<int32_t>(i * 3));
  EXPECT_EQ(f.controller->vtbl->getParamNormalized(f.controller, 0), 1.0);
  ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 0), kResultOk);
  EXPECT_EQ(BundleFixture::release(f), 0u);
}

}  // namespace

// Hosts pre-set the output silence flags; the process call clears them on
// every output bus, with or without automation, so no silence is claimed.
TEST(Process, OutputSilenceFlagsAreCleared) {
  const struct {
    const char* bundle;
    const char* className;
    bool automated;
  } cases[] = {
      {TESTPLUG_BUNDLE, "Testplug Scripted", false},
      {TESTPLUG_BUNDLE, "Testplug Scripted", true},
      {COILWARM_BUNDLE, "Coilwarm (Oct 2011 x64)", false},
      {COILWARM_BUNDLE, "Coilwarm (Oct 2011 x64)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Sprintf("%s automated=%d", c.className, c.automated ? 1 : 0));
    BundleFixture bundle(c.bundle);
    Session s(bundle, c.className);
    ProcessBlock block({2}, {2}, 256);
    // Sets every bit on both sides, so a cleared output and an untouched input can be told apart.
    // A set bit tells the host that the channel is silent and its samples may be ignored.
    block.bus(0, 0).silenceFlags = ~uint64_t{0};
    block.bus(1, 0).silenceFlags = ~uint64_t{0};
    ParameterChanges changes;
    if (c.automated) {
      // The point at 128 cuts the 256 samples in two, so the automated rows also cover a block
      // processed in more than one chunk.
      changes.AddQueue(0).AddPoint(0, 0.25).AddPoint(128, 0.5);
      block.data()->inputParameterChanges = changes.face();
    }
    ASSERT_EQ(s.process(block.data()), kResultOk);
    EXPECT_EQ(block.bus(1, 0).silenceFlags, 0u);
    EXPECT_EQ(block.bus(0, 0).silenceFlags, ~uint64_t{0});  // inputs are the host's
  }
}
