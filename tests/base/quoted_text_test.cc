#include "base/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

namespace corvex {
namespace {

// moduleinfo.json and the Turtle files carry these bytes: a change here
// changes every shipped description.
TEST(QuotedText, EscapesPerSyntax) {
  const struct {
    // A std::string, so that the row with an embedded NUL keeps all five bytes; a plain C string
    // would end after "nul".
    std::string input;
    const char* json;
    const char* turtle;
  } cases[] = {
      {"", R"("")", R"("")"},
      {"Coilwarm", R"("Coilwarm")", R"("Coilwarm")"},
      {"a \"b\" \\c", R"("a \"b\" \\c")", R"("a \"b\" \\c")"},
      {"two\nlines", R"("two\u000Alines")", R"("two\nlines")"},
      {"tab\there\r", R"("tab\u0009here\u000D")", R"("tab\u0009here\u000D")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")", R"("nul\u0000x")"},
      {"\x1f\x7f", "\"\\u001F\x7f\"", "\"\\u001F\x7f\""},
      {"Gr\xc3\xbc\xc3\x9f" "e", "\"Gr\xc3\xbc\xc3\x9f" "e\"", "\"Gr\xc3\xbc\xc3\x9f" "e\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuotedText(c.input, QuoteSyntax::kJson), c.json) << c.input;
    EXPECT_EQ(QuotedText(c.input, QuoteSyntax::kTurtle), c.turtle) << c.input;
  }
}

}  // namespace
}  // namespace corvex
