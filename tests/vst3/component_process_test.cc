// Processing setup and the process call at the component, with a processor
// that records what it is given: the setup table, the full transport table
// per chunk, and the filters in front of the host's output event list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/process/context.h"
#include "hostlib/event_list.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "midi/event.h"
#include "vst3/component/component_impl.h"

// Stands outside the unnamed namespace to have external linkage; inside it, other translation
// units could not link to this definition.
void corvexProductStartup() {}

namespace {

using namespace corvex;
using corvex::hostlib::EventList;
using corvex::hostlib::ParameterChanges;
using corvex::hostlib::ProcessBlock;

// Tests steer this processor through its public fields (failInitialize, outputCapacity, toSend,
// readInput) before a call and read the recorded vectors after it. The recordings only grow, so a
// test that counts calls or indexes by call starts from a fresh instance.
class RecordingProcessor final : public plugin::Processor, public plugin::OutputEventCapacityProvider {
 public:
  RecordingProcessor() {
    buses.AddAudioBus(bus::Direction::kInput, 2, "In")
        .AddAudioBus(bus::Direction::kOutput, 2, "Out")
        .AddEventBus(bus::Direction::kOutput, 16, "Notes Out");
    (void)registry.Add(param::New(0, "Gain").Build());
  }
  bus::Configuration* GetBuses() override { return &buses; }
  int32_t GetLatencySamples() override { return 0; }
  param::Registry* GetParameters() override { return &registry; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double rate, int32_t maxBlock) override {
    // Recorded before the result is returned, so a failing attempt shows up in the list too.
    initialized.emplace_back(rate, maxBlock);
    return failInitialize;
  }
  void ProcessAudio(process::Context& ctx) override {
    // The index of this call within the instance's life. It has to be read before the push_back
    // below, which makes transports one longer per call.
    const size_t call = transports.size();
    // Calls beyond the end of readInput read nothing, so a test that leaves it empty does not
    // touch the input events at all. With {false, true, false} only call 1 reads.
    if (call < readInput.size() && readInput[call]) {
      std::vector<midi::Event> in;
      std::string seen;
      for (const midi::Event& e : ctx.AppendInputEvents(in)) {
        if (!seen.empty()) seen += ' ';
        seen.append(e.String());
      }
      // Pushed even when the chunk had no events, so an empty string means "read, but nothing
      // there" while a call that did not read leaves no entry.
      inputSeen.push_back(seen);
    }
    transports.push_back(ctx.Transport);
    std::vector<midi::Event> left;
    // Counted before this call adds its own events, so the number covers only what earlier calls
    // left in the queue.
    queuedAtStart.push_back(ctx.AppendOutputEvents(left).size());
    for (const midi::Event& e : toSend) ctx.AddOutputEvent(e);
  }
  Error SetActive(bool) override { return Error(); }
  int64_t OutputEventCapacity(int32_t) override { return outputCapacity; }

  bus::Configuration buses;
  param::Registry registry;
  Error failInitialize;
  int64_t outputCapacity = 0;
  std::vector<std::pair<double, int32_t>> initialized;
  std::vector<process::TransportInfo> transports;
  std::vector<size_t> queuedAtStart;  // output events left from before, per call
  std::vector<midi::Event> toSend;    // queued by every ProcessAudio call
  std::vector<bool> readInput;        // per call: read the input events or leave them
  std::vector<std::string> inputSeen;  // the input events of each call that read them
};

// The component owns the processor; the raw pointer is kept for the tests and is valid only as
// long as the component lives. It is assigned inside the component's initializer. Keep it declared
// first: members are initialized in declaration order, and a later processor member with an
// initializer of its own would overwrite the pointer.
struct Instance {
  Instance() : component(std::unique_ptr<plugin::Processor>(processor = new RecordingProcessor)) {}
  Error setup(int32_t maxBlock, double rate = 48000.0) {
    // The two zeros select realtime mode and 32-bit samples.
    return component.SetupProcessing(bridge::ProcessSetupRecord{0, 0, maxBlock, rate});
  }
  RecordingProcessor* processor;
  bridge::componentImpl component;
};

TEST(ComponentSetup, TheMaximumBlockSizesTheChangeArrayAndReachesTheProcessor) {
  Instance a;
  EXPECT_EQ(a.component.currentContext()->ParameterChangeCapacity(), 128)
      << "never set up: nothing is sized for the default maximum";
  EXPECT_EQ(a.component.maxBlockSize(), 8192);
  // The rows share one instance and depend on their order: a maximum of 0 or less keeps the
  // previous one, so 0 gives 64 after the 64 row and 32768 after the 32768 row. The capacity is
  // the kept maximum limited to 128 through 16384, hence 64 gives 128 and 32768 gives 16384.
  const struct {
    int32_t maxBlock;
    int32_t used;  // kept and passed to Initialize
    int32_t capacity;
  } rows[] = {{512, 512, 512}, {64, 64, 128}, {0, 64, 128}, {32768, 32768, 16384}, {0, 32768, 16384}, {-3, 32768, 16384}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.maxBlock);
    ASSERT_FALSE(a.setup(r.maxBlock));
    EXPECT_EQ(a.component.maxBlockSize(), r.used);
    EXPECT_EQ(a.processor->initialized.back(), std::make_pair(48000.0, r.used));
    EXPECT_EQ(a.component.currentContext()->ParameterChangeCapacity(), r.capacity);
  }
}

TEST(ComponentSetup, AFailingInitializeKeepsTheContextButNotTheOldRateAndMaximum) {
  Instance a;
  ASSERT_FALSE(a.setup(512, 44100.0));
  process::Context* before = a.component.currentContext();
  // Set only after the first setup, which has to succeed so that there are old values and a sized
  // context to compare with.
  a.processor->failInitialize = Error::New("no such rate");
  Error err = a.setup(256, 96000.0);
  // Each layer puts its own step in front of the processor's message, outermost first.
  EXPECT_EQ(err.Message(), "setup processing: initialize processor: no such rate");
  EXPECT_EQ(a.component.currentContext(), before);
  // A context sized for the new maximum would have room for 256 changes, so 512 shows that the
  // failed setup left it alone, while the rate and maximum below are already the new ones.
  EXPECT_EQ(before->ParameterChangeCapacity(), 512);
  EXPECT_EQ(a.component.sampleRate(), 96000.0);
  EXPECT_EQ(a.component.maxBlockSize(), 256);
}

TEST(ComponentSetup, TheOutputEventCapacityIsAtLeast128) {
  const struct {
    int64_t declared;
    size_t reserved;
  } rows[] = {{50, 128}, {1000, 1000}};
  for (const auto& r : rows) {
    Instance a;
    // Set after construction and before setup, so the component cannot have settled the capacity
    // while it was being built. 50 is raised to the floor of 128; 1000 is above it and is taken as
    // it is.
    a.processor->outputCapacity = r.declared;
    ASSERT_FALSE(a.setup(512));
    EXPECT_EQ(a.component.currentContext()->OutputEventCapacity(), r.reserved) << r.declared;
  }
}

// Playing at sample 1000 (continuous 5000), quarter note 8, 120 bpm, bar at
// 4, cycle 2 to 10, 3/8, next clock in 33 samples; the block is cut at 100.
TEST(ComponentProcess, EveryTransportFieldOnlyWithItsBit) {
  using namespace vst3;
  // Only the bits that declare a field valid. Playing, recording and cycle-active are states
  // rather than validity bits, so the rows add them separately, and the last row can be stopped
  // with every field valid.
  constexpr uint32_t kEveryBit = kTempoValid | kTimeSigValid | kProjectTimeMusicValid | kBarPositionValid |
                                 kCycleValid | kContTimeValid | kClockValid;
  // At 120 bpm a beat lasts half a second, 24000 samples at 48000 Hz, so 100 samples move the
  // position from 8 to about 8.00417. The comparison below is exact, so this expression has to
  // round to the same double as the component's result.
  const double advancedMusic = 8.0 + 100.0 / 24000.0;  // 24000 samples a beat
  const struct {
    const char* name;
    uint32_t state;
  } rows[] = {
      {"no bit", kPlaying},
      {"tempo", kPlaying | kTempoValid},
      {"time signature", kPlaying | kTimeSigValid},
      {"musical time without tempo", kPlaying | kProjectTimeMusicValid},
      {"tempo without musical time", kPlaying | kTempoValid},
      {"tempo and musical time", kPlaying | kTempoValid | kProjectTimeMusicValid},
      {"bar position", kPlaying | kBarPositionValid},
      {"cycle", kPlaying | kCycleValid | kCycleActive},
      {"continuous time", kPlaying | kContTimeValid},
      {"clock", kPlaying | kClockValid},
      {"recording", kPlaying | kRecording},
      {"every bit", kPlaying | kRecording | kCycleActive | kEveryBit},
      {"every bit, stopped", kEveryBit},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Instance a;
    ASSERT_FALSE(a.setup(512));
    ASSERT_FALSE(a.component.SetProcessing(true));
    ProcessBlock block({2}, {2}, 512);
    block.UseTransport(true);
    ProcessContext& host = block.transport();
    // The fields below are filled in whatever the row's bits are, so a value copied without its
    // bit shows up as nonzero where 0 is expected.
    host.state = r.state;
    host.sampleRate = 48000;
    host.projectTimeSamples = 1000;
    host.continousTimeSamples = 5000;
    host.projectTimeMusic = 8;
    host.barPositionMusic = 4;
    host.cycleStartMusic = 2;
    host.cycleEndMusic = 10;
    host.tempo = 120;
    host.timeSigNumerator = 3;
    host.timeSigDenominator = 8;
    host.samplesToNextClock = 33;
    ParameterChanges changes;
    // A change at offset 100 splits the block into samples 0 to 99 and 100 to 511. That gives two
    // ProcessAudio calls, and the second shows how the transport advances.
    changes.AddQueue(0).AddPoint(100, 0.5);
    block.data()->inputParameterChanges = changes.face();
    ASSERT_FALSE(a.component.Process(block.data()));
    ASSERT_EQ(a.processor->transports.size(), 2u);
    const process::TransportInfo& t = a.processor->transports[1];
    const uint32_t s = r.state;
    const bool playing = s & kPlaying;
    // A stopped transport keeps its position: the second chunk still reports sample 1000 instead
    // of 1100.
    const int64_t moved = playing ? 100 : 0;
    EXPECT_EQ(t.IsPlaying, playing);
    EXPECT_EQ(t.IsRecording, (s & kRecording) != 0);
    EXPECT_EQ(t.IsCycling, (s & kCycleActive) != 0);
    EXPECT_EQ(t.HasTempo, (s & kTempoValid) != 0);
    EXPECT_EQ(t.Tempo, s & kTempoValid ? 120.0 : 0.0);
    EXPECT_EQ(t.HasTimeSignature, (s & kTimeSigValid) != 0);
    EXPECT_EQ(t.TimeSigNumerator, s & kTimeSigValid ? 3 : 0);
    EXPECT_EQ(t.TimeSigDenominator, s & kTimeSigValid ? 8 : 0);
    EXPECT_EQ(t.HasMusicalTime, (s & kProjectTimeMusicValid) != 0);
    // Turning samples into beats needs the tempo, so with the musical time bit alone the position
    // is reported but stays at 8.0 in the second chunk.
    const bool musicMoves = playing && (s & kTempoValid) && (s & kProjectTimeMusicValid);
    EXPECT_EQ(t.ProjectTimeMusic, s & kProjectTimeMusicValid ? (musicMoves ? advancedMusic : 8.0) : 0.0);
    EXPECT_EQ(t.HasBarPosition, (s & kBarPositionValid) != 0);
    EXPECT_EQ(t.BarPositionMusic, s & kBarPositionValid ? 4.0 : 0.0) << "never moves";
    EXPECT_EQ(t.HasCycle, (s & kCycleValid) != 0);
    EXPECT_EQ(t.CycleStartMusic, s & kCycleValid ? 2.0 : 0.0);
    EXPECT_EQ(t.CycleEndMusic, s & kCycleValid ? 10.0 : 0.0);
    // The project time in samples has no validity bit among these, so it is expected in all rows,
    // even the one with no bit.
    EXPECT_EQ(t.ProjectTimeSamples, 1000 + moved);
    EXPECT_EQ(t.HasContinuousTime, (s & kContTimeValid) != 0);
    EXPECT_EQ(t.ContinuousTimeSamples, s & kContTimeValid ? 5000 + moved : 0);
    EXPECT_EQ(t.SamplesToNextClock, s & kClockValid ? 33 : 0) << "never moves";
    // The first chunk has the host's values, and the block ends with them.
    EXPECT_EQ(a.processor->transports[0].ProjectTimeSamples, 1000);
    EXPECT_EQ(a.component.currentContext()->Transport.ProjectTimeSamples, 1000);
  }
}

// Only note-ons and note-offs inside the chunk, with MIDI-sized fields,
// reach the host; the rest are dropped, and the queue is empty afterwards.
TEST(ComponentProcess, OutputEventsOutsideTheChunkOrOfOtherKindsAreNotSent) {
  midi::Event control;
  control.Type = midi::EventType::kControlChange;
  control.Data1 = 7;
  // Inside the 64-sample block, so the kind of event is the only reason left to drop it.
  control.Offset = 3;
  // Each rejected row breaks one rule by the smallest step: offset 63 is the last sample of a
  // 64-sample block and 64 is past it, notes and velocities end at 127, channels at 15. In a
  // zero-length block even offset 0 lies outside.
  const struct {
    const char* name;
    midi::Event event;
    int32_t blockLength;
    size_t sent;
  } rows[] = {
      {"a note inside", midi::NewNoteOn(0, 60, 100, 63), 64, 1},
      {"offset equal to the chunk length", midi::NewNoteOn(0, 60, 100, 64), 64, 0},
      {"offset -1", midi::NewNoteOn(0, 60, 100, -1), 64, 0},
      {"a control change", control, 64, 0},
      {"velocity 128", midi::NewNoteOn(0, 60, 128, 3), 64, 0},
      {"note 128", midi::NewNoteOn(0, 128, 100, 3), 64, 0},
      {"channel 16", midi::NewNoteOn(16, 60, 100, 3), 64, 0},
      {"a zero-length block", midi::NewNoteOn(0, 60, 100, 0), 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Instance a;
    ASSERT_FALSE(a.setup(512));
    ASSERT_FALSE(a.component.SetProcessing(true));
    a.processor->toSend = {r.event};
    ProcessBlock block({2}, {2}, r.blockLength);
    EventList out;
    block.data()->outputEvents = out.face();
    ASSERT_FALSE(a.component.Process(block.data()));
    EXPECT_EQ(out.events().size(), r.sent);
    // The second block queues nothing, so anything found at its start, or added to the host's
    // list, would be left over from the first.
    a.processor->toSend.clear();
    ASSERT_FALSE(a.component.Process(block.data()));
    // Two entries also mean one ProcessAudio call per block, including the zero-length one.
    EXPECT_EQ(a.processor->queuedAtStart, (std::vector<size_t>{0, 0})) << "the queue was cleared";
    // The host list is not emptied between the calls, so an unchanged size shows that the note was
    // not sent twice.
    EXPECT_EQ(out.events().size(), r.sent);
  }
}

}  // namespace

// Input events reach the queue only when the processor uses it; a chunk
// that never reads them must not shift or lose the next chunk's, and the
// context after the call answers as if every chunk had been filled.
TEST(ComponentProcess, EventsAtOneOffsetKeepHostOrderWhenInserted) {
  // The second event at 100 comes after one at 300, so it is inserted; a
  // note-off and a note-on at one offset must not swap (a re-struck note
  // would go silent). The chunk that starts at 100 holds both.
  Instance a;
  ASSERT_FALSE(a.setup(512));
  ASSERT_FALSE(a.component.SetProcessing(true));
  a.processor->readInput = {true, true};
  EventList notes;
  notes.AddNoteOff(100, 0, 3, 0.0f).AddNoteOn(300, 0, 5, 1.0f).AddNoteOn(100, 0, 3, 1.0f);
  ParameterChanges changes;
  // Cuts the block at 100, exactly where the note-off and its note-on sit, so both belong to the
  // second chunk and the first is read as empty.
  changes.AddQueue(0).AddPoint(100, 0.4);
  ProcessBlock block({2}, {2}, 512);
  block.data()->inputEvents = notes.face();
  block.data()->inputParameterChanges = changes.face();
  ASSERT_FALSE(a.component.Process(block.data()));
  // Offsets count from the start of the chunk: 100 becomes 0 and 300 becomes 200. A host velocity
  // of 1.0 arrives as 127.
  const std::vector<std::string> seen = {
      "", "NoteOff{ch:0, note:3, vel:0, offset:0} NoteOn{ch:0, note:3, vel:127, offset:0} "
          "NoteOn{ch:0, note:5, vel:127, offset:200}"};
  EXPECT_EQ(a.processor->inputSeen, seen);
}

TEST(ComponentProcess, InputEventsAreFilledWhenFirstRead) {
  const std::string first = "NoteOn{ch:0, note:1, vel:127, offset:10}";
  const std::string second = "NoteOn{ch:0, note:2, vel:127, offset:50}";
  const std::string third = "NoteOff{ch:0, note:3, vel:0, offset:100} NoteOn{ch:0, note:4, vel:127, offset:100}";
  // One flag per chunk, and text only for the chunks that read. In {false, true, false} the middle
  // chunk must still see its own note 2: getting note 1 would mean that the unread first chunk had
  // shifted the events.
  const struct {
    std::vector<bool> read;
    std::vector<std::string> seen;
  } rows[] = {
      {{true, true, true}, {first, second, third}},
      {{false, true, false}, {second}},
      {{false, false, true}, {third}},
      {{true, false, true}, {first, third}},
      {{false, false, false}, {}},
  };
  for (const auto& row : rows) {
    Instance a;
    ASSERT_FALSE(a.setup(512));
    ASSERT_FALSE(a.component.SetProcessing(true));
    a.processor->readInput = row.read;
    EventList notes;  // out of order on purpose; equal offsets keep host order
    notes.AddNoteOn(150, 0, 2, 1.0f).AddNoteOff(300, 0, 3, 0.0f).AddNoteOn(10, 0, 1, 1.0f).AddNoteOn(300, 0, 4, 1.0f);
    ParameterChanges changes;
    // Two cuts make three chunks, starting at 0, 100 and 200. The event at 10 keeps its offset,
    // the one at 150 becomes offset 50 in the second chunk, and the two at 300 become offset 100
    // in the third.
    changes.AddQueue(0).AddPoint(100, 0.2).AddPoint(200, 0.4);
    ProcessBlock block({2}, {2}, 512);
    block.data()->inputEvents = notes.face();
    block.data()->inputParameterChanges = changes.face();
    ASSERT_FALSE(a.component.Process(block.data()));
    EXPECT_EQ(a.processor->transports.size(), 3u);
    EXPECT_EQ(a.processor->inputSeen, row.seen);
    std::vector<midi::Event> left;
    // Holds in every row, also where the last chunk was not read during the call: the two events
    // at 300 are still there to be read afterwards.
    EXPECT_EQ(a.component.currentContext()->AppendInputEvents(left).size(), 2u) << "the last chunk's events";
  }
}
