// The one conversion between framework text (UTF-8) and the host's UTF-16
// fields (normally a String128: 127 units plus a terminator).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvex {

// Writes `text` as zero-terminated UTF-16 into `dst[0..capacity)`. Invalid
// UTF-8 becomes U+FFFD. At most capacity-1 units are kept, one fewer when the
// last kept unit would be a high surrogate, so a pair is never split. Units
// after the terminator are left untouched. A null `dst` or a capacity of 0
// writes nothing.
void putUTF16(char16_t* dst, size_t capacity, std::string_view text);

template <size_t N>
void putUTF16(char16_t (&dst)[N], std::string_view text) {
  putUTF16(dst, N, text);
}

// Reads UTF-16 up to the first 0 unit or `capacity` units, whichever comes
// first, as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string takeUTF16(const char16_t* src, size_t capacity);

template <size_t N>
std::string takeUTF16(const char16_t (&src)[N]) {
  return takeUTF16(src, N);
}

// Decodes UTF-8 into code points (invalid bytes become U+FFFD, one per
// maximal invalid subpart) and calls `sink(codePoint)` for each.
template <class Sink>
void forEachCodePoint(std::string_view text, Sink&& sink);

// Appends the UTF-8 encoding of code point `cp` to `out`.
void appendUTF8(std::string& out, char32_t cp);

// ---------------------------------------------------------------------------

namespace detail {
// Decodes one code point at text[i]; advances i. Returns U+FFFD for invalid
// input and consumes the maximal invalid subpart.
char32_t decodeUTF8(std::string_view text, size_t& i);
}  // namespace detail

template <class Sink>
void forEachCodePoint(std::string_view text, Sink&& sink) {
  size_t i = 0;
  while (i < text.size()) sink(detail::decodeUTF8(text, i));
}

}  // namespace corvex
