// The settled rules for reading a typed-in number (see number_text.h).
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "framework/param/errors.h"
#include "framework/param/number_text.h"

namespace corvex::param {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Values are compared exactly, so a reading that is off by one unit in the last place fails.
TEST(NumberText, Accepted) {
  struct Case {
    std::string text;
    double value;
  };
  const Case cases[] = {
      {"2.5", 2.5},
      {"+2.5", 2.5},  // a leading plus is accepted
      {"-2.5", -2.5},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"2.5e-1", 0.25},
      {".5", 0.5},
      {"5.", 5},
      {"007", 7},
      {"0", 0},
      {"1.7976931348623157e308", 1.7976931348623157e308},  // largest finite
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"0.1", 0.1},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"inf", kInf},
      {"Inf", kInf},
      {"+INFINITY", kInf},
      {"-infinity", -kInf},
      {"-Inf", -kInf},
      {"0e999999999", 0},        // zero stays zero whatever the exponent
      {"1e-400", 0},             // underflow: the nearest double, no error
      {"2e-324", 0},
  };
  for (const Case& c : cases) {
    auto [v, err] = parseNumber(c.text);
    EXPECT_FALSE(err) << c.text << ": " << err.Message();
    EXPECT_EQ(v, c.value) << c.text;
  }
  // The table cannot check this, since -0.0 == 0.0 holds; only the sign bit shows that the minus
  // survives, also through underflow.
  EXPECT_TRUE(std::signbit(parseNumber("-0").first));
  EXPECT_TRUE(std::signbit(parseNumber("-1e-400").first));
  // NaN never equals itself, so these texts need isnan and cannot be rows of the table.
  for (const char* nan : {"nan", "NaN", "NAN", "-nan", "+NaN"}) {
    auto [v, err] = parseNumber(nan);
    EXPECT_FALSE(err) << nan;
    EXPECT_TRUE(std::isnan(v)) << nan;
  }
}

// The whole text has to be a number: nothing is trimmed and no valid prefix is taken, so "2.5Hz"
// does not read as 2.5. The value beside the error is 0.0.
TEST(NumberText, Rejected) {
  // Several of these, such as leading blanks, hex floats and "nan(1)", are forms that C's strtod
  // accepts.
  const char* cases[] = {
      "",       " 2.5",   "2.5 ",    "\t2.5",  "2.5\n",   "2.5Hz",    "2.5 Hz", "12 kHz",
      "0x1p3",  "0x10",   "0X1.8p1", "nan(1)", "nan()",   "infin",    "in",     "infinityy",
      "1e",     "1e+",    "1e-",     ".",      "+",       "-",        "++1",    "+-1",
      "1,5",    "1_000",  "1'000",   "１",     "1e3.5",   "1.2.3",    "e3",     ".e3",
      "--1",    "\xE2\x88\x92\x31",  // U+2212 minus sign, then 1
  };
  for (const char* text : cases) {
    auto [v, err] = parseNumber(text);
    EXPECT_TRUE(Is(err, ErrInvalidNumber)) << "'" << text << "'";
    EXPECT_EQ(v, 0.0) << "'" << text << "'";
  }
  EXPECT_EQ(parseNumber("12 Hz").second.Message(), "\"12 Hz\": invalid number");
}

// A finite number too large for a double is an error, although a typed "inf" is accepted.
// 1.7976931348623159e308 lies just far enough above the largest double to round to infinity, and
// the last exponent does not fit 32 bits.
TEST(NumberText, OverflowIsARangeError) {
  for (const char* text : {"1e400", "-1e400", "1.7976931348623159e308", "1e999999999999"}) {
    auto [v, err] = parseNumber(text);
    EXPECT_TRUE(Is(err, ErrInvalidNumber)) << text;
    EXPECT_EQ(v, 0.0) << text;
  }
  EXPECT_EQ(parseNumber("1e400").second.Message(), "\"1e400\": out of range: invalid number");
}

}  // namespace
}  // namespace corvex::param
