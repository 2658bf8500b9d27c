// Reading a typed-in number for parameters without their own parser.
//
// The rules, settled once (tests/param/number_text_test.cc holds them):
//   - The whole text is the number: no white space of any kind around or
//     inside it, no unit suffix, no digit separators.
//   - Form: an optional sign ('+' or '-'), then either a decimal number or
//     one of the words "inf", "infinity", "nan" in any letter case.
//     decimal  = digits ["." [digits]] [exponent] | "." digits [exponent]
//     exponent = ("e" | "E") ["+" | "-"] digits
//     Digits are ASCII 0-9. "1." and ".5" are numbers; ".", "1e", "1e+" are not.
//   - Not accepted: hexadecimal forms ("0x1p3"), "nan(...)" payloads,
//     abbreviations other than "inf", and anything else strtod would take.
//   - "inf"/"infinity" give +-infinity and "nan" gives NaN, without error;
//     the caller's Normalize turns them into 1, 0 and 0.
//   - A decimal is rounded to the nearest double (ties to even). One whose
//     magnitude rounds above the largest finite double is a range error;
//     one that rounds below the smallest subnormal gives 0 with its sign,
//     without error (it is the nearest double, and normalizes like any
//     small number).
//   - Errors wrap ErrInvalidNumber: `"12 Hz": invalid number` for syntax,
//     `"1e400": out of range: invalid number` for overflow.
//   - The process locale plays no part (ParseDecimal reads in the "C" locale).
#pragma once

#include <string_view>
#include <utility>

#include "base/error.h"

namespace corvex::param {

// UI thread. Returns the number, or 0 and an error.
std::pair<double, Error> parseNumber(std::string_view text);

}  // namespace corvex::param
