// IConnectionPoint: how a host joins a component to its separate edit
// controller so the two can message each other.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

struct IConnectionPointVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*connect)(void* self, void* other /* IConnectionPoint */);
  tresult (*disconnect)(void* self, void* other /* IConnectionPoint */);
  tresult (*notify)(void* self, void* message /* IMessage */);
};
static_assert(offsetof(IConnectionPointVtbl, connect) == 3 * sizeof(void*));
static_assert(offsetof(IConnectionPointVtbl, disconnect) == 4 * sizeof(void*));
static_assert(offsetof(IConnectionPointVtbl, notify) == 5 * sizeof(void*));
static_assert(sizeof(IConnectionPointVtbl) == 6 * sizeof(void*));

struct IConnectionPoint {
  const IConnectionPointVtbl* vtbl;
};

}  // namespace vst3
