// The interface layer's in-memory IBStream.
#include <gtest/gtest.h>

#include "vst3/objects/mem_stream.h"
#include "vst3/abi/iids.h"

namespace {

using namespace vst3;

// Follows one stream from its first write to its last release; each step depends on the position
// and size that the steps before it left behind.
TEST(MemStream, GapsReadBackAsZeroAndBadSeeksChangeNothing) {
  memStream* s = memStreamNew(1);
  ASSERT_NE(s, nullptr);
  uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, five[5] = {9, 9, 9, 9, 9};
  int32_t n = 0;
  int64_t pos = 0;
  EXPECT_EQ(memStreamWrite(s, ten, 10, &n), kResultOk);
  // Moves ten bytes past the end. The next write fills offsets 20 to 24, so the size becomes 25
  // and offsets 10 to 19 are never written.
  EXPECT_EQ(memStreamSeek(s, 20, kIBSeekSet, &pos), kResultOk);
  EXPECT_EQ(memStreamWrite(s, five, 5, &n), kResultOk);
  EXPECT_EQ(s->size, 25);
  // The target would be 25 - 30 = -5. A refused seek must leave the position at 25.
  EXPECT_EQ(memStreamSeek(s, -30, kIBSeekCur, &pos), kInvalidArgument);
  EXPECT_EQ(s->position, 25);
  EXPECT_EQ(memStreamSeek(s, 10, kIBSeekSet, nullptr), kResultOk);
  // Left uninitialised on purpose of the check: the zeros compared below have to come from the
  // read itself.
  uint8_t gap[10];
  EXPECT_EQ(memStreamRead(s, gap, 10, &n), kResultOk);
  EXPECT_EQ(n, 10);
  for (uint8_t b : gap) EXPECT_EQ(b, 0);
  EXPECT_EQ(memStreamSeek(s, 0, 7, &pos), kInvalidArgument);
  // Size 25 plus INT64_MAX does not fit in int64_t, so the sum has to be refused, not wrapped to a
  // negative position.
  EXPECT_EQ(memStreamSeek(s, INT64_MAX, kIBSeekEnd, &pos), kInvalidArgument);
  EXPECT_EQ(memStreamRead(s, nullptr, 1, &n), kInvalidArgument);
  EXPECT_EQ(memStreamRead(s, gap, -1, &n), kInvalidArgument);
  EXPECT_EQ(memStreamRelease(s), 0u);
}

TEST(MemStream, AnOverwriteAfterASeekBackKeepsTheSizeAndTheRest) {
  memStream* s = memStreamNew(1);
  ASSERT_NE(s, nullptr);
  uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, three[3] = {7, 7, 7};
  int32_t n = 0;
  int64_t pos = 0;
  EXPECT_EQ(memStreamWrite(s, ten, 10, &n), kResultOk);
  EXPECT_EQ(memStreamSeek(s, 2, kIBSeekSet, &pos), kResultOk);
  // Replaces offsets 2 to 4 and leaves the position at 5, from which the relative seek below
  // reaches 7.
  EXPECT_EQ(memStreamWrite(s, three, 3, &n), kResultOk);
  EXPECT_EQ(s->size, 10) << "an overwrite inside the data does not shorten it";
  EXPECT_EQ(s->position, 5);
  EXPECT_EQ(memStreamSeek(s, 2, kIBSeekCur, &pos), kResultOk);
  EXPECT_EQ(pos, 7) << "from the current position";
  EXPECT_EQ(memStreamSeek(s, 0, kIBSeekEnd, &pos), kResultOk);
  EXPECT_EQ(pos, 10);
  EXPECT_EQ(memStreamSeek(s, 0, kIBSeekSet, nullptr), kResultOk);
  uint8_t back[12] = {};
  // Asks for 12 bytes where 10 remain. A short read is still kResultOk, so callers must look at
  // the count; the last two zeros of the buffer stay untouched.
  EXPECT_EQ(memStreamRead(s, back, 12, &n), kResultOk);
  EXPECT_EQ(n, 10);
  const uint8_t want[12] = {1, 2, 7, 7, 7, 6, 7, 8, 9, 10, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(back[i], want[i]) << i;
  EXPECT_EQ(memStreamRelease(s), 0u);
}

TEST(MemStream, NotSeekable) {
  memStream* s = memStreamNew(0);
  int64_t pos = 0;
  uint8_t b[3] = {1, 2, 3};
  int32_t n = 0;
  EXPECT_EQ(memStreamSeek(s, 0, kIBSeekSet, &pos), kNotImplemented);
  EXPECT_EQ(memStreamTell(s, &pos), kNotImplemented);
  EXPECT_EQ(memStreamWrite(s, b, 3, &n), kResultOk);
  EXPECT_EQ(n, 3);
  // Reading and writing share one position. The write left it at 3, and without seek there is no
  // way back to the data.
  EXPECT_EQ(memStreamRead(s, b, 3, &n), kResultOk);
  EXPECT_EQ(n, 0) << "the position is at the end";
  memStreamRelease(s);
}

TEST(MemStream, InterfacesAndReferences) {
  memStream* s = memStreamNew(1);
  // Starts non-null so that the check after the refused query proves the pointer was cleared.
  void* out = &out;
  EXPECT_EQ(memStreamQueryInterface(s, kIComponentIID.bytes, &out), kNoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(memStreamQueryInterface(s, kIBStreamIID.bytes, &out), kResultOk);
  EXPECT_EQ(out, s);
  EXPECT_EQ(memStreamQueryInterface(s, kFUnknownIID.bytes, &out), kResultOk);
  EXPECT_EQ(memStreamQueryInterface(nullptr, kFUnknownIID.bytes, &out), kInvalidArgument);
  EXPECT_EQ(memStreamQueryInterface(s, kFUnknownIID.bytes, nullptr), kInvalidArgument);
  EXPECT_EQ(memStreamAddRef(nullptr), 0u);
  EXPECT_EQ(memStreamRelease(nullptr), 0u);
  // The count is 3 here: one from memStreamNew and one from each of the two successful queries.
  // The refused queries added none.
  EXPECT_EQ(memStreamRelease(s), 2u);
  EXPECT_EQ(memStreamRelease(s), 1u);
  EXPECT_EQ(memStreamRelease(s), 0u);
}

}  // namespace
