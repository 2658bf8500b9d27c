// FactoryProgramList: the factory programs a processor offers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvex::plugin {

struct FactoryProgramList {
  int32_t ID = 0;               // program list ID reported to the host, >= 0
  std::string Name;             // list name, not empty; also the unit's name
  uint32_t ParameterID = 0;     // ID of the program-change parameter
  std::vector<std::string> Names;  // program names, index = program number
  int32_t DefaultIndex = 0;     // the program the processor starts in
};

}  // namespace corvex::plugin
