#include "base/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace corvex {
namespace {

size_t unitsBeforeTerminator(const char16_t* s, size_t cap) {
  size_t n = 0;
  while (n < cap && s[n] != 0) ++n;
  return n;
}

TEST(UTF16, PutCutsAtCapacityAndNeverSplitsAPair) {
  const std::string bmp200(200, 'x');
  std::string pairAt127(126, 'y');
  pairAt127 += "\xF0\x9F\x8E\xB8";  // U+1F3B8 takes units 127 and 128
  std::string pairFills(125, 'f');
  pairFills += "\xF0\x9F\x8E\xB8";  // U+1F3B8 takes the last two units, 126 and 127
  const struct {
    std::string text;
    size_t units;
  } cases[] = {{"", 0}, {"Stereo In", 9}, {bmp200, 127}, {pairAt127, 126}, {pairFills, 127},
               {std::string(127, 'z'), 127}};
  for (const auto& c : cases) {
    char16_t dst[128];
    std::fill(std::begin(dst), std::end(dst), u'#');
    putUTF16(dst, c.text);
    EXPECT_EQ(unitsBeforeTerminator(dst, 128), c.units);
    EXPECT_EQ(dst[c.units], 0);
    // Units after the terminator are left untouched.
    if (c.units + 1 < 128) {
      EXPECT_EQ(dst[c.units + 1], u'#');
    }
  }
}

TEST(UTF16, PutEncodesPairsAndReplacesInvalidBytes) {
  char16_t dst[8] = {};
  putUTF16(dst, "a\xF0\x9F\x8E\xB8\xFF" "b");
  EXPECT_EQ(dst[0], u'a');
  EXPECT_EQ(dst[1], 0xD83C);
  EXPECT_EQ(dst[2], 0xDFB8);
  EXPECT_EQ(dst[3], 0xFFFD);
  EXPECT_EQ(dst[4], u'b');
  EXPECT_EQ(dst[5], 0);

  char16_t one[1] = {u'#'};
  putUTF16(one, "abc");
  EXPECT_EQ(one[0], 0);
  putUTF16(nullptr, 0, "ignored");  // no crash
}

// Overlong forms, surrogates and stray bytes never decode to a character
// (E0 80 80 as U+0000 would cut the host's string short): every byte that
// cannot be part of a valid sequence becomes one U+FFFD.
TEST(UTF16, InvalidSequencesBecomeOneReplacementPerByte) {
  const struct {
    const char* bytes;
    std::u16string units;
  } cases[] = {
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},          // overlong U+0000
      {"\xC0\x80", u"\uFFFD\uFFFD"},                    // overlong U+0000, two bytes
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},          // the surrogate U+D800
      {"\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong U+0000, four bytes
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"a\xE2\x82", u"a\uFFFD"},                          // cut short at the end
      {"\xE2\x82" "b", u"\uFFFDb"},                       // cut short by the next character
      {"\xE0\xA0\x80", u"\u0800"},                        // the first three-byte character
  };
  for (const auto& c : cases) {
    char16_t dst[16];
    putUTF16(dst, c.bytes);
    EXPECT_EQ(std::u16string(dst), c.units) << c.bytes;
  }
}

TEST(UTF16, TakeStopsAtTerminatorOrEnd) {
  char16_t full[128];
  std::fill(std::begin(full), std::end(full), u'k');
  EXPECT_EQ(takeUTF16(full), std::string(128, 'k'));

  const char16_t mixed[] = {u'h', 0xD83C, 0xDFB8, 0xDC00, u'i', 0, u'z'};
  EXPECT_EQ(takeUTF16(mixed), "h\xF0\x9F\x8E\xB8\xEF\xBF\xBDi");
  const char16_t lonehigh[] = {0xD800, u'a', 0};
  EXPECT_EQ(takeUTF16(lonehigh), "\xEF\xBF\xBD" "a");
  EXPECT_EQ(takeUTF16(nullptr, 5), "");
}

TEST(UTF16, RoundTripsValidText) {
  const std::string text = "Damping Freq, \xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8";
  char16_t dst[128];
  putUTF16(dst, text);
  EXPECT_EQ(takeUTF16(dst), text);
}

}  // namespace
}  // namespace corvex
