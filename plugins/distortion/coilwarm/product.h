// The Coilwarm product: its factory information and five editions.
#pragma once

#include "product/product.h"

namespace coilwarm {

inline constexpr const char* kVendorURL = "https://www.quillmere.example";

corvex::product::Product Product();

}  // namespace coilwarm
