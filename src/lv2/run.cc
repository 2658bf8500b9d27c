// Instance::run: control ports to parameter changes, MIDI atoms to events,
// the processor called block by block, notes back to the output sequence.
// [audio thread] No lock, no allocation, no free: every buffer was sized at
// instantiation, the sealed registry answers without a lock, and the event
// queues are this thread's alone.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <lv2/atom/util.h>

#include "framework/param/registry.h"
#include "framework/process/output_notes.h"
#include "lv2/instance.h"

namespace corvex::lv2 {

void Instance::collectControls(process::Context& ctx) {
  if (resync_.exchange(false)) {
    for (control& c : controls_) c.last = static_cast<float>(c.parameter->GetPlain());
  }
  for (control& c : controls_) {
    const auto* port = static_cast<const float*>(portData_[c.port]);
    if (port == nullptr) continue;
    const float v = *port;
    if (std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(c.last)) continue;
    c.last = v;
    if (!std::isfinite(v)) continue;
    ctx.AddParameterChange(c.parameter->ID, c.parameter->Normalize(static_cast<double>(v)), 0);
  }
}

// Note on and off in host order; a note on of velocity 0 is a note off.
void Instance::collectInputEvents() {
  blockEvents_.clear();
  if (eventsInPort_ < 0) return;
  const auto* seq = static_cast<const LV2_Atom_Sequence*>(portData_[static_cast<size_t>(eventsInPort_)]);
  if (seq == nullptr) return;
  LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
    if (ev->body.type != urids_.midiEvent || ev->body.size < 3 || blockEvents_.size() >= blockEvents_.capacity()) {
      continue;
    }
    const auto* msg = reinterpret_cast<const uint8_t*>(ev + 1);
    const uint8_t status = msg[0] & 0xF0;
    if (status != 0x80 && status != 0x90) continue;
    midi::Event e;
    e.Type = status == 0x90 && msg[2] != 0 ? midi::EventType::kNoteOn : midi::EventType::kNoteOff;
    e.Channel = msg[0] & 0x0F;
    e.Data1 = msg[1] & 0x7F;
    e.Data2 = msg[2] & 0x7F;
    e.Offset = static_cast<int32_t>(std::clamp<int64_t>(ev->time.frames, 0, INT32_MAX));
    blockEvents_.push_back(e);
  }
}

// The main buses' ports from `start` on; a bus with an unconnected channel
// stays unmapped, as a VST 3 bus the host supplies incompletely.
void Instance::mapAudio(process::Context& ctx, uint32_t start, uint32_t length) {
  ctx.Input.clear();
  ctx.Output.clear();
  process::MultiBusContext* buses = ctx.Buses.get();
  if (buses == nullptr) return;
  for (auto& b : buses->InputBuses) b.Channels = {};
  for (auto& b : buses->OutputBuses) b.Channels = {};
  auto map = [&](std::vector<process::BusBuffers>& list, std::vector<process::ChannelView>& flat,
                 const std::vector<uint32_t>& ports, int32_t busIndex) {
    if (busIndex < 0 || static_cast<size_t>(busIndex) >= list.size()) return;
    process::BusBuffers& bus = list[static_cast<size_t>(busIndex)];
    if (!bus.BusInfo.Active() || ports.size() != static_cast<size_t>(bus.BusInfo.ChannelCount)) return;
    for (const uint32_t port : ports) {
      if (portData_[port] == nullptr) return;
    }
    const size_t first = flat.size();
    for (const uint32_t port : ports) flat.emplace_back(static_cast<float*>(portData_[port]) + start, length);
    bus.Channels = std::span<process::ChannelView>(flat.data() + first, flat.size() - first);
  };
  map(buses->InputBuses, ctx.Input, audioIn_, layout_.mainInputBus);
  map(buses->OutputBuses, ctx.Output, audioOut_, layout_.mainOutputBus);
}

void Instance::applyChanges(std::span<const process::ParameterChange> changes) {
  for (const auto& change : changes) {
    ctx_->ApplyParameterChange(change.ParamID, change.SampleOffset, change.Value);
    if (automation_ != nullptr && std::isfinite(change.Value) && registry_->Has(change.ParamID)) {
      automation_->AutomationParameterChanged(change.ParamID, std::clamp(change.Value, 0.0, 1.0));
    }
  }
}

void Instance::publishInputEvents(process::Context& ctx, int64_t a, int64_t c) {
  ctx.ClearInputEvents();
  for (const midi::Event& event : blockEvents_) {
    if (event.Offset < a || event.Offset >= c) continue;
    ctx.AddInputEvent(event.ShiftOffset(static_cast<int32_t>(-a)));
  }
}

void Instance::beginOutputEvents() {
  outputCapacity_ = 0;
  if (eventsOutPort_ < 0) return;
  auto* seq = static_cast<LV2_Atom_Sequence*>(portData_[static_cast<size_t>(eventsOutPort_)]);
  if (seq == nullptr) return;
  // The host put the buffer's capacity into the atom's size.
  outputCapacity_ = seq->atom.size;
  seq->atom.type = urids_.sequence;
  seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
  seq->body.unit = 0;
  seq->body.pad = 0;
}

void Instance::sendOutputEvents(process::Context& ctx, int64_t a) {
  auto* seq = eventsOutPort_ < 0 ? nullptr : static_cast<LV2_Atom_Sequence*>(portData_[static_cast<size_t>(eventsOutPort_)]);
  if (seq == nullptr || outputCapacity_ < sizeof(LV2_Atom_Sequence_Body) || !noteOutputBus_ ||
      !noteOutputBus_->Active()) {
    ctx.ClearOutputEvents();
    return;
  }
  process::SendOutputNotes(ctx, outputEvents_, [this, seq, a](const midi::Event& event) {
    struct {
      LV2_Atom_Event head;
      uint8_t msg[3];
    } ev{};
    ev.head.time.frames = a + event.Offset;
    ev.head.body.type = urids_.midiEvent;
    ev.head.body.size = 3;
    ev.msg[0] = static_cast<uint8_t>((event.Type == midi::EventType::kNoteOn ? 0x90 : 0x80) | event.Channel);
    ev.msg[1] = event.Note();
    ev.msg[2] = event.Velocity();
    // A full buffer drops the rest of this block's notes.
    return lv2_atom_sequence_append_event(seq, outputCapacity_, &ev.head) != nullptr;
  });
}

void Instance::run(uint32_t sampleCount) {
  process::Context& ctx = *ctx_;
  ctx.SampleRate = sampleRate_;
  if (latencyPort_ >= 0) {
    if (auto* port = static_cast<float*>(portData_[static_cast<size_t>(latencyPort_)])) {
      *port = static_cast<float>(latency_.load());
    }
  }
  ctx.ResetParameterChanges();
  ctx.ClearAllEvents();
  collectControls(ctx);
  collectInputEvents();
  beginOutputEvents();

  // At least one call, so that a run of 0 samples still delivers the changes.
  const auto block = static_cast<uint32_t>(blockLength_);
  uint32_t start = 0;
  do {
    const uint32_t length = std::min(block, sampleCount - start);
    mapAudio(ctx, start, length);
    ctx.SetNumSamples(length);
    if (start == 0 && ctx.HasParameterChanges()) {
      ctx.SortParameterChanges();
      // Parameters whose points did not fit end at their last value too.
      applyChanges(ctx.GetOverflowChanges());
      applyChanges(ctx.GetParameterChanges());
    }
    publishInputEvents(ctx, start, static_cast<int64_t>(start) + length);
    processor_->ProcessAudio(ctx);
    sendOutputEvents(ctx, start);
    start += length;
  } while (start < sampleCount);
}

}  // namespace corvex::lv2
