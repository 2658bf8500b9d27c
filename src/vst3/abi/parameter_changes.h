// IParameterChanges and IParamValueQueue: sample-accurate automation passed
// with each process call.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

// Automation is exposed as a list of queues, one per changed parameter, each holding points in
// time. A reader walks getParameterCount and getParameterData, then getPointCount and getPoint on
// each queue; a writer gets a queue from addParameterData and fills it with addPoint.
struct IParamValueQueueVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  ParamID (*getParameterId)(void* self);
  int32_t (*getPointCount)(void* self);
  // The offset counts samples from the start of the current process block, and the value is
  // normalized to 0 through 1.
  tresult (*getPoint)(void* self, int32_t index, int32_t* sampleOffset, ParamValue* value);
  tresult (*addPoint)(void* self, int32_t sampleOffset, ParamValue value, int32_t* index);
};
static_assert(offsetof(IParamValueQueueVtbl, getParameterId) == 3 * sizeof(void*));
static_assert(offsetof(IParamValueQueueVtbl, getPointCount) == 4 * sizeof(void*));
static_assert(offsetof(IParamValueQueueVtbl, getPoint) == 5 * sizeof(void*));
static_assert(offsetof(IParamValueQueueVtbl, addPoint) == 6 * sizeof(void*));
static_assert(sizeof(IParamValueQueueVtbl) == 7 * sizeof(void*));

struct IParamValueQueue {
  const IParamValueQueueVtbl* vtbl;
};

struct IParameterChangesVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  int32_t (*getParameterCount)(void* self);
  // The queue is the return value itself, so null is the only failure signal this signature
  // leaves.
  IParamValueQueue* (*getParameterData)(void* self, int32_t index);
  // The id is passed by pointer as input, while index receives the queue's position.
  IParamValueQueue* (*addParameterData)(void* self, const ParamID* id, int32_t* index);
};
static_assert(offsetof(IParameterChangesVtbl, getParameterCount) == 3 * sizeof(void*));
static_assert(offsetof(IParameterChangesVtbl, getParameterData) == 4 * sizeof(void*));
static_assert(offsetof(IParameterChangesVtbl, addParameterData) == 5 * sizeof(void*));
static_assert(sizeof(IParameterChangesVtbl) == 6 * sizeof(void*));

struct IParameterChanges {
  const IParameterChangesVtbl* vtbl;
};

}  // namespace vst3
