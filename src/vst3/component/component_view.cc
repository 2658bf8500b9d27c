// createView: the editor of a processor that provides one, behind a new
// view handle; and the edit gestures an editor makes on its parameters.
#include "framework/param/registry.h"
#include "framework/plugin/capabilities.h"
#include "vst3/bridge/bridge.h"
#include "vst3/component/component_handler.h"
#include "vst3/component/component_impl.h"
#include "vst3/component/editor_view_bridge.h"
#include "vst3/bridge/entry_frame.h"
#include "vst3/errors.h"

using namespace corvex;
using namespace corvex::bridge;

namespace {

// The editor's EditorParameters: the value is stored first, then the
// processor's controller hook runs, then the host is told, always on a
// handler retained outside handlerMu. An unregistered ID tells nobody.
class editorParameters final : public plugin::EditorParameters {
 public:
  editorParameters(componentWrapper& wrapper, componentImpl& component)
      : wrapper_(wrapper), component_(component) {}

  Error BeginEdit(uint32_t id) override {
    if (!registered(id)) return corvex::vst3::MakeError(corvex::vst3::ErrInvalidArgument);
    return notifyParamBeginEdit(wrapper_, id);
  }
  Error PerformEdit(uint32_t id, double normalized) override {
    return component_.SetParamNormalizedWithNotification(id, normalized);
  }
  Error EndEdit(uint32_t id) override {
    if (!registered(id)) return corvex::vst3::MakeError(corvex::vst3::ErrInvalidArgument);
    return notifyParamEndEdit(wrapper_, id);
  }
  double Normalized(uint32_t id) override {
    param::Registry* registry = component_.processor()->GetParameters();
    return registry ? registry->GetNormalized(id).first : 0.0;
  }

 private:
  bool registered(uint32_t id) const {
    param::Registry* registry = component_.processor()->GetParameters();
    return registry != nullptr && registry->Get(id) != nullptr;
  }
  componentWrapper& wrapper_;  // held by the view's bridge
  componentImpl& component_;
};

uint64_t createView(componentWrapper& w, void* viewObject, uint8_t* supportsScaling) {
  auto* impl = dynamic_cast<componentImpl*>(w.component.get());
  if (impl == nullptr) return 0;
  impl->TraceHostCall("IEditController.createView", 0, 0, 0, 0);
  auto* provider = plugin::capability<plugin::EditorProvider>(impl->processor());
  if (provider == nullptr) return 0;

  auto bridge = std::make_shared<editorViewBridge>();
  editorViewBridge* b = bridge.get();  // the context lives inside the bridge
  bridge->instance = w.shared_from_this();
  bridge->component = impl;
  bridge->parameters = std::make_unique<editorParameters>(w, *impl);
  bridge->context = std::make_unique<plugin::EditorContext>(
      *bridge->parameters, [b](plugin::EditorSize size) { return b->requestResize(size); },
      [b](std::chrono::nanoseconds interval, plugin::EditorContext::TimerCallback callback) {
        return b->startTimer(interval, std::move(callback));
      },
      [&w] { return markEditorDirty(w); });
  bridge->view = provider->CreateEditor(*bridge->context);
  if (!bridge->view) return 0;
  const plugin::EditorSize size = bridge->view->InitialSize();
  if (size.Width < 1 || size.Height < 1) return 0;
  bridge->rect = {0, 0, size.Width, size.Height};
  if (supportsScaling != nullptr && dynamic_cast<plugin::ScalableEditor*>(bridge->view.get()) != nullptr) {
    *supportsScaling = 1;
  }
  bridge->native = viewObject;
  b->handle = registerView(std::move(bridge));
  return b->handle;
}

}  // namespace

extern "C" {

uint64_t BridgeEditControllerCreateView(uint64_t id, void* view, uint8_t* supportsScaling) {
  return componentEntry("BridgeEditControllerCreateView", id, uint64_t{0}, uint64_t{0},
                        [&](componentWrapper& w) { return createView(w, view, supportsScaling); });
}

}  // extern "C"
