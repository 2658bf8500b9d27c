#include "plugin/instance.h"

namespace corvex::bridge {

void* createInstance(const plugin::factoryClass& entry) {
  std::unique_ptr<plugin::Processor> processor = entry.plugin->CreateProcessor();
  if (!processor) return nullptr;
  // The component behind the processor does not exist yet: every class
  // answers kNoInterface until it does.
  return nullptr;
}

}  // namespace corvex::bridge
