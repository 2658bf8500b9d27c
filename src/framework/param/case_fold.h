// Case-insensitive text matching for choice options, kept in-house so the
// module needs no Unicode library.
//
// foldCase is Unicode simple case folding (the C and S entries of the
// case-folding data, Unicode 14): one code point in, one out, so matching
// never changes a text's length in code points.
#pragma once

#include <string_view>

namespace corvex::param {

// The simple case fold of one code point (itself when it has none).
char32_t foldCase(char32_t cp);

// True for the code points with the Unicode White_Space property.
bool isWhiteSpace(char32_t cp);

// `text` without leading and trailing White_Space code points.
std::string_view trimSpace(std::string_view text);

// True when both texts have the same code points after simple case folding.
// Invalid UTF-8 decodes as U+FFFD on both sides.
bool equalFold(std::string_view a, std::string_view b);

// equalFold after lower-casing both sides. Lower-casing keeps every code
// point inside its folding class except U+0130 (capital I with dot above),
// which lowers to "i" but folds to itself; only that one needs handling.
bool equalFoldLowered(std::string_view a, std::string_view b);

}  // namespace corvex::param
