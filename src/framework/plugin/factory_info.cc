/*
 * Keeps one FactoryInfo, built from the defaults on first use; setters assign in place, so
 * references handed out earlier see the new values.
 */
#include "framework/plugin/factory_info.h"

namespace corvex::plugin {

namespace {
FactoryInfo& storage() {
  static FactoryInfo info{kDefaultVendor, kDefaultURL, kDefaultEmail};
  return info;
}
}  // namespace

void SetFactoryInfo(const FactoryInfo& info) { storage() = info; }

const FactoryInfo& globalFactoryInfo() { return storage(); }

void resetFactoryInfoForTesting() { storage() = FactoryInfo{kDefaultVendor, kDefaultURL, kDefaultEmail}; }

}  // namespace corvex::plugin
