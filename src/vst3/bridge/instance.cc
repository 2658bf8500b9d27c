#include "vst3/bridge/instance.h"

#include <tuple>

#include "base/format.h"
#include "framework/param/registry.h"
#include "vst3/objects/component_object.h"
#include "vst3/component/component_handler.h"
#include "vst3/component/component_impl.h"
#include "vst3/component/factory_programs.h"
#include "vst3/bridge/handle_table.h"

namespace corvex::bridge {

void* createInstance(const plugin::factoryClass& entry) {
  std::unique_ptr<plugin::Processor> processor = entry.plugin->CreateProcessor();
  if (!processor) return nullptr;
  plugin::Processor* raw = processor.get();
  std::unique_ptr<factoryPrograms> programs;
  if (auto* provider = plugin::capability<plugin::FactoryProgramProvider>(raw)) {
    Error err;
    std::tie(programs, err) = newFactoryPrograms(*provider, raw->GetParameters());
    if (err) {
      // Nothing is registered yet: the processor goes without further calls.
      logLine(Sprintf("corvex: %v\n", err));
      return nullptr;
    }
  }
  auto component = std::make_unique<componentImpl>(std::move(processor), std::move(programs));
  componentImpl* impl = component.get();
  // Every parameter is in: from here on the registry answers without a
  // lock, and a late registration is refused.
  if (param::Registry* registry = raw->GetParameters()) registry->Seal();

  auto wrapper = std::make_shared<componentWrapper>();
  wrapper->component = std::move(component);
  if (auto* latency = plugin::capability<plugin::LatencyChangeProcessor>(raw)) {
    // The notifier holds the wrapper weakly: after the final release it
    // does nothing, and it never keeps the instance alive by itself.
    std::weak_ptr<componentWrapper> weak = wrapper;
    latency->SetLatencyChangeNotifier([weak] {
      if (auto w = weak.lock()) notifyLatencyChanged(*w);
    });
  }
  impl->setWrapper(wrapper.get());

  const uint64_t id = registerComponent(wrapper);
  void* object = iface::createComponent(id);
  if (object == nullptr) {
    unregisterComponent(id);
    return nullptr;
  }
  wrapper->handle = object;
  return object;
}

}  // namespace corvex::bridge
