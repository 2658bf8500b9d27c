// moduleinfo.json: the module's factory and class information as a file in
// the bundle (Contents/Resources/moduleinfo.json), so a host can list the
// classes without loading the module. Built at build time from the same
// registration the module runs, so the two never disagree.
#pragma once

#include <string>

namespace corvex::product {

// The JSON text for the registered product (after its start-up routine has
// run): module name and version as given, the factory information, and per
// class its ID, category, name, vendor, version and sub categories (the
// Info category split at '|'). [module start-up done; one thread]
std::string ModuleInfoJson(const std::string& moduleName, const std::string& moduleVersion);

}  // namespace corvex::product
