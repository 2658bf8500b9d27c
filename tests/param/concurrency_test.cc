// One thread writes values and targets while another advances the smoother
// and reads values: the hand-over must be race-free (run under
// ThreadSanitizer) and must not lose the last target.
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/param/smoother.h"

namespace corvex::param {
namespace {

TEST(Concurrency, WriterAndAdvancer) {
  for (SmoothingType type : {SmoothingType::Linear, SmoothingType::Logarithmic}) {
    auto p = New(1, "Freq").Range(20, 20000).Default(1000).Logarithmic(1000).Build();
    Registry registry;
    ASSERT_FALSE(registry.Add(p));
    Smoother* s = p->EnableSmoothing(type, 0.5);  // 24 samples at 48 kHz
    s->SetSampleRate(48000);

    constexpr int kWrites = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> badValues{0};

    std::thread advancer([&] {
      std::vector<double> block(32);
      int round = 0;
      while (!done.load(std::memory_order_acquire)) {
        double v = (round++ % 2 == 0) ? p->Advance() : (s->Process(block.data(), 32), block[31]);
        double n = registry.GetNormalized(1).first;
        double plain = p->GetPlain();
        if (!(v >= 20 && v <= 20000) || !(n >= 0 && n <= 1) || !(plain >= 20 && plain <= 20000)) {
          badValues.fetch_add(1);
        }
      }
    });

    std::thread writer([&] {
      for (int i = 0; i < kWrites; ++i) {
        double n = (i % 101) / 100.0;
        p->SetNormalized(n);
        if (i % 7 == 0) s->SetTarget(20 + (i % 13) * 1000);
        if (i % 5 == 0) p->SetNormalized(NAN);
        (void)s->Value();
        (void)s->IsSmoothing();
        (void)p->SmoothedValue();
      }
      p->SetNormalized(0.3);  // the last word
      done.store(true, std::memory_order_release);
    });

    writer.join();
    advancer.join();
    EXPECT_EQ(badValues.load(), 0);

    // The last target reaches the advancer even if it arrived mid-ramp.
    double expected = p->Denormalize(0.3);
    EXPECT_EQ(s->Target(), expected);
    for (int i = 0; i < 100 && s->IsSmoothing(); ++i) s->Next();
    EXPECT_FALSE(s->IsSmoothing());
    EXPECT_EQ(s->Value(), expected);
  }
}

TEST(Concurrency, ReadersWhileRegistering) {
  Registry registry;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      int32_t count = registry.Count();
      for (int32_t i = 0; i < count; ++i) {
        Parameter* p = registry.GetByIndex(i);
        if (p != nullptr) (void)registry.GetNormalized(p->ID);
      }
      (void)registry.All();
    }
  });
  std::vector<ParameterPtr> params;
  for (uint32_t id = 0; id < 200; ++id) {
    params.push_back(New(id, "P").Build());
    EXPECT_FALSE(registry.Add(params.back()));  // no ASSERT: the reader must still be joined
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(registry.Count(), 200);
}

}  // namespace
}  // namespace corvex::param
