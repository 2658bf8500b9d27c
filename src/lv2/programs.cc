/*
 * Registers a processor's factory programs as a parameter and applies one by index; a processor
 * without the provider capability has none, and both functions then leave it as it is.
 */
#include "lv2/programs.h"

#include "framework/param/program_parameter.h"

namespace corvex::lv2 {

std::pair<std::optional<FactoryProgramSet>, Error> registerFactoryPrograms(plugin::Processor& processor) {
  auto* provider = plugin::capability<plugin::FactoryProgramProvider>(&processor);
  if (provider == nullptr) return {std::nullopt, Error()};
  plugin::FactoryProgramList list = provider->FactoryPrograms();
  auto [parameter, err] = param::RegisterProgramParameter(list, processor.GetParameters());
  if (err) return {std::nullopt, err};
  return {FactoryProgramSet{std::move(list), std::move(parameter)}, Error()};
}

void applyFactoryProgram(plugin::Processor& processor, const FactoryProgramSet& programs, int32_t index) {
  auto* provider = plugin::capability<plugin::FactoryProgramProvider>(&processor);
  if (provider == nullptr) return;
  provider->ApplyFactoryProgram(index);
  // Set after the program is applied, so the parameter ends at the index just chosen.
  programs.parameter->SetPlain(static_cast<double>(index));
}

}  // namespace corvex::lv2
