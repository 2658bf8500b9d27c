// componentImpl: processing setup, the processing switch and the process
// call.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "base/format.h"
#include "framework/param/registry.h"
#include "vst3/objects/host_process.h"
#include "vst3/component/component_impl.h"
#include "vst3/bridge/reclaim.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/errors.h"

namespace corvex::bridge {

namespace {
// Made once: a host that ignores canProcessSampleSize asks on every block,
// and the refusal must not allocate.
const Error errUnsupportedSampleSize = Error::New("process: host requested an unsupported sample size");
}  // namespace

double componentImpl::sampleRate() const {
  double rate;
  uint64_t bits = sampleRateBits_.load();
  std::memcpy(&rate, &bits, sizeof rate);
  return rate;
}

Error componentImpl::CanProcessSampleSize(int32_t symbolicSampleSize) {
  TraceHostCall("IAudioProcessor.canProcessSampleSize", symbolicSampleSize, 0, 0, 0);
  if (symbolicSampleSize == ::vst3::kSample32) return Error();
  return vst3::MakeError(vst3::ErrNotImplemented);
}

// Allocates everything the process call needs, then publishes the new
// context in one atomic store.
Error componentImpl::SetupProcessing(const ProcessSetupRecord& setup) {
  std::lock_guard lock(mu_);
  TraceHostCall("IAudioProcessor.setupProcessing", setup.maxSamplesPerBlock, setup.processMode,
                setup.symbolicSampleSize, setup.sampleRate);
  uint64_t bits;
  std::memcpy(&bits, &setup.sampleRate, sizeof bits);
  sampleRateBits_.exchange(bits);
  if (setup.maxSamplesPerBlock > 0) maxBlockSize_.store(setup.maxSamplesPerBlock);
  const int32_t maxBlock = maxBlockSize_.load();

  if (Error err = processor_->Initialize(setup.sampleRate, maxBlock)) {
    return Errorf("setup processing: initialize processor: %w", err);
  }
  if (busConfig_.load() == nullptr) busConfig_.store(processor_->GetBuses());
  std::shared_ptr<process::Context> ctx = process::NewContext(maxBlock, processor_->GetParameters());

  if (const bus::Configuration* config = busConfig_.load()) {
    process::MultiBusContext* multi = process::NewMultiBusContext(*ctx, config);
    process::BusBufferViews in = process::busBufferViews(*config, bus::Direction::kInput);
    process::BusBufferViews out = process::busBufferViews(*config, bus::Direction::kOutput);
    multi->InputBuses = std::move(in.buses);
    multi->OutputBuses = std::move(out.buses);
    ctx->Input.reserve(static_cast<size_t>(in.channelCount));
    ctx->Output.reserve(static_cast<size_t>(out.channelCount));
    chunkInput_.clear();
    chunkInput_.reserve(static_cast<size_t>(in.channelCount));
    chunkOutput_.clear();
    chunkOutput_.reserve(static_cast<size_t>(out.channelCount));
    noteOutputBus_ = config->GetBusInfo(bus::MediaType::kEvent, bus::Direction::kOutput, 0);
    if (noteOutputBus_) {
      int64_t capacity = 128;
      if (auto* p = plugin::capability<plugin::OutputEventCapacityProvider>(processor_.get())) {
        capacity = std::max<int64_t>(128, p->OutputEventCapacity(maxBlock));
        ctx->ReserveOutputEvents(static_cast<int32_t>(std::min<int64_t>(capacity, INT32_MAX)));
      }
      outputEvents_.clear();
      outputEvents_.reserve(static_cast<size_t>(capacity));
    }
  }
  blockEvents_.reserve(midi::kDefaultQueueCapacity);
  publishContext(std::move(ctx));
  return Error();
}

Error componentImpl::SetProcessing(bool state) {
  TraceHostCall("IAudioProcessor.setProcessing", state ? 1 : 0, 0, 0, 0);
  if (auto* p = plugin::capability<plugin::ProcessingStateProcessor>(processor_.get())) {
    if (Error err = p->SetProcessing(state)) return err;
  }
  // The program mark brackets the processing flag: whenever process may
  // run, a controller's program choice is only recorded.
  if (state && programs_) programs_->markProcessing();
  processing_.exchange(state);
  if (!state && programs_) programs_->clearProcessing();
  return Error();
}

// Maps the host's buffers of one direction: a bus is mapped only when it is
// active and every configured channel has a pointer; otherwise it gets no
// views at all. `flat` has room for every channel of the layout.
void componentImpl::mapBuses(std::vector<process::BusBuffers>& buses, std::vector<process::ChannelView>& flat,
                             int32_t hostCount, const ::vst3::AudioBusBuffers* hostBuses, int64_t length) {
  if (hostCount <= 0 || hostBuses == nullptr) return;
  const size_t n = std::min(static_cast<size_t>(hostCount), buses.size());
  for (size_t i = 0; i < n; ++i) {
    process::BusBuffers& bus = buses[i];
    const ::vst3::AudioBusBuffers& host = hostBuses[i];
    if (!bus.BusInfo.Active() || host.numChannels != bus.BusInfo.ChannelCount) continue;
    const size_t first = flat.size();
    if (float** channels = iface::getChannelBuffers32(&host)) {
      for (int32_t ch = 0; ch < host.numChannels && flat.size() < flat.capacity(); ++ch) {
        if (channels[ch] != nullptr) flat.emplace_back(channels[ch], static_cast<size_t>(length));
      }
    }
    if (flat.size() - first == static_cast<size_t>(bus.BusInfo.ChannelCount)) {
      bus.Channels = std::span<process::ChannelView>(flat.data() + first, flat.size() - first);
    } else {
      flat.resize(first);  // an incompletely supplied bus stays unmapped
    }
  }
}

// All zeros first; each value only with its validity bit.
void componentImpl::copyTransport(process::TransportInfo& t, const ::vst3::ProcessContext* host) {
  // Copied from a constant rather than built in place, which compilers
  // turn into a string store whose start-up costs more than the copy.
  static constexpr process::TransportInfo kNone{};
  t = kNone;
  if (host == nullptr) return;
  const uint32_t state = host->state;
  t.IsPlaying = (state & ::vst3::kPlaying) != 0;
  t.IsCycling = (state & ::vst3::kCycleActive) != 0;
  t.IsRecording = (state & ::vst3::kRecording) != 0;
  if (state & ::vst3::kTempoValid) {
    t.HasTempo = true;
    t.Tempo = host->tempo;
  }
  if (state & ::vst3::kTimeSigValid) {
    t.HasTimeSignature = true;
    t.TimeSigNumerator = host->timeSigNumerator;
    t.TimeSigDenominator = host->timeSigDenominator;
  }
  if (state & ::vst3::kProjectTimeMusicValid) {
    t.HasMusicalTime = true;
    t.ProjectTimeMusic = host->projectTimeMusic;
  }
  if (state & ::vst3::kBarPositionValid) {
    t.HasBarPosition = true;
    t.BarPositionMusic = host->barPositionMusic;
  }
  if (state & ::vst3::kCycleValid) {
    t.HasCycle = true;
    t.CycleStartMusic = host->cycleStartMusic;
    t.CycleEndMusic = host->cycleEndMusic;
  }
  t.ProjectTimeSamples = host->projectTimeSamples;
  if (state & ::vst3::kContTimeValid) {
    t.HasContinuousTime = true;
    t.ContinuousTimeSamples = host->continousTimeSamples;
  }
  if (state & ::vst3::kClockValid) t.SamplesToNextClock = host->samplesToNextClock;
}

// Every point of every queue; the host writes into cSampleOffset_/cValue_.
void componentImpl::collectParameterChanges(process::Context& ctx, ::vst3::ProcessData& data) {
  ::vst3::IParameterChanges* changes = data.inputParameterChanges;
  if (changes == nullptr) return;
  const int32_t queues = iface::getParameterChangeCount(changes);
  for (int32_t q = 0; q < queues; ++q) {
    ::vst3::IParamValueQueue* queue = iface::getParameterData(changes, q);
    if (queue == nullptr) continue;
    const uint32_t id = iface::getParameterId(queue);
    const int32_t points = iface::getPointCount(queue);
    // The queue's table is checked once, not once per point.
    iface::pointReader read(queue);
    for (int32_t p = 0; p < points; ++p) {
      if (read(p, &cSampleOffset_, &cValue_) != ::vst3::kResultOk) continue;
      ctx.AddParameterChange(id, cValue_, cSampleOffset_);
    }
  }
}

// Program changes first, then every other change of the group in order.
void componentImpl::applyChangeGroup(process::Context& ctx, std::span<const process::ParameterChange> group) {
  plugin::AutomationParameterProcessor* automation = automation_;
  const bool hasPrograms = programs_ != nullptr;
  const uint32_t programID = hasPrograms ? programs_->list().ParameterID : 0;
  if (hasPrograms) {
    for (const auto& change : group) {
      if (change.ParamID != programID) continue;
      auto [index, ok] = programs_->index(change.Value);
      if (ok) programs_->applyIndex(index);
    }
  }
  param::Registry* registry = automation ? processor_->GetParameters() : nullptr;
  for (const auto& change : group) {
    if (hasPrograms && change.ParamID == programID) continue;
    ctx.ApplyParameterChange(change.ParamID, change.SampleOffset, change.Value);
    if (registry != nullptr && std::isfinite(change.Value) && registry->Find(change.ParamID) != nullptr) {
      automation->AutomationParameterChanged(change.ParamID, std::clamp(change.Value, 0.0, 1.0));
    }
  }
}

namespace {
// to[k] = samples [start, end) of from[k]. Every block view holds the
// block's length (mapBuses), and chunks lie inside the block.
void cutViews(const process::ChannelView* from, process::ChannelView* to, size_t n, size_t start, size_t end) {
  for (size_t k = 0; k < n; ++k) to[k] = process::ChannelView(from[k].data() + start, end - start);
}
}  // namespace

// Runs the processor for samples [a, c) of a block of `length`. The chunk's
// views are written over the block's in place, so every bus list, which
// points into the flat arrays, sees them too; `chunkInput_`/`chunkOutput_`
// hold the block's views meanwhile (see sampleAccurateLoop).
void componentImpl::processChunk(process::Context& ctx, ::vst3::IEventList* outputList, int64_t a, int64_t c) {
  ctx.SetNumSamples(c - a);
  cutViews(chunkInput_.data(), ctx.Input.data(), chunkInput_.size(), static_cast<size_t>(a), static_cast<size_t>(c));
  cutViews(chunkOutput_.data(), ctx.Output.data(), chunkOutput_.size(), static_cast<size_t>(a), static_cast<size_t>(c));
  if (blockEvents_.empty()) {
    ctx.ClearInputEvents();
  } else {
    deferInputEvents(ctx, a, c);
  }

  const bool advance = a > 0 && ctx.Transport.IsPlaying;
  std::optional<process::TransportInfo> kept;  // built only when it is needed
  if (advance) {
    kept = ctx.Transport;
    ctx.Transport.ProjectTimeSamples += a;
    if (ctx.Transport.HasContinuousTime) ctx.Transport.ContinuousTimeSamples += a;
    const double samplesPerBeat = ctx.Transport.GetSamplesPerBeat(ctx.SampleRate);
    if (ctx.Transport.HasMusicalTime && samplesPerBeat > 0) {
      ctx.Transport.ProjectTimeMusic += static_cast<double>(a) / samplesPerBeat;
    }
  }

  processor_->ProcessAudio(ctx);
  if (outputList != nullptr && noteOutputBus_) sendOutputNotes(ctx, outputList, a);

  if (advance) ctx.Transport = *kept;
}

// Cuts the block at the sorted change offsets; each group of equal offsets
// is applied between the chunks around it. Leaves the context as it was:
// block views (and so block bus lists), block length, host transport.
void componentImpl::sampleAccurateLoop(process::Context& ctx, ::vst3::IEventList* outputList, int64_t length) {
  // The block's views, kept aside while the chunks stand in for them; the
  // flat arrays are at most as long as the capacities reserved at setup.
  chunkInput_.assign(ctx.Input.begin(), ctx.Input.end());
  chunkOutput_.assign(ctx.Output.begin(), ctx.Output.end());
  const bool tracing = hostCallObserver_ != nullptr;
  // Without programs or an automation hook a change is only its store.
  param::Registry* params = ctx.Params();
  const bool plain = programs_ == nullptr && automation_ == nullptr && params != nullptr;
  std::span<const process::ParameterChange> changes = ctx.GetParameterChanges();
  int64_t a = 0;
  size_t j = 0;
  while (j < changes.size()) {
    size_t end = j + 1;
    while (end < changes.size() && changes[end].SampleOffset == changes[j].SampleOffset) ++end;
    const int64_t b = std::min(changes[j].SampleOffset, length);
    if (a < b) {
      processChunk(ctx, outputList, a, b);
      a = b;
    }
    std::span<const process::ParameterChange> group = changes.subspan(j, end - j);
    // A full change array dropped the only points of some parameters: their
    // last values go with the final group, so no parameter ends the block
    // anywhere but where the host last put it.
    if (end == changes.size()) {
      std::span<const process::ParameterChange> overflow = ctx.GetOverflowChanges();
      if (tracing) {
        for (const auto& change : overflow) {
          TraceHostCall("IAudioProcessor.process.parameter", change.ParamID, change.SampleOffset, 0, change.Value);
        }
      }
      if (!overflow.empty()) applyChangeGroup(ctx, overflow);
    }
    if (tracing) {
      for (const auto& change : group) {
        TraceHostCall("IAudioProcessor.process.parameter", change.ParamID, change.SampleOffset, 0, change.Value);
      }
    }
    if (plain) {
      // The common case, kept to one lookup and one store per change.
      for (const auto& change : group) {
        if (param::Parameter* parameter = params->Find(change.ParamID)) parameter->SetNormalized(change.Value);
      }
    } else {
      applyChangeGroup(ctx, group);
    }
    j = end;
  }
  if (a < length) processChunk(ctx, outputList, a, length);
  std::copy(chunkInput_.begin(), chunkInput_.end(), ctx.Input.begin());
  std::copy(chunkOutput_.begin(), chunkOutput_.end(), ctx.Output.begin());
  chunkInput_.clear();
  chunkOutput_.clear();
  ctx.SetNumSamples(length);
}

// [audio thread] No lock, no allocation, no free: everything was sized at
// setup, the sealed registry answers without a lock, and the event queues
// are this thread's alone while processing.
Error componentImpl::Process(::vst3::ProcessData* data) {
  if (data == nullptr) return Error::New("process: nil process data");
  if (!processing_.load()) return Error();
  process::Context* ctx = processCtx_.load();
  if (ctx == nullptr) return Error::New("process: processing not set up");
  TraceHostCall("IAudioProcessor.process", data->numSamples, data->numInputs, data->numOutputs, 0);
  if (data->symbolicSampleSize != ::vst3::kSample32) return errUnsupportedSampleSize;

  ctx->SampleRate = sampleRate();
  ctx->ResetParameterChanges();
  ctx->ClearAllEvents();
  ctx->Input.clear();
  ctx->Output.clear();
  if (ctx->Buses) {
    for (auto& b : ctx->Buses->InputBuses) b.Channels = {};
    for (auto& b : ctx->Buses->OutputBuses) b.Channels = {};
  }
  ctx->SetNumSamples(data->numSamples < 0 ? 0 : data->numSamples);
  const int64_t length = ctx->NumSamples();
  copyTransport(ctx->Transport, data->processContext);

  if (ctx->Buses) {
    mapBuses(ctx->Buses->InputBuses, ctx->Input, data->numInputs, data->inputs, length);
    mapBuses(ctx->Buses->OutputBuses, ctx->Output, data->numOutputs, data->outputs, length);
  }
  collectInputEvents(data->inputEvents);
  collectParameterChanges(*ctx, *data);
  if (programs_) programs_->applyPending(ctx->GetParameterChanges());

  if (ctx->HasParameterChanges()) {
    ctx->SortParameterChanges();
    sampleAccurateLoop(*ctx, data->outputEvents, length);
  } else {
    if (!blockEvents_.empty()) deferInputEvents(*ctx, 0, length);
    processor_->ProcessAudio(*ctx);
    if (data->outputEvents != nullptr && noteOutputBus_) sendOutputNotes(*ctx, data->outputEvents, 0);
  }
  // Silence is never claimed: hosts pre-set these flags, and a processor
  // has no way to say its output is silent.
  if (data->outputs != nullptr) {
    for (int32_t i = 0; i < data->numOutputs; ++i) data->outputs[i].silenceFlags = 0;
  }
  return Error();
}

}  // namespace corvex::bridge
