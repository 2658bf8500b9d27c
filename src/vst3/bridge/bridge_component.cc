// Component, audio-processor, edit-controller, MIDI-mapping and program
// entries: resolve the handle id and call the framework component.
#include "base/format.h"
#include "vst3/bridge/bridge.h"
#include "vst3/bridge/entry_frame.h"
#include "vst3/component/component_handler.h"

using namespace corvex;
using namespace corvex::bridge;

extern "C" {

// Takes the id out of the table first, so later entries no longer find the component, and then
// terminates the object through the owning pointer that came back. It uses guardedVoid instead of
// componentEntry because componentEntry keeps a ReadSection open for the whole call, while the
// reclaim at the end must run outside one.
void BridgeReleaseComponent(uint64_t id) {
  if (id == 0 || !moduleUsable()) return;
  guardedVoid("BridgeReleaseComponent", [&] {
    // An id that is not registered gives null here, so a repeated release neither terminates nor
    // drops a handler a second time; reclaim still runs.
    std::shared_ptr<componentWrapper> wrapper = unregisterComponent(id);
    if (!wrapper) return;
    // The order of these locals matters, because they are destroyed in reverse: first the held
    // notifications go out, then the handler is released, then the wrapper pointer is dropped.
    // Being a destructor, the handler release also runs when Terminate throws.
    struct HandlerRelease {
      componentWrapper& w;
      ~HandlerRelease() { releaseComponentHandler(w); }
    } handlerRelease{*wrapper};
    heldNotifications held(*wrapper);  // sent before the handler goes
    // The entry returns nothing, so an error can only be logged; the release carries on
    // regardless.
    if (Error err = wrapper->component->Terminate()) {
      logLine(Sprintf("corvex: terminate component on final release: %v\n", err));
    }
  });
  // Outside any read section: what no reader can reach any more goes now.
  reclaim();
}

// A fault and an error answer differently here: an Error returned by Initialize becomes kFalse
// through toResult, as does an unknown id, while a fault is logged and answers kOk.
tresult BridgeComponentInitialize(uint64_t id, void* hostContext) {
  return componentEntry("BridgeComponentInitialize", id, kFalse, kOk,
                        [&](componentWrapper& w) { return toResult(w.component->Initialize(hostContext)); });
}

tresult BridgeComponentTerminate(uint64_t id) {
  return componentEntry("BridgeComponentTerminate", id, kFalse, kFalse,
                        [&](componentWrapper& w) {
                          heldNotifications held(w);  // Terminate runs under the component lock
                          // The result is computed before held is destroyed, so the notifications
                          // leave only after Terminate has returned and given up the lock.
                          return toResult(w.component->Terminate());
                        });
}

tresult BridgeComponentSetIoMode(uint64_t id, int32_t mode) {
  return componentEntry("BridgeComponentSetIoMode", id, kFalse, kFalse,
                        [&](componentWrapper& w) { return toResult(w.component->SetIOMode(mode)); });
}

// Zero stands for an unknown id and for a fault as well as for no buses; the host cannot tell them
// apart.
int32_t BridgeComponentGetBusCount(uint64_t id, int32_t mediaType, int32_t direction) {
  return componentEntry("BridgeComponentGetBusCount", id, int32_t{0}, int32_t{0},
                        [&](componentWrapper& w) { return w.component->GetBusCount(mediaType, direction); });
}

tresult BridgeComponentActivateBus(uint64_t id, int32_t mediaType, int32_t direction, int32_t index, bool state) {
  return componentEntry("BridgeComponentActivateBus", id, kFalse, kFalse, [&](componentWrapper& w) {
    return toResult(w.component->ActivateBus(mediaType, direction, index, state));
  });
}

tresult BridgeComponentSetActive(uint64_t id, bool state) {
  return componentEntry("BridgeComponentSetActive", id, kFalse, kFalse,
                        [&](componentWrapper& w) {
                          // SetActive runs under the component lock; a host may answer a
                          // latency change with setActive.
                          heldNotifications held(w);
                          // As in BridgeComponentTerminate, held outlives the call. Sending from
                          // inside SetActive would let the host call back into a component that is
                          // still locked.
                          return toResult(w.component->SetActive(state));
                        });
}

tresult BridgeAudioGetBusArrangement(uint64_t id, int32_t direction, int32_t index, uint64_t* arrangement) {
  return componentEntry("BridgeAudioGetBusArrangement", id, kFalse, kFalse, [&](componentWrapper& w) -> tresult {
    // The component is queried even when the host gave no place for the mask; on an error the
    // host's word keeps its old value.
    Result<uint64_t> r = w.component->GetBusArrangement(direction, index);
    // kResultOk promises the mask was stored: without a place for it, refuse.
    if (r.err || arrangement == nullptr) return kFalse;
    *arrangement = r.value;
    return kOk;
  });
}

tresult BridgeAudioCanProcessSampleSize(uint64_t id, int32_t symbolicSampleSize) {
  return componentEntry("BridgeAudioCanProcessSampleSize", id, kFalse, kFalse, [&](componentWrapper& w) {
    return toResult(w.component->CanProcessSampleSize(symbolicSampleSize));
  });
}

uint32_t BridgeAudioGetLatencySamples(uint64_t id) {
  // Both fallbacks are written as uint32_t because R is deduced from them; a plain 0 would make R
  // int and pass the count through a signed type.
  return componentEntry("BridgeAudioGetLatencySamples", id, uint32_t{0}, uint32_t{0},
                        [&](componentWrapper& w) { return w.component->GetLatencySamples(); });
}

tresult BridgeAudioSetProcessing(uint64_t id, bool state) {
  return componentEntry("BridgeAudioSetProcessing", id, kFalse, kFalse,
                        [&](componentWrapper& w) { return toResult(w.component->SetProcessing(state)); });
}

// [audio thread] No lock, no allocation on this path.
tresult BridgeAudioProcess(uint64_t id, vst3::ProcessData* data) {
  // The wrapper stays valid without a lock or a reference count because componentEntry keeps its
  // ReadSection open until Process returns. A fault is logged and answers kOk, whereas an error or
  // an unknown id answers kFalse.
  return componentEntry("BridgeAudioProcess", id, kFalse, kOk,
                        [&](componentWrapper& w) { return toResult(w.component->Process(data)); });
}

uint32_t BridgeAudioGetTailSamples(uint64_t id) {
  return componentEntry("BridgeAudioGetTailSamples", id, uint32_t{0}, uint32_t{0},
                        [&](componentWrapper& w) { return w.component->GetTailSamples(); });
}

int32_t BridgeEditControllerGetParameterCount(uint64_t id) {
  return componentEntry("BridgeEditControllerGetParameterCount", id, int32_t{0}, int32_t{0},
                        [&](componentWrapper& w) { return w.component->GetParameterCount(); });
}

// An unknown id hands the input back unconverted, while a fault gives 0.0: for value 0.5 the host
// gets 0.5 in the first case and 0.0 in the second.
double BridgeEditControllerNormalizedParamToPlain(uint64_t id, uint32_t param, double value) {
  return componentEntry("BridgeEditControllerNormalizedParamToPlain", id, value, 0.0,
                        [&](componentWrapper& w) { return w.component->NormalizedParamToPlain(param, value); });
}

// Same fallbacks as the opposite conversion above: the input itself for an unknown id, 0.0 after a
// fault.
double BridgeEditControllerPlainParamToNormalized(uint64_t id, uint32_t param, double value) {
  return componentEntry("BridgeEditControllerPlainParamToNormalized", id, value, 0.0,
                        [&](componentWrapper& w) { return w.component->PlainParamToNormalized(param, value); });
}

// There is no error channel, so 0.0 may also mean an unknown id or a fault.
double BridgeEditControllerGetParamNormalized(uint64_t id, uint32_t param) {
  return componentEntry("BridgeEditControllerGetParamNormalized", id, 0.0, 0.0,
                        [&](componentWrapper& w) { return w.component->GetParamNormalized(param); });
}

tresult BridgeEditControllerSetParamNormalized(uint64_t id, uint32_t param, double value) {
  return componentEntry("BridgeEditControllerSetParamNormalized", id, kFalse, kFalse, [&](componentWrapper& w) {
    // The value is forwarded as the host sent it; no range check or clamping happens at this
    // level.
    return toResult(w.component->SetParamNormalized(param, value));
  });
}

}  // extern "C"
