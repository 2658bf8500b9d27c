/*
 * Converts in two passes: the first call, given no buffer, only returns the length, and the second
 * fills a string of that size.
 */
#include "platform/windows/wide.h"

#include <windows.h>

namespace corvex::platform {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  // The explicit byte count keeps a terminator out of the result: the two bytes of "é" give n = 1.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

}  // namespace corvex::platform
