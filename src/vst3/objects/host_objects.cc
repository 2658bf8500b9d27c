/*
 * Calls host objects through their function tables, with the object itself as the first argument.
 * Two small look-ups turn an object into its table, or into null for a null object, so a caller
 * tests one pointer and then the entry it needs. The release helper also gives back the second
 * interface that the dirty call queries.
 */
#include "vst3/objects/host_objects.h"

#include "vst3/abi/edit_controller.h"
#include "vst3/abi/funknown.h"
#include "vst3/abi/iids.h"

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

void componentHandlerLatencyChanged(void* handler) {
  if (handler == nullptr) return;
  const auto* t = static_cast<vst3::IComponentHandler*>(handler)->vtbl;
  if (t && t->restartComponent) t->restartComponent(handler, vst3::kLatencyChanged);
}

namespace {
const vst3::IComponentHandlerVtbl* handlerTable(void* handler) {
  return handler ? static_cast<vst3::IComponentHandler*>(handler)->vtbl : nullptr;
}
}  // namespace

int32_t componentHandler_beginEdit(void* handler, uint32_t id) {
  const auto* t = handlerTable(handler);
  // Reads as (t && t->beginEdit) ? call : kResultFalse, so a null handler, table or entry ends in
  // the same result.
  return t && t->beginEdit ? t->beginEdit(handler, id) : vst3::kResultFalse;
}

int32_t componentHandler_performEdit(void* handler, uint32_t id, double normalized) {
  const auto* t = handlerTable(handler);
  return t && t->performEdit ? t->performEdit(handler, id, normalized) : vst3::kResultFalse;
}

int32_t componentHandler_endEdit(void* handler, uint32_t id) {
  const auto* t = handlerTable(handler);
  return t && t->endEdit ? t->endEdit(handler, id) : vst3::kResultFalse;
}

int32_t componentHandler_setDirty(void* handler) {
  const auto* t = handlerTable(handler);
  if (t == nullptr || t->queryInterface == nullptr) return vst3::kNotImplemented;
  void* second = nullptr;
  // A success code with a null pointer counts as not offered, so the table read below has an
  // object to work on.
  if (t->queryInterface(handler, vst3::kIComponentHandler2IID.bytes, &second) != vst3::kResultOk ||
      second == nullptr) {
    return vst3::kNotImplemented;
  }
  const auto* t2 = static_cast<vst3::IComponentHandler2*>(second)->vtbl;
  int32_t result = t2 && t2->setDirty ? t2->setDirty(second, 1) : vst3::kNotImplemented;
  // Gives back the reference the query added, also when the second table or its setDirty is
  // missing.
  hostRelease(second);
  return result;
}

}  // namespace corvex::iface
