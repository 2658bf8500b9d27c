/*
 * Wraps the dynamic loader: a failure gives null or false plus a message in *why, which success
 * leaves untouched.
 */
#include "platform/library.h"

#include <dlfcn.h>

namespace corvex::platform {

void* OpenLibrary(const std::string& path, SymbolScope scope, std::string* why) {
  void* library = ::dlopen(path.c_str(), RTLD_NOW | (scope == SymbolScope::Global ? RTLD_GLOBAL : RTLD_LOCAL));
  if (library == nullptr) {
    const char* text = ::dlerror();
    *why = text ? text : "unknown loader error";
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name, std::string* why) {
  ::dlerror();
  // The dlerror call above drops any older message, so a null result without text means the symbol
  // was found but its address is null.
  void* address = ::dlsym(library, name);
  if (address == nullptr) {
    const char* text = ::dlerror();
    *why = text ? text : "null address";
  }
  return address;
}

bool CloseLibrary(void* library, std::string* why) {
  if (library == nullptr || ::dlclose(library) == 0) return true;
  const char* text = ::dlerror();
  *why = text ? text : "unknown error";
  return false;
}

}  // namespace corvex::platform
