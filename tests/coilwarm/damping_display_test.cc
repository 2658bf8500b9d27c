// The damping control's text keeps three significant digits: a value that
// needs more shows rounded ("12.3" for 12.34 kHz), one that needs fewer
// shows no padding.
#include <gtest/gtest.h>

#include "framework/param/parameter.h"
#include "framework/param/registry.h"
#include "processor.h"

namespace {

TEST(CoilwarmDampingDisplay, ThreeSignificantDigits) {
  const struct {
    double kHz;
    const char* text;
  } cases[] = {{12.34, "12.3"}, {12.36, "12.4"}, {15.999, "16"}, {11.0, "11"}, {13.5, "13.5"}};
  for (uint8_t edition : {2, 3, 4}) {
    auto p = coilwarm::newProcessor(edition);
    corvex::param::Parameter* damping = p->GetParameters()->Get(1);
    ASSERT_NE(damping, nullptr);
    for (const auto& c : cases) {
      EXPECT_EQ(damping->FormatValue(damping->Normalize(c.kHz)), c.text) << "edition " << int(edition) << ", " << c.kHz;
    }
  }
}

}  // namespace
