// Times as a user writes them in notes and automation files: seconds
// ("1.5") or minutes and seconds as a clock shows them ("1:02.250", and
// "1:02:03.5" with hours).
#pragma once

#include <optional>
#include <string_view>

namespace corvex::cli {

// The time in seconds, or nothing for a text that is neither form (a sign,
// seconds or minutes of 60 and more after a colon, blanks inside).
std::optional<double> ParseTime(std::string_view text);

}  // namespace corvex::cli
