// IPluginFactory and its records.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

struct PFactoryInfo {
  char vendor[64];
  char url[256];
  char email[128];
  int32_t flags;
};
inline constexpr int32_t kUnicode = 16;  // PFactoryInfo::flags
static_assert(sizeof(PFactoryInfo) == 452);
static_assert(offsetof(PFactoryInfo, vendor) == 0);
static_assert(offsetof(PFactoryInfo, url) == 64);
static_assert(offsetof(PFactoryInfo, email) == 320);
static_assert(offsetof(PFactoryInfo, flags) == 448);

struct PClassInfo {
  uint8_t cid[16];
  int32_t cardinality;
  char category[32];
  char name[64];
};
inline constexpr int32_t kManyInstances = 0x7FFFFFFF;
static_assert(sizeof(PClassInfo) == 116);
static_assert(offsetof(PClassInfo, cid) == 0);
static_assert(offsetof(PClassInfo, cardinality) == 16);
static_assert(offsetof(PClassInfo, category) == 20);
static_assert(offsetof(PClassInfo, name) == 52);

struct IPluginFactoryVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
  int32_t (*countClasses)(void* self);
  tresult (*getClassInfo)(void* self, int32_t index, PClassInfo* info);
  tresult (*createInstance)(void* self, FIDString cid, FIDString iid, void** obj);
};
static_assert(offsetof(IPluginFactoryVtbl, getFactoryInfo) == 3 * sizeof(void*));
static_assert(offsetof(IPluginFactoryVtbl, createInstance) == 6 * sizeof(void*));
static_assert(sizeof(IPluginFactoryVtbl) == 7 * sizeof(void*));

struct IPluginFactory {
  const IPluginFactoryVtbl* vtbl;
};

// Module entry points (Linux names; macOS uses bundleEntry/bundleExit).
using GetPluginFactoryFn = IPluginFactory* (*)();
using ModuleEntryFn = bool (*)(void* libraryHandle);
using ModuleExitFn = bool (*)();

}  // namespace vst3
