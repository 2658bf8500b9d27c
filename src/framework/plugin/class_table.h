// The class table: the registered plug-in classes, in the product's order.
//
// A registration builds a complete new array and publishes it with one atomic
// store; a published array is never changed. Readers load the pointer once
// and take no lock. Before the first successful registration there is no
// table, which readers treat as empty.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "framework/plugin/info.h"
#include "framework/plugin/plugin.h"

namespace corvex::plugin {

struct factoryClass {
  std::shared_ptr<Plugin> plugin;
  ClassID cid;
  std::string name;
};

using factoryClasses = std::vector<factoryClass>;

// Builds and publishes the class table; on failure nothing is published.
// [module start-up]
Error RegisterClasses(const std::vector<std::shared_ptr<Plugin>>& plugins);

// The current table, or null before the first registration. The array stays
// valid for the life of the module. [any thread]
const factoryClasses* loadClassTable();

// Drops the published table (tests only; tables are kept, never freed).
void resetClassTableForTesting();

}  // namespace corvex::plugin
