// IEditController with ParameterInfo, and the host's IComponentHandler and
// IComponentHandler2 that a controller reports edits to.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

struct IBStream;
struct IPlugView;

// All 32 bits set; being reserved for no parameter, it cannot serve as the id of a real one.
inline constexpr ParamID kNoParamId = 0xFFFFFFFF;

// ParameterInfo::flags
inline constexpr int32_t kCanAutomate = 1;
// The flags are single bits and combine: a read-only list is 2 + 8 = 10.
inline constexpr int32_t kIsReadOnly = 2;
inline constexpr int32_t kIsWrapAround = 4;
inline constexpr int32_t kIsList = 8;
inline constexpr int32_t kIsHidden = 16;
// This and kIsBypass are bits 15 and 16, not the next after kIsHidden (bit 4); the gap is part of
// the values and cannot be closed.
inline constexpr int32_t kIsProgramChange = 0x8000;
inline constexpr int32_t kIsBypass = 0x10000;

// The id and three 256-byte strings end at 772, and stepCount brings the double to 776, already a
// multiple of 8, so there is no padding: 776 + 8 + 4 + 4 = 792.
struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // Counts steps, not values: 1 is a two-state switch, and 3 gives four values, at 0, 1/3, 2/3 and
  // 1 normalized.
  int32_t stepCount;  // 0: continuous
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32_t flags;
};
static_assert(sizeof(ParameterInfo) == 792);
static_assert(offsetof(ParameterInfo, id) == 0);
static_assert(offsetof(ParameterInfo, title) == 4);
static_assert(offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516);
static_assert(offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) == 784);
static_assert(offsetof(ParameterInfo, flags) == 788);

// IComponentHandler::restartComponent flags
inline constexpr int32_t kReloadComponent = 1;
// Flags can be joined in one restartComponent call: 2 + 8 = 10 reports changed buses and latency
// together.
inline constexpr int32_t kIoChanged = 2;
inline constexpr int32_t kLatencyChanged = 8;

// Implemented by the host and called by the controller. An edit is one beginEdit, then performEdit
// calls, then one endEdit, with the same id throughout, which lets the host treat a gesture as a
// unit.
struct IComponentHandlerVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*beginEdit)(void* self, ParamID id);
  tresult (*performEdit)(void* self, ParamID id, ParamValue valueNormalized);
  tresult (*endEdit)(void* self, ParamID id);
  tresult (*restartComponent)(void* self, int32_t flags);
};
static_assert(offsetof(IComponentHandlerVtbl, beginEdit) == 3 * sizeof(void*));
static_assert(offsetof(IComponentHandlerVtbl, performEdit) == 4 * sizeof(void*));
static_assert(offsetof(IComponentHandlerVtbl, endEdit) == 5 * sizeof(void*));
static_assert(offsetof(IComponentHandlerVtbl, restartComponent) == 6 * sizeof(void*));
static_assert(sizeof(IComponentHandlerVtbl) == 7 * sizeof(void*));

struct IComponentHandler {
  const IComponentHandlerVtbl* vtbl;
};

// A separate interface rather than more slots in IComponentHandlerVtbl: a host may lack it, so it
// is asked for through queryInterface.
struct IComponentHandler2Vtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*setDirty)(void* self, TBool state);
  tresult (*requestOpenEditor)(void* self, FIDString name);
  // Paired with finishGroupEdit: edits of several parameters between the two belong together.
  tresult (*startGroupEdit)(void* self);
  tresult (*finishGroupEdit)(void* self);
};
static_assert(offsetof(IComponentHandler2Vtbl, setDirty) == 3 * sizeof(void*));
static_assert(offsetof(IComponentHandler2Vtbl, requestOpenEditor) == 4 * sizeof(void*));
static_assert(offsetof(IComponentHandler2Vtbl, startGroupEdit) == 5 * sizeof(void*));
static_assert(offsetof(IComponentHandler2Vtbl, finishGroupEdit) == 6 * sizeof(void*));
static_assert(sizeof(IComponentHandler2Vtbl) == 7 * sizeof(void*));

struct IComponentHandler2 {
  const IComponentHandler2Vtbl* vtbl;
};

struct IEditControllerVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  // IPluginBase
  tresult (*initialize)(void* self, FUnknown* context);
  tresult (*terminate)(void* self);
  // IEditController
  tresult (*setComponentState)(void* self, IBStream* state);
  // Takes the controller's own state, while setComponentState takes the state saved by the
  // component.
  tresult (*setState)(void* self, IBStream* state);
  tresult (*getState)(void* self, IBStream* state);
  int32_t (*getParameterCount)(void* self);
  tresult (*getParameterInfo)(void* self, int32_t paramIndex, ParameterInfo* info);
  // No buffer length is passed: the caller provides room for 128 characters, and the text with its
  // terminator must fit.
  tresult (*getParamStringByValue)(void* self, ParamID id, ParamValue valueNormalized,
                                   char16* string /* String128 out */);
  tresult (*getParamValueByString)(void* self, ParamID id, char16* string,
                                   ParamValue* valueNormalized);
  // This and the next two return the value itself, so unlike the tresult functions they have no
  // way to report an unknown id.
  ParamValue (*normalizedParamToPlain)(void* self, ParamID id, ParamValue valueNormalized);
  ParamValue (*plainParamToNormalized)(void* self, ParamID id, ParamValue plainValue);
  ParamValue (*getParamNormalized)(void* self, ParamID id);
  tresult (*setParamNormalized)(void* self, ParamID id, ParamValue value);
  tresult (*setComponentHandler)(void* self, IComponentHandler* handler);
  // Returns the view itself, null when there is none for that name; the caller owns the reference.
  IPlugView* (*createView)(void* self, FIDString name);
};
static_assert(offsetof(IEditControllerVtbl, initialize) == 3 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, terminate) == 4 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, setComponentState) == 5 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, setState) == 6 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, getState) == 7 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, getParameterCount) == 8 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, getParameterInfo) == 9 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, getParamStringByValue) == 10 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, getParamValueByString) == 11 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, normalizedParamToPlain) == 12 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, plainParamToNormalized) == 13 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, getParamNormalized) == 14 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, setParamNormalized) == 15 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, setComponentHandler) == 16 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, createView) == 17 * sizeof(void*));
// Three FUnknown slots, two from IPluginBase and 13 of its own make 18.
static_assert(sizeof(IEditControllerVtbl) == 18 * sizeof(void*));

struct IEditController {
  const IEditControllerVtbl* vtbl;
};

}  // namespace vst3
