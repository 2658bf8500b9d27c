// Everything the audio thread calls on a context must run without touching
// the heap, within the capacities reserved at construction.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/process/context.h"
#include "midi/event.h"
#include "tests/support/alloc_counter.h"

namespace corvex::process {
namespace {

TEST(ContextAllocation, AudioThreadOperationsDoNotAllocate) {
  param::Registry registry;
  ASSERT_FALSE(registry.Add(param::New(0, "A").Build(), param::New(1, "B").Build()));
  auto config = bus::Stereo();
  auto ctx = NewContext(16384, &registry);
  MultiBusContext* buses = NewMultiBusContext(*ctx, config.get());
  buses->InputBuses = busBufferViews(*config, bus::Direction::kInput).buses;
  buses->OutputBuses = busBufferViews(*config, bus::Direction::kOutput).buses;
  ctx->Input.reserve(2);
  ctx->Output.reserve(2);
  ctx->ReserveOutputEvents(256);
  std::vector<float> inL(512, 0.5f), inR(512, 0.5f), outL(512), outR(512);
  std::vector<midi::Event> sent;
  // The vectors must hold the 200 output and 128 input events appended in each block; a smaller
  // reserve would let them grow inside the counted scope.
  sent.reserve(256);
  std::vector<midi::Event> received;
  received.reserve(128);

  long allocations = 0;
  {
    // No gtest checks run while this counter lives, and the tally is copied out before it goes out
    // of scope.
    testing::AllocationCounter counter;
    for (int block = 0; block < 3; ++block) {
      // Block start.
      ctx->SampleRate = 48000;
      ctx->ResetParameterChanges();
      ctx->ClearAllEvents();
      // clear keeps the capacity reserved above, so the two pushes per side do not reallocate.
      ctx->Input.clear();
      ctx->Output.clear();
      ctx->Input.push_back(ChannelView(inL));
      ctx->Input.push_back(ChannelView(inR));
      ctx->Output.push_back(ChannelView(outL));
      ctx->Output.push_back(ChannelView(outR));
      // A span records pointer and size at this moment, so it is taken after both pushes; taken
      // before them it would cover no channels.
      buses->InputBuses[0].Channels = std::span<ChannelView>(ctx->Input);
      buses->OutputBuses[0].Channels = std::span<ChannelView>(ctx->Output);
      ctx->SetNumSamples(512);

      // More points than fit, out of order: fills, coalesces, drops,
      // and makes the sort merge.
      for (int i = 0; i < 20000; ++i) {
        // The first 16384 points fill the array and the other 3616 coalesce, since IDs 0 and 1
        // both have entries by then. Offsets run 0, 37, 74 and wrap at 512, which leaves them
        // unsorted.
        ctx->AddParameterChange(static_cast<uint32_t>(i % 2), (i % 100) / 100.0, (i * 37) % 512);
      }
      ctx->AddParameterChange(9, 0.5, 0);  // dropped: no entry
      ctx->SortParameterChanges();
      for (const ParameterChange& c : ctx->GetParameterChanges()) {
        ctx->ApplyParameterChange(c.ParamID, c.SampleOffset, c.Value);
      }
      (void)ctx->Param(0);
      (void)ctx->ParamPlain(1);

      // i = 39 gives offset 507 and i = 40 gives 8, so these arrive out of order too.
      for (int i = 0; i < 128; ++i) ctx->AddInputEvent(midi::NewNoteOn(0, 60, 100, (i * 13) % 512));
      received.clear();
      ctx->AppendInputEvents(received);
      for (int i = 0; i < 200; ++i) ctx->AddOutputEvent(midi::NewNoteOn(0, 61, 90, 511 - i));
      sent.clear();
      ctx->AppendOutputEvents(sent);
      ctx->ClearOutputEvents();

      ctx->CopyInputToOutput();
      ctx->Clear();
      buses->ClearAllOutputs();
      (void)ctx->NumSamples();
      (void)ctx->HasInputEvents();
    }
    allocations = counter.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(ctx->GetParameterChanges().size(), 16384u);
  EXPECT_GT(ctx->CoalescedParameterChanges(), 0);
  // One, not three: ResetParameterChanges zeroes the counters at each block start, so only the
  // last block's point for ID 9 is counted.
  EXPECT_EQ(ctx->DroppedParameterChanges(), 1);
  EXPECT_EQ(received.size(), 128u);
  EXPECT_EQ(sent.size(), 200u);
  EXPECT_EQ(outL, std::vector<float>(512, 0.0f));
}

}  // namespace
}  // namespace corvex::process
