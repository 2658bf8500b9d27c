/*
 * Fills in the product's names and vendor link, then appends one shared edition per index, in
 * ascending order.
 */
#include "product.h"

#include "edition.h"

namespace coilwarm {

corvex::product::Product Product() {
  corvex::product::Product p;
  p.DisplayName = "Coilwarm";
  p.FactoryInfo = {"Quillmere", kVendorURL, ""};
  for (uint8_t i = 0; i < kEditionCount; ++i) p.Plugins.push_back(std::make_shared<edition>(i));
  return p;
}

}  // namespace coilwarm
