// libFuzzer target: every input is handed as a state blob to setState of a
// fresh instance of a Coilwarm edition, through the component's binary
// interface. The edition follows from the bytes (their sum), so mutations
// visit all five while each input costs one or two instances. Beyond the sanitizers' own checks it insists that
//   - a refused blob leaves the instance exactly as it was (same getState);
//   - an accepted blob saves to a blob that a fresh instance accepts and
//     saves again to the same bytes.
// Build with -DCORVEX_SANITIZE=fuzzer-no-link,address,undefined (clang).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "product.h"  // Coilwarm's
#include "framework/plugin/class_table.h"
#include "hostlib/memory_stream.h"
#include "vst3/bridge/instance.h"
#include "vst3/bridge/startup.h"
#include "vst3/abi/component.h"

void corvexProductStartup() { coilwarm::Product().MustRegister(); }

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void fail(const char* what, const corvex::plugin::factoryClass& c) {
  std::fprintf(stderr, "state fuzzer: %s (%s)\n", what, c.name.c_str());
  std::abort();
}

vst3::IComponent* create(const corvex::plugin::factoryClass& c) {
  auto* component = static_cast<vst3::IComponent*>(corvex::bridge::createInstance(c));
  if (component == nullptr) fail("no instance", c);
  return component;
}

Bytes save(vst3::IComponent* component, const corvex::plugin::factoryClass& c) {
  corvex::hostlib::MemoryStream out;
  if (component->vtbl->getState(component, out.face()) != vst3::kResultOk) fail("getState refused", c);
  return out.bytes();
}

vst3::tresult load(vst3::IComponent* component, const Bytes& blob) {
  corvex::hostlib::MemoryStream in(blob);
  return component->vtbl->setState(component, in.face());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const corvex::plugin::factoryClasses* classes = corvex::plugin::loadClassTable();
  if (classes == nullptr || !corvex::bridge::moduleUsable()) std::abort();
  if (classes->empty()) std::abort();
  const Bytes blob(data, data + size);
  size_t sum = 0;
  for (uint8_t b : blob) sum += b;
  const corvex::plugin::factoryClass& c = (*classes)[sum % classes->size()];
  vst3::IComponent* component = create(c);
  const Bytes before = save(component, c);
  if (load(component, blob) != vst3::kResultOk) {
    if (save(component, c) != before) fail("a refused blob changed the instance", c);
  } else {
    const Bytes saved = save(component, c);
    vst3::IComponent* fresh = create(c);
    if (load(fresh, saved) != vst3::kResultOk) fail("a saved blob was refused", c);
    if (save(fresh, c) != saved) fail("a saved blob did not load to itself", c);
    fresh->vtbl->release(fresh);
  }
  component->vtbl->release(component);
  return 0;
}
