// The C runtime's strtod follows the process locale, and msvcrt's is not
// correctly rounded; libstdc++'s from_chars is both locale-free and
// correctly rounded, so it gives the bits glibc's strtod gives.
#include "platform/decimal.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace corvex::platform {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// For a result out of range: whether the magnitude is above 1 (overflow)
// rather than below (underflow), from the position of the first non-zero
// digit and the exponent.
bool overflows(const char* first, const char* last) {
  const char* p = first;
  long position = 0;  // decimal exponent of the first non-zero digit, +1
  bool seenNonZero = false, afterPoint = false;
  for (; p < last && (isDigit(*p) || *p == '.'); ++p) {
    if (*p == '.') {
      afterPoint = true;
    } else if (!seenNonZero) {
      if (*p != '0') {
        seenNonZero = true;
        if (!afterPoint) ++position;
      } else if (afterPoint) {
        --position;
      }
    } else if (!afterPoint) {
      ++position;
    }
  }
  long exponent = 0;
  if (p < last && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p < last && isDigit(*p); ++p) {
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent > 0;
}

}  // namespace

double StrtodC(const char* text, char** end) {
  const char* first = text;
  const char* last = text + std::strlen(text);
  bool negative = false;
  const char* digits = first;
  if (digits < last && (*digits == '+' || *digits == '-')) negative = *digits++ == '-';
  double value = 0;
  auto [ptr, ec] = std::from_chars(digits, last, value, std::chars_format::general);
  if (ptr == digits) {
    *end = const_cast<char*>(text);
    return 0;
  }
  *end = const_cast<char*>(ptr);
  if (ec == std::errc::result_out_of_range) value = overflows(digits, ptr) ? HUGE_VAL : 0.0;
  return negative ? -value : value;
}

}  // namespace corvex::platform
