// Display text and parsing must not follow the process locale: a German
// locale writes and reads "2,50", the host expects "2.50" from us.
#include <clocale>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "framework/param/builder.h"
#include "framework/param/errors.h"

namespace corvex::param {
namespace {

TEST(Locale, GermanLocaleDoesNotChangeDisplayText) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE"};
  const char* active = nullptr;
  for (const char* name : names) {
    if ((active = std::setlocale(LC_ALL, name)) != nullptr) break;
  }
  // A missing locale must fail: skipping would hide the check (the test
  // machine installs locales-all).
  ASSERT_NE(active, nullptr) << "no German locale available; install locales-all";

  char probe[16];
  std::snprintf(probe, sizeof probe, "%.2f", 2.5);
  ASSERT_STREQ(probe, "2,50") << "the locale is not in effect";

  auto p = New(1, "Level").Range(0, 10).Build();
  EXPECT_EQ(p->FormatValue(0.25), "2.50");
  auto [n, err] = p->ParseValue("2.50");
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(n, 0.25);
  EXPECT_TRUE(Is(p->ParseValue("2,50").second, ErrInvalidNumber));
  EXPECT_EQ(New(2, "X").Logarithmic(-0.5).Err().Message(),
            "factor -0.5: invalid logarithmic curve factor");

  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace corvex::param
