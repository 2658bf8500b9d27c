#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/process/context.h"

namespace corvex::process {
namespace {

TEST(ParameterChanges, CapacityFollowsTheMaximumBlock) {
  struct Case {
    int32_t maxBlock, capacity;
  };
  const Case cases[] = {
      {std::numeric_limits<int32_t>::min(), 128},
      {-5, 128},
      {0, 128},
      {64, 128},
      {127, 128},
      {128, 128},
      {512, 512},
      {8192, 8192},
      {16384, 16384},
      {16385, 16384},
      {32768, 16384},
      {std::numeric_limits<int32_t>::max(), 16384},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parameterChangeCapacity(c.maxBlock), c.capacity) << c.maxBlock;
  }
  for (int32_t maxBlock : {-1, 64, 512, 32768}) {
    EXPECT_EQ(NewContext(maxBlock, nullptr)->ParameterChangeCapacity(),
              parameterChangeCapacity(maxBlock));
  }
}

TEST(ParameterChanges, AppendWhileThereIsRoom) {
  auto ctx = NewContext(512, nullptr);
  EXPECT_FALSE(ctx->HasParameterChanges());
  EXPECT_TRUE(ctx->GetParameterChanges().empty());
  ctx->AddParameterChange(3, 1.5, -2);  // value and offset kept as given
  ctx->AddParameterChange(3, 0.25, 7);
  ASSERT_EQ(ctx->GetParameterChanges().size(), 2u);
  EXPECT_TRUE(ctx->HasParameterChanges());
  EXPECT_EQ(ctx->GetParameterChanges()[0].ParamID, 3u);
  EXPECT_EQ(ctx->GetParameterChanges()[0].Value, 1.5);
  EXPECT_EQ(ctx->GetParameterChanges()[0].SampleOffset, -2);
  EXPECT_EQ(ctx->GetParameterChanges()[1].SampleOffset, 7);
  ctx->ResetParameterChanges();
  EXPECT_FALSE(ctx->HasParameterChanges());
  EXPECT_TRUE(ctx->GetParameterChanges().empty());
}

TEST(ParameterChanges, FullArrayCoalescesIntoTheLatestOrDrops) {
  auto ctx = NewContext(64, nullptr);  // capacity 128
  ASSERT_EQ(ctx->ParameterChangeCapacity(), 128);
  for (uint32_t i = 0; i < 128; ++i) {
    uint32_t id = (i == 10 || i == 100) ? 5 : 1000 + i;
    ctx->AddParameterChange(id, 0.1, i);
  }
  ctx->AddParameterChange(5, 0.9, 300);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 1);
  EXPECT_EQ(ctx->DroppedParameterChanges(), 0);
  auto changes = ctx->GetParameterChanges();
  ASSERT_EQ(changes.size(), 128u);
  EXPECT_EQ(changes[100].Value, 0.9) << "the later entry takes the point";
  EXPECT_EQ(changes[100].SampleOffset, 300);
  EXPECT_EQ(changes[10].Value, 0.1);
  EXPECT_EQ(changes[10].SampleOffset, 10);

  ctx->AddParameterChange(77, 0.5, 1);  // no entry for 77
  EXPECT_EQ(ctx->DroppedParameterChanges(), 1);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 1);
  EXPECT_EQ(ctx->GetParameterChanges().size(), 128u);

  ctx->ResetParameterChanges();
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 0);
  EXPECT_EQ(ctx->DroppedParameterChanges(), 0);
  EXPECT_FALSE(ctx->HasParameterChanges());
}

TEST(ParameterChanges, AFullArrayFindsTheLatestEntryAfterASortAndAReset) {
  // Points past a full array find their entry by ID however many there
  // are; a sort moves the entries, a reset brings other IDs.
  param::Registry registry;
  ASSERT_FALSE(registry.Add(param::New(4, "a").Build(), param::New(9, "b").Build()));
  auto ctx = NewContext(64, &registry);  // capacity 128
  // 64 points of 4, then 64 of 9, at falling offsets.
  for (int i = 0; i < 128; ++i) ctx->AddParameterChange(i < 64 ? 4 : 9, 0.1, 127 - i);
  for (int i = 0; i < 1000; ++i) ctx->AddParameterChange(70000 + static_cast<uint32_t>(i), 0.5, 1);
  EXPECT_EQ(ctx->DroppedParameterChanges(), 1000) << "unknown, with no entry";
  EXPECT_TRUE(ctx->GetOverflowChanges().empty());
  ctx->SortParameterChanges();  // now 9 in places 0..63, 4 in 64..127
  ctx->AddParameterChange(4, 0.8, 300);
  ctx->AddParameterChange(9, 0.9, 301);
  auto changes = ctx->GetParameterChanges();
  EXPECT_EQ(changes[127].ParamID, 4u);
  EXPECT_EQ(changes[127].Value, 0.8);
  EXPECT_EQ(changes[63].ParamID, 9u);
  EXPECT_EQ(changes[63].Value, 0.9);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 2);

  ctx->ResetParameterChanges();
  for (int i = 0; i < 128; ++i) ctx->AddParameterChange(500 + static_cast<uint32_t>(i), 0.1, i);
  ctx->AddParameterChange(4, 0.2, 5);  // 4 had entries before the reset
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 0);
  EXPECT_EQ(ctx->DroppedParameterChanges(), 1);
  ASSERT_EQ(ctx->GetOverflowChanges().size(), 1u);
  ctx->AddParameterChange(627, 0.3, 6);
  EXPECT_EQ(ctx->GetParameterChanges()[127].Value, 0.3);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 1);
}

TEST(ParameterChanges, TheLastLookupOfAFullArrayServesOnlyThatArray) {
  // Repeated points of one ID reuse the last lookup: never before the
  // first one (ID 0 included), and never across a reset.
  auto ctx = NewContext(64, nullptr);  // capacity 128
  for (int i = 0; i < 127; ++i) ctx->AddParameterChange(0, 0.1, i);
  ctx->AddParameterChange(7, 0.1, 127);
  ctx->AddParameterChange(0, 0.9, 200);
  ctx->AddParameterChange(7, 0.8, 201);
  auto changes = ctx->GetParameterChanges();
  EXPECT_EQ(changes[126].Value, 0.9);
  EXPECT_EQ(changes[127].Value, 0.8);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 2);

  ctx->ResetParameterChanges();
  ctx->AddParameterChange(7, 0.1, 0);
  for (int i = 1; i < 128; ++i) ctx->AddParameterChange(1000 + static_cast<uint32_t>(i), 0.1, i);
  ctx->AddParameterChange(7, 0.5, 300);
  changes = ctx->GetParameterChanges();
  EXPECT_EQ(changes[0].Value, 0.5);
  EXPECT_EQ(changes[0].SampleOffset, 300);
  EXPECT_EQ(changes[127].ParamID, 1127u);
  EXPECT_EQ(changes[127].Value, 0.1);
}

TEST(ParameterChanges, AFullArrayCoalescesIntoItsFirstEntry) {
  // The only entry of the parameter is entry 0.
  auto ctx = NewContext(64, nullptr);  // capacity 128
  ctx->AddParameterChange(5, 0.1, 0);
  for (uint32_t i = 1; i < 128; ++i) ctx->AddParameterChange(1000 + i, 0.2, i);
  ctx->AddParameterChange(5, 0.9, 300);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 1);
  EXPECT_EQ(ctx->DroppedParameterChanges(), 0);
  auto changes = ctx->GetParameterChanges();
  ASSERT_EQ(changes.size(), 128u);
  EXPECT_EQ(changes[0].ParamID, 5u);
  EXPECT_EQ(changes[0].Value, 0.9);
  EXPECT_EQ(changes[0].SampleOffset, 300);
}

TEST(ParameterChanges, ADroppedRegisteredParameterKeepsItsLastValueAside) {
  param::Registry registry;
  ASSERT_FALSE(registry.Add(param::New(1, "a").Build(), param::New(2, "b").Build(), param::New(3, "c").Build()));
  auto ctx = NewContext(64, &registry);  // capacity 128
  for (int i = 0; i < 128; ++i) ctx->AddParameterChange(1, 0.1, i);
  ctx->AddParameterChange(2, 0.2, 5);
  ctx->AddParameterChange(77, 0.3, 6);  // not registered: takes no slot
  ctx->AddParameterChange(3, 0.4, 7);
  ctx->AddParameterChange(2, 0.6, 3);   // the latest point wins, whatever its offset
  ctx->AddParameterChange(1, 0.9, 200);  // coalesced, not set aside
  EXPECT_EQ(ctx->DroppedParameterChanges(), 4);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 1);
  // The latest point whole: its value and its offset.
  std::vector<std::tuple<uint32_t, double, int64_t>> kept;
  for (const ParameterChange& c : ctx->GetOverflowChanges()) kept.emplace_back(c.ParamID, c.Value, c.SampleOffset);
  EXPECT_EQ(kept, (std::vector<std::tuple<uint32_t, double, int64_t>>{{2, 0.6, 3}, {3, 0.4, 7}}));
  ctx->ResetParameterChanges();
  EXPECT_TRUE(ctx->GetOverflowChanges().empty());
}

TEST(ParameterChanges, PointsPastAFullArrayCostLogarithmicWorkForAnyID) {
  // 10^5 points into a full array, their work counted in entries compared:
  // an ID the registry does not hold costs what a held one does, and the
  // cost per point grows with the logarithm of the array, not its length
  // (a scan per point costs 10^5 times the length).
  param::Registry registry;
  ASSERT_FALSE(registry.Add(param::New(1, "a").Build(), param::New(2, "b").Build()));
  enum Ids { kOne, kAlternating, kUnknown };
  constexpr int64_t kPoints = 100000;
  for (int32_t capacity : {128, 1024, 16384}) {
    int64_t log2 = 0;
    while ((int64_t{1} << log2) < capacity) ++log2;
    int64_t probes[3] = {};
    for (Ids ids : {kOne, kAlternating, kUnknown}) {
      auto ctx = NewContext(capacity, &registry);
      for (int32_t i = 0; i < capacity; ++i) ctx->AddParameterChange(1 + (i & 1), 0.1, i);
      ASSERT_EQ(ctx->FullArrayProbes(), 0) << "nothing is compared while there is room";
      for (int64_t n = 0; n < kPoints; ++n) {
        const uint32_t id = ids == kOne ? 1u : ids == kAlternating ? 1u + (n & 1) : 1000u + static_cast<uint32_t>(n);
        ctx->AddParameterChange(id, 0.25, n & 1023);
      }
      EXPECT_EQ(ctx->CoalescedParameterChanges() + ctx->DroppedParameterChanges(), kPoints);
      probes[ids] = ctx->FullArrayProbes();
      // The index once (a sort), then a binary search per point at most;
      // a run of points of one ID searches once.
      const int64_t index = 4 * capacity * log2;
      const int64_t searches = ids == kOne ? 1 : kPoints;
      EXPECT_LE(probes[ids], index + searches * (log2 + 1)) << capacity << " ids " << ids;
      ctx->ResetParameterChanges();
      EXPECT_EQ(ctx->FullArrayProbes(), 0);
    }
    EXPECT_LE(probes[kUnknown], 2 * probes[kAlternating]) << capacity;
  }
}

// Value carries the arrival index so stability can be checked.
std::vector<int64_t> sortedArrival(Context& ctx, const std::vector<int64_t>& offsets) {
  ctx.ResetParameterChanges();
  for (size_t i = 0; i < offsets.size(); ++i) {
    ctx.AddParameterChange(1, static_cast<double>(i), offsets[i]);
  }
  ctx.SortParameterChanges();
  std::vector<int64_t> order;
  for (const ParameterChange& c : ctx.GetParameterChanges()) {
    order.push_back(static_cast<int64_t>(c.Value));
  }
  return order;
}

TEST(ParameterChanges, SortIsStable) {
  auto ctx = NewContext(16384, nullptr);
  struct Case {
    std::vector<int64_t> offsets;
    std::vector<int64_t> order;
  };
  const Case cases[] = {
      {{7, 3, 7, 0}, {3, 1, 0, 2}},  // A B C D -> D B A C
      {{}, {}},
      {{5}, {0}},
      {{2, 1}, {1, 0}},
      {{1, 1}, {0, 1}},
      {{-3, 4, -3, 0}, {0, 2, 3, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(sortedArrival(*ctx, c.offsets), c.order);
}

TEST(ParameterChanges, SortMatchesAStableReferenceAtEverySize) {
  auto ctx = NewContext(16384, nullptr);
  std::mt19937 rng(12345);
  struct Case {
    size_t count;
    int64_t offsetRange;  // few distinct offsets: many ties
  };
  const Case cases[] = {{31, 4},    {32, 8},     {33, 8},      {100, 10},   {257, 3},
                        {1000, 64}, {4097, 512}, {16384, 512}, {16384, 2}};
  for (const Case& c : cases) {
    std::vector<int64_t> offsets(c.count);
    for (int64_t& o : offsets) o = static_cast<int64_t>(rng() % c.offsetRange);
    std::vector<int64_t> want(c.count);
    for (size_t i = 0; i < c.count; ++i) want[i] = static_cast<int64_t>(i);
    std::stable_sort(want.begin(), want.end(),
                     [&](int64_t a, int64_t b) { return offsets[a] < offsets[b]; });
    EXPECT_EQ(sortedArrival(*ctx, offsets), want) << c.count;
  }
  // Per-parameter runs, as hosts deliver them: each run ordered, runs
  // interleaved in time.
  std::vector<int64_t> runs;
  for (int param = 0; param < 8; ++param) {
    for (int64_t o = param; o < 4096; o += 8) runs.push_back(o);
  }
  std::vector<int64_t> order = sortedArrival(*ctx, runs);
  for (size_t i = 1; i < order.size(); ++i) {
    ASSERT_LT(runs[order[i - 1]], runs[order[i]]);
  }
}

TEST(ParameterChanges, ApplyGoesThroughTheRegistry) {
  param::Registry registry;
  ASSERT_FALSE(registry.Add(param::New(0, "Gain").Range(0, 10).Default(5).Build(),
                            param::New(7, "Mix").Build()));
  auto ctx = NewContext(512, &registry);
  EXPECT_EQ(ctx->Params(), &registry);
  ctx->ApplyParameterChange(0, 99, 0.25);  // the offset plays no part
  EXPECT_EQ(registry.Get(0)->GetNormalized(), 0.25);
  EXPECT_EQ(ctx->Param(0), 0.25);
  EXPECT_EQ(ctx->ParamPlain(0), 2.5);
  ctx->ApplyParameterChange(42, 0, 0.75);  // unknown: nothing happens
  EXPECT_EQ(registry.Get(0)->GetNormalized(), 0.25);
  EXPECT_EQ(ctx->Param(42), 0.0);

  auto bare = NewContext(512, nullptr);
  bare->ApplyParameterChange(0, 0, 1.0);  // no registry: nothing happens
  EXPECT_EQ(registry.Get(0)->GetNormalized(), 0.25);
  EXPECT_EQ(bare->Param(0), 0.0);
  EXPECT_EQ(bare->ParamPlain(0), 0.0);
}

}  // namespace
}  // namespace corvex::process
