// libFuzzer target: the conversions between the host's UTF-16 fields and
// framework text. The first byte picks a field capacity (0 to 255 units);
// the rest is read both as UTF-16 units (host text coming in) and as UTF-8
// (framework text going out). Beyond the sanitizers' own checks (each field
// is a heap block of exactly its capacity) it insists that
//   - text taken from UTF-16 is valid UTF-8 that survives the way back;
//   - a written field is terminated inside its capacity, leaves every unit
//     after the terminator as it was, never ends on a high surrogate, and
//     reads back as a code-point prefix of the text (invalid UTF-8 as
//     U+FFFD).
// Build with -DCORVEX_SANITIZE=fuzzer-no-link,address,undefined (clang).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/utf16.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "utf16 fuzzer: %s\n", what);
  std::abort();
}

constexpr char16_t kUntouched = 0xA5A5;

// The text as it comes out of any conversion: each maximal invalid subpart
// replaced by U+FFFD.
std::string sanitized(std::string_view text) {
  std::string out;
  corvex::forEachCodePoint(text, [&](char32_t cp) { corvex::appendUTF8(out, cp); });
  return out;
}

// Writes `text` into a field of `capacity` units and checks the field.
std::string roundTrip(std::string_view text, size_t capacity) {
  auto field = std::make_unique<char16_t[]>(capacity == 0 ? 1 : capacity);
  for (size_t i = 0; i < capacity; ++i) field[i] = kUntouched;
  corvex::putUTF16(field.get(), capacity, text);
  if (capacity == 0) return {};
  size_t end = 0;
  while (end < capacity && field[end] != 0) ++end;
  if (end == capacity) fail("no terminator inside the field");
  for (size_t i = end + 1; i < capacity; ++i) {
    if (field[i] != kUntouched) fail("a unit after the terminator changed");
  }
  if (end > 0 && field[end - 1] >= 0xD800 && field[end - 1] <= 0xDBFF) fail("the field ends on a high surrogate");
  return corvex::takeUTF16(field.get(), capacity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t capacity = data[0];
  ++data;
  --size;

  // In: the bytes as UTF-16 units (little-endian pairs) in a field of their
  // own length, terminated or not.
  const size_t units = size / 2;
  auto in = std::make_unique<char16_t[]>(units == 0 ? 1 : units);
  for (size_t i = 0; i < units; ++i) in[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const std::string taken = corvex::takeUTF16(in.get(), units);
  if (sanitized(taken) != taken) fail("text taken from UTF-16 is not valid UTF-8");
  // The way back: a field large enough for all of it gives it back whole.
  if (roundTrip(taken, 2 * units + 1) != taken) fail("valid text did not survive a large enough field");
  // A field of the chosen capacity holds a prefix of it.
  const std::string cut = roundTrip(taken, capacity);
  if (taken.compare(0, cut.size(), cut) != 0) fail("a small field did not hold a prefix");

  // Out: the bytes as UTF-8, up to the first NUL (framework text has none;
  // one would end the host's reading early).
  std::string_view text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  const std::string clean = sanitized(text);
  const std::string written = roundTrip(text, capacity);
  if (clean.compare(0, written.size(), written) != 0) fail("the field is not a prefix of the text");
  if (capacity > 0 && written.size() < clean.size()) {
    // Cut short: only because the next code point did not fit.
    size_t used = 0;
    corvex::forEachCodePoint(written, [&](char32_t cp) { used += cp >= 0x10000 ? 2 : 1; });
    size_t next = written.size();
    const char32_t after = corvex::detail::decodeUTF8(clean, next);
    if (used + (after >= 0x10000 ? 2 : 1) <= capacity - 1) fail("the field was cut with room to spare");
  }
  return 0;
}
