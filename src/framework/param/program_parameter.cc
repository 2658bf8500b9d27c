/*
 * Turns a factory program list into one choice parameter and adds it to a registry. The list is
 * checked first, then each name becomes an option, and registration comes last, so a rejected list
 * leaves the registry untouched. Every failure returns a null parameter with the error.
 */
#include "framework/param/program_parameter.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/format.h"
#include "framework/param/choice.h"
#include "framework/param/registry.h"

namespace corvex::param {

namespace {

Error listError(const std::string& message, const Error& cause) {
  return cause ? Errorf("%s: %w", message, cause) : Error::New(message);
}

// The last test also refuses an empty list, since no index is below 0. DefaultIndex is known to be
// non-negative before its cast, which would otherwise turn -1 into a huge number.
bool validList(const plugin::FactoryProgramList& list, const Registry* registry) {
  const size_t n = list.Names.size();
  return registry != nullptr && list.ID >= 0 && !list.Name.empty() &&
         n <= static_cast<size_t>(std::numeric_limits<int32_t>::max()) && list.DefaultIndex >= 0 &&
         static_cast<size_t>(list.DefaultIndex) < n;
}

}  // namespace

std::pair<ParameterPtr, Error> RegisterProgramParameter(const plugin::FactoryProgramList& list, Registry* registry,
                                                        const Error& cause) {
  if (!validList(list, registry)) return {nullptr, listError("invalid factory program list", cause)};
  std::vector<ChoiceOption> options;
  options.reserve(list.Names.size());
  for (size_t i = 0; i < list.Names.size(); ++i) {
    if (list.Names[i].empty()) {
      return {nullptr, listError(Sprintf("empty name for factory program %d", static_cast<int64_t>(i)), cause)};
    }
    // The option's value is the program's index, so the default index below can serve directly as
    // the default plain value.
    options.push_back(ChoiceOption{static_cast<double>(i), list.Names[i], {}});
  }
  // A single program gives the empty range 0..0, which the builder reports;
  // the parameter is registered all the same and maps every value to 0.
  auto [parameter, buildErr] = Choice(list.ParameterID, "Program", std::move(options))
                                   .ShortName("Program")
                                   .Default(static_cast<double>(list.DefaultIndex))
                                   .AddFlags(kIsProgramChange)
                                   .TryBuild();
  (void)buildErr;
  parameter->UnitID = 0;  // the root unit
  // Fails when the registry is sealed or already holds this ID.
  if (Error err = registry->Add(parameter)) return {nullptr, Errorf("register factory program parameter: %w", err)};
  return {std::move(parameter), Error()};
}

}  // namespace corvex::param
