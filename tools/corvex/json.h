// The little JSON the tool writes: quoted strings, escaped.
#pragma once

#include <string>
#include <string_view>

namespace corvex::cli {

// `text` as a JSON string literal with its quotes. '"', '\' and control
// characters are escaped (\n, \t, ... by name, others as \u00XX); invalid
// UTF-8 becomes U+FFFD, so the result is always valid UTF-8 JSON.
std::string JsonQuote(std::string_view text);

}  // namespace corvex::cli
