// Entries that exchange records with the host: bus information, bus
// arrangements and processing setup.
#include <vector>

#include "base/utf16.h"
#include "vst3/bridge/bridge.h"
#include "vst3/component/component_handler.h"
#include "vst3/bridge/entry_frame.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"

using namespace corvex;
using namespace corvex::bridge;

extern "C" {

tresult BridgeComponentGetBusInfo(uint64_t id, int32_t mediaType, int32_t direction, int32_t index,
                                  vst3::BusInfo* info) {
  return componentEntry("BridgeComponentGetBusInfo", id, kFalse, kFalse, [&](componentWrapper& w) -> tresult {
    Result<BusInfoRecord> r = w.component->GetBusInfo(mediaType, direction, index);
    if (r.err || info == nullptr) return kFalse;
    info->mediaType = r.value.mediaType;
    info->direction = r.value.direction;
    info->channelCount = r.value.channelCount;
    putUTF16(info->name, r.value.name);
    info->busType = r.value.busType;
    info->flags = r.value.flags;
    return kOk;
  });
}

tresult BridgeAudioSetBusArrangements(uint64_t id, uint64_t* inputs, int32_t numIns, uint64_t* outputs,
                                      int32_t numOuts) {
  return componentEntry("BridgeAudioSetBusArrangements", id, kFalse, kFalse, [&](componentWrapper& w) -> tresult {
    if (numIns < 0 || numOuts < 0) return kFalse;
    if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr)) return kFalse;
    std::vector<uint64_t> in, out;
    if (numIns > 0) in.assign(inputs, inputs + numIns);
    if (numOuts > 0) out.assign(outputs, outputs + numOuts);
    return toResult(w.component->SetBusArrangements(in, out));
  });
}

tresult BridgeAudioSetupProcessing(uint64_t id, vst3::ProcessSetup* setup) {
  tresult result =
      componentEntry("BridgeAudioSetupProcessing", id, kFalse, kFalse, [&](componentWrapper& w) -> tresult {
        if (setup == nullptr) return kFalse;
        ProcessSetupRecord record{setup->processMode, setup->symbolicSampleSize, setup->maxSamplesPerBlock,
                                  setup->sampleRate};
        heldNotifications held(w);  // the processor's setup runs under the component lock
        return toResult(w.component->SetupProcessing(record));
      });
  // The replaced context goes as soon as no process call can hold it, not
  // only at the next instance creation or release.
  reclaim();
  return result;
}

}  // extern "C"
