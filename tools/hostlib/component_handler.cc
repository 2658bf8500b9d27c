/*
 * Gives a plug-in two callable interface tables backed by one recording object. Each face stores
 * its table pointer and then the owning object, so a static callback that receives an opaque face
 * pointer can find the owner and add to its records. Edits and restart flags share one mutex,
 * while the reference and dirty counts are atomics. Readers get copies taken under the lock, so a
 * test may inspect them while the plug-in still calls in.
 */
#include "hostlib/component_handler.h"

#include "vst3/abi/iids.h"

namespace corvex::hostlib {

namespace {
// Both faces start with their table, then the owner pointer.
struct AnyFace {
  const void* vtbl;
  ComponentHandler* owner;
};
}  // namespace

// Works for either face because both begin with a single table pointer followed by the owner. A
// field added before owner in one face would make this read the wrong bytes.
ComponentHandler* ComponentHandler::of(void* self) { return static_cast<AnyFace*>(self)->owner; }

ComponentHandler::ComponentHandler(bool offersHandler2) : offersHandler2_(offersHandler2) {
  static const ::vst3::IComponentHandlerVtbl handlerVtbl = {query,     addRef,      release,   beginEdit,
                                                            performEdit, endEdit, restartComponent};
  static const ::vst3::IComponentHandler2Vtbl handler2Vtbl = {query,          addRef,           release,
                                                              setDirty,       requestOpenEditor, startGroupEdit,
                                                              finishGroupEdit};
  handler_ = {{&handlerVtbl}, this};
  handler2_ = {{&handler2Vtbl}, this};
}

std::vector<int32_t> ComponentHandler::restarts() const {
  std::lock_guard lock(mu_);
  return restarts_;
}

::vst3::tresult ComponentHandler::query(void* self, const uint8_t* iid, void** out) {
  if (out == nullptr) return ::vst3::kInvalidArgument;
  ComponentHandler* h = of(self);
  *out = nullptr;
  // FUnknown is answered with the first face whichever face was asked, so the identity pointer
  // stays the same.
  if (::vst3::kFUnknownIID.matches(iid) || ::vst3::kIComponentHandlerIID.matches(iid)) {
    *out = &h->handler_.face;
  } else if (::vst3::kIComponentHandler2IID.matches(iid) && h->offersHandler2_) {
    *out = &h->handler2_.face;
  } else {
    return ::vst3::kNoInterface;
  }
  addRef(self);
  return ::vst3::kResultOk;
}

// The added 1 stands for the test's own hold, which references_ leaves out: the first addRef
// returns 2 and its release returns 1.
uint32_t ComponentHandler::addRef(void* self) { return static_cast<uint32_t>(++of(self)->references_ + 1); }
uint32_t ComponentHandler::release(void* self) { return static_cast<uint32_t>(--of(self)->references_ + 1); }
std::vector<ComponentHandler::Edit> ComponentHandler::edits() const {
  std::lock_guard lock(mu_);
  return edits_;
}
void ComponentHandler::record(Edit edit) {
  std::lock_guard lock(mu_);
  edits_.push_back(edit);
}
::vst3::tresult ComponentHandler::beginEdit(void* self, ::vst3::ParamID id) {
  of(self)->record({Edit::kBegin, id, 0});
  return ::vst3::kResultOk;
}
::vst3::tresult ComponentHandler::performEdit(void* self, ::vst3::ParamID id, ::vst3::ParamValue value) {
  of(self)->record({Edit::kPerform, id, value});
  return ::vst3::kResultOk;
}
::vst3::tresult ComponentHandler::endEdit(void* self, ::vst3::ParamID id) {
  of(self)->record({Edit::kEnd, id, 0});
  return ::vst3::kResultOk;
}
::vst3::tresult ComponentHandler::restartComponent(void* self, int32_t flags) {
  ComponentHandler* h = of(self);
  std::lock_guard lock(h->mu_);
  h->restarts_.push_back(flags);
  return ::vst3::kResultOk;
}
::vst3::tresult ComponentHandler::setDirty(void* self, ::vst3::TBool) {
  ++of(self)->dirty_;
  return ::vst3::kResultOk;
}
::vst3::tresult ComponentHandler::requestOpenEditor(void*, ::vst3::FIDString) { return ::vst3::kResultFalse; }
::vst3::tresult ComponentHandler::startGroupEdit(void*) { return ::vst3::kResultOk; }
::vst3::tresult ComponentHandler::finishGroupEdit(void*) { return ::vst3::kResultOk; }

}  // namespace corvex::hostlib
