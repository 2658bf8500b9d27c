// The LV2 module's start-up: the framework's own initialisation, then the
// product's registration, once per module load. The LV2 face calls it from
// lv2_descriptor, which every host calls before anything else.
#pragma once

#include "product/module_startup.h"

namespace corvex::lv2 {

// Runs start-up once; true when registration succeeded. [any thread]
inline bool moduleUsable() { return product::ModuleUsable(); }

}  // namespace corvex::lv2
