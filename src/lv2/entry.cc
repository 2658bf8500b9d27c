// The module's one exported symbol, compiled into each LV2 bundle itself (a
// static library member nobody references would be dropped by the linker).
#include <lv2/core/lv2.h>

#include "lv2/descriptor.h"

// [discovery; any thread]
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return corvex::lv2::descriptorAt(index); }
