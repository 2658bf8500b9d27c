/*
 * Pins the exact text that Sprintf and FormatShortest produce. Tables fix the expected string for
 * each verb and for special values, and a pseudo-random sweep checks that the shortest text reads
 * back to the same number. The last test switches the process locale, so it has to put the old one
 * back before it ends.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace corvex {
namespace {

TEST(Format, ShortestDoubleAndFloat) {
  const struct {
    double value;
    const char* text;
  } doubles[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {48000.0, "48000"},
      {1e-4, "0.0001"},
      {1.5e-5, "1.5e-05"},
      {1e-10, "1e-10"},  // the exponent's second digit is its own, not padding
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e22, "1.5e+22"},
      {123456789012345678901234.0, "1.2345678901234569e+23"},
      {-2.5e-300, "-2.5e-300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  // With no precision given, %v and %g must agree. Plain digits run from 0.0001 up to 1e20;
  // 1.5e-05 and 1e+21 already take an exponent.
  for (const auto& c : doubles) {
    EXPECT_EQ(Sprintf("%v", c.value), c.text);
    EXPECT_EQ(Sprintf("%g", c.value), c.text);
  }
  // Single precision reads back at its own precision.
  EXPECT_EQ(Sprintf("%v", 0.1f), "0.1");
  // Widening keeps the float's binary value, which is not the double nearest 0.1, so 17 digits are
  // needed to tell it from neighbouring doubles.
  EXPECT_EQ(Sprintf("%v", static_cast<double>(0.1f)), "0.10000000149011612");
  EXPECT_EQ(Sprintf("%g", 3.4028234663852886e38f), "3.4028235e+38");
  // A double below the smallest float subnormal (about 1.4e-45): it would print as 0 if it passed
  // through single precision.
  EXPECT_EQ(Sprintf("%g", 1e-46), "1e-46");
}

TEST(Format, ShortestTextReadsBackExactly) {
  // The seed must not be zero, since xorshift maps zero to itself. Being fixed, it gives the same
  // bit patterns on every run.
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 2000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double d;
    std::memcpy(&d, &state, sizeof d);
    // NaN and infinity have no digits to read back, and NaN does not even equal itself. The skip
    // also drops the float check for this state.
    if (!std::isfinite(d)) continue;
    EXPECT_EQ(std::strtod(FormatShortest(d).c_str(), nullptr), d);
    float f;
    uint32_t bits = static_cast<uint32_t>(state >> 32);
    std::memcpy(&f, &bits, sizeof f);
    if (!std::isfinite(f)) continue;
    // Parsed with strtof, because the text is only long enough for single precision: "0.1" read as
    // a double differs from 0.1f.
    EXPECT_EQ(std::strtof(FormatShortest(f).c_str(), nullptr), f);
  }
}

TEST(Format, Verbs) {
  const Error err = Error::New("boom");
  // Each string is formatted while the table is built. A width only pads, so nine hex digits pass
  // through %08X whole, and a missing, extra or mistyped argument shows up as a marker in the
  // text.
  const struct {
    std::string got;
    const char* want;
  } cases[] = {
      {Sprintf("register class %d: plugin is nil", 2), "register class 2: plugin is nil"},
      {Sprintf("%d %d", -7, uint64_t{18446744073709551615u}), "-7 18446744073709551615"},
      {Sprintf("%s and %s", "text", err), "text and boom"},
      {Sprintf("%q", "a\"b\\c\n\t\x01\x7f é"), "\"a\\\"b\\\\c\\n\\t\\x01\\x7f é\""},
      {Sprintf("%q", std::string("\xff\xc3")), "\"\\xff\\xc3\""},
      {Sprintf("%08X", 0xBEEFu), "0000BEEF"},
      {Sprintf("%05d", -7), "-0007"},  // zeros go after the sign
      {Sprintf("%08X", 0x123456789u), "123456789"},
      {Sprintf("%x", 255), "ff"},
      {Sprintf("%.2f", 2.5), "2.50"},
      {Sprintf("%.2f", 0.125), "0.12"},  // the exact binary value, ties to even
      {Sprintf("%.2f", 0.375), "0.38"},
      {Sprintf("%.0f", 2.5), "2"},
      {Sprintf("%.0f", 3.5), "4"},
      {Sprintf("%.0f", -0.4), "-0"},
      {Sprintf("%.2f", std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {Sprintf("%.4g", 12.0), "12"},
      {Sprintf("%.4g", 100.0), "100"},
      {Sprintf("%.3g", 40.0 / 3.0), "13.3"},
      {Sprintf("%.3g", 12345.0), "1.23e+04"},
      {Sprintf("%v %v", true, false), "true false"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%d"), "%!d(MISSING)"},
      {Sprintf("x", 1), "x%!(EXTRA 1)"},
      {Sprintf("%d", "text"), "%!d(BADTYPE)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, IgnoresTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, because a later setlocale call may overwrite the string it returned.
  std::string saved = previous ? previous : "C";
  // German writes a decimal comma, so locale-dependent formatting would give "2,50". A failed call
  // leaves the locale as it was, so skipping needs no restore.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
  EXPECT_EQ(Sprintf("%.2f %v %.3g", 2.5, 0.25, 1.5), "2.50 0.25 1.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace corvex
