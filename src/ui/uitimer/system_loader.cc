/*
 * Builds the default Loader from the platform's library calls, turning a null result into an error
 * that carries the platform's reason.
 */
#include "base/format.h"
#include "platform/library.h"
#include "ui/uitimer/loader.h"

namespace corvex::uitimer {

Loader SystemLoader() {
  Loader loader;
  loader.open = [](const std::string& path, void** library) -> Error {
    std::string why;
    *library = platform::OpenLibrary(path, platform::SymbolScope::Global, &why);
    if (*library != nullptr) return Error();
    return Errorf("uitimer: cannot load %s: %s", path, why);
  };
  loader.symbol = [](void* library, const char* name, void** address) -> Error {
    std::string why;
    *address = platform::LibrarySymbol(library, name, &why);
    // A null address counts as a missing symbol, so callers never receive success with a null
    // pointer.
    if (*address != nullptr) return Error();
    return Errorf("uitimer: no symbol %s: %s", name, why);
  };
  return loader;
}

}  // namespace corvex::uitimer
