// The same bits on every platform: a digest of our results over a portable
// argument stream (tests/base/crmath/portable_args.h), equal to the one the
// Linux build gives, where crmath_test checks every one of these results
// against MPFR. Runs where MPFR is not at hand (the Windows build, under
// Wine).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "base/crmath/crmath.h"
#include "tests/base/crmath/portable_args.h"

namespace corvex::crmath {
namespace {

using testing::Args;
using testing::Function;
using testing::PortableArgs;

constexpr int kCount = 20000;

uint64_t digest(Function f) {
  PortableArgs args(0xc0ffee00u + static_cast<uint64_t>(f));
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the result bits
  for (int i = 0; i < kCount; ++i) {
    const Args a = args.next(f);
    double r = 0;
    switch (f) {
      case Function::kExp: r = crmath::exp(a.x); break;
      case Function::kExpm1: r = crmath::expm1(a.x); break;
      case Function::kLog: r = crmath::log(a.x); break;
      case Function::kLog1p: r = crmath::log1p(a.x); break;
      case Function::kSin: r = crmath::sin(a.x); break;
      case Function::kCos: r = crmath::cos(a.x); break;
      case Function::kTan: r = crmath::tan(a.x); break;
      case Function::kPow: r = crmath::pow(a.x, a.y); break;
    }
    uint64_t b;
    std::memcpy(&b, &r, sizeof b);
    if (r != r) b = 0x7ff8000000000000ull;  // NaNs by kind, not payload or sign
    for (int k = 0; k < 8; ++k) {
      h ^= (b >> (8 * k)) & 0xff;
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

TEST(CrmathDigest, EveryPlatformGivesTheLinuxBits) {
  const struct {
    Function f;
    uint64_t want;
  } cases[] = {
#include "tests/base/crmath/digests.inc"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(digest(c.f), c.want) << "function " << static_cast<int>(c.f);
  }
}

}  // namespace
}  // namespace corvex::crmath
