#include "framework/param/number_text.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "base/format.h"
#include "framework/param/errors.h"

namespace corvex::param {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool equalsIgnoringASCIICase(std::string_view text, std::string_view lowerWord) {
  if (text.size() != lowerWord.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerWord[i]) return false;
  }
  return true;
}

// Checks `body` (the text after the sign) against the decimal form. On
// success reports the decimal exponent of its first non-zero digit
// (saturated), which tells an overflow from an underflow.
bool scanDecimal(std::string_view body, long& leadingExponent) {
  size_t i = 0;
  size_t intDigits = 0;
  size_t fracDigits = 0;
  long firstNonZero = 0;  // exponent of the first non-zero digit
  bool sawNonZero = false;
  while (i < body.size() && isDigit(body[i])) {
    if (!sawNonZero && body[i] != '0') sawNonZero = true;
    if (sawNonZero) ++firstNonZero;
    ++intDigits;
    ++i;
  }
  if (sawNonZero) firstNonZero -= 1;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && isDigit(body[i])) {
      ++fracDigits;
      if (!sawNonZero && body[i] != '0') {
        sawNonZero = true;
        firstNonZero = -static_cast<long>(fracDigits);
      }
      ++i;
    }
  }
  if (intDigits + fracDigits == 0) return false;
  long exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      negative = body[i] == '-';
      ++i;
    }
    if (i == body.size()) return false;
    for (; i < body.size() && isDigit(body[i]); ++i) {
      if (exponent < 1000000) exponent = exponent * 10 + (body[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (i != body.size()) return false;
  leadingExponent = firstNonZero + exponent;
  return true;
}

}  // namespace

std::pair<double, Error> parseNumber(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equalsIgnoringASCIICase(body, "inf") || equalsIgnoringASCIICase(body, "infinity")) {
    double inf = std::numeric_limits<double>::infinity();
    return {negative ? -inf : inf, Error()};
  }
  if (equalsIgnoringASCIICase(body, "nan")) {
    return {std::numeric_limits<double>::quiet_NaN(), Error()};
  }
  long leadingExponent = 0;
  if (!scanDecimal(body, leadingExponent)) {
    return {0.0, Errorf("%q: %w", text, ErrInvalidNumber)};
  }
  // from_chars takes the validated digits; the sign is applied afterwards
  // because from_chars refuses a leading '+'.
  double value = 0.0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value,
                                   std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (leadingExponent >= 0) return {0.0, Errorf("%q: out of range: %w", text, ErrInvalidNumber)};
    value = 0.0;  // underflow: the nearest double is zero
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return {0.0, Errorf("%q: %w", text, ErrInvalidNumber)};
  }
  return {negative ? -value : value, Error()};
}

}  // namespace corvex::param
