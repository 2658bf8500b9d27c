// The LV2 module's start-up routine and plug-in URIs: the Coilwarm product,
// each edition under its stable slug.
#include "../product.h"
#include "lv2/bundle.h"
#include "lv2/startup.h"

void corvexProductStartup() { coilwarm::Product().MustRegister(); }

// In edition order; users' sessions store these URIs: never change one.
corvex::lv2::BundleDescription corvexLv2Bundle() {
  return {std::string(coilwarm::kVendorURL) + "/lv2/coilwarm/",
          {"oct-2011-x86", "oct-2011-x64", "retained-x86", "retained-x64", "isolating"},
          // run allocates and locks nothing in any edition (tests/lv2/lv2_alloc_test.cc)
          {true, true, true, true, true}};
}
