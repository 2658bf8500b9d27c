// Coilwarm's display text over a sweep of each parameter, against the display
// rule written out plainly here: rounding to significant digits through the
// decimal exponent of ln|x|, halves away from zero, then printf's %g.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/crmath/crmath.h"
#include "framework/param/registry.h"
#include "processor.h"

namespace {

using corvex::param::Parameter;

std::string plainDisplay(int digits, double x) {
  if (x == 0.0) return "0";
  const double m = std::floor(corvex::crmath::log(std::fabs(x)) * 0.4342944819032518);
  const int e = digits - static_cast<int>(m) - 1;
  EXPECT_GE(e, 0) << "the swept ranges need only exact positive powers";
  double scale = 1.0;
  for (int i = 0; i < e; ++i) scale *= 10.0;
  const double z = std::round(x * scale) / scale;
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, z);
  return text;
}

// Edition 3 first keeps four decimals, halves to even (the default
// rounding mode of nearbyint).
std::string plainDC(uint8_t edition, double x) {
  if (edition == 3) x = std::nearbyint(x * 10000.0) / 10000.0;
  return plainDisplay(4, x);
}

std::string plainDamping(bool unassigned, bool edited, double x) {
  if (unassigned && !edited && x == 10.0) return "0";
  return plainDisplay(3, x);
}

constexpr int kPoints = 1000;

TEST(CoilwarmDisplay, SweepMatchesThePlainRule) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  for (uint8_t e = 0; e < 5; ++e) {
    SCOPED_TRACE(::testing::Message() << "edition " << int(e));
    auto p = coilwarm::newProcessor(e);
    Parameter* dc = p->GetParameters()->Get(0);
    Parameter* damping = p->GetParameters()->Get(1);
    ASSERT_EQ(damping != nullptr, e >= 2);
    for (int edited = 0; edited < 2; ++edited) {
      if (edited) p->ControllerParameterChanged(1, 0.0);
      for (int i = 0; i <= kPoints; ++i) {
        const double n = static_cast<double>(i) / kPoints;
        ASSERT_EQ(dc->FormatValue(n), plainDC(e, dc->Denormalize(n))) << "DC at " << n;
        if (damping == nullptr) continue;
        ASSERT_EQ(damping->FormatValue(n),
                  plainDamping(p->spec().unassignedDamp, p->dampingEdited(), damping->Denormalize(n)))
            << "damping at " << n << (edited ? " after an edit" : "");
      }
    }
  }
}

// What a user sees on typing into the unassigned damping of editions 2 and 3.
TEST(CoilwarmDisplay, TypedDampingAtAndJustAboveItsMinimum) {
  for (uint8_t e : {2, 3}) {
    SCOPED_TRACE(::testing::Message() << "edition " << int(e));
    auto p = coilwarm::newProcessor(e);
    Parameter* damping = p->GetParameters()->Get(1);
    auto shown = [&](const char* typed) {
      auto [n, err] = damping->ParseValue(typed);
      EXPECT_FALSE(err) << typed << ": " << err.Message();
      return damping->FormatValue(n);
    };
    EXPECT_EQ(shown("10"), "0") << "unassigned until the first edit";
    EXPECT_EQ(shown("10.001"), "10");
    const double justAbove = damping->Normalize(std::nextafter(10.0, 16.0));
    ASSERT_GT(damping->Denormalize(justAbove), 10.0);
    EXPECT_EQ(damping->FormatValue(justAbove), "10");
    p->ControllerParameterChanged(1, damping->Normalize(10.0));
    EXPECT_EQ(shown("10"), "10") << "after the first edit";
  }
}

}  // namespace
