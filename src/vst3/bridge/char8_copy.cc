/*
 * Fits text into a fixed byte field, keeping room for the final zero and never leaving half a
 * UTF-8 character at the cut.
 */
#include "vst3/bridge/char8_copy.h"

#include <cstring>

namespace corvex::bridge {

void copyStringToChar8(char* field, size_t size, std::string_view text) {
  if (field == nullptr || size == 0) return;
  size_t cut = text.size();
  if (cut > size - 1) {
    // For size 4 and the bytes 61 62 C3 A9, cut starts at 3, steps back from A9 to 2, and "ab" is
    // kept.
    cut = size - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  std::memcpy(field, text.data(), cut);
  std::memset(field + cut, 0, size - cut);
}

}  // namespace corvex::bridge
