// Plugin: one plug-in class of a product.
#pragma once

#include <memory>

#include "framework/plugin/info.h"
#include "framework/plugin/processor.h"

namespace corvex::plugin {

class Plugin {
 public:
  virtual ~Plugin() = default;

  // A new processor sharing no mutable state with earlier ones, or null.
  // Called once per component creation. [any thread]
  virtual std::unique_ptr<Processor> CreateProcessor() = 0;

  // The class description; called once during registration.
  virtual Info GetInfo() = 0;
};

}  // namespace corvex::plugin
