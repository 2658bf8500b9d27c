// IPluginBase: initialize/terminate, the first two slots after FUnknown's
// in IComponent and IEditController.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

struct IPluginBaseVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*initialize)(void* self, FUnknown* context);
  tresult (*terminate)(void* self);
};
static_assert(offsetof(IPluginBaseVtbl, initialize) == 3 * sizeof(void*));
static_assert(offsetof(IPluginBaseVtbl, terminate) == 4 * sizeof(void*));
static_assert(sizeof(IPluginBaseVtbl) == 5 * sizeof(void*));

struct IPluginBase {
  const IPluginBaseVtbl* vtbl;
};

}  // namespace vst3
