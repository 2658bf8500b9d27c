// Decimal text to double, the same on every standard library and in every
// process locale.
//
// std::from_chars for double is missing from older libc++ (macOS's among
// them), and strtod reads the decimal point of the process locale; this
// reads with the "C" locale through strtod_l, which glibc and macOS both
// round correctly.
#pragma once

#include <optional>
#include <string_view>

namespace corvex {

// The double nearest to `text` (ties to even); +-infinity when its magnitude
// rounds above the largest finite double, and 0 with its sign when it rounds
// below the smallest subnormal. `text` must be a plain decimal: an optional
// sign, ASCII digits with at most one '.', an optional exponent ("e" or "E",
// optional sign, digits). Anything else (white space, hexadecimal, "inf",
// "nan") gives no value. Throws std::bad_alloc if the "C" locale cannot be
// made. [any thread]
std::optional<double> ParseDecimal(std::string_view text);

}  // namespace corvex
