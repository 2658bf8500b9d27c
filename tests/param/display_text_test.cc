// FormatValue / ParseValue on parameters, and that display text reads back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/param/builder.h"
#include "framework/param/choice.h"
#include "framework/param/errors.h"

namespace corvex::param {
namespace {

// Without steps, the position is scaled into the range and printed with two decimals: 0.25 of
// 0..10 is 2.5, shown as "2.50", while 0.0001234 becomes 0.001234 and rounds to "0.00".
TEST(DisplayText, DefaultFormatting) {
  auto continuous = New(1, "Level").Range(0, 10).Build();
  EXPECT_EQ(continuous->FormatValue(0.25), "2.50");
  EXPECT_EQ(continuous->FormatValue(0), "0.00");
  EXPECT_EQ(continuous->FormatValue(1), "10.00");
  EXPECT_EQ(continuous->FormatValue(0.0001234), "0.00");
  // Four steps over 0..4 put the values on whole numbers, so the text has no decimals: 0.5 shows
  // "2".
  auto stepped = New(2, "Mode").Range(0, 4).Steps(4).Build();
  EXPECT_EQ(stepped->FormatValue(0.5), "2");
  EXPECT_EQ(stepped->FormatValue(1), "4");
  auto negative = New(3, "Trim").Range(-12, 12).Build();
  EXPECT_EQ(negative->FormatValue(0), "-12.00");
  EXPECT_EQ(negative->FormatValue(0.5), "0.00");
}

TEST(DisplayText, DefaultParsing) {
  auto p = New(1, "Freq").Range(0, 2000).Unit("Hz").Build();
  struct Case {
    std::string text;
    double normalized;  // < 0: ErrInvalidNumber
  };
  // A number outside the range is clamped to the nearer end, infinities included, and NaN reads as
  // the low end. 1e400 is refused instead, because it overflows before there is a value to clamp.
  // The unit is not accepted back, with or without a space.
  const Case cases[] = {
      {"500", 0.25},  {"1e3", 0.5},   {"+1000", 0.5}, {"NaN", 0},     {"Inf", 1},
      {"-Inf", 0},    {"5000", 1},    {"-3", 0},      {"500 Hz", -1}, {"500Hz", -1},
      {" 500", -1},   {"", -1},       {"1e400", -1},
  };
  for (const Case& c : cases) {
    auto [n, err] = p->ParseValue(c.text);
    if (c.normalized < 0) {
      EXPECT_TRUE(Is(err, ErrInvalidNumber)) << c.text;
      EXPECT_EQ(n, 0.0) << c.text;
    } else {
      EXPECT_FALSE(err) << c.text << ": " << err.Message();
      EXPECT_EQ(n, c.normalized) << c.text;
    }
  }
}

TEST(DisplayText, ParserErrorIsReturnedUnchanged) {
  const Error mine = Error::New("not a frequency");
  // The parser hands back 0.7 together with its error. The 0.7 must be dropped for 0.0, and the
  // error must be the very same node, not merely one with an equal message.
  auto p = New(1, "Freq")
               .Formatter(nullptr, [&](std::string_view) { return std::pair<double, Error>(0.7, mine); })
               .Build();
  auto [n, err] = p->ParseValue("x");
  EXPECT_TRUE(err.SameNode(mine));
  EXPECT_EQ(n, 0.0);
  EXPECT_EQ(p->FormatValue(0.5), "0.50");  // no format callable: the default
}

// For every curve, text shown for a value reads back to a value that shows
// the same text.
TEST(DisplayText, DisplayedTextReadsBack) {
  struct Case {
    const char* what;
    ParameterPtr param;
  };
  const Case cases[] = {
      {"log 20 Hz..20 kHz", New(1, "Freq").Range(20, 20000).Logarithmic(1000).Build()},
      {"DC 1..100 Hz", New(0, "DC").Range(1, 100).Default(12).Logarithmic(100).Build()},
      {"damping 10..16 kHz", New(1, "Damping").Range(10, 16).Default(12).Logarithmic(2).Build()},
      {"linear -24..24", New(2, "Gain").Range(-24, 24).Build()},
      {"stepped 0..7", New(3, "Mode").Range(0, 7).Steps(7).Build()},
      {"stepped -3..3", New(3, "Octave").Range(-3, 3).Steps(6).Build()},
      {"choice", Choice(4, "Shape", {{0, "Soft", {}}, {1, "Hard", {"h"}}, {2, "Fold", {}}}).Build()},
  };
  for (const Case& c : cases) {
    // Covers 1001 positions, both ends included.
    for (int i = 0; i <= 1000; ++i) {
      double n = i / 1000.0;
      std::string text = c.param->FormatValue(n);
      auto [back, err] = c.param->ParseValue(text);
      ASSERT_FALSE(err) << c.what << " '" << text << "': " << err.Message();
      // Compares texts, not positions, because display rounds. On -24..24, n = 0.001 is -23.952
      // and shows "-23.95", which reads back as about 0.00104 and shows "-23.95" again.
      ASSERT_EQ(c.param->FormatValue(back), text) << c.what << " n " << n;
    }
  }
}

}  // namespace
}  // namespace corvex::param
