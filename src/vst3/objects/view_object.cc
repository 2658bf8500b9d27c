/*
 * Presents one editor view to the host through two interfaces, the view itself and its
 * content-scale support, both backed by a single object and a single reference count. Most calls
 * only look up the object's bridge handle and pass the arguments on; the frame and the references
 * are managed here. Creation registers the object with the bridge before its tables are set. The
 * last release asks the bridge to destroy the view, and the object is then deleted either on the
 * spot or later through the finish function.
 */
#include "vst3/objects/view_object.h"

#include <atomic>
#include <new>

#include "vst3/objects/host_objects.h"
#include "vst3/bridge/bridge.h"
#include "vst3/abi/iids.h"
#include "vst3/abi/plug_view.h"

namespace corvex::iface {

namespace {

struct ViewObject {
  const vst3::IPlugViewVtbl* viewVtbl;                                 // the face given to the host
  const vst3::IPlugViewContentScaleSupportVtbl* scaleVtbl;             // the second face
  ViewObject* object;                                                  // found from the second face
  // One count for both faces: a reference taken through either keeps the whole object.
  std::atomic<uint32_t> refCount;
  uint64_t handle;      // the bridge's view handle
  void* controller;     // the component object, referenced for the view's life
  void* frame;          // the host's IPlugFrame, referenced while set
  // Filled through the pointer given to the bridge at creation; 0 hides the second face from
  // queries.
  uint8_t supportsScaling;
};

// The pointer arithmetic rests on these offsets. The object's address is also its IPlugView
// pointer; with 8-byte pointers the second face is at byte 8, and adding 8 to it reaches the
// object field at byte 16.
static_assert(offsetof(ViewObject, viewVtbl) == 0);
static_assert(offsetof(ViewObject, scaleVtbl) == sizeof(void*));
static_assert(offsetof(ViewObject, object) == 2 * sizeof(void*));

ViewObject* view(void* self) { return static_cast<ViewObject*>(self); }
// The second face is one pointer into the object; the next field leads back.
ViewObject* scaleOwner(void* face) { return *reinterpret_cast<ViewObject**>(static_cast<char*>(face) + sizeof(void*)); }

// --- FUnknown, shared by both faces ------------------------------------------

// [any thread]
vst3::tresult queryView(ViewObject* o, const uint8_t* iid, void** out) {
  if (out == nullptr || iid == nullptr) return vst3::kInvalidArgument;
  void* face = nullptr;
  // FUnknown gives the same pointer whichever face is asked, so a host can compare those pointers
  // to tell that two faces are one object.
  if (vst3::kFUnknownIID.matches(iid) || vst3::kIPlugViewIID.matches(iid)) {
    face = o;
  } else if (vst3::kIPlugViewContentScaleSupportIID.matches(iid) && o->supportsScaling != 0) {
    face = &o->scaleVtbl;
  }
  *out = face;
  if (face == nullptr) return vst3::kNoInterface;
  o->refCount.fetch_add(1, std::memory_order_relaxed);
  return vst3::kResultOk;
}

uint32_t addRefView(ViewObject* o) { return o->refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

// Drops the references the view holds and frees it without calling the bridge. The frame may be
// null here, which hostRelease accepts.
void finishView(ViewObject* o) {
  hostRelease(o->frame);
  hostRelease(o->controller);
  delete o;
}

// The last release hands the object to its bridge, which removes the editor
// if still attached and then finishes the object: at once, or when the view
// call the host released it from returns.
uint32_t releaseView(ViewObject* o) {
  uint32_t count = o->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // A non-zero answer leaves the object to finishPlugView. The count is in a local because the
  // object may be gone by the return.
  if (count == 0 && BridgePlugViewDestroy(o->handle) == 0) finishView(o);
  return count;
}

// --- IPlugView [UI thread] ---------------------------------------------------

vst3::tresult view_query_interface(void* self, const uint8_t* iid, void** out) { return queryView(view(self), iid, out); }
uint32_t view_add_ref(void* self) { return addRefView(view(self)); }
uint32_t view_release(void* self) { return releaseView(view(self)); }
vst3::tresult view_supports_platform(void* self, vst3::FIDString type) {
  return BridgePlugViewSupportsPlatform(view(self)->handle, type);
}
vst3::tresult view_attach(void* self, void* parent, vst3::FIDString type) {
  return BridgePlugViewAttach(view(self)->handle, parent, type);
}
vst3::tresult view_remove(void* self) { return BridgePlugViewRemove(view(self)->handle); }
vst3::tresult view_wheel(void* self, float distance) { return BridgePlugViewWheel(view(self)->handle, distance); }
vst3::tresult view_key_down(void* self, vst3::char16 key, int16_t keyCode, int16_t modifiers) {
  // Press and release share one bridge call; the last argument is true for a press and false for a
  // release.
  return BridgePlugViewKey(view(self)->handle, key, keyCode, modifiers, true);
}
vst3::tresult view_key_up(void* self, vst3::char16 key, int16_t keyCode, int16_t modifiers) {
  return BridgePlugViewKey(view(self)->handle, key, keyCode, modifiers, false);
}
vst3::tresult view_get_size(void* self, vst3::ViewRect* rect) { return BridgePlugViewGetSize(view(self)->handle, rect); }
vst3::tresult view_resize(void* self, vst3::ViewRect* rect) { return BridgePlugViewResize(view(self)->handle, rect); }
vst3::tresult view_focus(void* self, vst3::TBool state) { return BridgePlugViewFocus(view(self)->handle, state != 0); }
vst3::tresult view_set_frame(void* self, vst3::IPlugFrame* frame) {
  ViewObject* o = view(self);
  // Setting the same frame again changes no counts. A null frame is accepted too and clears the
  // field.
  if (frame == o->frame) return vst3::kResultOk;
  hostAddRef(frame);
  void* previous = o->frame;
  // The new frame is referenced and stored before the old one is released, so a call back into the
  // view during that release finds a frame it holds a reference to.
  o->frame = frame;
  hostRelease(previous);
  return vst3::kResultOk;
}
vst3::tresult view_can_resize(void* self) { return BridgePlugViewCanResize(view(self)->handle); }
vst3::tresult view_constrain_size(void* self, vst3::ViewRect* rect) {
  return BridgePlugViewConstrainSize(view(self)->handle, rect);
}

// Filled by position, so the order has to match the fields of IPlugViewVtbl.
constexpr vst3::IPlugViewVtbl view_vtable = {
    view_query_interface, view_add_ref, view_release,  view_supports_platform, view_attach,
    view_remove,          view_wheel,   view_key_down, view_key_up,            view_get_size,
    view_resize,          view_focus,   view_set_frame, view_can_resize,       view_constrain_size,
};

// --- IPlugViewContentScaleSupport [UI thread] --------------------------------

vst3::tresult view_scale_query_interface(void* self, const uint8_t* iid, void** out) {
  return queryView(scaleOwner(self), iid, out);
}
uint32_t view_scale_add_ref(void* self) { return addRefView(scaleOwner(self)); }
uint32_t view_scale_release(void* self) { return releaseView(scaleOwner(self)); }
vst3::tresult view_scale_set(void* self, vst3::ScaleFactor factor) {
  return BridgePlugViewScale(scaleOwner(self)->handle, factor);
}

constexpr vst3::IPlugViewContentScaleSupportVtbl view_scale_vtable = {
    view_scale_query_interface, view_scale_add_ref, view_scale_release, view_scale_set};

}  // namespace

void* createPlugView(void* controller, uint64_t componentHandle) {
  auto* o = new (std::nothrow) ViewObject{};
  if (o == nullptr) return nullptr;
  // The tables, handle and count are still zero during this call, so the object cannot yet be used
  // through its faces.
  const uint64_t handle = BridgeEditControllerCreateView(componentHandle, o, &o->supportsScaling);
  if (handle == 0) {
    // A plain delete, not finishView: no reference on the controller has been taken yet.
    delete o;
    return nullptr;
  }
  o->viewVtbl = &view_vtable;
  o->scaleVtbl = &view_scale_vtable;
  o->object = o;
  o->handle = handle;
  o->controller = controller;
  // This first reference belongs to the caller, who gives it up through the view's release.
  o->refCount.store(1, std::memory_order_relaxed);
  hostAddRef(controller);
  return o;
}

int32_t requestPlugViewResize(void* self, vst3::ViewRect* rect) {
  ViewObject* o = view(self);
  void* frame = o->frame;
  if (frame == nullptr) return vst3::kResultFalse;
  const auto* t = static_cast<vst3::IPlugFrame*>(frame)->vtbl;
  if (t == nullptr || t->resizeView == nullptr) return vst3::kResultFalse;
  // The host may set another frame or release the view inside resizeView; these two references
  // keep both objects alive until it returns.
  hostAddRef(frame);
  addRefView(o);
  int32_t result = t->resizeView(frame, reinterpret_cast<vst3::IPlugView*>(o), rect);
  hostRelease(frame);
  // This may be the last reference, so the object is not used afterwards and the result is already
  // in a local.
  releaseView(o);
  return result;
}

// Completes a view whose last release did not delete it. The count has already reached zero by
// then, so this neither checks nor lowers it.
void finishPlugView(void* self) {
  if (self != nullptr) finishView(view(self));
}

// The pointer is borrowed: no reference is added, so it holds only while the view keeps this
// frame. Null until the host sets one; startPlugViewTimer relies on that to give up early.
void* plugViewFrame(void* self) { return view(self)->frame; }

}  // namespace corvex::iface
