/*
 * Describes one row of the edition table as a plug-in class, with an identifier such as
 * com.quillmere.coilwarm.isolating, and makes the processor for the same row number.
 */
#include "edition.h"

#include "processor.h"

namespace coilwarm {

corvex::plugin::Info edition::GetInfo() {
  const specification& spec = editions[number_];
  corvex::plugin::Info info;
  info.ID = std::string(kIdentifierPrefix) + ".coilwarm." + spec.id;
  info.Name = spec.name;
  info.Version = COILWARM_VERSION;  // project(VERSION) in the top CMakeLists.txt
  info.Vendor = "Quillmere";
  info.Category = "Fx|Distortion";
  return info;
}

std::unique_ptr<corvex::plugin::Processor> edition::CreateProcessor() { return newProcessor(number_); }

}  // namespace coilwarm
