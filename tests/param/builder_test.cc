/*
 * Checks what a chain of builder steps leaves in the finished parameter and which errors it
 * reports. Errors come from two places: a step that rejects its argument records one at once, and
 * TryBuild adds those that depend on the whole configuration, such as the name or the range
 * against the step count. TryBuild hands back the parameter together with the joined error, while
 * Build returns the parameter alone. The table tests therefore compare full messages, including
 * their order, and look up the kinds with Is().
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/crmath/crmath.h"
#include "framework/param/builder.h"
#include "framework/param/errors.h"

namespace corvex::param {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A name and an ID are enough for a valid parameter: continuous, linear, 0 to 1, and without a
// smoother until one is enabled.
TEST(Builder, NewSetsTheDefaults) {
  auto [p, err] = New(7, "Drive").TryBuild();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(p->ID, 7u);
  EXPECT_EQ(p->Name, "Drive");
  EXPECT_EQ(p->ShortName, "Drive");
  EXPECT_EQ(p->Unit, "");
  EXPECT_EQ(p->Min, 0.0);
  EXPECT_EQ(p->Max, 1.0);
  EXPECT_EQ(p->StepCount, 0);
  EXPECT_EQ(p->Flags, kCanAutomate);
  EXPECT_EQ(p->UnitID, 0);
  EXPECT_EQ(p->DefaultValue, 0.0);
  EXPECT_EQ(p->LogarithmicFactor(), 0.0);
  EXPECT_EQ(p->Smoother(), nullptr);
}

TEST(Builder, StepsChainAndStartAtDefault) {
  // The DC filter parameter, built the way the effect builds it.
  auto [p, err] = New(0, "DC Filter Freq.")
                      .ShortName("DC Frq.")
                      .Range(1, 100)
                      .Default(12)
                      .Logarithmic(100)
                      .Unit("Hz")
                      .TryBuild();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(p->ShortName, "DC Frq.");
  EXPECT_EQ(p->Unit, "Hz");
  EXPECT_EQ(p->LogarithmicFactor(), 100.0);
  // Default(12) came before Logarithmic(100) in the chain, yet the stored default must follow the
  // final curve. The linear position would be 11/99, about 0.11, while the curve gives about 0.54,
  // so the default cannot be fixed with the curve in force when Default was called.
  EXPECT_EQ(p->DefaultValue, p->Normalize(12));
  EXPECT_EQ(p->GetNormalized(), p->DefaultValue);
  EXPECT_NEAR(p->DefaultValue, 0.54, 0.005);
}

// The effect's DC and damping parameters, in its call order: the normalized
// defaults are exact, and the unassigned damping default shows its minimum
// exactly (its formatter tells "unassigned" by that).
TEST(Builder, EffectParametersHaveExactDefaults) {
  struct Case {
    const char* what;
    double min, max, plainDefault, factor;
    double normalizedDefault;
  };
  // The expected value is log1p(f t) / log1p(f), with t the linear position of the default. For
  // damping, t = (12 - 10) / (16 - 10) = 1/3 and f = 2, which gives the 2/3. A default equal to
  // the minimum has t = 0 and so normalizes to exactly 0.
  const Case cases[] = {
      {"DC", 1, 100, 12, 100, corvex::crmath::log1p(100 * (11.0 / 99.0)) / corvex::crmath::log1p(100.0)},
      {"damping unassigned", 10, 16, 10, 2, 0.0},
      {"damping", 10, 16, 12, 2, corvex::crmath::log1p(2.0 / 3.0) / corvex::crmath::log1p(2.0)},
  };
  for (const Case& c : cases) {
    // NaN compares unequal to everything, so the checks below fail if the formatter is not called.
    // The lambda keeps a reference to this variable, which therefore has to outlive the calls to
    // FormatValue.
    double shown = kNaN;
    auto [p, err] = New(1, "Freq")
                        .ShortName("F")
                        .Range(c.min, c.max)
                        .Default(c.plainDefault)
                        .Logarithmic(c.factor)
                        .Unit("Hz")
                        .Formatter([&shown](double plain) { shown = plain; return std::string(); },
                                   nullptr)
                        .TryBuild();
    ASSERT_FALSE(err) << c.what << ": " << err.Message();
    EXPECT_EQ(p->DefaultValue, c.normalizedDefault) << c.what;
    EXPECT_EQ(p->GetNormalized(), c.normalizedDefault) << c.what;
    p->FormatValue(0);
    EXPECT_EQ(shown, c.min) << c.what;
    p->FormatValue(1);
    EXPECT_EQ(shown, c.max) << c.what;
  }
}

TEST(Builder, ErrorsJoinInCallOrderThenValidation) {
  // Two steps fail before the empty name is noticed, so the message lists the step count, then the
  // factor, then the name.
  auto [p, err] = New(1, "").Steps(-1).Logarithmic(0).TryBuild();
  ASSERT_TRUE(p);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(),
            "step count -1: invalid step count\n"
            "factor 0: invalid logarithmic curve factor\n"
            "parameter name must not be empty");
  // The joined error must still answer for each kind it contains, not just for the first.
  EXPECT_TRUE(Is(err, ErrInvalidStepCount));
  EXPECT_TRUE(Is(err, ErrInvalidCurveFactor));
  EXPECT_TRUE(Is(err, ErrMissingName));
  // Failed steps change nothing.
  EXPECT_EQ(p->StepCount, 0);
  EXPECT_EQ(p->LogarithmicFactor(), 0.0);
}

TEST(Builder, RecordingStepsReportTheirValue) {
  struct Case {
    const char* what;
    Builder builder;
    std::string message;
    // A default-constructed Error marks a case that should succeed; it tests false and skips the
    // kind check below.
    Error kind;
  };
  Case cases[] = {
      {"default NaN", New(1, "A").Default(kNaN), "default value NaN: invalid number",
       ErrInvalidNumber},
      {"default +inf", New(1, "A").Default(kInf), "default value +Inf: invalid number",
       ErrInvalidNumber},
      {"factor -1", New(1, "A").Logarithmic(-1), "factor -1: invalid logarithmic curve factor",
       ErrInvalidCurveFactor},
      {"factor NaN", New(1, "A").Logarithmic(kNaN),
       "factor NaN: invalid logarithmic curve factor", ErrInvalidCurveFactor},
      {"factor inf", New(1, "A").Logarithmic(kInf),
       "factor +Inf: invalid logarithmic curve factor", ErrInvalidCurveFactor},
      {"factor 0.5", New(1, "A").Logarithmic(0.5), "", Error()},
      {"steps -3", New(1, "A").Steps(-3), "step count -3: invalid step count",
       ErrInvalidStepCount},
  };
  for (Case& c : cases) {
    // Read before TryBuild to show that the step itself recorded the error. These builders have a
    // valid name and range, so validation adds nothing and both messages must be equal.
    Error recorded = c.builder.Err();
    auto [p, err] = c.builder.TryBuild();
    EXPECT_EQ(err.Message(), c.message) << c.what;
    EXPECT_EQ(recorded.Message(), c.message) << c.what;
    if (c.kind) {
      EXPECT_TRUE(Is(err, c.kind)) << c.what;
    }
  }
  // A rejected default leaves the earlier one.
  auto p = New(1, "A").Range(0, 10).Default(5).Default(kNaN).Build();
  // The plain default 5 in the range 0..10 is 0.5. Had the NaN replaced it, this could not hold.
  EXPECT_EQ(p->DefaultValue, 0.5);
}

TEST(Builder, ValidationRules) {
  struct Case {
    const char* what;
    Builder builder;
    std::string message;
  };
  // Validation does not stop at the first problem. In the case with everything at once, Steps(-1)
  // is recorded and ignored, and the later Steps(2) takes effect, so the range and curve rules are
  // checked against 2 steps and each adds its own line. The name appears quoted and escaped in the
  // messages that carry it.
  Case cases[] = {
      {"empty range", New(1, "Freq").Range(1, 1),
       "\"Freq\": min 1, max 1: parameter max must be greater than min"},
      {"reversed range", New(1, "Freq").Range(2, -0.5),
       "\"Freq\": min 2, max -0.5: parameter max must be greater than min"},
      {"NaN range", New(1, "Freq").Range(kNaN, 1),
       "\"Freq\": min NaN, max 1: parameter max must be greater than min"},
      {"steps do not span", New(1, "Mode").Range(0, 4).Steps(3),
       "\"Mode\": range 0..4 does not span 3 steps: invalid step count"},
      {"log and stepped, span fits", New(1, "Mode").Range(0, 4).Steps(4).Logarithmic(100),
       "\"Mode\": logarithmic normalization requires a continuous parameter: invalid step count"},
      {"log and stepped, span wrong", New(1, "Mode").Range(0, 3).Steps(4).Logarithmic(100),
       "\"Mode\": range 0..3 does not span 4 steps: invalid step count\n"
       "\"Mode\": logarithmic normalization requires a continuous parameter: invalid step count"},
      {"log over infinite span", New(1, "Freq").Range(0, kInf).Logarithmic(2),
       "\"Freq\": logarithmic normalization requires a finite range span: parameter max must "
       "be greater than min"},
      {"quoted name", New(1, "Say \"hi\"").Range(1, 0),
       "\"Say \\\"hi\\\"\": min 1, max 0: parameter max must be greater than min"},
      {"everything at once", New(1, "").Steps(-1).Range(0, kInf).Steps(2).Logarithmic(3),
       "step count -1: invalid step count\n"
       "parameter name must not be empty\n"
       "\"\": range 0..+Inf does not span 2 steps: invalid step count\n"
       "\"\": logarithmic normalization requires a continuous parameter: invalid step count\n"
       "\"\": logarithmic normalization requires a finite range span: parameter max must be "
       "greater than min"},
      {"stepped fits", New(1, "Mode").Range(-1, 2).Steps(3), ""},
  };
  for (Case& c : cases) {
    auto [p, err] = c.builder.TryBuild();
    // Even a failed validation returns a parameter, so callers have to look at the error and not
    // at the pointer.
    ASSERT_TRUE(p) << c.what;
    EXPECT_EQ(err.Message(), c.message) << c.what;
  }
}

TEST(Builder, InvalidRangeStillBuildsWithDefaultZero) {
  // An empty range has no width to divide by, so the default of 1 normalizes to 0 and does not
  // become NaN.
  auto [p, err] = New(1, "Freq").Range(1, 1).Default(1).TryBuild();
  EXPECT_TRUE(Is(err, ErrInvalidRange));
  EXPECT_EQ(p->DefaultValue, 0.0);
  EXPECT_EQ(p->GetNormalized(), 0.0);
  auto built = New(2, "Freq").Range(5, 1).Build();  // Build drops the report
  ASSERT_TRUE(built);
  EXPECT_EQ(built->ID, 2u);
}

TEST(Builder, FlagSteps) {
  struct Case {
    const char* what;
    Builder builder;
    uint32_t flags;
  };
  // New starts with kCanAutomate, so each expectation shows what a step does to that bit. ReadOnly
  // and Hidden remove it, Hidden also sets kIsReadOnly, and Bypass keeps it. Toggle leaves the
  // flags alone and works through the range and step count, checked further down.
  Case cases[] = {
      {"AddFlags", New(1, "P").AddFlags(kIsProgramChange), kCanAutomate | kIsProgramChange},
      {"Flags replaces", New(1, "P").Flags(kIsList), kIsList},
      {"RemoveFlags", New(1, "P").AddFlags(kIsList).RemoveFlags(kCanAutomate), kIsList},
      {"ReadOnly", New(1, "P").ReadOnly(), kIsReadOnly},
      {"Hidden", New(1, "P").Hidden(), kIsHidden | kIsReadOnly},
      {"Bypass", New(1, "P").Bypass(), kCanAutomate | kIsBypass},
      {"Toggle", New(1, "P").Toggle(), kCanAutomate},
  };
  for (Case& c : cases) {
    auto [p, err] = c.builder.TryBuild();
    EXPECT_FALSE(err) << c.what << ": " << err.Message();
    EXPECT_EQ(p->Flags, c.flags) << c.what;
  }
  auto toggle = New(1, "On").Toggle().Build();
  EXPECT_EQ(toggle->StepCount, 1);
  EXPECT_EQ(toggle->Min, 0.0);
  EXPECT_EQ(toggle->Max, 1.0);
}

TEST(Builder, CopiesShareTheParameterUnderConstruction) {
  Builder a = New(1, "Gain");
  Builder b = a;
  // The steps run on the copy only, but both the range and the recorded error must show up through
  // the original.
  b.Range(-6, 6).Steps(-1);
  auto [p, err] = a.TryBuild();
  EXPECT_EQ(p->Min, -6.0);
  EXPECT_TRUE(Is(err, ErrInvalidStepCount));
  // Building from the copy gives the very same object, not an equal one, so later changes through
  // either pointer affect both.
  EXPECT_EQ(b.Build(), p);
}

TEST(Builder, FormatterIsUsed) {
  auto p = New(1, "Gain")
               .Range(0, 10)
               .Formatter([](double plain) { return std::to_string(static_cast<int>(plain)); },
                          [](std::string_view) { return std::pair<double, Error>(5.0, Error()); })
               .Build();
  // The formatter receives the plain value, 0.3 of 0..10, which is 3, not the normalized 0.3.
  EXPECT_EQ(p->FormatValue(0.3), "3");
  auto [n, err] = p->ParseValue("anything");
  EXPECT_FALSE(err);
  // The parser answers with the plain value 5 whatever the text is, and ParseValue normalizes that
  // over 0..10 to 0.5.
  EXPECT_EQ(n, 0.5);
}

}  // namespace
}  // namespace corvex::param
