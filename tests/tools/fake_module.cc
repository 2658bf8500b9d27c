// A fake VST 3 module for loader and CLI tests, written with our own ABI
// declarations. FAKE_KIND picks how it behaves:
//   1 no entry points at all        2 ModuleEntry returns false
//   3 GetPluginFactory returns null 4 a working factory
//   5 only GetPluginFactory (no ModuleEntry/ModuleExit)
// With FAKE_ENTRY_LOG set, ModuleEntry appends a line to that file.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/tools/fake_log.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/iids.h"

#ifndef FAKE_KIND
#error "FAKE_KIND must be set"
#endif

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Null means logging is off. The test owns the memory, so it must outlive every call here that can
// still note an event, or be detached with FakeAttach(nullptr) first.
FakeLog* gLog = nullptr;

[[maybe_unused]] void note(char event) {
  // Keeps one byte for the terminator: at count 126 the event goes to slot 126 and the zero to
  // 127, and from count 127 on further events are dropped.
  if (gLog != nullptr && gLog->count + 1 < sizeof gLog->events) {
    gLog->events[gLog->count++] = event;
    gLog->events[gLog->count] = 0;
  }
}

#if FAKE_KIND != 1
// One refcounted instance kind, answering FUnknown only.
struct Instance {
  // Stays the first member, because callers get the object as an untyped pointer and find the
  // function table at its start.
  const vst3::FUnknownVtbl* vtbl;
  std::atomic<uint32_t> refs;
};

uint32_t instanceAddRef(void* self) { return ++static_cast<Instance*>(self)->refs; }
uint32_t instanceRelease(void* self) {
  auto* inst = static_cast<Instance*>(self);
  // The decremented value is kept in a local because the count can't be read again once the object
  // is deleted.
  uint32_t n = --inst->refs;
  if (n == 0) {
    note('F');
    delete inst;
  }
  return n;
}
vst3::tresult instanceQuery(void* self, const uint8_t* iid, void** obj) {
  if (vst3::kFUnknownIID.matches(iid)) {
    // Not logged, unlike the factory's addRef, so querying an instance leaves no trace in the
    // events.
    instanceAddRef(self);
    *obj = self;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}
constexpr vst3::FUnknownVtbl kInstanceVtbl = {instanceQuery, instanceAddRef, instanceRelease};

// The classes the working factory reports. The third fills its text fields
// to the last byte without a terminator.
struct FakeClass {
  vst3::Uid cid;
  int32_t cardinality;
  const char* category;
  const char* name;
};
// All three are reported, but only the first can be created.
constexpr FakeClass kClasses[] = {
    {vst3::makeUid(0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F), vst3::kManyInstances,
     "Audio Module Class", "Fake \"Quoted\" \\ Effect"},
    {vst3::makeUid(0xFFEEDDCC, 0xBBAA9988, 0x77665544, 0x33221100), 1,
     "Component Controller Class", "Gr\xC3\xBCn\tTab"},
    {vst3::makeUid(0x12345678, 0x9ABCDEF0, 0x0FEDCBA9, 0x87654321), 0,
     "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC",
     "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"},
};
constexpr int32_t kClassCount = static_cast<int32_t>(sizeof kClasses / sizeof kClasses[0]);

struct Factory {
  const vst3::IPluginFactoryVtbl* vtbl;
  std::atomic<uint32_t> refs;
};
// A borrowed pointer that holds no reference; the factory lives only as long as its callers'
// counts.
Factory* gFactory = nullptr;

uint32_t factoryAddRef(void* self) {
  note('A');
  return ++static_cast<Factory*>(self)->refs;
}
uint32_t factoryRelease(void* self) {
  note('R');
  auto* f = static_cast<Factory*>(self);
  uint32_t n = --f->refs;
  if (n == 0) {
    note('D');
    // Cleared before the delete, so the next GetPluginFactory builds a new factory instead of
    // touching freed memory.
    if (gFactory == f) gFactory = nullptr;
    delete f;
  }
  return n;
}
vst3::tresult factoryQuery(void* self, const uint8_t* iid, void** obj) {
  if (vst3::kFUnknownIID.matches(iid) || vst3::kIPluginFactoryIID.matches(iid)) {
    // Goes through factoryAddRef, so a successful query also shows up as an A.
    factoryAddRef(self);
    *obj = self;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}
vst3::tresult factoryGetFactoryInfo(void*, vst3::PFactoryInfo* info) {
  if (info == nullptr) return vst3::kInvalidArgument;
  std::memset(info, 0, sizeof *info);
  std::strcpy(info->vendor, "Fake \"Vendor\"");
  std::strcpy(info->url, "https://fake.example/path?a=1&b=2");
  std::strcpy(info->email, "fake@example.org");
  info->flags = vst3::kUnicode | 1 | 0x40;
  return vst3::kResultOk;
}
int32_t factoryCountClasses(void*) { return kClassCount; }
vst3::tresult factoryGetClassInfo(void*, int32_t index, vst3::PClassInfo* info) {
  if (info == nullptr) return vst3::kInvalidArgument;
  if (index < 0 || index >= kClassCount) return vst3::kResultFalse;
  const FakeClass& c = kClasses[index];
  // The zeroes terminate any text shorter than its field; text that fills the field is cut at its
  // size and gets no terminator.
  std::memset(info, 0, sizeof *info);
  std::memcpy(info->cid, c.cid.bytes, 16);
  info->cardinality = c.cardinality;
  std::memcpy(info->category, c.category, std::min(std::strlen(c.category), sizeof info->category));
  std::memcpy(info->name, c.name, std::min(std::strlen(c.name), sizeof info->name));
  return vst3::kResultOk;
}
vst3::tresult factoryCreateInstance(void*, vst3::FIDString cid, vst3::FIDString iid, void** obj) {
  if (obj == nullptr) return vst3::kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return vst3::kInvalidArgument;
  if (!kClasses[0].cid.matches(cid) || !vst3::kFUnknownIID.matches(iid)) return vst3::kNoInterface;
  // The new instance starts with a count of 1 that belongs to the caller, so a single release logs
  // F and frees it.
  note('I');
  *obj = new Instance{&kInstanceVtbl, {1}};
  return vst3::kResultOk;
}
constexpr vst3::IPluginFactoryVtbl kFactoryVtbl = {
    factoryQuery,        factoryAddRef,        factoryRelease,       factoryGetFactoryInfo,
    factoryCountClasses, factoryGetClassInfo, factoryCreateInstance,
};
#endif

}  // namespace

// Exported for every kind, even 1. Call it before ModuleEntry, or the E and the handle are not
// recorded.
FAKE_EXPORT void FakeAttach(FakeLog* log) { gLog = log; }

#if FAKE_KIND != 1

#if FAKE_KIND != 5
FAKE_EXPORT bool ModuleEntry(void* handle) {
  note('E');
  // Across processes: one line per entry into FAKE_ENTRY_LOG.
  if (const char* path = std::getenv("FAKE_ENTRY_LOG")) {
    if (std::FILE* f = std::fopen(path, "a")) {
      std::fputs("ModuleEntry\n", f);
      std::fclose(f);
    }
  }
  if (gLog != nullptr) gLog->entryHandle = handle;
  // Kind 2 fails only here, after the event, the file line and the handle have been recorded.
  return FAKE_KIND != 2;
}

FAKE_EXPORT bool ModuleExit() {
  note('X');
  return true;
}
#endif

FAKE_EXPORT vst3::IPluginFactory* GetPluginFactory() {
  note('G');
  if (FAKE_KIND == 3) return nullptr;
  if (gFactory != nullptr) {
    // Raised directly, so no A is logged, yet each call still needs its own release: two calls and
    // two releases read GGRRD.
    ++gFactory->refs;
  } else {
    gFactory = new Factory{&kFactoryVtbl, {1}};
  }
  return reinterpret_cast<vst3::IPluginFactory*>(gFactory);
}

#endif
