/*
 * Builds a double-quoted literal in one pass over the bytes, choosing the newline escape by
 * syntax.
 */
#include "base/quoted_text.h"

#include <cstdint>

#include "base/format.h"

namespace corvex {

std::string QuotedText(std::string_view text, QuoteSyntax syntax) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes would be negative and get escaped as if below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n' && syntax == QuoteSyntax::kTurtle) {
      out += "\\n";
    } else if (u < 0x20) {
      out += Sprintf("\\u%04X", static_cast<uint32_t>(u));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace corvex
