// componentImpl: the event paths of the process call. Host note events are
// converted once per block and published chunk by chunk; notes the
// processor queued are sent back on its event output bus.
// [audio thread; within the reserved capacities nothing allocates]
#include "framework/process/output_notes.h"
#include "vst3/objects/host_process.h"
#include "vst3/component/component_impl.h"
#include "vst3/component/event_conversion.h"

namespace corvex::bridge {

// Converted once per block and kept in offset order (equal offsets in host
// order), so each chunk takes the next run of them.
void componentImpl::collectInputEvents(::vst3::IEventList* list) {
  blockEvents_.clear();
  publishedEvents_ = 0;
  if (list == nullptr) return;
  const int32_t n = iface::getEventCount(list);
  iface::eventReader read(list);
  for (int32_t i = 0; i < n; ++i) {
    if (read(i, &cEvent_) != ::vst3::kResultOk) continue;
    hostNote note;
    if (!convertEvent(cEvent_, &note)) continue;
    // Hosts send events in offset order: the insert is the rare case.
    if (blockEvents_.empty() || blockEvents_.back().offset <= note.offset) {
      blockEvents_.push_back(note);
      continue;
    }
    size_t k = blockEvents_.size();
    blockEvents_.push_back(note);
    for (; k > 0 && blockEvents_[k - 1].offset > note.offset; --k) blockEvents_[k] = blockEvents_[k - 1];
    blockEvents_[k] = note;
  }
}

// Only the events of samples [a, c), moved to chunk-relative offsets. The
// chunks of a block come in order and never overlap, so the events before
// the cursor belong to chunks already past.
void componentImpl::publishInputEvents(process::Context& ctx, int64_t a, int64_t c) {
  ctx.ClearInputEvents();
  const size_t n = blockEvents_.size();
  size_t i = publishedEvents_;
  for (; i < n && blockEvents_[i].offset < c; ++i) {
    if (blockEvents_[i].offset >= a) ctx.AddInputEvent(blockEvents_[i].toEvent(a));
  }
  publishedEvents_ = i;
}

// The chunk's events go into the queue only if the processor uses it.
void componentImpl::deferInputEvents(process::Context& ctx, int64_t a, int64_t c) {
  chunkEvents_.first = a;
  chunkEvents_.end = c;
  ctx.DeferInputEvents(&chunkEvents_);
}

void componentImpl::sendOutputNotes(process::Context& ctx, ::vst3::IEventList* list, int64_t a) {
  // Without a list or an active note bus the queue stays; the next block
  // clears it.
  if (list == nullptr || !noteOutputBus_ || !noteOutputBus_->Active()) return;
  process::SendOutputNotes(ctx, outputEvents_, [list, a](const midi::Event& event) {
    iface::addOutputNote(list, static_cast<int32_t>(a + event.Offset), event.Channel, event.Note(), event.Velocity(),
                         event.Type == midi::EventType::kNoteOn);
    return true;
  });
}

}  // namespace corvex::bridge
