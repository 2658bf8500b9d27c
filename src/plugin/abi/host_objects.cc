/*
 * Calls host objects through the function table each one points to, passing the object itself as
 * the first argument. A null object, table or entry ends the helper without a call, and the caller
 * is not told.
 */
#include "plugin/abi/host_objects.h"

#include "vst3/abi/edit_controller.h"
#include "vst3/abi/funknown.h"

namespace corvex::iface {

namespace {
const vst3::FUnknownVtbl* table(void* obj) {
  return obj ? static_cast<vst3::FUnknown*>(obj)->vtbl : nullptr;
}
}  // namespace

void hostAddRef(void* unknown) {
  const vst3::FUnknownVtbl* t = table(unknown);
  if (t && t->addRef) t->addRef(unknown);
}

void hostRelease(void* unknown) {
  const vst3::FUnknownVtbl* t = table(unknown);
  if (t && t->release) t->release(unknown);
}

// Reads the handler's own table type, because restartComponent is not an FUnknown entry.
void componentHandlerLatencyChanged(void* handler) {
  if (handler == nullptr) return;
  const auto* t = static_cast<vst3::IComponentHandler*>(handler)->vtbl;
  if (t && t->restartComponent) t->restartComponent(handler, vst3::kLatencyChanged);
}

}  // namespace corvex::iface
