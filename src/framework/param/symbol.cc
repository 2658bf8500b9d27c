/*
 * Builds symbols from display names and checks given ones, byte by byte and for ASCII only.
 */
#include "framework/param/symbol.h"

namespace corvex::param {

namespace {

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Each run of other characters becomes one underscore, dropped at either end: "Cut-Off (Hz)" gives
// "cut_off_hz".
std::string SymbolFromName(std::string_view name) {
  std::string s;
  for (const char c : name) {
    if (asciiLetter(c) || asciiDigit(c)) {
      s += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    } else if (!s.empty() && s.back() != '_') {
      s += '_';
    }
  }
  while (!s.empty() && s.back() == '_') s.pop_back();
  // "2nd" becomes "p_2nd"; a name without ASCII letters or digits becomes "p_".
  if (s.empty() || asciiDigit(s[0])) s = "p_" + s;
  return s;
}

bool ValidSymbol(std::string_view symbol) {
  if (symbol.empty() || asciiDigit(symbol[0])) return false;
  for (const char c : symbol) {
    if (!asciiLetter(c) && !asciiDigit(c) && c != '_') return false;
  }
  return true;
}

}  // namespace corvex::param
