/*
 * Gives the host one shared, reference-counted factory that lists the plug-in classes and creates
 * instances. corvexGetPluginFactory returns the cached factory with an added reference or makes a
 * new one, and the last release clears the cache before freeing it. Class data and new instances
 * come from the bridge; class ids change byte order on the way in and out.
 */
#include "vst3/objects/factory_object.h"

#include <atomic>
#include <cstring>
#include <new>

#include "vst3/bridge/bridge.h"
#include "vst3/abi/iids.h"

namespace corvex::iface {

namespace {

struct FactoryObject {
  // Must stay first, because the object's address is handed out as the interface pointer.
  const vst3::IPluginFactoryVtbl* vtbl;
  std::atomic<uint32_t> refCount;
};

// Not counted as a reference. It would otherwise keep the count above 0 for good, so the final
// release has to reset it.
std::atomic<FactoryObject*> globalFactory{nullptr};

FactoryObject* self(void* p) { return static_cast<FactoryObject*>(p); }

vst3::tresult factory_queryInterface(void* p, const uint8_t* iid, void** obj) {
  if (obj == nullptr) return vst3::kInvalidArgument;
  if (iid != nullptr && (vst3::kFUnknownIID.matches(iid) || vst3::kIPluginFactoryIID.matches(iid))) {
    self(p)->refCount.fetch_add(1, std::memory_order_relaxed);
    *obj = p;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

uint32_t factory_addRef(void* p) { return self(p)->refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t factory_release(void* p) {
  FactoryObject* f = self(p);
  uint32_t count = f->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) {
    FactoryObject* expected = f;
    // Clears the cache only if it still names this factory. The exchange writes to its first
    // argument on failure, hence the separate copy, which keeps f intact for the delete.
    globalFactory.compare_exchange_strong(expected, nullptr);
    delete f;
  }
  return count;
}

vst3::tresult factory_getFactoryInfo(void*, vst3::PFactoryInfo* info) {
  if (info == nullptr) return vst3::kInvalidArgument;
  BridgeGetFactoryInfo(info->vendor, info->url, info->email, &info->flags);
  return vst3::kResultOk;
}

int32_t factory_countClasses(void*) { return BridgeCountClasses(); }

vst3::tresult factory_getClassInfo(void*, int32_t index, vst3::PClassInfo* info) {
  if (info == nullptr) return vst3::kInvalidArgument;
  // Fields the bridge leaves unwritten are then read as zero or as empty text.
  std::memset(info, 0, sizeof *info);
  // The class table keeps IDs in the text form's byte order; hosts read them
  // in this platform's.
  const vst3::tresult result = BridgeGetClassInfo(index, info->cid, &info->cardinality, info->category, info->name);
  vst3::swapUidOrder(info->cid);
  return result;
}

vst3::tresult factory_createInstance(void*, vst3::FIDString cid, vst3::FIDString iid, void** obj) {
  if (obj == nullptr) return vst3::kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return vst3::kInvalidArgument;
  uint8_t wanted[16];
  // Although typed as a string, the class id is 16 raw bytes that may include zeros, so no string
  // function fits. The copy keeps the swap from altering the host's buffer.
  std::memcpy(wanted, cid, 16);
  vst3::swapUidOrder(wanted);
  void* instance = BridgeCreateInstance(wanted);
  if (instance == nullptr) return vst3::kNoInterface;
  // Born with one reference: the query adds the caller's, the release drops
  // the birth reference (and destroys the instance if the query failed).
  vst3::tresult result = vst3::queryInterface(instance, *reinterpret_cast<const vst3::Uid*>(iid), obj);
  // After a successful query the count goes from 2 to 1, leaving just the caller's reference.
  vst3::release(instance);
  if (result != vst3::kResultOk) {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  return vst3::kResultOk;
}

constexpr vst3::IPluginFactoryVtbl factoryVtbl = {
    factory_queryInterface, factory_addRef,       factory_release,       factory_getFactoryInfo,
    factory_countClasses,   factory_getClassInfo, factory_createInstance,
};

}  // namespace

vst3::IPluginFactory* corvexGetPluginFactory() {
  FactoryObject* cached = globalFactory.load(std::memory_order_acquire);
  if (cached) {
    cached->refCount.fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<vst3::IPluginFactory*>(cached);
  }
  // The count starts at 1 for the caller, so one matching release destroys the factory.
  auto* f = new (std::nothrow) FactoryObject{&factoryVtbl, {1}};
  if (f == nullptr) return nullptr;
  globalFactory.store(f, std::memory_order_release);
  return reinterpret_cast<vst3::IPluginFactory*>(f);
}

}  // namespace corvex::iface
