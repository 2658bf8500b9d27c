/*
 * Covers the text helpers used for matching names: folding single code points, trimming white
 * space, and comparing UTF-8 strings by their folded code points.
 */
#include <gtest/gtest.h>

#include "framework/param/case_fold.h"

namespace corvex::param {
namespace {

TEST(CaseFold, TableSamples) {
  struct Case {
    char32_t in;
    char32_t folded;
  };
  // Code points without a simple folding must come back unchanged, such as U+0130, U+0131 and the
  // last code point. Several inputs may share one result: U+03A3 and the final sigma U+03C2 both
  // fold to U+03C3.
  const Case cases[] = {
      {U'A', U'a'},         {U'Z', U'z'},         {U'a', U'a'},          {U'@', U'@'},
      {0xC0, 0xE0},         {0xD7, 0xD7},         {0xDF, 0xDF},          {0xB5, 0x3BC},
      {0x100, 0x101},       {0x101, 0x101},       {0x130, 0x130},        {0x131, 0x131},
      {0x17F, U's'},        {0x1C5, 0x1C6},       {0x3A3, 0x3C3},        {0x3C2, 0x3C3},
      {0x345, 0x3B9},       {0x1E9E, 0xDF},       {0x1F88, 0x1F80},      {0x212A, U'k'},
      {0x2126, 0x3C9},      {0x13F8, 0x13F0},     {0xAB70, 0x13A0},      {0x10400, 0x10428},
      {0x1E900, 0x1E922},   {0xFF21, 0xFF41},     {0x10FFFF, 0x10FFFF},  {0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(foldCase(c.in)), static_cast<uint32_t>(c.folded))
        << std::hex << static_cast<uint32_t>(c.in);
  }
}

TEST(CaseFold, TrimSpace) {
  // Only the ends are trimmed; the space between a and b stays.
  EXPECT_EQ(trimSpace("  a b \t"), "a b");
  EXPECT_EQ(trimSpace("\u2009\u00A0x\u2028"), "x");
  EXPECT_EQ(trimSpace(" \n "), "");
  EXPECT_EQ(trimSpace(""), "");
  EXPECT_EQ(trimSpace("\u200Bx"), "\u200Bx");
  EXPECT_EQ(trimSpace("\x1F" "x"), "\x1F" "x");  // a control character, not white space
}

TEST(CaseFold, EqualFoldComparesCodePoints) {
  EXPECT_TRUE(equalFold("", ""));
  EXPECT_TRUE(equalFold("Ab", "aB"));
  EXPECT_FALSE(equalFold("Ab", "Abc"));
  EXPECT_FALSE(equalFold("Abc", "Ab"));
  EXPECT_TRUE(equalFold("\xFF", "\xFE"));  // invalid bytes both decode as U+FFFD
  // The two bytes encode U+0130. Lowering first turns it into i, while plain folding leaves it
  // unchanged, so only this variant matches.
  EXPECT_TRUE(equalFoldLowered("\xC4\xB0", "i"));
  EXPECT_FALSE(equalFold("\xC4\xB0", "i"));
}

}  // namespace
}  // namespace corvex::param
