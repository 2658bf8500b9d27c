// FUnknown: the three slots every interface table starts with.
#pragma once

#include "vst3/abi/types.h"

namespace vst3 {

using QueryInterfaceFn = tresult (*)(void* self, const uint8_t* iid, void** obj);
using AddRefFn = uint32_t (*)(void* self);
using ReleaseFn = uint32_t (*)(void* self);

struct FUnknownVtbl {
  QueryInterfaceFn queryInterface;  // slot 0
  AddRefFn addRef;                  // slot 1
  ReleaseFn release;                // slot 2
};

// Any interface pointer: a record whose first field is its table.
struct FUnknown {
  const FUnknownVtbl* vtbl;
};

static_assert(sizeof(FUnknownVtbl) == 3 * sizeof(void*));
static_assert(offsetof(FUnknownVtbl, release) == 2 * sizeof(void*));

// Calls on any interface pointer through its first three slots.
inline tresult queryInterface(void* obj, const Uid& iid, void** out) {
  return static_cast<FUnknown*>(obj)->vtbl->queryInterface(obj, iid.bytes, out);
}
inline uint32_t addRef(void* obj) { return static_cast<FUnknown*>(obj)->vtbl->addRef(obj); }
inline uint32_t release(void* obj) { return static_cast<FUnknown*>(obj)->vtbl->release(obj); }

}  // namespace vst3
