/*
 * Turns a time text into seconds by peeling whole-number fields off at each colon and handing what
 * remains to ParseDecimal.
 */
#include "corvex/time_text.h"

#include <cmath>

#include "base/decimal.h"

namespace corvex::cli {

std::optional<double> ParseTime(std::string_view text) {
  double whole = 0;
  int fields = 0;
  // Hours and minutes: whole numbers before a colon; the last field, the
  // seconds, below 60 once a colon came.
  while (true) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) break;
    const std::string_view field = text.substr(0, colon);
    if (field.empty() || ++fields > 2) return std::nullopt;
    double n = 0;
    for (char c : field) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    // Only minutes behind hours are bounded: "90:00" has one field before the colon and gives
    // 5400.
    if (fields == 2 && n >= 60) return std::nullopt;
    // For "1:02:03.5" whole goes 0, 1, 62, and the result is 62 * 60 + 3.5 = 3723.5.
    whole = whole * 60 + n;
    text.remove_prefix(colon + 1);
  }
  if (text.empty() || text[0] == '+' || text[0] == '-') return fields > 0 ? std::nullopt : ParseDecimal(text);
  const std::optional<double> seconds = ParseDecimal(text);
  if (!seconds || !std::isfinite(*seconds)) return seconds;
  if (fields == 0) return seconds;
  if (*seconds >= 60) return std::nullopt;
  return whole * 60 + *seconds;
}

}  // namespace corvex::cli
