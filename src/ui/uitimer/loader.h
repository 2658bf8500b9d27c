// The dynamic loader behind uitimer: opens a library by path and resolves
// symbols in it. The system loader (dlopen with immediate binding and
// global visibility) is the default; tests put another in its place.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"

namespace corvex::uitimer {

struct Loader {
  // Opens the library at `path` into `*library`.
  std::function<Error(const std::string& path, void** library)> open;
  // Resolves `name` (a function or a data symbol) into `*address`.
  std::function<Error(void* library, const char* name, void** address)> symbol;
};

Loader SystemLoader();

}  // namespace corvex::uitimer
