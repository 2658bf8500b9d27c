// The LV2 test bundle's own processors (testplug_events.cc, testplug_presets.cc).
#pragma once

#include <memory>

#include "framework/plugin/processor.h"

namespace testplug {

std::unique_ptr<corvex::plugin::Processor> newEventsProcessor();
std::unique_ptr<corvex::plugin::Processor> newPresetsProcessor();

}  // namespace testplug
