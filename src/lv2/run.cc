// Instance::run: control ports to parameter changes, MIDI atoms to events,
// the processor called chunk by chunk, notes back to the output sequence.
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

namespace {

// An event with a 3-byte body, padded to 8 bytes as the atom rules ask.
constexpr uint32_t kMidiEventBytes = (sizeof(LV2_Atom_Event) + 3 + 7) & ~uint32_t{7};

// Appends a 3-byte MIDI event when it fits, padding included, in the
// `capacity` bytes the host gave the sequence body.
bool appendMidi(LV2_Atom_Sequence* seq, uint32_t capacity, int64_t frame, LV2_URID type, const uint8_t msg[3]) {
  if (seq->atom.size > capacity || capacity - seq->atom.size < kMidiEventBytes) return false;
  // The host's buffer runs past the sequence record: address it as bytes.
  auto* at = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(seq) + sizeof(LV2_Atom) + seq->atom.size);
  LV2_Atom_Event head{};
  head.time.frames = frame;
  head.body.type = type;
  head.body.size = 3;
  std::memset(at, 0, kMidiEventBytes);
  std::memcpy(at, &head, sizeof head);
  std::memcpy(at + sizeof head, msg, 3);
  seq->atom.size += kMidiEventBytes;
  return true;
}

// A note's frame in a run of `runLength` from chunk start `a` on: one outside
// the run at its nearest end, one out of order at a.
int64_t noteFrame(int64_t frame, int64_t a, int64_t runLength) {
  return std::max(std::clamp<int64_t>(frame, 0, std::max<int64_t>(runLength - 1, 0)), a);
}

}  // namespace

float Instance::portValue(const control& c) const {
  if (c.unassignable && assignable_->IsUnassigned(c.parameter->ID)) return kUnassignedPortValue;
  return static_cast<float>(c.parameter->GetPlain());
}

void Instance::collectControls(process::Context& ctx) {
  if (resync_.exchange(false)) {
    for (control& c : controls_) c.last = portValue(c);
  }
  for (control& c : controls_) {
    c.unassign = false;
    const auto* port = static_cast<const float*>(portData_[c.port]);
    if (port == nullptr) continue;
    const float v = *port;
    // A value that is no number leaves the parameter and the port's last
    // value alone, so the same value after it is no edit either.
    if (!std::isfinite(v) || std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(c.last)) continue;
    c.last = v;
    if (c.unassignable && v < c.parameter->Min) {
      // Below the range: back to unassigned, at the minimum.
      c.unassign = true;
      ctx.AddParameterChange(c.parameter->ID, 0.0, 0);
      continue;
    }
    ctx.AddParameterChange(c.parameter->ID, c.parameter->Normalize(static_cast<double>(v)), 0);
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

// A program chosen by a restored preset, applied before any audio of the
// run; the ports then compare with what it set.
void Instance::applyPendingProgram() {
  const int32_t program = pendingProgram_.exchange(-1);
  if (program < 0 || !programs_) return;
  applyFactoryProgram(*processor_, *programs_, program);
  for (control& c : controls_) c.last = portValue(c);
}

void Instance::beginInputEvents() {
  input_ = {};
  if (eventsInPort_ < 0) return;
  const auto* seq = static_cast<const LV2_Atom_Sequence*>(portData_[static_cast<size_t>(eventsInPort_)]);
  if (seq == nullptr || seq->atom.size < sizeof(LV2_Atom_Sequence_Body)) return;
  input_.next = reinterpret_cast<const uint8_t*>(lv2_atom_sequence_begin(&seq->body));
  input_.end = reinterpret_cast<const uint8_t*>(&seq->body) + seq->atom.size;
  nextInputNote(input_);
}

// Moves `cursor` to the next note on or off; an event that runs past the
// sequence ends it.
void Instance::nextInputNote(inputCursor& cursor) const {
  cursor.pending = false;
  while (cursor.next != nullptr && cursor.end - cursor.next >= static_cast<ptrdiff_t>(sizeof(LV2_Atom_Event))) {
    LV2_Atom_Event ev;
    std::memcpy(&ev, cursor.next, sizeof ev);
    const auto left = static_cast<uint64_t>(cursor.end - cursor.next);
    if (left < sizeof ev + uint64_t{ev.body.size}) break;
    const uint8_t* msg = cursor.next + sizeof ev;
    const uint64_t bytes = sizeof ev + ((uint64_t{ev.body.size} + 7) & ~uint64_t{7});
    cursor.next = left <= bytes ? cursor.end : cursor.next + bytes;
    if (ev.body.type != urids_.midiEvent || ev.body.size < 3) continue;
    const uint8_t status = msg[0] & 0xF0;
    if (status != 0x80 && status != 0x90) continue;
    cursor.frame = ev.time.frames;
    std::memcpy(cursor.msg, msg, 3);
    cursor.pending = true;
    return;
  }
  cursor.next = nullptr;
}

// Where the chunk of samples [a, c) ends so that its notes fit in the
// queue: c, or the frame of the first note that no longer fits, which then
// starts the next chunk (a itself when the queue fills on frame a: a chunk
// of no samples).
int64_t Instance::chunkEnd(int64_t a, int64_t c, int64_t runLength) const {
  inputCursor scan = input_;
  size_t count = 0;
  while (scan.pending) {
    const int64_t frame = noteFrame(scan.frame, a, runLength);
    if (c > a && frame >= c) break;
    if (count == kChunkEvents) return frame;
    ++count;
    nextInputNote(scan);
  }
  return c;
}

// The notes of the chunk [a, c) as chunkEnd cut it, at chunk-relative
// offsets; a note on of velocity 0 is a note off.
void Instance::publishInputEvents(process::Context& ctx, int64_t a, int64_t c, int64_t runLength) {
  ctx.ClearInputEvents();
  for (size_t queued = 0; input_.pending && queued < kChunkEvents; ++queued) {
    const int64_t frame = noteFrame(input_.frame, a, runLength);
    if (c > a && frame >= c) break;
    const uint8_t* msg = input_.msg;
    midi::Event e;
    e.Type = (msg[0] & 0xF0) == 0x90 && msg[2] != 0 ? midi::EventType::kNoteOn : midi::EventType::kNoteOff;
    e.Channel = msg[0] & 0x0F;
    e.Data1 = msg[1] & 0x7F;
    e.Data2 = msg[2] & 0x7F;
    e.Offset = c > a ? static_cast<int32_t>(frame - a) : 0;  // a chunk of no samples has only offset 0
    ctx.AddInputEvent(std::move(e));
    nextInputNote(input_);
  }
}

void Instance::beginOutputEvents() {
  outputCapacity_ = 0;
  if (eventsOutPort_ < 0) return;
  auto* seq = static_cast<LV2_Atom_Sequence*>(portData_[static_cast<size_t>(eventsOutPort_)]);
  if (seq == nullptr) return;
  // The host put the capacity of the body into the atom's size.
  outputCapacity_ = seq->atom.size;
  seq->atom.type = urids_.sequence;
  if (outputCapacity_ < sizeof(LV2_Atom_Sequence_Body)) {
    seq->atom.size = 0;  // no room even for the sequence's header: no events
    return;
  }
  seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
  seq->body.unit = 0;
  seq->body.pad = 0;
}

void Instance::sendOutputEvents(process::Context& ctx, int64_t a) {
  auto* seq = eventsOutPort_ < 0 ? nullptr : static_cast<LV2_Atom_Sequence*>(portData_[static_cast<size_t>(eventsOutPort_)]);
  if (seq == nullptr || !noteOutputBus_ || !noteOutputBus_->Active()) {
    ctx.ClearOutputEvents();
    return;
  }
  const bool room = outputCapacity_ >= sizeof(LV2_Atom_Sequence_Body);
  process::SendOutputNotes(ctx, outputEvents_, [this, seq, a, room](const midi::Event& event) {
    const uint8_t msg[3] = {static_cast<uint8_t>((event.Type == midi::EventType::kNoteOn ? 0x90 : 0x80) | event.Channel),
                            event.Note(), event.Velocity()};
    // What does not fit is dropped and counted; the rest still goes out.
    if (!room || !appendMidi(seq, outputCapacity_, a + event.Offset, urids_.midiEvent, msg)) {
      droppedOutputEvents_.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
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
  applyPendingProgram();
  collectControls(ctx);
  beginInputEvents();
  beginOutputEvents();

  // At least one call, so that a run of 0 samples still delivers the changes.
  const auto block = static_cast<int64_t>(blockLength_);
  const auto total = static_cast<int64_t>(sampleCount);
  int64_t start = 0;
  bool first = true;
  do {
    const int64_t end = chunkEnd(start, std::min(start + block, total), total);
    publishInputEvents(ctx, start, end, total);
    const auto length = static_cast<uint32_t>(end - start);
    mapAudio(ctx, static_cast<uint32_t>(start), length);
    ctx.SetNumSamples(length);
    if (first && ctx.HasParameterChanges()) {
      ctx.SortParameterChanges();
      // Parameters whose points did not fit end at their last value too.
      applyChanges(ctx.GetOverflowChanges());
      applyChanges(ctx.GetParameterChanges());
      for (const control& c : controls_) {
        if (c.unassign) assignable_->SetAssigned(c.parameter->ID, false);
      }
    }
    first = false;
    processor_->ProcessAudio(ctx);
    // The notes a chunk of no samples made go out at its frame.
    if (length == 0) ctx.SetNumSamples(1);
    sendOutputEvents(ctx, start);
    start = end;
  } while (start < total || input_.pending);
}

}  // namespace corvex::lv2
