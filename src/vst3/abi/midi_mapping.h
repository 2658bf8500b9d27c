// IMidiMapping: which parameter a MIDI controller of an event bus drives.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

struct IMidiMappingVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*getMidiControllerAssignment)(void* self, int32_t busIndex, int16_t channel,
                                         int16_t midiControllerNumber, ParamID* id);
};
static_assert(offsetof(IMidiMappingVtbl, getMidiControllerAssignment) == 3 * sizeof(void*));
static_assert(sizeof(IMidiMappingVtbl) == 4 * sizeof(void*));

struct IMidiMapping {
  const IMidiMappingVtbl* vtbl;
};

}  // namespace vst3
