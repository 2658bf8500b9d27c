/*
 * Checks that copying a string into a 64-byte field keeps at most 63 bytes, does not split a
 * multi-byte character, and writes zeros over all that follows the text.
 */
#include "vst3/bridge/char8_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace corvex::bridge {
namespace {

TEST(CopyStringToChar8, CutsBeforeBrokenSequencesAndZeroFills) {
  const std::string e2 = "\xC3\xA9";  // a two-byte character
  // For example, 62 bytes of 'c' plus the two-byte character make 64: the second byte would land
  // on index 63, which the terminator needs, so both bytes go.
  const struct {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"empty", "", ""},
      {"63 bytes whole", std::string(63, 'a'), std::string(63, 'a')},
      {"64 bytes lose the last", std::string(64, 'b'), std::string(63, 'b')},
      {"byte 63 continues a character", std::string(62, 'c') + e2, std::string(62, 'c')},
      {"character ends at byte 62", std::string(61, 'd') + e2 + "x", std::string(61, 'd') + e2},
      {"three-byte character at the cut", std::string(61, 'e') + "\xE2\x82\xAC", std::string(61, 'e')},
  };
  for (const auto& c : cases) {
    char field[64];
    // Without this fill, a byte the copy skipped could already be zero by chance and pass the
    // check below.
    std::memset(field, 'Z', sizeof field);
    copyStringToChar8(field, sizeof field, c.text);
    EXPECT_EQ(std::string(field), c.want) << c.name;
    for (size_t i = c.want.size(); i < sizeof field; ++i) ASSERT_EQ(field[i], 0) << c.name << " at " << i;
  }
  copyStringToChar8(nullptr, 64, "skipped");  // a null field is skipped
}

}  // namespace
}  // namespace corvex::bridge
