// The LV2 descriptors of the registered classes, one per class in class
// order, made once after module start-up and kept for the module's life.
#pragma once

#include <cstdint>
#include <string>

#include <lv2/core/lv2.h>

namespace corvex::lv2 {

// The descriptor at `index`, or null past the last class or when start-up
// failed. [any thread]
const LV2_Descriptor* descriptorAt(uint32_t index);

// The plug-in URI of class `index` (URI base and slug). [after start-up]
std::string pluginURI(size_t index);

}  // namespace corvex::lv2
