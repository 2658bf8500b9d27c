/*
 * Maps a channel count to a speaker mask through fixed cases and a low-bit fallback.
 */
#include "framework/bus/arrangement.h"

namespace corvex::bus {

uint64_t speakerArrangement(int32_t channels) {
  switch (channels) {
    case 1: return 0x80000;  // kMono: the centre speaker
    case 2: return 0x3;
    case 4: return 0x33;
    case 5: return 0x37;
    case 6: return 0x3F;
    case 7: return 0x637;
    case 8: return 0x63F;
    default: break;
  }
  if (channels <= 0) return 0;
  // Shifting a 64-bit value by 64 or more is undefined, so such counts must return before the
  // shift.
  if (channels >= 64) return ~uint64_t{0};
  return (uint64_t{1} << channels) - 1;
}

}  // namespace corvex::bus
