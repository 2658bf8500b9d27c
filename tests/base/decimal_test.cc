// Decimal text to double: the plain decimal form only, nearest double.
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "base/decimal.h"

namespace corvex {
namespace {

TEST(Decimal, ReadsThePlainFormAndNothingElse) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"2.5", 2.5},
      {"-2.5", -2.5},
      {"+.5", 0.5},
      {"5.", 5.0},
      {"1E+3", 1000.0},
      {"0.1", 0.1},
      {"1e-323", 1e-323},                       // subnormal, kept
      {"2e-324", 0.0},                          // below the smallest subnormal
      {"1.7976931348623159e308", kInf},         // rounds above the largest finite
      {"1e99999999999999999999", kInf},
      {"100000e304", kInf},    // the digits before the point count too
      {"0.0001e-320", 0.0},    // and the zeros after it
      {"", std::nullopt},
      {".", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"+-1", std::nullopt},
      {"1e", std::nullopt},
      {"1,5", std::nullopt},
      {"0x1p3", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDecimal(c.text), c.value) << "'" << c.text << "'";
  }
  EXPECT_TRUE(std::signbit(*ParseDecimal("-1e-400")));
}

}  // namespace
}  // namespace corvex
