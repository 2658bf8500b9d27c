/*
 * Builds a stepped list parameter from named options by driving Builder, then installs a formatter
 * and a parser that look the options up again. Both callbacks own the option data through shared
 * pointers, so they stay valid after Choice returns.
 */
#include "framework/param/choice.h"

#include <cmath>
#include <memory>
#include <utility>

#include "base/format.h"
#include "framework/param/case_fold.h"
#include "framework/param/errors.h"

namespace corvex::param {

namespace {

// The name shown for plain value x: the first option whose value is x,
// else the option at x truncated toward zero, else "Unknown".
std::string formatOption(const std::vector<ChoiceOption>& options,
                         const std::vector<std::string>& names, double x) {
  for (size_t i = 0; i < options.size(); ++i) {
    if (options[i].Value == x) return names[i];
  }
  // Here x serves as a position in the list: with three options, 1.7 gives the second name and 3.0
  // gives "Unknown".
  double index = std::trunc(x);  // NaN fails both comparisons below
  if (index >= 0.0 && index < static_cast<double>(names.size())) {
    return names[static_cast<size_t>(index)];
  }
  return "Unknown";
}

std::pair<double, Error> parseOption(const std::vector<ChoiceOption>& options,
                                     std::string_view text) {
  std::string_view trimmed = trimSpace(text);
  // The first match in list order wins, so an earlier option's alias beats a later option's name.
  for (const ChoiceOption& option : options) {
    if (equalFold(text, option.Name)) return {option.Value, Error()};
    for (const std::string& alias : option.Aliases) {
      if (equalFoldLowered(trimmed, alias)) return {option.Value, Error()};
    }
  }
  return {0.0, Errorf("%w: %s", ErrUnknownOption, text)};
}

}  // namespace

Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options) {
  Builder b = New(id, name);
  // Must return before front() and back(), which are undefined on an empty vector.
  if (options.empty()) {
    b.Formatter([](double) { return std::string(); }, nullptr);
    b.record(Errorf("%q: %w", name, ErrNoOptions));
    return b;
  }
  std::vector<std::string> names;
  names.reserve(options.size());
  for (const ChoiceOption& option : options) names.push_back(option.Name);

  b.Range(options.front().Value, options.back().Value);
  // Options 0, 1, 2 give two steps over a span of 2, the equality TryBuild checks.
  b.Steps(static_cast<int32_t>(options.size() - 1));
  b.Default(options.front().Value);
  b.AddFlags(kIsList);

  // Both callables share one copy of the options.
  auto shared = std::make_shared<const std::vector<ChoiceOption>>(std::move(options));
  auto sharedNames = std::make_shared<const std::vector<std::string>>(std::move(names));
  b.Formatter([shared, sharedNames](double x) { return formatOption(*shared, *sharedNames, x); },
              [shared](std::string_view text) { return parseOption(*shared, text); });
  return b;
}

}  // namespace corvex::param
