/*
 * Converts between UTF-8 and UTF-16 one code point at a time. putUTF16 receives code points from
 * decodeUTF8 through forEachCodePoint and encodes them into a fixed buffer; takeUTF16 goes the
 * other way and writes through appendUTF8. Malformed input is replaced by U+FFFD rather than
 * reported.
 */
#include "base/utf16.h"

#include <vector>

namespace corvex {

namespace detail {

// Needs i < text.size(). Each call advances i by at least one byte, so the loop in
// forEachCodePoint ends.
char32_t decodeUTF8(std::string_view text, size_t& i) {
  constexpr char32_t kReplacement = 0xFFFD;
  auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t need;
  char32_t cp;
  // Narrowing this range rejects overlong forms, surrogates and values above U+10FFFF before the
  // second byte is consumed: in E0 80, the 80 is below A0 and is left for the next call.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kReplacement;
  }
  ++i;
  for (size_t k = 0; k < need; ++k) {
    if (i >= text.size()) return kReplacement;
    auto b = static_cast<unsigned char>(text[i]);
    unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
    if (b < l || b > h) return kReplacement;  // the byte starts the next sequence
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

}  // namespace detail

// U+20AC takes the three-byte branch and becomes E2 82 AC.
void appendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void putUTF16(char16_t* dst, size_t capacity, std::string_view text) {
  if (dst == nullptr || capacity == 0) return;
  const size_t room = capacity - 1;
  size_t n = 0;
  // Once a character does not fit, later ones are skipped even if shorter, so the result is always
  // a prefix of the text.
  bool full = false;
  forEachCodePoint(text, [&](char32_t cp) {
    if (full) return;
    if (cp >= 0x10000) {
      if (n + 2 > room) {  // never split a pair
        full = true;
        return;
      }
      // U+1F600 leaves F600 here, which splits into D83D and DE00.
      cp -= 0x10000;
      dst[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      dst[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      if (n + 1 > room) {
        full = true;
        return;
      }
      dst[n++] = static_cast<char16_t>(cp);
    }
  });
  dst[n] = 0;
}

std::string takeUTF16(const char16_t* src, size_t capacity) {
  std::string out;
  if (src == nullptr) return out;
  size_t len = 0;
  while (len < capacity && src[len] != 0) ++len;
  for (size_t i = 0; i < len; ++i) {
    char32_t u = src[i];
    // A high surrogate in the last position has no partner within len and falls through to the
    // replacement below.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      appendUTF8(out, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUTF8(out, 0xFFFD);
    } else {
      appendUTF8(out, u);
    }
  }
  return out;
}

}  // namespace corvex
