// Plug-view entries, named by view handle. An unknown handle gives
// kResultFalse (or nothing), like a fault.
#include "vst3/bridge/bridge.h"
#include "vst3/component/editor_view_bridge.h"
#include "vst3/bridge/entry_frame.h"

using namespace corvex;
using namespace corvex::bridge;

namespace {

// Has the same type as kOk and kFalse because the lambdas below return a mix of them with a
// deduced return type, which must agree on every path.
constexpr vst3::tresult kInvalid = vst3::kInvalidArgument;

// Shared path of the view entries, apart from destroy and the timer tick. It needs no ReadSection:
// the shared pointer keeps the bridge object alive and the viewCall marks a call in progress. The
// call object is declared second, so it ends first, while the view it refers to still exists.
template <class Body>
vst3::tresult viewEntry(const char* entry, uint64_t handle, Body&& body) {
  if (!moduleUsable()) return kFalse;
  return guarded(entry, kFalse, [&]() -> vst3::tresult {
    std::shared_ptr<editorViewBridge> view = lookupView(handle);  // held for the call
    if (!view) return kFalse;
    viewCall call(*view);  // a release meanwhile waits for the call's end
    if (!call) return kFalse;
    return body(*view);
  });
}

}  // namespace

extern "C" {

// [any thread, the host's last release of the view] 1: the bridge finishes
// the view object, now or once the calls in progress end; 0: the caller
// does.
int32_t BridgePlugViewDestroy(uint64_t handle) {
  if (!moduleUsable()) return 0;
  return guarded("BridgePlugViewDestroy", int32_t{0}, [&]() -> int32_t {
    // Goes around viewEntry on purpose: a viewCall opened here would count the release itself
    // among the calls that have to end before the view is finished.
    std::shared_ptr<editorViewBridge> view = lookupView(handle);
    if (!view) return 0;
    view->release();
    return 1;
  });
}

tresult BridgePlugViewSupportsPlatform(uint64_t handle, const char* type) {
  return viewEntry("BridgePlugViewSupportsPlatform", handle, [&](editorViewBridge& v) {
    // A null type is simply an unsupported platform here, so the answer is kFalse and not kInvalid
    // as in the attach entry.
    if (type == nullptr) return kFalse;
    return v.view->SupportsPlatform(type) ? kOk : kFalse;
  });
}

tresult BridgePlugViewAttach(uint64_t handle, void* parent, const char* type) {
  return viewEntry("BridgePlugViewAttach", handle, [&](editorViewBridge& v) {
    // Bad arguments are told apart from a failed attach, but only for a live view: with an unknown
    // handle viewEntry answers kFalse before this test runs.
    if (parent == nullptr || type == nullptr) return kInvalid;
    return v.attach(parent, type);
  });
}

tresult BridgePlugViewRemove(uint64_t handle) {
  return viewEntry("BridgePlugViewRemove", handle, [](editorViewBridge& v) { return v.remove() ? kOk : kFalse; });
}

tresult BridgePlugViewGetSize(uint64_t handle, vst3::ViewRect* rect) {
  // Answers from the rectangle kept in the bridge object; the editor itself is not asked.
  return viewEntry("BridgePlugViewGetSize", handle, [&](editorViewBridge& v) {
    if (rect == nullptr) return kInvalid;
    *rect = v.rect;
    return kOk;
  });
}

tresult BridgePlugViewResize(uint64_t handle, vst3::ViewRect* rect) {
  return viewEntry("BridgePlugViewResize", handle, [&](editorViewBridge& v) {
    if (rect == nullptr) return kInvalid;
    return v.resize(*rect);
  });
}

tresult BridgePlugViewCanResize(uint64_t handle) {
  return viewEntry("BridgePlugViewCanResize", handle, [](editorViewBridge& v) {
    // Resizability is a matter of the editor's type: it must implement plugin::ResizableEditor.
    // The cast gives null for any other editor.
    return dynamic_cast<plugin::ResizableEditor*>(v.view.get()) ? kOk : kFalse;
  });
}

tresult BridgePlugViewConstrainSize(uint64_t handle, vst3::ViewRect* rect) {
  return viewEntry("BridgePlugViewConstrainSize", handle, [&](editorViewBridge& v) {
    if (rect == nullptr) return kInvalid;
    return v.constrainSize(*rect);
  });
}

// [the host run loop's thread]
void BridgePlugViewTimerTick(uint64_t timer) {
  if (!moduleUsable()) return;
  guardedVoid("BridgePlugViewTimerTick", [&] {
    // The id names a timer, not a view, so viewEntry does not apply. An id without a callback is
    // ignored, and a fault in the callback is logged without reaching the host's run loop.
    if (auto callback = lookupTimerCallback(timer)) (*callback)();
  });
}

tresult BridgePlugViewWheel(uint64_t handle, float distance) {
  return viewEntry("BridgePlugViewWheel", handle, [&](editorViewBridge& v) { return v.wheel(distance); });
}

tresult BridgePlugViewKey(uint64_t handle, char16_t key, int16_t keyCode, int16_t modifiers, bool down) {
  return viewEntry("BridgePlugViewKey", handle,
                   [&](editorViewBridge& v) { return v.key(key, keyCode, modifiers, down); });
}

tresult BridgePlugViewFocus(uint64_t handle, bool state) {
  return viewEntry("BridgePlugViewFocus", handle, [&](editorViewBridge& v) { return v.focus(state); });
}

tresult BridgePlugViewScale(uint64_t handle, float factor) {
  return viewEntry("BridgePlugViewScale", handle, [&](editorViewBridge& v) { return v.scale(factor); });
}

}  // extern "C"
