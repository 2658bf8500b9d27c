// Display text with significant digits, and the half-to-even rounding.
#include <gtest/gtest.h>

#include "display_digits.h"

namespace {

TEST(DisplayDigits, SignificantDigitsLikePercentG) {
  const struct {
    int digits;
    double x;
    const char* text;
  } cases[] = {
      {4, 0.0, "0"},
      {4, 12.0, "12"},
      {4, 100.0, "100"},
      {4, 1.0, "1"},
      {4, 12.345678, "12.35"},
      {4, 99.99, "99.99"},
      {4, 99.996, "100"},       // rounds up into the next decade
      {4, 0.5, "0.5"},
      {4, 0.00001234, "1.234e-05"},
      {4, 123456.0, "1.235e+05"},
      {3, 10.0, "10"},
      {3, 12.5, "12.5"},
      {3, 40.0 / 3.0, "13.3"},
      {3, 16.0, "16"},
      // 12.25 is exact in binary: the half goes away from zero here, where
      // printf alone (half to even) would show 12.2.
      {3, 12.25, "12.3"},
      {3, -12.25, "-12.3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(coilwarm::displayDigits(c.digits, c.x), c.text) << c.digits << " digits of " << c.x;
  }
}

TEST(DisplayDigits, RoundHalfEven) {
  const struct {
    double x, rounded;
  } cases[] = {
      {0.5, 0.0}, {1.5, 2.0}, {2.5, 2.0}, {-2.5, -2.0}, {-3.5, -4.0}, {2.4999999999999996, 2.0},
      {2.6, 3.0}, {-0.4, -0.0}, {4503599627370497.0, 4503599627370497.0}, {123456.5, 123456.0},
  };
  for (const auto& c : cases) EXPECT_EQ(coilwarm::roundHalfEven(c.x), c.rounded) << c.x;
}

}  // namespace
