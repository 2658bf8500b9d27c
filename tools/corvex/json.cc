/*
 * Builds a JSON string literal one code point at a time: named escapes first, then numeric ones,
 * and the rest appended as UTF-8.
 */
#include "corvex/json.h"

#include "base/format.h"
#include "base/utf16.h"

namespace corvex::cli {

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  forEachCodePoint(text, [&out](char32_t cp) {
    switch (cp) {
      case U'"': out += "\\\""; return;
      case U'\\': out += "\\\\"; return;
      case U'\b': out += "\\b"; return;
      case U'\f': out += "\\f"; return;
      case U'\n': out += "\\n"; return;
      case U'\r': out += "\\r"; return;
      case U'\t': out += "\\t"; return;
      default: break;
    }
    if (cp < 0x20 || cp == 0x7F) {
      out += Sprintf("\\u%04X", static_cast<uint32_t>(cp));
      return;
    }
    appendUTF8(out, cp);
  });
  out += '"';
  return out;
}

}  // namespace corvex::cli
