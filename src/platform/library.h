// Dynamic libraries: open one by path, find a symbol in it, close it.
#pragma once

#include <string>

namespace corvex::platform {

// Whether the library's symbols serve libraries loaded after it (a system
// library opened for its functions) or stay its own (a plug-in module).
enum class SymbolScope { Global, Local };

// Opens the library at `path` (UTF-8), binding every symbol now. Null on
// failure, with the system's reason in `*why`. (Windows has no global
// scope: every library's symbols are its own.)
void* OpenLibrary(const std::string& path, SymbolScope scope, std::string* why);

// The address of `name` in `library`, or null with the reason in `*why`.
void* LibrarySymbol(void* library, const char* name, std::string* why);

// Closes what OpenLibrary opened; false with the reason in `*why` if the
// system refused.
bool CloseLibrary(void* library, std::string* why);

}  // namespace corvex::platform
