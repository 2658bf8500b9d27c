// componentImpl: construction, lifecycle and tracing.
#include "vst3/component/component_impl.h"

#include "vst3/bridge/reclaim.h"

namespace corvex::bridge {

componentImpl::componentImpl(std::unique_ptr<plugin::Processor> processor, std::unique_ptr<factoryPrograms> programs)
    : processor_(std::move(processor)), programs_(std::move(programs)) {
  registry_ = processor_->GetParameters();
  hostCallObserver_ = plugin::capability<plugin::HostCallObserver>(processor_.get());
  automation_ = plugin::capability<plugin::AutomationParameterProcessor>(processor_.get());
  maxBlockSize_.store(8192);
  // Storage for blocks waits for setupProcessing and the real maximum: a
  // host loading a project makes and initializes every instance first. Until
  // then the context has the smallest change array (enough for a host that
  // processes without a setup).
  ownedCtx_ = process::NewContext(0, registry_);
  processCtx_.store(ownedCtx_.get());
  // The block's events fit without growing, from the first block on.
  blockEvents_.reserve(midi::kDefaultQueueCapacity);
}

componentImpl::~componentImpl() = default;

void componentImpl::TraceHostCall(const char* method, int64_t a, int64_t b, int64_t c, double f) {
  if (hostCallObserver_ == nullptr) return;
  plugin::HostCall call;
  call.Method = method;
  call.Int[0] = a;
  call.Int[1] = b;
  call.Int[2] = c;
  call.Float = f;
  hostCallObserver_->ObserveHostCall(call);
}

Error componentImpl::Initialize(void* /*hostContext: not used or kept*/) {
  TraceHostCall("IComponent.initialize", 0, 0, 0, 0);
  if (Error err = processor_->Initialize(48000.0, maxBlockSize_.load())) return err;
  busConfig_.store(processor_->GetBuses());
  return Error();
}

Error componentImpl::Terminate() {
  TraceHostCall("IComponent.terminate", 0, 0, 0, 0);
  auto* terminating = plugin::capability<plugin::TerminatingProcessor>(processor_.get());
  if (terminating == nullptr) return Error();
  std::lock_guard lock(mu_);
  if (terminated_) return Error();
  if (Error err = terminating->Terminate()) return err;  // a later terminate tries again
  terminated_ = true;
  return Error();
}

std::array<uint8_t, 16> componentImpl::GetControllerClassID() { return {}; }

Error componentImpl::SetIOMode(int32_t mode) {
  TraceHostCall("IComponent.setIoMode", mode, 0, 0, 0);
  return Error();
}

Error componentImpl::SetActive(bool state) {
  TraceHostCall("IComponent.setActive", state ? 1 : 0, 0, 0, 0);
  std::lock_guard lock(mu_);
  active_ = state;
  // While processing is on the context is the audio thread's, and the next
  // block starts by clearing it anyway.
  if (!state && !processing_.load()) {
    if (process::Context* ctx = processCtx_.load()) {
      ctx->ResetParameterChanges();
      ctx->ClearAllEvents();
    }
  }
  return processor_->SetActive(state);
}

uint32_t componentImpl::GetLatencySamples() {
  TraceHostCall("IAudioProcessor.getLatencySamples", 0, 0, 0, 0);
  return static_cast<uint32_t>(processor_->GetLatencySamples());
}

uint32_t componentImpl::GetTailSamples() {
  TraceHostCall("IAudioProcessor.getTailSamples", 0, 0, 0, 0);
  return static_cast<uint32_t>(processor_->GetTailSamples());
}

void componentImpl::publishContext(std::shared_ptr<process::Context> context) {
  std::shared_ptr<process::Context> previous = std::move(ownedCtx_);
  ownedCtx_ = std::move(context);
  processCtx_.store(ownedCtx_.get());
  // A process call that loaded the previous context is inside a read
  // section; the context goes once every such section has closed.
  if (previous) retire([held = std::move(previous)]() mutable { held.reset(); });
}

}  // namespace corvex::bridge
