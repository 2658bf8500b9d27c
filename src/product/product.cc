/*
 * Hands a product's factory information and then its classes to the plug-in framework.
 */
#include "product/product.h"

#include "base/format.h"
#include "framework/plugin/class_table.h"
#include "framework/plugin/startup_state.h"

namespace corvex::product {

Error Product::Register() const {
  // With no plug-ins, registration succeeds and the factory information stays as it was.
  if (Plugins.empty()) return Error();
  if (!FactoryInfo.empty()) plugin::SetFactoryInfo(FactoryInfo);
  if (Error err = plugin::RegisterClasses(Plugins)) return Errorf("%s: %w", DisplayName, err);
  return Error();
}

void Product::MustRegister() const {
  if (Error err = Register()) plugin::failStartup(err);
}

}  // namespace corvex::product
