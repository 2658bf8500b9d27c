// Factory entries: factory and class information, instance creation.
#include <cstring>

#include "framework/plugin/class_table.h"
#include "framework/plugin/factory_info.h"
#include "vst3/bridge/bridge.h"
#include "vst3/bridge/char8_copy.h"
#include "vst3/bridge/entry_frame.h"
#include "vst3/bridge/instance.h"

using namespace corvex;
using namespace corvex::bridge;

extern "C" {

void BridgeGetFactoryInfo(char* vendor, char* url, char* email, int32_t* flags) {
  // When start-up failed, the host's fields are left as they were, not emptied.
  if (!moduleUsable()) return;
  guardedVoid("BridgeGetFactoryInfo", [&] {
    const plugin::FactoryInfo& info = plugin::globalFactoryInfo();
    // No sizes come in through the signature, so 64, 256 and 128 must match the host's vendor, url
    // and email fields; a larger number would write past them.
    copyStringToChar8(vendor, 64, info.Vendor);
    copyStringToChar8(url, 256, info.URL);
    copyStringToChar8(email, 128, info.Email);
    if (flags) *flags = 16;  // kUnicode, and no other flag
  });
}

int32_t BridgeCountClasses() {
  if (!moduleUsable()) return 0;
  return guarded("BridgeCountClasses", int32_t{0}, [] {
    const plugin::factoryClasses* table = plugin::loadClassTable();
    // A missing class table counts as an empty one.
    return table ? static_cast<int32_t>(table->size()) : 0;
  });
}

tresult BridgeGetClassInfo(int32_t index, uint8_t* cid, int32_t* cardinality, char* category, char* name) {
  if (!moduleUsable()) return vst3::kResultFalse;
  return guarded("BridgeGetClassInfo", vst3::tresult{vst3::kResultFalse}, [&]() -> tresult {
    const plugin::factoryClasses* table = plugin::loadClassTable();
    // Valid indexes run from 0 to size - 1: with two classes, 0 and 1 pass and 2 is refused before
    // any output is written.
    if (!table || index < 0 || static_cast<size_t>(index) >= table->size()) return vst3::kResultFalse;
    const plugin::factoryClass& entry = (*table)[static_cast<size_t>(index)];
    // Each output is optional: null cid and cardinality pointers are skipped here, and null text
    // fields inside copyStringToChar8.
    if (cid) std::memcpy(cid, entry.cid.data(), 16);
    if (cardinality) *cardinality = 0x7FFFFFFF;  // kManyInstances
    copyStringToChar8(category, 32, "Audio Module Class");
    copyStringToChar8(name, 64, entry.name);
    return vst3::kResultOk;
  });
}

void* BridgeCreateInstance(const uint8_t* cid) {
  if (!moduleUsable()) return nullptr;
  return guarded("BridgeCreateInstance", static_cast<void*>(nullptr), [&]() -> void* {
    const plugin::factoryClasses* table = plugin::loadClassTable();
    if (cid == nullptr || table == nullptr) return nullptr;
    plugin::ClassID wanted;
    // Reads exactly 16 bytes, which the caller must provide; the copy lets the loop compare whole
    // ids by value.
    std::memcpy(wanted.data(), cid, 16);
    for (const plugin::factoryClass& entry : *table) {
      // The first match wins, so a later class with the same id could never be created. Without a
      // match the host gets null.
      if (entry.cid == wanted) return createInstance(entry);
    }
    return nullptr;
  });
}

}  // extern "C"
