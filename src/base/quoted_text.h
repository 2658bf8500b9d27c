// Text as a double-quoted string literal of the description files the
// modules carry (moduleinfo.json, the LV2 Turtle): '"' and '\' take a
// backslash, other bytes below 0x20 become \uXXXX, everything else (UTF-8
// included) stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace corvex {

enum class QuoteSyntax {
  kJson,
  kTurtle,  // as JSON, but a newline is written \n, readable in the file
};

std::string QuotedText(std::string_view text, QuoteSyntax syntax);

}  // namespace corvex
