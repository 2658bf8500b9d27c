#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/param/builder.h"
#include "framework/param/errors.h"
#include "framework/param/registry.h"

namespace corvex::param {
namespace {

ParameterPtr make(uint32_t id, const char* name = "P") { return New(id, name).Build(); }

TEST(Registry, DuplicateInsideOneCallKeepsEarlierOnes) {
  Registry r;
  auto a = make(1, "a");
  auto b = make(2, "b");
  Error err = r.Add(a, b, a);
  EXPECT_TRUE(Is(err, ErrDuplicateID));
  EXPECT_EQ(err.Message(), "parameter ID already registered: 1");
  EXPECT_EQ(r.Count(), 2);
  EXPECT_EQ(r.GetByIndex(0), a.get());
  EXPECT_EQ(r.GetByIndex(1), b.get());
}

TEST(Registry, DuplicateAcrossCallsLeavesRegistryUnchanged) {
  Registry r = NewRegistry();
  auto a = make(7, "first");
  ASSERT_FALSE(r.Add(a));
  auto again = make(7, "second");
  Error err = r.Add(again);
  EXPECT_EQ(err.Message(), "parameter ID already registered: 7");
  EXPECT_EQ(r.Count(), 1);
  EXPECT_EQ(r.Get(7), a.get());
  // A later call stops at its duplicate, after registering what came before.
  auto c = make(8);
  auto d = make(9);
  err = r.Add(std::vector<ParameterPtr>{c, again, d});
  EXPECT_TRUE(Is(err, ErrDuplicateID));
  EXPECT_EQ(r.Count(), 2);
  EXPECT_TRUE(r.Has(8));
  EXPECT_FALSE(r.Has(9));
  EXPECT_FALSE(r.Add());  // nothing to add is no error
  EXPECT_EQ(r.Count(), 2);
  EXPECT_EQ(make(4294967295u)->ID, 4294967295u);
  EXPECT_EQ(r.Add(make(4294967295u), make(4294967295u)).Message(),
            "parameter ID already registered: 4294967295");
}

TEST(Registry, ASealedRegistryRefusesRegistrationAndStillAnswers) {
  Registry r;
  auto a = make(1);
  ASSERT_FALSE(r.Add(a));
  r.Seal();
  EXPECT_TRUE(r.Sealed());
  Error err = r.Add(make(2), make(3));
  EXPECT_TRUE(Is(err, ErrRegistrySealed));
  EXPECT_EQ(err.Message(), "parameter registry sealed after instance creation: 2");
  EXPECT_EQ(r.Count(), 1);
  EXPECT_FALSE(r.Has(2));
  EXPECT_EQ(r.Get(1), a.get());
  EXPECT_EQ(r.GetByIndex(0), a.get());
  EXPECT_EQ(r.All().size(), 1u);
  EXPECT_FALSE(r.Add());  // nothing to add is still no error
}

TEST(Registry, LookupByIDAndOrder) {
  Registry r;
  auto a = make(10);
  auto b = make(3);
  auto c = New(5, "c").Range(0, 10).Build();
  ASSERT_FALSE(r.Add({a, b, c}));
  EXPECT_EQ(r.Count(), 3);
  EXPECT_EQ(r.GetByIndex(-1), nullptr);
  EXPECT_EQ(r.GetByIndex(r.Count()), nullptr);
  EXPECT_EQ(r.GetByIndex(0), a.get());  // registration order, not ID order
  EXPECT_EQ(r.GetByIndex(2), c.get());

  auto [p, found] = r.GetOK(3);
  EXPECT_TRUE(found);
  EXPECT_EQ(p, b.get());
  auto [missing, missingFound] = r.GetOK(4);
  EXPECT_FALSE(missingFound);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(r.Get(4), nullptr);

  EXPECT_EQ(r.GetNormalized(4), std::make_pair(0.0, false));
  EXPECT_EQ(r.GetPlain(4), std::make_pair(0.0, false));
  c->SetNormalized(0.25);
  EXPECT_EQ(r.GetNormalized(5), std::make_pair(0.25, true));
  EXPECT_EQ(r.GetPlain(5), std::make_pair(2.5, true));

  // A value stored on another thread is seen at once.
  std::thread([&] { c->SetNormalized(0.75); }).join();
  EXPECT_EQ(r.GetNormalized(5).first, 0.75);
}

TEST(Registry, ASealedRegistryFindsNoIDItDoesNotHold) {
  // IDs below, between and above the registered ones, small (a direct
  // table once sealed) and sparse (a search by ID): a lookup by position
  // alone would hand out the next higher parameter, and an automation
  // point or a state value would change it.
  const struct {
    uint32_t low, high;
    std::vector<uint32_t> absent;
  } rows[] = {
      {1, 5, {0u, 2u, 3u, 4u, 6u, 4294967295u}},
      {1000, 50000, {0u, 1u, 999u, 1001u, 49999u, 50001u, 4294967295u}},
  };
  for (const auto& row : rows) {
    Registry r;
    auto low = make(row.low), high = make(row.high);
    ASSERT_FALSE(r.Add(high, low));
    for (bool sealed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << row.high << (sealed ? " sealed" : " open"));
      if (sealed) r.Seal();
      for (uint32_t id : row.absent) {
        EXPECT_EQ(r.Get(id), nullptr) << id;
        EXPECT_EQ(r.Find(id), nullptr) << id;
        EXPECT_FALSE(r.Has(id)) << id;
        EXPECT_EQ(r.GetOK(id), std::make_pair(static_cast<Parameter*>(nullptr), false)) << id;
        EXPECT_EQ(r.GetNormalized(id), std::make_pair(0.0, false)) << id;
      }
      EXPECT_EQ(r.Get(row.low), low.get());
      EXPECT_EQ(r.Find(row.high), high.get());
    }
  }
}

TEST(Registry, AllIsACopyInOrder) {
  Registry r;
  EXPECT_TRUE(r.All().empty());
  auto a = make(2);
  auto b = make(1);
  ASSERT_FALSE(r.Add(a, b));
  std::vector<Parameter*> all = r.All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], a.get());
  EXPECT_EQ(all[1], b.get());
  all.clear();
  EXPECT_EQ(r.Count(), 2);
  EXPECT_EQ(r.All().size(), 2u);
}

}  // namespace
}  // namespace corvex::param
