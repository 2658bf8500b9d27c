/*
 * Checks the state a process context carries through a block: sample count, audio views, event
 * queues, parameter points and the multi-bus view attached to it. The tests lay views over local
 * vectors or queue events, call the operation and read the vectors or queues back. Views do not
 * own their samples, so the vectors must outlive the calls that use them. The multi-bus tests call
 * through the attached view and check that the context sees the same state.
 */
#include "framework/process/context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "midi/event.h"

namespace corvex::process {
namespace {

TEST(Context, NewContextStartsEmpty) {
  // The maximum block size sets capacity, not the current length: even with 512, NumSamples stays
  // 0 until a count is set or a view is present. Negative and zero sizes must still give a usable
  // context.
  for (int32_t maxBlock : {-10, 0, 512}) {
    auto ctx = NewContext(maxBlock, nullptr);
    EXPECT_EQ(ctx->Buses, nullptr);
    EXPECT_TRUE(ctx->Input.empty());
    EXPECT_TRUE(ctx->Output.empty());
    EXPECT_EQ(ctx->SampleRate, 0.0);
    EXPECT_EQ(ctx->NumSamples(), 0);
    EXPECT_FALSE(ctx->HasParameterChanges());
    EXPECT_EQ(ctx->CoalescedParameterChanges(), 0);
    EXPECT_EQ(ctx->DroppedParameterChanges(), 0);
    EXPECT_FALSE(ctx->HasInputEvents());
    EXPECT_EQ(ctx->Transport.Tempo, 0.0);
    EXPECT_FALSE(ctx->Transport.HasTempo);
    EXPECT_EQ(ctx->Params(), nullptr);
  }
}

TEST(Context, NumSamples) {
  std::vector<float> a(64), b(32), c(16);
  struct Case {
    const char* name;
    std::vector<ChannelView> input, output;
    bool set;
    int64_t setTo;
    int64_t want;
  };
  // A count that was set wins, with negatives raised to 0. Otherwise the first input gives its
  // length, and an empty or missing one passes the choice to the first output, so a 0-sample input
  // with b as output gives 32. A second view does not count: c behind a leaves 64.
  const Case cases[] = {
      {"nothing", {}, {}, false, 0, 0},
      {"set -5", {}, {}, true, -5, 0},
      {"set 0", {}, {}, true, 0, 0},
      {"set 300", {}, {}, true, 300, 300},
      {"set wins over views", {ChannelView(a)}, {ChannelView(b)}, true, 7, 7},
      {"first input", {ChannelView(a), ChannelView(c)}, {ChannelView(b)}, false, 0, 64},
      {"empty first input", {ChannelView(a).first(0)}, {ChannelView(b)}, false, 0, 32},
      {"only outputs", {}, {ChannelView(c), ChannelView(a)}, false, 0, 16},
      {"only an empty input", {ChannelView(a).first(0)}, {}, false, 0, 0},
  };
  for (const Case& tc : cases) {
    auto ctx = NewContext(512, nullptr);
    ctx->Input = tc.input;
    ctx->Output = tc.output;
    if (tc.set) ctx->SetNumSamples(tc.setTo);
    EXPECT_EQ(ctx->NumSamples(), tc.want) << tc.name;
    EXPECT_EQ(ctx->numSamplesInt32(), tc.want) << tc.name;
  }
}

TEST(Context, ClearZeroesOutputsOnly) {
  // Each output is zeroed over its own length, so the 5-sample view must not be written up to the
  // block's 8.
  std::vector<float> in(8, 1.0f), left(8, 2.0f), right(5, 3.0f);
  auto ctx = NewContext(8, nullptr);
  ctx->Input = {ChannelView(in)};
  ctx->Output = {ChannelView(left), ChannelView(right)};
  ctx->Clear();
  EXPECT_EQ(left, std::vector<float>(8, 0.0f));
  EXPECT_EQ(right, std::vector<float>(5, 0.0f));
  EXPECT_EQ(in, std::vector<float>(8, 1.0f));
}

TEST(Context, CopyInputToOutput) {
  std::vector<float> in0{1, 2, 3, 4}, in1{5, 6, 7, 8};
  std::vector<float> out0(4, -1), out1(2, -1), out2(4, -1);
  auto ctx = NewContext(8, nullptr);
  ctx->Input = {ChannelView(in0), ChannelView(in1)};
  ctx->Output = {ChannelView(out0), ChannelView(out1), ChannelView(out2)};
  ctx->SetNumSamples(3);
  // Output i takes input i over the smallest of NumSamples and both view lengths: 3 for the first
  // pair, min(3, 4, 2) = 2 for the second.
  ctx->CopyInputToOutput();
  EXPECT_EQ(out0, (std::vector<float>{1, 2, 3, -1})) << "NumSamples limits";
  EXPECT_EQ(out1, (std::vector<float>{5, 6})) << "the shorter view limits";
  EXPECT_EQ(out2, std::vector<float>(4, -1)) << "no input for this output";
  std::fill(out0.begin(), out0.end(), -1.0f);
  ctx->SetNumSamples(1);
  ctx->CopyInputToOutput();
  EXPECT_EQ(out0, (std::vector<float>{1, -1, -1, -1})) << "a block of one sample";

  // In place (the host gave one buffer for both sides).
  ctx->Output = {ChannelView(in0)};
  // Source and destination are now the same memory, so the copy must leave the samples as they
  // were.
  ctx->CopyInputToOutput();
  EXPECT_EQ(in0, (std::vector<float>{1, 2, 3, 4}));
}

TEST(Context, EventQueuesThroughTheContext) {
  auto ctx = NewContext(512, nullptr);
  // Host order A (30), B (10), C (30) is queued as B, A, C.
  ctx->AddInputEvent(midi::NewNoteOn(0, 'A', 1, 30));
  ctx->AddInputEvent(midi::NewNoteOn(0, 'B', 1, 10));
  ctx->AddInputEvent(midi::NewNoteOn(0, 'C', 1, 30));
  EXPECT_TRUE(ctx->HasInputEvents());
  std::vector<midi::Event> in;
  ctx->AppendInputEvents(in);
  ASSERT_EQ(in.size(), 3u);
  EXPECT_EQ(in[0].Data1, 'B');
  EXPECT_EQ(in[1].Data1, 'A');
  EXPECT_EQ(in[2].Data1, 'C');

  ctx->AddOutputEvent(midi::NewNoteOn(1, 60, 100, 20));
  std::vector<midi::Event> out;
  EXPECT_EQ(&ctx->AppendOutputEvents(out), &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].String(), "NoteOn{ch:1, note:60, vel:100, offset:20}");

  ctx->ClearInputEvents();
  EXPECT_FALSE(ctx->HasInputEvents());
  // Appending neither empties the target nor drains the queue: without this clear, the next call
  // would bring the size to 2.
  out.clear();
  EXPECT_EQ(ctx->AppendOutputEvents(out).size(), 1u) << "the output queue stays";
  ctx->AddInputEvent(midi::NewNoteOn(0, 1, 1, 0));
  ctx->ClearAllEvents();
  out.clear();
  EXPECT_FALSE(ctx->HasInputEvents());
  EXPECT_TRUE(ctx->AppendOutputEvents(out).empty());
  ctx->AddOutputEvent(midi::NewNoteOn(0, 1, 1, 0));
  ctx->ClearOutputEvents();
  EXPECT_TRUE(ctx->AppendOutputEvents(out).empty());
}

// A deferred source fills the input queue once, at its first use; a clear
// drops it unused.
TEST(Context, DeferredInputEventsAreFilledAtFirstUse) {
  struct source final : InputEventSource {
    int fills = 0;
    // AddInputEvent is itself a first use that triggers a pending fill, so the context must stop
    // treating the source as pending before it calls this; otherwise the call below would recurse.
    void FillInputEvents(Context& ctx) override {
      ++fills;
      ctx.AddInputEvent(midi::NewNoteOn(0, 'S', 1, 20));
    }
  };
  const struct {
    const char* name;
    std::function<void(Context&)> use;
    int fills;
    std::string queued;  // the notes of the input queue afterwards
  } rows[] = {
      {"read", [](Context& c) { (void)c.HasInputEvents(); }, 1, "S"},
      {"appended", [](Context& c) { std::vector<midi::Event> in; c.AppendInputEvents(in); }, 1, "S"},
      {"added to, in offset order", [](Context& c) { c.AddInputEvent(midi::NewNoteOn(0, 'A', 1, 5)); }, 1, "AS"},
      {"cleared first", [](Context& c) { c.ClearInputEvents(); }, 0, ""},
      {"all cleared first", [](Context& c) { c.ClearAllEvents(); }, 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto ctx = NewContext(512, nullptr);
    ctx->AddInputEvent(midi::NewNoteOn(0, 'X', 1, 0));  // emptied by the deferral
    source s;
    // The context gets only a pointer, so s must live until the fill or the clear; each row
    // reaches one of them before s goes out of scope.
    ctx->DeferInputEvents(&s);
    EXPECT_EQ(s.fills, 0);
    row.use(*ctx);
    std::vector<midi::Event> in;
    ctx->AppendInputEvents(in);
    ctx->AppendInputEvents(in);
    EXPECT_EQ(s.fills, row.fills) << "once at most";
    std::string notes;
    // The second append must not fill again, it only repeats the queue in the vector: for AS that
    // is A, S, A, S, so the first half is the queue.
    for (size_t i = 0; i < in.size() / 2; ++i) notes += static_cast<char>(in[i].Data1);
    EXPECT_EQ(notes, row.queued);
  }
}

TEST(MultiBusContext, RefersBackAndForwards) {
  auto config = bus::Stereo();
  param::Registry registry;
  ASSERT_FALSE(registry.Add(param::New(4, "a").Build()));
  auto ctx = NewContext(512, &registry);
  MultiBusContext* buses = NewMultiBusContext(*ctx, config.get());
  ASSERT_NE(buses, nullptr);
  // The context holds the view through a smart pointer and the view points back at the context;
  // the raw pointer is good only until the view is replaced or the context goes away.
  EXPECT_EQ(ctx->Buses.get(), buses);
  EXPECT_EQ(buses->Context, ctx.get());
  EXPECT_EQ(buses->BusConfig, config.get());
  EXPECT_TRUE(buses->InputBuses.empty());
  EXPECT_TRUE(buses->OutputBuses.empty());
  EXPECT_EQ(buses->NumInputBuses(), 0);

  buses->SetNumSamples(12);
  EXPECT_EQ(ctx->NumSamples(), 12);
  // Points added through the view land in the context's own array: offsets 9 and 2 go in, and
  // after the sort ctx reads 2 first.
  buses->AddParameterChange(4, 0.5, 9);
  buses->AddParameterChange(4, 0.6, 2);
  buses->SortParameterChanges();
  EXPECT_TRUE(ctx->HasParameterChanges());
  EXPECT_EQ(ctx->GetParameterChanges()[0].SampleOffset, 2);
  EXPECT_EQ(buses->GetParameterChanges().size(), 2u);
  buses->AddInputEvent(midi::NewNoteOn(0, 1, 1, 0));
  EXPECT_TRUE(ctx->HasInputEvents());
  buses->ClearAllEvents();
  EXPECT_FALSE(ctx->HasInputEvents());
  buses->ResetParameterChanges();
  EXPECT_FALSE(ctx->HasParameterChanges());
  // Applying writes to the registry at once and needs no queued point; the array was just reset.
  buses->ApplyParameterChange(4, 0, 0.75);
  EXPECT_EQ(registry.GetNormalized(4).first, 0.75);

  // A second call replaces the first view.
  MultiBusContext* again = NewMultiBusContext(*ctx, nullptr);
  // The first view has been replaced, so buses must not be used from here on. A null configuration
  // is accepted and kept as null.
  EXPECT_EQ(ctx->Buses.get(), again);
  EXPECT_EQ(again->BusConfig, nullptr);
}

TEST(MultiBusContext, ClearAllOutputsAndChannelViews) {
  auto config = bus::Stereo();
  auto ctx = NewContext(4, nullptr);
  MultiBusContext* buses = NewMultiBusContext(*ctx, config.get());
  BusBufferViews outputs = busBufferViews(*config, bus::Direction::kOutput);
  buses->OutputBuses = outputs.buses;
  std::vector<float> left(4, 1.0f), right(4, 1.0f);
  // Room for both channels keeps the second push from moving the array. The span further down is
  // still taken after the pushes, when the size is 2.
  ctx->Output.reserve(static_cast<size_t>(outputs.channelCount));
  ctx->Output.push_back(ChannelView(left));
  ctx->Output.push_back(ChannelView(right));
  // The bus's channels are a view into the flattened array.
  buses->OutputBuses[0].Channels = std::span<ChannelView>(ctx->Output);
  buses->ClearAllOutputs();
  EXPECT_EQ(left, std::vector<float>(4, 0.0f));
  EXPECT_EQ(right, std::vector<float>(4, 0.0f));
  EXPECT_EQ(buses->NumOutputBuses(), 1);
}

}  // namespace
}  // namespace corvex::process
