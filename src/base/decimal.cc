#include "base/decimal.h"

#include <string>

#include "platform/decimal.h"

namespace corvex {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The grammar in decimal.h; strtod would also take white space,
// hexadecimal and the words.
bool isPlainDecimal(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<double> ParseDecimal(std::string_view text) {
  if (!isPlainDecimal(text)) return std::nullopt;
  const std::string terminated(text);  // strtod reads up to a NUL
  char* end = nullptr;
  // errno is not consulted: ERANGE comes with every subnormal or zero result
  // of an underflow as well as with an overflow, and the value itself says
  // all that is needed.
  const double value = platform::StrtodC(terminated.c_str(), &end);
  if (end != terminated.c_str() + terminated.size()) return std::nullopt;
  return value;
}

}  // namespace corvex
