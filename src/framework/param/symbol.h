// A parameter's symbol: its machine name where a format refers to it by
// text (an LV2 port symbol, which sessions and presets store). Fixed once
// the parameter is built, so renaming the parameter never renames it.
#pragma once

#include <string>
#include <string_view>

namespace corvex::param {

// Lower-case ASCII letters, digits and single underscores from `name`;
// never empty and never starting with a digit ("p_" is put before one).
// [any thread]
std::string SymbolFromName(std::string_view name);

// A C identifier: a letter or '_' first, then letters, digits and '_'.
bool ValidSymbol(std::string_view symbol);

}  // namespace corvex::param
