// The LV2 module's start-up: the framework's own initialisation, then the
// product's registration, once per module load. The LV2 face calls it from
// lv2_descriptor, which every host calls before anything else.
#pragma once

// The product's start-up routine (it calls MustRegister on its product);
// each bundle defines it.
void corvexProductStartup();

namespace corvex::lv2 {

// Runs start-up once; true when registration succeeded. [any thread]
bool moduleUsable();

}  // namespace corvex::lv2
