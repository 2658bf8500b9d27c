// IComponent and its bus records.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

struct IBStream;

// MediaType
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
// BusDirection
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
// BusInfo::busType
inline constexpr int32_t kMain = 0;
inline constexpr int32_t kAux = 1;
// BusInfo::flags
inline constexpr uint32_t kDefaultActive = 1;

// No padding: three 4-byte fields end at 12, the 256-byte name ends at 268, and two more 4-byte
// fields give 276.
struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  int32_t channelCount;
  String128 name;
  int32_t busType;
  uint32_t flags;
};
static_assert(sizeof(BusInfo) == 276);
static_assert(offsetof(BusInfo, mediaType) == 0);
static_assert(offsetof(BusInfo, direction) == 4);
static_assert(offsetof(BusInfo, channelCount) == 8);
static_assert(offsetof(BusInfo, name) == 12);
static_assert(offsetof(BusInfo, busType) == 268);
static_assert(offsetof(BusInfo, flags) == 272);

struct RoutingInfo {
  MediaType mediaType;
  int32_t busIndex;
  int32_t channel;
};
static_assert(sizeof(RoutingInfo) == 12);
static_assert(offsetof(RoutingInfo, mediaType) == 0);
static_assert(offsetof(RoutingInfo, busIndex) == 4);
static_assert(offsetof(RoutingInfo, channel) == 8);

// The five slots up to terminate match IEditControllerVtbl; from slot 5 the tables differ, and
// setState is slot 12 here but 6 there. A table must therefore be called only through its own
// interface type.
struct IComponentVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  // IPluginBase
  tresult (*initialize)(void* self, FUnknown* context);
  tresult (*terminate)(void* self);
  // IComponent
  tresult (*getControllerClassId)(void* self, uint8_t* classId /* 16 bytes out */);
  tresult (*setIoMode)(void* self, IoMode mode);
  // Valid indexes for the bus functions run from 0 to this count minus 1, counted separately for
  // each media type and direction.
  int32_t (*getBusCount)(void* self, MediaType type, BusDirection dir);
  tresult (*getBusInfo)(void* self, MediaType type, BusDirection dir, int32_t index, BusInfo* bus);
  tresult (*getRoutingInfo)(void* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
  // state switches the one bus on or off, whereas setActive switches the whole component.
  tresult (*activateBus)(void* self, MediaType type, BusDirection dir, int32_t index, TBool state);
  tresult (*setActive)(void* self, TBool state);
  tresult (*setState)(void* self, IBStream* state);
  tresult (*getState)(void* self, IBStream* state);
};
// terminate has no assert of its own, but with initialize at slot 3 and getControllerClassId at 5
// it can only be slot 4.
static_assert(offsetof(IComponentVtbl, initialize) == 3 * sizeof(void*));
static_assert(offsetof(IComponentVtbl, getControllerClassId) == 5 * sizeof(void*));
static_assert(offsetof(IComponentVtbl, setIoMode) == 6 * sizeof(void*));
static_assert(offsetof(IComponentVtbl, getBusCount) == 7 * sizeof(void*));
static_assert(offsetof(IComponentVtbl, getBusInfo) == 8 * sizeof(void*));
static_assert(offsetof(IComponentVtbl, getRoutingInfo) == 9 * sizeof(void*));
static_assert(offsetof(IComponentVtbl, activateBus) == 10 * sizeof(void*));
static_assert(offsetof(IComponentVtbl, setActive) == 11 * sizeof(void*));
static_assert(offsetof(IComponentVtbl, setState) == 12 * sizeof(void*));
static_assert(offsetof(IComponentVtbl, getState) == 13 * sizeof(void*));
// Catches a function appended at the end, which would leave the offsets above unchanged.
static_assert(sizeof(IComponentVtbl) == 14 * sizeof(void*));

struct IComponent {
  const IComponentVtbl* vtbl;
};

}  // namespace vst3
