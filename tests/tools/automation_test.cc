// Cutting a render into blocks so that no block carries more automation
// points than the plug-in keeps.
#include <gtest/gtest.h>

#include "corvex/automation.h"

namespace corvex::cli {
namespace {

// One point per listed sample, in the order given; the other two values are the same throughout,
// so cases differ only in timing.
std::vector<AutomationPoint> at(std::initializer_list<int64_t> samples) {
  std::vector<AutomationPoint> points;
  for (int64_t s : samples) points.push_back({s, 0, 0.5});
  return points;
}

// Below 128 the capacity is raised, above 16384 it is cut, and between them it equals the block
// size.
TEST(ParameterChangeCapacity, IsTheBlockSizeWithinItsBounds) {
  EXPECT_EQ(ParameterChangeCapacity(1), 128);
  EXPECT_EQ(ParameterChangeCapacity(512), 512);
  EXPECT_EQ(ParameterChangeCapacity(32768), 16384);
}

// A block covers start up to, but not including, start + length, so a point at 100 waits when the
// block is 0 to 99. With capacity 4 and points at 1, 2, 3, 7, 8, the fifth point overflows and the
// block ends at 8, keeping four. With 1, 3, 3, 3, 3 the cut falls at 3 and keeps one. Six points
// at 0 leave nowhere to cut, so a zero-length block carries four and the next call, from point 4,
// takes two.
TEST(NextBlock, SplitsOnlyWhereThePointsOverflow) {
  struct Case {
    const char* name;
    std::vector<AutomationPoint> points;
    size_t next;
    int64_t start, total;
    int32_t block, capacity;
    Block want;
  };
  const Case cases[] = {
      {"no points", {}, 0, 0, 1000, 100, 4, {0, 100, 0, 0, false}},
      {"the last block ends with the render", at({950}), 0, 900, 980, 100, 4, {900, 80, 0, 1, false}},
      {"points beyond the block wait", at({5, 99, 100}), 0, 0, 1000, 100, 4, {0, 100, 0, 2, false}},
      {"exactly full", at({1, 2, 3, 4}), 0, 0, 1000, 100, 4, {0, 100, 0, 4, false}},
      {"cut before the overflowing sample", at({1, 2, 3, 7, 8}), 0, 0, 1000, 100, 4, {0, 8, 0, 4, true}},
      {"a sample's points stay together", at({1, 3, 3, 3, 3}), 0, 0, 1000, 100, 4, {0, 3, 0, 1, true}},
      {"one sample overflows: an empty block takes a full load", at({0, 0, 0, 0, 0, 0}), 0, 0, 1000, 100, 4,
       {0, 0, 0, 4, true}},
      {"and the next block the rest", at({0, 0, 0, 0, 0, 0}), 4, 0, 1000, 100, 4, {0, 100, 4, 2, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Block b = NextBlock(c.points, c.next, c.start, c.total, c.block, c.capacity);
    EXPECT_EQ(b.start, c.want.start);
    EXPECT_EQ(b.length, c.want.length);
    EXPECT_EQ(b.firstPoint, c.want.firstPoint);
    EXPECT_EQ(b.pointCount, c.want.pointCount);
    EXPECT_EQ(b.split, c.want.split);
  }
}

}  // namespace
}  // namespace corvex::cli
