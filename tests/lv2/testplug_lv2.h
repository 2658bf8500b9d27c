// The LV2 test bundle's own processor (testplug_events.cc).
#pragma once

#include <memory>

#include "framework/plugin/processor.h"

namespace testplug {

std::unique_ptr<corvex::plugin::Processor> newEventsProcessor();

}  // namespace testplug
