// Speaker arrangement of an audio bus, derived from its channel count alone.
//
// API (thread / state):
//   speakerArrangement(channels) -> uint64 VST 3 speaker mask   [any thread; pure]
//
// 1 kMono 0x80000, 2 kStereo 0x3, 4 k40Music 0x33, 5 k50 0x37, 6 k51 0x3F,
// 7 k70Music 0x637, 8 k71Music 0x63F; any other n from 0 to 63 gives the
// lowest n speaker bits (0 is kEmpty, 3 gives 0x7); 64 or more gives all 64
// bits. A negative count is outside the bus model; it gives 0 (kEmpty).
#pragma once

#include <cstdint>

namespace corvex::bus {

uint64_t speakerArrangement(int32_t channels);

}  // namespace corvex::bus
