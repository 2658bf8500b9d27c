/*
 * Turns typed text into a double. The sign is split off only to recognize the words for infinity
 * and NaN; other text goes to ParseDecimal whole.
 */
#include "framework/param/number_text.h"

#include <cmath>
#include <limits>
#include <optional>

#include "base/decimal.h"
#include "base/format.h"
#include "framework/param/errors.h"

namespace corvex::param {

namespace {

// lowerWord must already be lower case, since only text is converted.
bool equalsIgnoringASCIICase(std::string_view text, std::string_view lowerWord) {
  if (text.size() != lowerWord.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerWord[i]) return false;
  }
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
    // The sign is dropped, so "-nan" gives the same value as "nan".
    return {std::numeric_limits<double>::quiet_NaN(), Error()};
  }
  // The decimal form, sign included, is exactly what ParseDecimal reads.
  std::optional<double> value = ParseDecimal(text);
  if (!value) return {0.0, Errorf("%q: %w", text, ErrInvalidNumber)};
  // The infinity words have returned above, so an infinite result here means the decimal
  // overflowed.
  if (std::isinf(*value)) return {0.0, Errorf("%q: out of range: %w", text, ErrInvalidNumber)};
  return {*value, Error()};
}

}  // namespace corvex::param
