#include "platform/decimal.h"

#include <cstdlib>
#include <new>

#if defined(__APPLE__)
#include <xlocale.h>
#else
#include <locale.h>
#endif

namespace corvex::platform {

namespace {

// Made once and kept for the life of the process (glibc hands out its
// built-in object for "C"; nothing to free either way).
locale_t cLocale() {
  static const locale_t c = [] {
    locale_t l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) throw std::bad_alloc();  // tried again on the next call
    return l;
  }();
  return c;
}

}  // namespace

double StrtodC(const char* text, char** end) { return strtod_l(text, end, cLocale()); }

}  // namespace corvex::platform
