/*
 * Checks the mapping from a channel count to a 64-bit speaker mask, including counts no mask can
 * represent.
 */
#include "framework/bus/arrangement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace corvex::bus {
namespace {

TEST(SpeakerArrangement, FollowsTheChannelCount) {
  struct Case {
    int32_t channels;
    uint64_t mask;
  };
  // From 0 to 64 channels the mask has one bit per channel: 4 gives 0x33, bits 0, 1, 4 and 5.
  // Larger counts stay at all ones, and negative ones give an empty mask. The 64 row matters
  // because shifting a 64-bit value by 64 is undefined.
  const Case cases[] = {
      {0, 0x0},      // kEmpty
      {1, 0x80000},  // kMono
      {2, 0x3},      // kStereo
      {3, 0x7},      // lowest three bits
      {4, 0x33},     // k40Music
      {5, 0x37},     // k50
      {6, 0x3F},     // k51
      {7, 0x637},    // k70Music
      {8, 0x63F},    // k71Music
      {9, 0x1FF},
      {31, 0x7FFFFFFF},
      {32, 0xFFFFFFFF},
      {63, 0x7FFFFFFFFFFFFFFF},
      {64, ~uint64_t{0}},
      {65, ~uint64_t{0}},
      {std::numeric_limits<int32_t>::max(), ~uint64_t{0}},
      {-1, 0x0},
      {std::numeric_limits<int32_t>::min(), 0x0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speakerArrangement(c.channels), c.mask) << "channels " << c.channels;
  }
}

}  // namespace
}  // namespace corvex::bus
