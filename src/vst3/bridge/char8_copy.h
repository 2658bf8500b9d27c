// copyStringToChar8: framework text into a fixed 8-bit host field.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvex::bridge {

// Copies at most size-1 bytes, cutting before a UTF-8 sequence that would not
// fit whole, and zero-fills the rest of the field: it always ends in a zero
// byte. A null field is skipped.
void copyStringToChar8(char* field, size_t size, std::string_view text);

}  // namespace corvex::bridge
