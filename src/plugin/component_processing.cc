// componentImpl: processing setup, the processing switch and the process
// call.
#include <cstring>

#include "base/format.h"
#include "plugin/component_impl.h"
#include "plugin/reclaim.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/errors.h"

namespace corvex::bridge {

// The rate is stored as the raw bits of a double in an integer atomic. Copying the bytes back
// restores the exact value SetupProcessing wrote, and the audio thread needs no mu_ to read it.
double componentImpl::sampleRate() const {
  double rate;
  uint64_t bits = sampleRateBits_.load();
  std::memcpy(&rate, &bits, sizeof rate);
  return rate;
}

// The answer does not bind the host, so Process checks the sample size again on each call.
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
  // A zero or negative size keeps the earlier one: with 512 stored, a setup that passes 0 still
  // initializes the processor and the context for 512.
  if (setup.maxSamplesPerBlock > 0) maxBlockSize_.store(setup.maxSamplesPerBlock);
  const int32_t maxBlock = maxBlockSize_.load();

  // On failure nothing is published and the previous context stays current, but the rate and block
  // size stored above are already the new ones.
  if (Error err = processor_->Initialize(setup.sampleRate, maxBlock)) {
    return Errorf("setup processing: initialize processor: %w", err);
  }
  // The processor is asked for its buses only while no configuration is stored; later setups reuse
  // the stored one.
  if (busConfig_.load() == nullptr) busConfig_.store(processor_->GetBuses());
  std::shared_ptr<process::Context> ctx = process::NewContext(maxBlock, processor_->GetParameters());

  if (const bus::Configuration* config = busConfig_.load()) {
    process::MultiBusContext* multi = process::NewMultiBusContext(*ctx, config);
    process::BusBufferViews in = process::busBufferViews(*config, bus::Direction::kInput);
    process::BusBufferViews out = process::busBufferViews(*config, bus::Direction::kOutput);
    multi->InputBuses = std::move(in.buses);
    multi->OutputBuses = std::move(out.buses);
    // These reservations are also limits: mapBuses stops at the capacity, because growing a list
    // would move it and leave the spans of buses already mapped pointing at freed memory.
    ctx->Input.reserve(static_cast<size_t>(in.channelCount));
    ctx->Output.reserve(static_cast<size_t>(out.channelCount));
    chunkInput_.clear();
    chunkInput_.reserve(static_cast<size_t>(in.channelCount));
    chunkOutput_.clear();
    chunkOutput_.reserve(static_cast<size_t>(out.channelCount));
    chunkInputBuses_ = multi->InputBuses;
    chunkOutputBuses_ = multi->OutputBuses;
    noteOutputBus_ = config->GetBusInfo(bus::MediaType::kEvent, bus::Direction::kOutput, 0);
    if (noteOutputBus_) {
      // The provider can raise the capacity but not lower it: an answer of 50 gives 128, an answer
      // of 1000 gives 1000. Without a provider the scratch list still gets room for 128 events.
      int64_t capacity = 128;
      if (auto* p = plugin::capability<plugin::OutputEventCapacityProvider>(processor_.get())) {
        capacity = std::max<int64_t>(128, p->OutputEventCapacity(maxBlock));
        ctx->ReserveOutputEvents(static_cast<int32_t>(std::min<int64_t>(capacity, INT32_MAX)));
      }
      outputEvents_.clear();
      outputEvents_.reserve(static_cast<size_t>(capacity));
    }
  }
  // Comes last, so that a process call which loads the new context finds its lists and buses
  // already sized.
  publishContext(std::move(ctx));
  return Error();
}

Error componentImpl::SetProcessing(bool state) {
  TraceHostCall("IAudioProcessor.setProcessing", state ? 1 : 0, 0, 0, 0);
  // The processor hears of the change first; if it refuses, the flag and the program mark keep
  // their earlier state.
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

// Pairs host bus i with framework bus i, appends a view of each host channel to `flat` and gives
// the bus a span over its own run. Two stereo buses take entries 0 to 1 and 2 to 3. No samples are
// copied.
void componentImpl::mapBuses(process::Context& ctx, std::vector<process::BusBuffers>& buses,
                             std::vector<process::ChannelView>& flat, int32_t hostCount,
                             const ::vst3::AudioBusBuffers* hostBuses, int64_t length) {
  if (hostCount <= 0 || hostBuses == nullptr) return;
  // Surplus buses on either side are ignored; a framework bus without a partner keeps the empty
  // span Process gave it.
  const size_t n = std::min(static_cast<size_t>(hostCount), buses.size());
  for (size_t i = 0; i < n; ++i) {
    process::BusBuffers& bus = buses[i];
    const ::vst3::AudioBusBuffers& host = hostBuses[i];
    // A bus is mapped whole or not at all: a mono host buffer for a stereo bus is skipped, not
    // spread over both channels.
    if (!bus.BusInfo.Active() || host.numChannels != bus.BusInfo.ChannelCount) continue;
    const size_t first = flat.size();
    if (host.channelBuffers32 != nullptr) {
      for (int32_t ch = 0; ch < host.numChannels && flat.size() < flat.capacity(); ++ch) {
        if (host.channelBuffers32[ch] != nullptr) {
          flat.emplace_back(host.channelBuffers32[ch], static_cast<size_t>(length));
        }
      }
    }
    // Counts what was really added. A stereo bus with one null channel adds 1 view, not 2, so its
    // entry is removed and the next bus starts at the same index.
    if (flat.size() - first == static_cast<size_t>(bus.BusInfo.ChannelCount)) {
      bus.Channels = std::span<process::ChannelView>(flat.data() + first, flat.size() - first);
    } else {
      flat.resize(first);  // an incompletely supplied bus stays unmapped
    }
  }
  (void)ctx;
}

// [audio thread] No lock, no allocation: everything was sized at setup.
Error componentImpl::Process(::vst3::ProcessData* data) {
  if (data == nullptr) return Error::New("process: nil process data");
  // While processing is off the call succeeds without looking at the context or the host's
  // buffers.
  if (!processing_.load()) return Error();
  process::Context* ctx = processCtx_.load();
  if (ctx == nullptr) return Error::New("process: processing not set up");
  TraceHostCall("IAudioProcessor.process", data->numSamples, data->numInputs, data->numOutputs, 0);
  // Checked before mapping, since mapBuses reads the 32-bit channel pointers whatever the host's
  // format is.
  if (data->symbolicSampleSize != ::vst3::kSample32) {
    return Error::New("process: host requested an unsupported sample size");
  }

  // The same context serves every block until the next setup, so whatever belongs to one block is
  // reset before the new data goes in.
  ctx->SampleRate = sampleRate();
  ctx->ResetParameterChanges();
  ctx->ClearAllEvents();
  ctx->Input.clear();
  ctx->Output.clear();
  if (ctx->Buses) {
    // These spans point into the lists just cleared. Without this, a bus the host leaves out now
    // would still show the previous block's buffers.
    for (auto& b : ctx->Buses->InputBuses) b.Channels = {};
    for (auto& b : ctx->Buses->OutputBuses) b.Channels = {};
  }
  ctx->SetNumSamples(data->numSamples < 0 ? 0 : data->numSamples);
  // Read back after the negative case became 0, so the channel views are as long as the block the
  // context reports.
  const int64_t length = ctx->NumSamples();
  ctx->Transport = process::TransportInfo{};

  if (ctx->Buses) {
    mapBuses(*ctx, ctx->Buses->InputBuses, ctx->Input, data->numInputs, data->inputs, length);
    mapBuses(*ctx, ctx->Buses->OutputBuses, ctx->Output, data->numOutputs, data->outputs, length);
  }
  processor_->ProcessAudio(*ctx);
  return Error();
}

}  // namespace corvex::bridge
