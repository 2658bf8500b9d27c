// Edit-controller, MIDI-mapping, factory-program and state entries.
#include <cstring>
#include <mutex>

#include "base/utf16.h"
#include "vst3/component/component_handler.h"
#include "vst3/component/component_state.h"
#include "vst3/bridge/bridge.h"
#include "vst3/bridge/entry_frame.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/unit_info.h"

using namespace corvex;
using namespace corvex::bridge;

extern "C" {

tresult BridgeEditControllerGetParameterInfo(uint64_t id, int32_t index, vst3::ParameterInfo* info) {
  return componentEntry("BridgeEditControllerGetParameterInfo", id, kFalse, kFalse,
                        [&](componentWrapper& w) -> tresult {
                          Result<ParameterInfoRecord> r = w.component->GetParameterInfo(index);
                          // Both checks come before the first write, so a failed query leaves the
                          // host's record exactly as it was.
                          if (r.err || info == nullptr) return kFalse;
                          info->id = r.value.id;
                          // The three text fields are passed without a length, unlike string128 in
                          // the next entry, which is a bare pointer and needs its 128 stated.
                          putUTF16(info->title, r.value.title);
                          putUTF16(info->shortTitle, r.value.shortTitle);
                          putUTF16(info->units, r.value.units);
                          info->stepCount = r.value.stepCount;
                          info->defaultNormalizedValue = r.value.defaultNormalizedValue;
                          info->unitId = r.value.unitId;
                          info->flags = r.value.flags;
                          return kOk;
                        });
}

tresult BridgeEditControllerGetParamStringByValue(uint64_t id, uint32_t param, double value, char16_t* string128) {
  return componentEntry("BridgeEditControllerGetParamStringByValue", id, kFalse, kFalse,
                        [&](componentWrapper& w) -> tresult {
                          Result<std::string> r = w.component->GetParamStringByValue(param, value);
                          // Leaving before the copy keeps the host's buffer unchanged when the
                          // parameter or value cannot be formatted.
                          if (r.err) return kFalse;
                          putUTF16(string128, 128, r.value);  // a null string is tolerated
                          return kOk;
                        });
}

tresult BridgeEditControllerGetParamValueByString(uint64_t id, uint32_t param, char16_t* text, double* value) {
  return componentEntry("BridgeEditControllerGetParamValueByString", id, kFalse, kFalse,
                        [&](componentWrapper& w) -> tresult {
                          // Checked before parsing, since a result without a place to store it
                          // could not be reported as kOk.
                          if (value == nullptr) return kFalse;
                          // A null text counts as empty; at most 128 units are read.
                          Result<double> r = w.component->GetParamValueByString(param, takeUTF16(text, 128));
                          // Text that does not parse leaves the host's value untouched.
                          if (r.err) return kFalse;
                          *value = r.value;
                          return kOk;
                        });
}

// A null handler is not refused: it goes to setComponentHandler like any other. For a known id the
// answer is kOk unless a fault is stopped.
tresult BridgeEditControllerSetComponentHandler(uint64_t id, void* handler) {
  return componentEntry("BridgeEditControllerSetComponentHandler", id, kFalse, kFalse,
                        [&](componentWrapper& w) -> tresult {
                          // The trace records only whether a handler was given, 1 or 0, and not
                          // the pointer itself.
                          w.traceHostCall("IEditController.setComponentHandler", handler ? 1 : 0);
                          setComponentHandler(w, handler);
                          return kOk;
                        });
}

tresult BridgeComponentSetState(uint64_t id, void* stream) {
  // componentSetState already returns a tresult, so its answer reaches the host as it is, without
  // toResult.
  return componentEntry("BridgeComponentSetState", id, kFalse, kFalse,
                        [&](componentWrapper& w) { return componentSetState(w, stream); });
}

tresult BridgeComponentGetState(uint64_t id, void* stream) {
  return componentEntry("BridgeComponentGetState", id, kFalse, kFalse,
                        [&](componentWrapper& w) { return componentGetState(w, stream); });
}

// Component and controller share the parameters: the controller applies the
// component's blob again.
tresult BridgeEditControllerSetComponentState(uint64_t id, void* stream) {
  return componentEntry("BridgeEditControllerSetComponentState", id, kFalse, kFalse, [&](componentWrapper& w) {
    // The trace is the only difference from BridgeComponentSetState, and it tells the two host
    // calls apart. It comes first, so the call is noted even if applying the blob then fails.
    w.traceHostCall("IEditController.setComponentState", 0);
    return componentSetState(w, stream);
  });
}

// The controller's state is the editor's own state when the processor keeps
// one, otherwise the component blob itself.
tresult BridgeEditControllerSetState(uint64_t id, void* stream) {
  return componentEntry("BridgeEditControllerSetState", id, kFalse, kFalse, [&](componentWrapper& w) {
    w.traceHostCall("IEditController.setState", 0);
    return controllerSetState(w, stream);
  });
}

// Must stay the counterpart of BridgeEditControllerSetState: both go through the controller pair
// of functions, so what is written here is what that entry has to accept.
tresult BridgeEditControllerGetState(uint64_t id, void* stream) {
  return componentEntry("BridgeEditControllerGetState", id, kFalse, kFalse, [&](componentWrapper& w) {
    w.traceHostCall("IEditController.getState", 0);
    return controllerGetState(w, stream);
  });
}

int32_t BridgeHasMIDIControllerMapping(uint64_t id) {
  // A 0 covers an unknown id and a fault too, so in those cases the host sees a component without
  // a mapping.
  return componentEntry("BridgeHasMIDIControllerMapping", id, int32_t{0}, int32_t{0},
                        [](componentWrapper& w) -> int32_t { return w.component->HasMIDIControllerMapping() ? 1 : 0; });
}

tresult BridgeGetMIDIControllerAssignment(uint64_t id, int32_t busIndex, int16_t channel, int16_t controller,
                                          uint32_t* param) {
  // Refused ahead of componentEntry, so a null pointer costs neither the start-up wait nor the id
  // lookup.
  if (param == nullptr) return kFalse;
  return componentEntry("BridgeGetMIDIControllerAssignment", id, kFalse, kFalse, [&](componentWrapper& w) -> tresult {
    // Bus, channel and controller numbers are not range-checked here; the component has to reject
    // bad ones through r.err.
    Result<uint32_t> r = w.component->GetMIDIControllerAssignment(busIndex, channel, controller);
    if (r.err) return kFalse;  // the host's word stays untouched
    *param = r.value;
    return kOk;
  });
}

int32_t BridgeFactoryProgramListCount(uint64_t id) {
  return componentEntry("BridgeFactoryProgramListCount", id, int32_t{0}, int32_t{0},
                        [](componentWrapper& w) { return w.component->FactoryProgramListCount(); });
}

tresult BridgeFactoryProgramListInfo(uint64_t id, vst3::ProgramListInfo* info) {
  return componentEntry("BridgeFactoryProgramListInfo", id, kFalse, kFalse, [&](componentWrapper& w) -> tresult {
    // Tested before the query, unlike in BridgeEditControllerGetParameterInfo, where the component
    // is asked first.
    if (info == nullptr) return kFalse;
    Result<ProgramListRecord> r = w.component->FactoryProgramListInfo();
    if (r.err) return kFalse;
    // Clearing the whole record means that no old host bytes remain in it, whatever the
    // assignments below leave unwritten. It happens only after the error check, so a failure
    // changes nothing.
    std::memset(info, 0, sizeof *info);
    info->id = r.value.id;
    putUTF16(info->name, r.value.name);
    info->programCount = r.value.programCount;
    return kOk;
  });
}

tresult BridgeFactoryProgramName(uint64_t id, int32_t listId, int32_t index, char16_t* string128) {
  return componentEntry("BridgeFactoryProgramName", id, kFalse, kFalse, [&](componentWrapper& w) -> tresult {
    // A missing buffer is an error here, whereas BridgeEditControllerGetParamStringByValue accepts
    // one and still answers kOk.
    if (string128 == nullptr) return kFalse;
    Result<std::string> r = w.component->FactoryProgramName(listId, index);
    if (r.err) return kFalse;
    // The limit counts char16_t units, not bytes, and has to be passed because the pointer carries
    // no length.
    putUTF16(string128, 128, r.value);
    return kOk;
  });
}

}  // extern "C"
