// Scriptable processors of the test bundle.
#pragma once

#include <memory>

#include "framework/plugin/processor.h"

namespace testplug {

// A processor with no buses, no parameters and no latency.
std::unique_ptr<corvex::plugin::Processor> newPlainProcessor();

}  // namespace testplug
