// The Coilwarm processor of one edition.
#pragma once

#include <cstdint>
#include <memory>

#include "edition.h"
#include "framework/plugin/processor.h"

namespace coilwarm {

// A processor for edition `number` (0 to 4).
std::unique_ptr<corvex::plugin::Processor> newProcessor(uint8_t number);

}  // namespace coilwarm
