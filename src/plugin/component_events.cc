// componentImpl: the event paths of the process call. Host note events are
// converted once per block and published chunk by chunk; notes the
// processor queued are sent back on its event output bus.
// [audio thread; within the reserved capacities nothing allocates]
#include "plugin/abi/host_process.h"
#include "plugin/component_impl.h"
#include "plugin/event_conversion.h"

namespace corvex::bridge {

void componentImpl::collectInputEvents(::vst3::IEventList* list) {
  blockEvents_.clear();
  if (list == nullptr) return;
  const int32_t n = iface::getEventCount(list);
  for (int32_t i = 0; i < n; ++i) {
    if (iface::getEvent(list, i, &cEvent_) != ::vst3::kResultOk) continue;
    midi::Event event;
    if (convertEvent(cEvent_, &event)) blockEvents_.push_back(std::move(event));
  }
}

// Only the events of samples [a, c), moved to chunk-relative offsets; the
// queue's ordered insert keeps equal offsets in host order.
void componentImpl::publishInputEvents(process::Context& ctx, int64_t a, int64_t c) {
  ctx.ClearInputEvents();
  for (const midi::Event& event : blockEvents_) {
    if (event.Offset < a || event.Offset >= c) continue;
    ctx.AddInputEvent(event.ShiftOffset(static_cast<int32_t>(-a)));
  }
}

void componentImpl::sendOutputNotes(process::Context& ctx, ::vst3::IEventList* list, int64_t a) {
  // Without a list or an active note bus the queue stays; the next block
  // clears it.
  if (list == nullptr || !noteOutputBus_ || !noteOutputBus_->Active()) return;
  outputEvents_.clear();
  ctx.AppendOutputEvents(outputEvents_);
  const int64_t length = ctx.NumSamples();
  for (const midi::Event& event : outputEvents_) {
    const bool note = event.Type == midi::EventType::kNoteOn || event.Type == midi::EventType::kNoteOff;
    if (!note || event.Offset < 0 || event.Offset >= length) continue;
    if (event.Note() > 127 || event.Velocity() > 127 || event.Channel > 15) continue;
    iface::addOutputNote(list, static_cast<int32_t>(a + event.Offset), event.Channel, event.Note(), event.Velocity(),
                         event.Type == midi::EventType::kNoteOn);
  }
  outputEvents_.clear();
  ctx.ClearOutputEvents();
}

}  // namespace corvex::bridge
