// The process context: everything a processor sees while it processes one
// block or chunk, and the per-bus view of it.
//
// API (thread / state). "audio" = the process call and the processor's
// ProcessAudio; none of these allocate (within the reserved capacities).
// "setup" = the control thread while no process call runs (setupProcessing
// builds a context before publishing it; deactivation resets it).
//   NewContext(maxBlockSize, registry) -> shared_ptr<Context>     [setup; allocates]
//   NewMultiBusContext(context, config) -> MultiBusContext*      [setup; allocates]
//   parameterChangeCapacity(maxBlockSize)   max block clamped to 128..16384
//   Context::NumSamples(), SetNumSamples(n), Clear()                    [audio]
//   Context::ResetParameterChanges()                           [audio, setup]
//   Context::AddParameterChange(id, value, offset)  full: coalesce or drop  [audio]
//   Context::GetParameterChanges(), HasParameterChanges()               [audio]
//   Context::SortParameterChanges()  stable, by SampleOffset            [audio]
//   Context::ApplyParameterChange(id, offset, value)  registry -> SetNormalized
//                                                      (the offset is unused) [audio]
//   Context::CoalescedParameterChanges(), DroppedParameterChanges(),
//     FullArrayProbes()                                                 [audio]
//   Context::ClearAllEvents(), ClearInputEvents(), ClearOutputEvents()
//                                                              [audio, setup]
//   Context::AddInputEvent(event)       offset-ordered insert           [audio]
//   Context::DeferInputEvents(source)   input queue filled on first use [audio]
//   Context::AppendOutputEvents(dst)    appends the output queue        [audio]
//   Context::ReserveOutputEvents(n)     output capacity >= n            [setup]
//   Processor helpers: AppendInputEvents(dst), AddOutputEvent(event),
//   HasInputEvents(), NumInputChannels(), NumOutputChannels(),
//   numSamplesInt32(), Param(id), ParamPlain(id), CopyInputToOutput() [audio]
//   MultiBusContext: the same operations, forwarded to its Context;
//   NumInputBuses(), NumOutputBuses(), ClearAllOutputs()               [audio]
//
// A context is built whole by setup and published by one atomic store; the
// process call uses one context for a whole block. Everything in it, the
// event queues included, is touched only by the thread that holds the
// context: the audio thread while processing is on, setup and deactivation
// while it is off. Nothing here takes a lock. Sample memory is
// never owned: every channel view points into a host buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/process/records.h"
#include "midi/event.h"
#include "midi/event_queue.h"

namespace corvex::param {
class Registry;
}

namespace corvex::process {

class MultiBusContext;
class Context;

// Fills a context's input queue on demand (Context::DeferInputEvents).
class InputEventSource {
 public:
  // Called at most once per deferral, with the input queue empty.
  virtual void FillInputEvents(Context& context) = 0;

 protected:
  ~InputEventSource() = default;
};

// Capacities fixed at construction.
inline constexpr int32_t kMinParameterChanges = 128;
inline constexpr int32_t kMaxParameterChanges = 16384;
inline constexpr size_t kSampleScratchCapacity = 32;
inline constexpr size_t kEventScratchCapacity = 64;

// The maximum block size clamped to 128..16384.
int32_t parameterChangeCapacity(int32_t maxBlockSize);

class Context {
 public:
  // Use NewContext. A negative block size counts as 0; params may be null.
  Context(int32_t maxBlockSize, param::Registry* params);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Input and output channels of the current block or chunk, flattened over
  // the mapped buses in bus order. Capacity = the layout's channels; the
  // process call rebuilds them and must stay within that capacity.
  std::vector<ChannelView> Input;
  std::vector<ChannelView> Output;
  double SampleRate = 0.0;  // copied in at every block start
  // Present when the component had a bus configuration at setup.
  std::unique_ptr<MultiBusContext> Buses;
  // Host transport of the current block, adjusted per chunk.
  TransportInfo Transport;

  // numSamples once set; otherwise the first input view's length when not 0,
  // else the first output view's length, else 0.
  int64_t NumSamples() const;
  // n below 1 gives 0.
  void SetNumSamples(int64_t n) {
    numSamples_ = n < 1 ? 0 : n;
    hasNumSamples_ = true;
  }
  // Writes 0 into every sample of every Output view.
  void Clear();

  void ResetParameterChanges();
  // Appends while there is room. When full, the latest live entry with the
  // same ID takes the new value and offset (coalesced); without one the
  // point is dropped from the array. A dropped point of a registered
  // parameter still keeps that parameter's latest value in an overflow slot
  // (one per registered parameter), so the block can end every parameter
  // at its last requested value. Never allocates.
  void AddParameterChange(uint32_t id, double value, int64_t sampleOffset) {
    if (changeCount_ < changeCapacity_) {
      paramChanges_[static_cast<size_t>(changeCount_++)] = ParameterChange{id, value, sampleOffset};
      return;
    }
    addToFullParameterChanges(id, value, sampleOffset);
  }
  std::span<const ParameterChange> GetParameterChanges() const;
  // The latest dropped point of each registered parameter that had no
  // entry in the full array, in order of first drop.
  std::span<const ParameterChange> GetOverflowChanges() const {
    return {overflow_.data(), static_cast<size_t>(overflowCount_)};
  }
  bool HasParameterChanges() const { return changeCount_ > 0; }
  // Ascending SampleOffset; equal offsets keep their order. Uses the
  // scratch reserved at construction.
  void SortParameterChanges();
  // Sets the parameter's normalized value when the registry has the ID.
  void ApplyParameterChange(uint32_t id, int64_t sampleOffset, double value);
  int64_t CoalescedParameterChanges() const { return coalescedCount_; }
  int64_t DroppedParameterChanges() const { return droppedCount_; }
  // Entries compared to place the points that came after the array filled,
  // its index included, since the last reset: the work they cost, which
  // must not grow with the array faster than its logarithm (tests bound it).
  int64_t FullArrayProbes() const { return fullProbes_; }
  // Room for parameter changes (fixed at construction).
  int32_t ParameterChangeCapacity() const { return static_cast<int32_t>(paramChanges_.size()); }

  void ClearAllEvents() {
    deferredInput_ = nullptr;
    eventBuffer_.ClearAll();
  }
  void ClearInputEvents() {
    deferredInput_ = nullptr;
    eventBuffer_.ClearInput();
  }
  void ClearOutputEvents() { eventBuffer_.ClearOutput(); }
  void AddInputEvent(midi::Event&& event) {
    takeDeferredInput();
    eventBuffer_.AddInputEvent(std::move(event));
  }
  void AddInputEvent(const midi::Event& event) {
    takeDeferredInput();
    eventBuffer_.AddInputEvent(event);
  }
  // Empties the input queue and has `source` fill it when the queue is
  // first used (read, added to); a clear drops it unused. So a processor
  // that never reads its input events costs nothing for them.
  void DeferInputEvents(InputEventSource* source) {
    eventBuffer_.ClearInput();
    deferredInput_ = source;
  }
  std::vector<midi::Event>& AppendOutputEvents(std::vector<midi::Event>& destination) const {
    return eventBuffer_.AppendOutputEvents(destination);
  }
  void ReserveOutputEvents(int32_t n) { eventBuffer_.ReserveOutputEvents(n); }
  // Room in the output queue before it must grow (introspection).
  size_t OutputEventCapacity() const { return eventBuffer_.outputQueue.Capacity(); }

  // For processors: read this chunk's input events (offsets relative to the
  // chunk) and queue output events (offsets relative to the chunk).
  std::vector<midi::Event>& AppendInputEvents(std::vector<midi::Event>& destination) const {
    takeDeferredInput();
    return eventBuffer_.AppendInputEvents(destination);
  }
  void AddOutputEvent(midi::Event&& event) { eventBuffer_.AddOutputEvent(std::move(event)); }
  void AddOutputEvent(const midi::Event& event) { eventBuffer_.AddOutputEvent(event); }
  bool HasInputEvents() const {
    takeDeferredInput();
    return !eventBuffer_.inputQueue.IsEmpty();
  }

  int32_t NumInputChannels() const { return static_cast<int32_t>(Input.size()); }
  int32_t NumOutputChannels() const { return static_cast<int32_t>(Output.size()); }
  // NumSamples() limited to the int32 range.
  int32_t numSamplesInt32() const;
  // Current normalized / plain value of a parameter; 0 for an unknown ID or
  // without a registry.
  double Param(uint32_t id) const;
  double ParamPlain(uint32_t id) const;
  // Copies input channel i to output channel i for every i present on both
  // sides, NumSamples() samples at most (and no more than either view
  // holds). Outputs without an input are left as they are.
  void CopyInputToOutput();

  param::Registry* Params() const { return params_; }

 private:
  void takeDeferredInput() const {
    if (deferredInput_ != nullptr) fillDeferredInput();
  }
  void fillDeferredInput() const;
  void mergeSortParameterChanges();
  void addToFullParameterChanges(uint32_t id, double value, int64_t sampleOffset);
  void indexFullParameterChanges();

  int64_t numSamples_ = 0;
  bool hasNumSamples_ = false;
  // Reserved as small scratch; nothing in the processing path reads them.
  // Nothing is sized by the maximum block size that nobody uses: a host
  // announcing blocks near 2^31 samples must not cost it gigabytes.
  std::vector<float> sampleIn_;
  std::vector<float> sampleOut_;
  param::Registry* params_ = nullptr;  // not owned
  // Fixed length; entries [0, changeCount_) are live.
  std::vector<ParameterChange> paramChanges_;
  // Same length: the merge buffer of SortParameterChanges, and while the
  // full array collects, its index by ID (fullIndexed_).
  std::vector<ParameterChange> sortScratch_;
  bool fullIndexed_ = false;
  struct {
    uint32_t id = 0;
    int64_t place = -1;  // in paramChanges_, or -1: no entry
    bool valid = false;
  } lastFull_;  // the last lookup in that index
  int64_t changeCount_ = 0;
  int64_t changeCapacity_ = 0;  // paramChanges_.size()
  // One slot per registered parameter; entries [0, overflowCount_) are live.
  std::vector<ParameterChange> overflow_;
  int64_t overflowCount_ = 0;
  int64_t coalescedCount_ = 0;
  int64_t droppedCount_ = 0;
  int64_t fullProbes_ = 0;
  // Mutable: a reader fills the queue from a deferred source first.
  mutable midi::EventBuffer eventBuffer_;
  mutable InputEventSource* deferredInput_ = nullptr;
  std::vector<midi::Event> eventScratch_;
  std::vector<midi::Event> dispatchScratch_;
};

// The per-bus view of a context. Channels of each entry are views into the
// context's Input/Output (or the component's chunk arrays).
class MultiBusContext {
 public:
  process::Context* Context = nullptr;  // back reference; not owned
  std::vector<BusBuffers> InputBuses;   // one per audio input bus, bus order
  std::vector<BusBuffers> OutputBuses;  // one per audio output bus, bus order
  const bus::Configuration* BusConfig = nullptr;  // not owned

  int32_t NumInputBuses() const { return static_cast<int32_t>(InputBuses.size()); }
  int32_t NumOutputBuses() const { return static_cast<int32_t>(OutputBuses.size()); }
  // Writes 0 into every channel of every output bus.
  void ClearAllOutputs();

  // The context's operations, forwarded.
  int64_t NumSamples() const { return Context->NumSamples(); }
  void SetNumSamples(int64_t n) { Context->SetNumSamples(n); }
  void Clear() { Context->Clear(); }
  void ResetParameterChanges() { Context->ResetParameterChanges(); }
  void AddParameterChange(uint32_t id, double value, int64_t sampleOffset) {
    Context->AddParameterChange(id, value, sampleOffset);
  }
  std::span<const ParameterChange> GetParameterChanges() const {
    return Context->GetParameterChanges();
  }
  bool HasParameterChanges() const { return Context->HasParameterChanges(); }
  void SortParameterChanges() { Context->SortParameterChanges(); }
  void ApplyParameterChange(uint32_t id, int64_t sampleOffset, double value) {
    Context->ApplyParameterChange(id, sampleOffset, value);
  }
  int64_t CoalescedParameterChanges() const { return Context->CoalescedParameterChanges(); }
  int64_t DroppedParameterChanges() const { return Context->DroppedParameterChanges(); }
  void ClearAllEvents() { Context->ClearAllEvents(); }
  void ClearInputEvents() { Context->ClearInputEvents(); }
  void ClearOutputEvents() { Context->ClearOutputEvents(); }
  void AddInputEvent(midi::Event&& event) { Context->AddInputEvent(std::move(event)); }
  void AddInputEvent(const midi::Event& event) { Context->AddInputEvent(event); }
  std::vector<midi::Event>& AppendOutputEvents(std::vector<midi::Event>& destination) const {
    return Context->AppendOutputEvents(destination);
  }
  void ReserveOutputEvents(int32_t n) { Context->ReserveOutputEvents(n); }
};

// A context for a maximum block size: parameter changes of
// parameterChangeCapacity (the only storage the maximum sizes), an overflow
// slot per registered parameter, event queues of 128, zeroed transport, no
// Buses, empty Input/Output, SampleRate 0.
std::shared_ptr<Context> NewContext(int32_t maxBlockSize, param::Registry* params);

// Gives `context` a MultiBusContext with empty bus lists that refers back to
// it and to `config`; replaces any earlier one. Returns it (owned by the
// context).
MultiBusContext* NewMultiBusContext(Context& context, const bus::Configuration* config);

}  // namespace corvex::process
