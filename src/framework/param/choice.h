// List parameters made from named options.
//
// Choice(id, name, options) gives a stepped parameter whose plain values are
// the options' values (first option = Min, last = Max, one step apart),
// flagged kIsList, defaulting to the first option. Display text is the
// option's name; typed text matches a name case-insensitively (Unicode
// simple case folding, exactly as typed) or an alias (also ignoring
// surrounding Unicode white space).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/param/builder.h"

namespace corvex::param {

struct ChoiceOption {
  double Value = 0.0;                // plain value
  std::string Name;                  // display name
  std::vector<std::string> Aliases;  // further accepted spellings
};

Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options);

}  // namespace corvex::param
