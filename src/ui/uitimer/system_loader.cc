#include <dlfcn.h>

#include "base/format.h"
#include "ui/uitimer/loader.h"

namespace corvex::uitimer {

Loader SystemLoader() {
  Loader loader;
  loader.open = [](const std::string& path, void** library) -> Error {
    *library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (*library != nullptr) return Error();
    const char* why = ::dlerror();
    return Errorf("uitimer: cannot load %s: %s", path, why ? why : "unknown loader error");
  };
  loader.symbol = [](void* library, const char* name, void** address) -> Error {
    ::dlerror();
    *address = ::dlsym(library, name);
    if (*address != nullptr) return Error();
    const char* why = ::dlerror();
    return Errorf("uitimer: no symbol %s: %s", name, why ? why : "null address");
  };
  return loader;
}

}  // namespace corvex::uitimer
