#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/param/choice.h"
#include "framework/param/errors.h"

namespace corvex::param {
namespace {

ParameterPtr offOn() {
  auto [p, err] = Choice(3, "Power", {{0, "Off", {}}, {1, "On", {"yes"}}}).TryBuild();
  EXPECT_FALSE(err) << err.Message();
  return p;
}

TEST(Choice, BuildsASteppedListParameter) {
  auto [p, err] = Choice(3, "Mode", {{0, "Clean", {}}, {1, "Warm", {}}, {2, "Hot", {}}}).TryBuild();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(p->ID, 3u);
  EXPECT_EQ(p->Min, 0.0);
  EXPECT_EQ(p->Max, 2.0);
  EXPECT_EQ(p->StepCount, 2);
  EXPECT_EQ(p->Flags, kCanAutomate | kIsList);
  EXPECT_EQ(p->DefaultValue, 0.0);
  EXPECT_EQ(p->FormatValue(0), "Clean");
  EXPECT_EQ(p->FormatValue(0.5), "Warm");
  EXPECT_EQ(p->FormatValue(1), "Hot");
}

TEST(Choice, OffsetValuesValidateWhenOneApart) {
  auto [p, err] = Choice(1, "Octave", {{-1, "Down", {}}, {0, "Same", {}}, {1, "Up", {}}}).TryBuild();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(p->FormatValue(1), "Up");
  EXPECT_EQ(p->Denormalize(0.5), 0.0);
  auto [gap, gapErr] = Choice(1, "Gap", {{0, "A", {}}, {2, "B", {}}}).TryBuild();
  EXPECT_EQ(gapErr.Message(), "\"Gap\": range 0..2 does not span 1 steps: invalid step count");
}

TEST(Choice, FormatFallsBackToIndexThenUnknown) {
  // Values 5 and 7 do not validate, but the built parameter still formats:
  // Denormalize(1) gives 6, which matches no option and is no index.
  auto p = Choice(1, "Odd", {{5, "Five", {}}, {7, "Seven", {}}}).Build();
  EXPECT_EQ(p->FormatValue(0), "Five");
  EXPECT_EQ(p->FormatValue(1), "Unknown");
  // Values 0 and 1.5: Denormalize(1) gives 1, no exact match, index 1.
  auto q = Choice(1, "Half", {{0, "Zero", {}}, {1.5, "OneAndHalf", {}}}).Build();
  EXPECT_EQ(q->FormatValue(1), "OneAndHalf");
}

TEST(Choice, ParsesNamesAndAliases) {
  auto p = offOn();
  struct Case {
    const char* text;  // not std::string: g++ 12 with -fsanitize=thread warns falsely
    double normalized;  // < 0: ErrUnknownOption
  };
  const Case cases[] = {
      {"Off", 0},
      {"on", 1},            // names match case-insensitively
      {"ON", 1},
      {"yes", 1},
      {"  yes  ", 1},       // white space around aliases is tolerated
      {"\tYES\n", 1},
      {"\u00A0yes\u3000", 1},  // no-break and ideographic space count as white space
      {" On", -1},          // but not around names
      {"On ", -1},
      {"\u200Byes", -1},    // zero-width space is not white space
      {"no", -1},
      {"", -1},
      {"1", -1},            // a choice with options parses no numbers
  };
  for (const Case& c : cases) {
    auto [n, err] = p->ParseValue(c.text);
    if (c.normalized < 0) {
      EXPECT_TRUE(Is(err, ErrUnknownOption)) << "'" << c.text << "'";
      EXPECT_EQ(n, 0.0);
    } else {
      EXPECT_FALSE(err) << "'" << c.text << "': " << err.Message();
      EXPECT_EQ(n, c.normalized) << "'" << c.text << "'";
    }
  }
  auto [n, err] = p->ParseValue(" On");
  EXPECT_EQ(err.Message(), "unknown option:  On");
}

TEST(Choice, MatchingUsesUnicodeSimpleCaseFolding) {
  auto p = Choice(1, "Place",
                  {{0, "Ärger", {}},
                   {1, "ΣΟΦΙΑ", {}},
                   {2, "Kelvin", {}},
                   {3, "Straße", {}},
                   {4, "Town", {"istanbul"}}})
               .Build();
  struct Case {
    const char* text;
    double plain;  // < 0: no match
  };
  const Case cases[] = {
      {"äRGER", 0},
      {"σοφια", 1},
      {"ΣΟΦΙΑ", 1},
      {"σοφιας", -1},        // different length
      {"ςοφια", 1},          // final sigma folds to sigma
      {"\u212Aelvin", 2},    // Kelvin sign folds to k
      {"STRASSE", -1},       // simple folding keeps ß one letter
      {"STRAẞE", 3},         // capital sharp s folds to ß
      {"İSTANBUL", 4},       // aliases are lower-cased first: İ lowers to i
      {"ISTANBUL", 4},
  };
  for (const Case& c : cases) {
    auto [n, err] = p->ParseValue(c.text);
    if (c.plain < 0) {
      EXPECT_TRUE(Is(err, ErrUnknownOption)) << c.text;
    } else {
      EXPECT_FALSE(err) << c.text << ": " << err.Message();
      EXPECT_EQ(p->Denormalize(n), c.plain) << c.text;
    }
  }
  // Names are only folded, not lowered: İ stays apart from i.
  auto q = Choice(1, "City", {{0, "istanbul", {}}, {1, "x", {}}}).Build();
  EXPECT_TRUE(Is(q->ParseValue("İstanbul").second, ErrUnknownOption));
  EXPECT_FALSE(q->ParseValue("Istanbul").second);
}

TEST(Choice, FirstMatchingOptionWins) {
  auto p = Choice(1, "Dup", {{0, "A", {"same"}}, {1, "B", {"SAME"}}, {2, "same", {}}}).Build();
  auto [n, err] = p->ParseValue("same");
  ASSERT_FALSE(err);
  EXPECT_EQ(n, 0.0);
}

TEST(Choice, OneOptionHasNoRange) {
  // Min = Max and Steps(0): continuous, so the range rule refuses it; every
  // value still maps to the one option.
  auto [p, err] = Choice(2, "Program", {{0, "Default", {}}}).TryBuild();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->StepCount, 0);
  EXPECT_TRUE(Is(err, ErrInvalidRange)) << err.Message();
  EXPECT_EQ(err.Message(), "\"Program\": min 0, max 0: parameter max must be greater than min");
  EXPECT_EQ(p->DefaultValue, 0.0);
  for (double n : {0.0, 0.5, 1.0}) EXPECT_EQ(p->FormatValue(n), "Default");
  auto [n, perr] = p->ParseValue("default");
  EXPECT_FALSE(perr);
  EXPECT_EQ(n, 0.0);
}

TEST(Choice, NoOptions) {
  auto [p, err] = Choice(9, "Empty", {}).TryBuild();
  ASSERT_TRUE(p);
  EXPECT_EQ(err.Message(), "\"Empty\": choice parameter requires at least one option");
  EXPECT_TRUE(Is(err, ErrNoOptions));
  EXPECT_EQ(p->Min, 0.0);
  EXPECT_EQ(p->Max, 1.0);
  EXPECT_EQ(p->Flags, kCanAutomate);
  for (double n : {0.0, 0.5, 1.0}) EXPECT_EQ(p->FormatValue(n), "");
  // Without a parser the default number reading applies.
  auto [n, perr] = p->ParseValue("0.25");
  EXPECT_FALSE(perr);
  EXPECT_EQ(n, 0.25);
}

}  // namespace
}  // namespace corvex::param
