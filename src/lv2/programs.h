// Factory programs in the LV2 face: the processor's list checked and its
// program-change parameter registered as in every face
// (framework/param/program_parameter.h), so the registry, and with it the
// state blob, is the same in both formats. LV2 has no program parameter: programs become presets in the
// Turtle, and the parameter stays at the default program.
#pragma once

#include <cstdint>
#include <optional>

#include "base/error.h"
#include "framework/param/parameter.h"
#include "framework/plugin/capabilities.h"
#include "framework/plugin/program_list.h"

namespace corvex::param {
class Registry;
}

namespace corvex::lv2 {

struct FactoryProgramSet {
  plugin::FactoryProgramList list;
  param::ParameterPtr parameter;  // registered in the processor's registry
};

// The processor's programs with their parameter registered, nothing when it
// has none, or an error for an invalid list. [creating thread, before the seal]
std::pair<std::optional<FactoryProgramSet>, Error> registerFactoryPrograms(plugin::Processor& processor);

// Applies program `index` and shows it in the parameter, as a host's program
// change does. [creating thread; the Turtle generator]
void applyFactoryProgram(plugin::Processor& processor, const FactoryProgramSet& programs, int32_t index);

}  // namespace corvex::lv2
