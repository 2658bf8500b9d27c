// The bridge: flat functions the interface layer calls, one per host
// operation that needs the framework.
//
// Every function waits for module start-up, contains faults (fault.h) and,
// for component entries, resolves the handle id first: an id that names no
// component gives the entry's "unknown id" result without any other effect.
// Host pointers pass through unchanged; results are written through them.
// Framework errors become kResultFalse; no error text reaches the host.
#pragma once

#include <cstdint>

#include "vst3/abi/types.h"

namespace vst3 {
struct BusInfo;
struct ProcessSetup;
struct ProcessData;
struct ParameterInfo;
struct ProgramListInfo;
struct ViewRect;
}  // namespace vst3

extern "C" {

using vst3::tresult;

// Factory [any thread]
void BridgeGetFactoryInfo(char* vendor, char* url, char* email, int32_t* flags);
int32_t BridgeCountClasses();
tresult BridgeGetClassInfo(int32_t index, uint8_t* cid, int32_t* cardinality, char* category, char* name);
void* BridgeCreateInstance(const uint8_t* cid);

// Component object [main thread unless noted]
void BridgeReleaseComponent(uint64_t id);
tresult BridgeComponentInitialize(uint64_t id, void* hostContext);
tresult BridgeComponentTerminate(uint64_t id);
tresult BridgeComponentSetIoMode(uint64_t id, int32_t mode);
int32_t BridgeComponentGetBusCount(uint64_t id, int32_t mediaType, int32_t direction);
tresult BridgeComponentGetBusInfo(uint64_t id, int32_t mediaType, int32_t direction, int32_t index, vst3::BusInfo* info);
tresult BridgeComponentActivateBus(uint64_t id, int32_t mediaType, int32_t direction, int32_t index, bool state);
tresult BridgeComponentSetActive(uint64_t id, bool state);
tresult BridgeComponentSetState(uint64_t id, void* stream);
tresult BridgeComponentGetState(uint64_t id, void* stream);

// Audio processor [process: audio thread]
tresult BridgeAudioSetBusArrangements(uint64_t id, uint64_t* inputs, int32_t numIns, uint64_t* outputs, int32_t numOuts);
tresult BridgeAudioGetBusArrangement(uint64_t id, int32_t direction, int32_t index, uint64_t* arrangement);
tresult BridgeAudioCanProcessSampleSize(uint64_t id, int32_t symbolicSampleSize);
uint32_t BridgeAudioGetLatencySamples(uint64_t id);
tresult BridgeAudioSetupProcessing(uint64_t id, vst3::ProcessSetup* setup);
tresult BridgeAudioSetProcessing(uint64_t id, bool state);
tresult BridgeAudioProcess(uint64_t id, vst3::ProcessData* data);
uint32_t BridgeAudioGetTailSamples(uint64_t id);

// Edit controller [main thread]
tresult BridgeEditControllerSetComponentState(uint64_t id, void* stream);
tresult BridgeEditControllerSetState(uint64_t id, void* stream);
tresult BridgeEditControllerGetState(uint64_t id, void* stream);
int32_t BridgeEditControllerGetParameterCount(uint64_t id);
tresult BridgeEditControllerGetParameterInfo(uint64_t id, int32_t index, vst3::ParameterInfo* info);
tresult BridgeEditControllerGetParamStringByValue(uint64_t id, uint32_t param, double value, char16_t* string128);
tresult BridgeEditControllerGetParamValueByString(uint64_t id, uint32_t param, char16_t* text, double* value);
double BridgeEditControllerNormalizedParamToPlain(uint64_t id, uint32_t param, double value);
double BridgeEditControllerPlainParamToNormalized(uint64_t id, uint32_t param, double value);
double BridgeEditControllerGetParamNormalized(uint64_t id, uint32_t param);
tresult BridgeEditControllerSetParamNormalized(uint64_t id, uint32_t param, double value);
tresult BridgeEditControllerSetComponentHandler(uint64_t id, void* handler);
uint64_t BridgeEditControllerCreateView(uint64_t id, void* view, uint8_t* supportsScaling);

// MIDI mapping and factory programs [main thread]
int32_t BridgeHasMIDIControllerMapping(uint64_t id);
tresult BridgeGetMIDIControllerAssignment(uint64_t id, int32_t busIndex, int16_t channel, int16_t controller, uint32_t* param);
int32_t BridgeFactoryProgramListCount(uint64_t id);
tresult BridgeFactoryProgramListInfo(uint64_t id, vst3::ProgramListInfo* info);
tresult BridgeFactoryProgramName(uint64_t id, int32_t listId, int32_t index, char16_t* string128);

// Plug views, named by view handle [main thread]
// The last release: 1 when the bridge takes the view object over (it calls
// iface::finishPlugView once no view call is in progress). [any thread]
int32_t BridgePlugViewDestroy(uint64_t view);
tresult BridgePlugViewSupportsPlatform(uint64_t view, const char* type);
tresult BridgePlugViewAttach(uint64_t view, void* parent, const char* type);
tresult BridgePlugViewRemove(uint64_t view);
tresult BridgePlugViewGetSize(uint64_t view, vst3::ViewRect* rect);
tresult BridgePlugViewResize(uint64_t view, vst3::ViewRect* rect);
tresult BridgePlugViewCanResize(uint64_t view);
tresult BridgePlugViewConstrainSize(uint64_t view, vst3::ViewRect* rect);
void BridgePlugViewTimerTick(uint64_t timer);
tresult BridgePlugViewWheel(uint64_t view, float distance);
tresult BridgePlugViewKey(uint64_t view, char16_t key, int16_t keyCode, int16_t modifiers, bool down);
tresult BridgePlugViewFocus(uint64_t view, bool state);
tresult BridgePlugViewScale(uint64_t view, float factor);

}  // extern "C"
