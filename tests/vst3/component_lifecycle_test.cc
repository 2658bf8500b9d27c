// componentImpl linked directly, where the host cannot see: what
// setActive(false) clears in the process context.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "hostlib/event_list.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "midi/event.h"
#include "vst3/component/component_impl.h"

namespace {

using namespace corvex;

// Stereo audio with note buses; every block queues one output note.
class NoteProcessor final : public plugin::Processor {
 public:
  explicit NoteProcessor(std::vector<std::string>& calls) : calls_(calls) {
    buses_.AddAudioBus(bus::Direction::kInput, 2, "In")
        .AddAudioBus(bus::Direction::kOutput, 2, "Out")
        .AddEventBus(bus::Direction::kInput, 16, "Notes In")
        .AddEventBus(bus::Direction::kOutput, 16, "Notes Out");
    // An Error converts to true on failure, so expecting false means the parameter was added; the
    // test below reads its errors the same way.
    EXPECT_FALSE(registry_.Add(param::New(0, "Gain").Build()));
  }
  bus::Configuration* GetBuses() override { return &buses_; }
  int32_t GetLatencySamples() override { return 0; }
  param::Registry* GetParameters() override { return &registry_; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double, int32_t) override { return Error(); }
  void ProcessAudio(process::Context& ctx) override { ctx.AddOutputEvent(midi::NewNoteOn(0, 60, 100, 3)); }
  Error SetActive(bool active) override {
    calls_.push_back(active ? "SetActive 1" : "SetActive 0");
    return Error();
  }

 private:
  // Owned by the test, because the processor itself goes into the component and the test keeps no
  // pointer to it.
  std::vector<std::string>& calls_;
  bus::Configuration buses_;
  param::Registry registry_;
};

TEST(ComponentLifecycle, DeactivationClearsWhatTheLastBlockLeft) {
  // Must stay above the component: locals are destroyed in reverse order, and the processor inside
  // the component holds a reference to this vector.
  std::vector<std::string> calls;
  bridge::componentImpl component(std::make_unique<NoteProcessor>(calls));
  ASSERT_FALSE(component.SetupProcessing({vst3::kRealtime, vst3::kSample32, 16, 48000.0}));
  ASSERT_FALSE(component.SetActive(true));
  ASSERT_FALSE(component.SetProcessing(true));

  // 128 points fit (the smallest capacity); two more of parameter 0 are
  // coalesced, and the one of parameter 9 has no entry to join: dropped.
  hostlib::ParameterChanges changes;
  hostlib::ParamValueQueue& gain = changes.AddQueue(0);
  // All 130 points sit at offset 0, so nothing cuts the block and one chunk has to take them all:
  // 128 are kept and 130 - 128 = 2 are coalesced.
  for (int i = 0; i < 130; ++i) gain.AddPoint(0, i / 130.0);
  changes.AddQueue(9).AddPoint(0, 0.5);
  hostlib::EventList notes;
  notes.AddNoteOn(5, 0, 64, 0.5f);
  hostlib::ProcessBlock block({2}, {2}, 16);
  block.data()->inputParameterChanges = changes.face();
  block.data()->inputEvents = notes.face();
  block.data()->outputEvents = nullptr;  // the output note stays queued
  ASSERT_FALSE(component.Process(block.data()));

  // Taken once and used again after deactivation, so the checks at the end look at the same object
  // the block ran on.
  process::Context* ctx = component.currentContext();
  std::vector<midi::Event> queued;
  // These checks prove there is something to clear; without them, the zeros expected below could
  // also mean that the block had filled nothing.
  ASSERT_EQ(ctx->AppendOutputEvents(queued).size(), 1u) << "the block left an output note";
  ASSERT_TRUE(ctx->HasInputEvents());
  ASSERT_EQ(ctx->GetParameterChanges().size(), 128u);
  ASSERT_EQ(ctx->CoalescedParameterChanges(), 2);
  ASSERT_EQ(ctx->DroppedParameterChanges(), 1);

  // The reverse of the start order: processing stops before the component is deactivated.
  ASSERT_FALSE(component.SetProcessing(false));
  ASSERT_FALSE(component.SetActive(false));
  // The vector still holds the note from the first read, which would make the emptiness check
  // fail.
  queued.clear();
  EXPECT_TRUE(ctx->AppendOutputEvents(queued).empty());
  EXPECT_FALSE(ctx->HasInputEvents());
  EXPECT_EQ(ctx->GetParameterChanges().size(), 0u);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 0);
  EXPECT_EQ(ctx->DroppedParameterChanges(), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"SetActive 1", "SetActive 0"})) << "the processor is still told";
}

}  // namespace
