// Product: what a product registers at module start-up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "framework/plugin/factory_info.h"
#include "framework/plugin/plugin.h"

namespace corvex::product {

struct Product {
  std::string DisplayName;
  plugin::FactoryInfo FactoryInfo;
  std::vector<std::shared_ptr<plugin::Plugin>> Plugins;

  // Replaces the factory information (unless it is entirely empty) and
  // publishes the classes. Errors are prefixed with the display name.
  Error Register() const;

  // Register, where an error makes module start-up fail: the message is
  // written to standard error once and the module serves no host call. The
  // host process itself carries on.
  void MustRegister() const;
};

}  // namespace corvex::product
