/*
 * Turns each registered class into an LV2_Descriptor and forwards the host's C callbacks to an
 * Instance. descriptorAt hands out addresses inside a table built on first use, and instantiate
 * finds the class again by comparing the address it is given with the table's entries. The handle
 * it returns is a bare Instance pointer, which the other callbacks cast back and cleanup deletes.
 */
#include "lv2/descriptor.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <lv2/state/state.h>

#include "framework/plugin/class_table.h"
#include "lv2/bundle.h"
#include "lv2/instance.h"
#include "lv2/startup.h"

namespace corvex::lv2 {

namespace {

// descriptor.URI points into uri, so an entry must stay where it is once the pointer is set: a
// short string may keep its characters inside the object.
struct entry {
  std::string uri;
  LV2_Descriptor descriptor{};
};

Instance* self(LV2_Handle h) { return static_cast<Instance*>(h); }

// The class a descriptor stands for: its position in the table.
const std::vector<entry>& table();

size_t classOf(const LV2_Descriptor* d) {
  const std::vector<entry>& t = table();
  for (size_t i = 0; i < t.size(); ++i) {
    if (&t[i].descriptor == d) return i;
  }
  // No match gives the table's size, which instantiate's range check turns into a null handle.
  return t.size();
}

// [instantiation]
LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* /*bundle path: unused*/,
                       const LV2_Feature* const* features) {
  const plugin::factoryClasses* classes = plugin::loadClassTable();
  const size_t i = classOf(d);
  if (classes == nullptr || i >= classes->size()) return nullptr;
  Error err;
  // An exception must not unwind into the host through a C callback, so it becomes an error
  // message and a null handle.
  try {
    std::unique_ptr<Instance> instance = Instance::create(*(*classes)[i].plugin, d->URI, rate, features, &err);
    // From here the host owns the instance, until cleanup.
    if (instance) return instance.release();
  } catch (const std::exception& e) {
    err = Error::New(e.what());
  } catch (...) {
    err = Error::New("processor creation failed");
  }
  std::fprintf(stderr, "corvex: %s: instantiate: %s\n", d->URI, err.Message().c_str());
  return nullptr;
}

// [audio class]
void connectPort(LV2_Handle h, uint32_t port, void* data) { self(h)->connect(port, data); }
void run(LV2_Handle h, uint32_t n) { self(h)->run(n); }
// [instantiation class]
void activate(LV2_Handle h) { self(h)->activate(); }
void deactivate(LV2_Handle h) { self(h)->deactivate(); }
void cleanup(LV2_Handle h) { delete self(h); }

LV2_State_Status stateSave(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle,
                           uint32_t /*flags*/, const LV2_Feature* const* features) {
  return self(h)->save(store, handle, features);
}
LV2_State_Status stateRestore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                              uint32_t /*flags*/, const LV2_Feature* const* features) {
  return self(h)->restore(retrieve, handle, features);
}
const LV2_State_Interface stateInterface = {stateSave, stateRestore};

const void* extensionData(const char* uri) {
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &stateInterface;
  return nullptr;
}

const std::vector<entry>& table() {
  // Built once after start-up and freed when the module is unloaded; the
  // URI strings never move in between.
  static const std::vector<entry> t = [] {
    std::vector<entry> made;
    const plugin::factoryClasses* classes = plugin::loadClassTable();
    const size_t n = classes ? classes->size() : 0;
    // Sized before any address is taken; returning the vector hands over its storage, so the
    // entries do not move.
    made.resize(n);
    for (size_t i = 0; i < n; ++i) {
      made[i].uri = pluginURI(i);
      made[i].descriptor = LV2_Descriptor{nullptr, instantiate, connectPort, activate, run, deactivate, cleanup,
                                          extensionData};
    }
    for (entry& e : made) e.descriptor.URI = e.uri.c_str();
    return made;
  }();
  return t;
}

}  // namespace

std::string pluginURI(size_t index) {
  const BundleDescription bundle = corvexLv2Bundle();
  // With two slugs, index 1 uses its slug if that is not empty, while index 2 falls through to the
  // class's ID.
  if (index < bundle.Slugs.size() && !bundle.Slugs[index].empty()) return bundle.URIBase + bundle.Slugs[index];
  const plugin::factoryClasses* classes = plugin::loadClassTable();
  if (classes == nullptr || index >= classes->size()) return bundle.URIBase;
  return bundle.URIBase + (*classes)[index].plugin->GetInfo().ID;
}

const LV2_Descriptor* descriptorAt(uint32_t index) {
  if (!moduleUsable()) return nullptr;
  const std::vector<entry>& t = table();
  // Null tells the host that the enumeration is over.
  return index < t.size() ? &t[index].descriptor : nullptr;
}

}  // namespace corvex::lv2
