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
  const struct {
    std::string text;
    size_t units;
  } cases[] = {{"", 0}, {"Stereo In", 9}, {bmp200, 127}, {pairAt127, 126}, {std::string(127, 'z'), 127}};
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
