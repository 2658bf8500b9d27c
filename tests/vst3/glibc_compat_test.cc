// The stand-in for glibc 2.35's _dl_find_object (src/vst3/objects/
// glibc_compat.cc, linked into modules built against an older glibc) against
// the real one of this machine: the unwinder finds each throw's unwind tables
// through it, so a wrong eh_frame would end the process at the first fault.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <string>

// glibc_compat.cc compiled under other names (tests/vst3/CMakeLists.txt),
// so that this program keeps the real functions beside them.
extern "C" int corvex_compat_dl_find_object(void* address, dl_find_object* result) noexcept;
extern "C" uint32_t corvex_compat_arc4random(void) noexcept;

namespace {

int localFunction() { return 7; }

struct Case {
  const char* what;
  void* address;
};

TEST(GlibcCompat, FindsTheSameObjectAsTheRealOne) {
  int onStack = 0;
  const Case cases[] = {
      {"this program", reinterpret_cast<void*>(&localFunction)},
      {"libc", reinterpret_cast<void*>(&std::fputs)},
      {"libstdc++", reinterpret_cast<void*>(&std::terminate)},
      {"the loader", reinterpret_cast<void*>(&dlopen)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dl_find_object real{}, compat{};
    ASSERT_EQ(_dl_find_object(c.address, &real), 0);
    ASSERT_EQ(corvex_compat_dl_find_object(c.address, &compat), 0);
    EXPECT_EQ(compat.dlfo_eh_frame, real.dlfo_eh_frame);
    EXPECT_NE(compat.dlfo_eh_frame, nullptr);
    EXPECT_EQ(compat.dlfo_map_start, real.dlfo_map_start);
    EXPECT_EQ(compat.dlfo_map_end, real.dlfo_map_end);
    EXPECT_LE(compat.dlfo_map_start, c.address);
    EXPECT_GT(compat.dlfo_map_end, c.address);
    // The mapping's last byte is in it; the first byte past its end is not
    // (another object may start there).
    char* end = static_cast<char*>(real.dlfo_map_end);
    for (char* edge : {end - 1, end}) {
      SCOPED_TRACE(edge == end ? "first byte past the end" : "last byte");
      dl_find_object realEdge{}, compatEdge{};
      const int found = _dl_find_object(edge, &realEdge);
      ASSERT_EQ(corvex_compat_dl_find_object(edge, &compatEdge), found);
      if (found == 0) {
        EXPECT_EQ(compatEdge.dlfo_map_start, realEdge.dlfo_map_start);
      }
      EXPECT_EQ(found == 0 && realEdge.dlfo_map_start == real.dlfo_map_start, edge != end);
    }
  }
  // Addresses in no loaded object: both say so.
  for (void* address : {static_cast<void*>(nullptr), static_cast<void*>(&onStack)}) {
    dl_find_object real{}, compat{};
    EXPECT_EQ(_dl_find_object(address, &real), -1);
    EXPECT_EQ(corvex_compat_dl_find_object(address, &compat), -1);
  }
  EXPECT_EQ(localFunction(), 7);
}

TEST(GlibcCompat, Arc4randomGivesVaryingWords) {
  // 32 draws that all agree would mean a constant, not the kernel's generator.
  const uint32_t first = corvex_compat_arc4random();
  bool varied = false;
  for (int i = 0; i < 32 && !varied; ++i) varied = corvex_compat_arc4random() != first;
  EXPECT_TRUE(varied);
}

}  // namespace
