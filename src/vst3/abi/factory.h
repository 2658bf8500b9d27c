// IPluginFactory and its records.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

// These records and function tables let a host enumerate the classes in a plug-in module and
// create instances of them. A GetPluginFactoryFn entry point yields an IPluginFactory. The host
// reads countClasses, fetches one record per index with getClassInfo, then passes the chosen
// record's cid to createInstance. Versions 2 and 3 append slots to the same table and are reached
// through queryInterface, so a caller must obtain the newer interface before touching those slots.
// Records cross a binary boundary, which is why their sizes and offsets are pinned by assertions.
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
  // Holds kManyInstances when the number of instances is not limited.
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

// Slot order is the contract: the caller finds a function by its position, so reordering or
// inserting members would make existing binaries call the wrong one.
struct IPluginFactoryVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
  int32_t (*countClasses)(void* self);
  tresult (*getClassInfo)(void* self, int32_t index, PClassInfo* info);
  // cid and iid are typed as strings but carry 16 raw identifier bytes. They may contain zeros, as
  // kIPluginFactory2IID does, so string functions must not be used on them.
  tresult (*createInstance)(void* self, FIDString cid, FIDString iid, void** obj);
};
static_assert(offsetof(IPluginFactoryVtbl, getFactoryInfo) == 3 * sizeof(void*));
static_assert(offsetof(IPluginFactoryVtbl, createInstance) == 6 * sizeof(void*));
static_assert(sizeof(IPluginFactoryVtbl) == 7 * sizeof(void*));

struct IPluginFactory {
  const IPluginFactoryVtbl* vtbl;
};

// IPluginFactory2's class record: PClassInfo's fields, then the class
// flags, the sub-categories ("Fx|Delay"), the class's vendor, version and
// the SDK version it was built with.
struct PClassInfo2 {
  uint8_t cid[16];
  int32_t cardinality;
  char category[32];
  char name[64];
  // Starts at 116, exactly where PClassInfo ends, so the shared prefix has the same layout in both
  // records.
  uint32_t classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};
inline constexpr uint32_t kDistributable = 1;        // PClassInfo2::classFlags
inline constexpr uint32_t kSimpleModeSupported = 2;  // PClassInfo2::classFlags
static_assert(sizeof(PClassInfo2) == 440);
static_assert(offsetof(PClassInfo2, cid) == 0);
static_assert(offsetof(PClassInfo2, cardinality) == 16);
static_assert(offsetof(PClassInfo2, category) == 20);
static_assert(offsetof(PClassInfo2, name) == 52);
static_assert(offsetof(PClassInfo2, classFlags) == 116);
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248);
static_assert(offsetof(PClassInfo2, version) == 312);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376);

// IPluginFactory3's class record: PClassInfo2 with the name, vendor and
// versions in UTF-16.
struct PClassInfoW {
  uint8_t cid[16];
  int32_t cardinality;
  char category[32];
  // 64 UTF-16 units take 128 bytes, so classFlags moves from 116 in PClassInfo2 to 180 here. The
  // two records cannot be cast to each other beyond this point.
  char16 name[64];
  uint32_t classFlags;
  char subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};
static_assert(sizeof(PClassInfoW) == 696);
static_assert(offsetof(PClassInfoW, cid) == 0);
static_assert(offsetof(PClassInfoW, cardinality) == 16);
static_assert(offsetof(PClassInfoW, category) == 20);
static_assert(offsetof(PClassInfoW, name) == 52);
static_assert(offsetof(PClassInfoW, classFlags) == 180);
static_assert(offsetof(PClassInfoW, subCategories) == 184);
static_assert(offsetof(PClassInfoW, vendor) == 312);
static_assert(offsetof(PClassInfoW, version) == 440);
static_assert(offsetof(PClassInfoW, sdkVersion) == 568);

// IPluginFactory2: IPluginFactory's slots, then getClassInfo2.
struct IPluginFactory2Vtbl {
  // Embedding the older table as first member keeps its seven slots at offset zero, so code that
  // knows only IPluginFactory can use this table unchanged.
  IPluginFactoryVtbl base;
  tresult (*getClassInfo2)(void* self, int32_t index, PClassInfo2* info);
};
static_assert(offsetof(IPluginFactory2Vtbl, getClassInfo2) == 7 * sizeof(void*));

// IPluginFactory3: IPluginFactory2's slots, then getClassInfoUnicode and
// setHostContext.
struct IPluginFactory3Vtbl {
  IPluginFactory2Vtbl base;
  tresult (*getClassInfoUnicode)(void* self, int32_t index, PClassInfoW* info);
  tresult (*setHostContext)(void* self, FUnknown* context);
};
static_assert(offsetof(IPluginFactory3Vtbl, getClassInfoUnicode) == 8 * sizeof(void*));
static_assert(offsetof(IPluginFactory3Vtbl, setHostContext) == 9 * sizeof(void*));

struct IPluginFactory2 {
  const IPluginFactory2Vtbl* vtbl;
};
struct IPluginFactory3 {
  const IPluginFactory3Vtbl* vtbl;
};

// Module entry points (Linux names; macOS uses bundleEntry/bundleExit).
using GetPluginFactoryFn = IPluginFactory* (*)();
using ModuleEntryFn = bool (*)(void* libraryHandle);
using ModuleExitFn = bool (*)();

}  // namespace vst3
