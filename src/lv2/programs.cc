#include "lv2/programs.h"

#include <limits>
#include <vector>

#include "base/format.h"
#include "framework/param/choice.h"
#include "framework/param/registry.h"

namespace corvex::lv2 {

std::pair<std::optional<FactoryProgramSet>, Error> registerFactoryPrograms(plugin::Processor& processor) {
  auto* provider = plugin::capability<plugin::FactoryProgramProvider>(&processor);
  if (provider == nullptr) return {std::nullopt, Error()};
  param::Registry* registry = processor.GetParameters();
  plugin::FactoryProgramList list = provider->FactoryPrograms();
  const size_t n = list.Names.size();
  if (registry == nullptr || list.ID < 0 || list.Name.empty() ||
      n > static_cast<size_t>(std::numeric_limits<int32_t>::max()) || list.DefaultIndex < 0 ||
      static_cast<size_t>(list.DefaultIndex) >= n) {
    return {std::nullopt, Error::New("invalid factory program list")};
  }
  std::vector<param::ChoiceOption> options;
  options.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (list.Names[i].empty()) {
      return {std::nullopt, Errorf("empty name for factory program %d", static_cast<int64_t>(i))};
    }
    options.push_back(param::ChoiceOption{static_cast<double>(i), list.Names[i], {}});
  }
  // A single program gives the empty range 0..0, which the builder reports;
  // the parameter is registered all the same, as the VST 3 face does.
  auto [parameter, buildErr] = param::Choice(list.ParameterID, "Program", std::move(options))
                                   .ShortName("Program")
                                   .Default(static_cast<double>(list.DefaultIndex))
                                   .AddFlags(param::kIsProgramChange)
                                   .TryBuild();
  (void)buildErr;
  parameter->UnitID = 0;
  if (Error err = registry->Add(parameter)) return {std::nullopt, Errorf("register factory program parameter: %w", err)};
  return {FactoryProgramSet{std::move(list), std::move(parameter)}, Error()};
}

void applyFactoryProgram(plugin::Processor& processor, const FactoryProgramSet& programs, int32_t index) {
  auto* provider = plugin::capability<plugin::FactoryProgramProvider>(&processor);
  if (provider == nullptr) return;
  provider->ApplyFactoryProgram(index);
  programs.parameter->SetPlain(static_cast<double>(index));
}

}  // namespace corvex::lv2
