/*
 * Loads libraries and finds their symbols through the Windows loader, giving the system's error
 * text in *why when a call fails.
 */
#include "platform/library.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace corvex::platform {

namespace {

std::string lastErrorText() {
  // Read before anything else here, since later calls can replace the thread's error code.
  const DWORD code = GetLastError();
  char* text = nullptr;
  // The system allocates the text and stores its address through &text, hence the cast; LocalFree
  // below releases it. Inserts are ignored because no arguments are passed for them.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n && text ? std::string(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace

void* OpenLibrary(const std::string& path, SymbolScope /*every library's symbols are its own*/, std::string* why) {
  HMODULE library = LoadLibraryW(Widen(path).c_str());
  if (library == nullptr) *why = lastErrorText();
  return reinterpret_cast<void*>(library);
}

void* LibrarySymbol(void* library, const char* name, std::string* why) {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(library), name);
  if (address == nullptr) *why = lastErrorText();
  return reinterpret_cast<void*>(address);
}

bool CloseLibrary(void* library, std::string* why) {
  // A null library counts as closed, so *why stays as it was.
  if (library == nullptr || FreeLibrary(static_cast<HMODULE>(library))) return true;
  *why = lastErrorText();
  return false;
}

}  // namespace corvex::platform
