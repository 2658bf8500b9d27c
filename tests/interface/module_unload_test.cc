// A host that rescans its plug-ins loads and unloads the module again and
// again: each round must give back everything the module took, the static
// C++ runtime's emergency exception pool included. Measured as the bytes
// in use at malloc after many rounds against after the first.
#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>

#include "hostlib/bundle.h"
#include "hostlib/factory.h"

namespace {

size_t bytesInUse() { return mallinfo2().uordblks; }

void loadAndUnload(const char* path) {
  std::unique_ptr<corvex::hostlib::Bundle> bundle;
  ASSERT_FALSE(corvex::hostlib::Bundle::Open(path, &bundle));
  std::vector<corvex::hostlib::ClassInfo> classes;
  ASSERT_FALSE(corvex::hostlib::GetClasses(bundle->factory(), &classes));
  ASSERT_FALSE(bundle->Close());
}

TEST(ModuleUnload, ALoadUnloadLoopDoesNotGrow) {
  for (const char* path : {COILWARM_BUNDLE, TESTPLUG_BUNDLE}) {
    SCOPED_TRACE(path);
    loadAndUnload(path);  // the loader's own first-use allocations
    const size_t before = bytesInUse();
    constexpr int kRounds = 20;
    for (int i = 0; i < kRounds; ++i) loadAndUnload(path);
    const size_t after = bytesInUse();
    // The pool alone is 72 KiB a round; allow the loader a little slack.
    EXPECT_LT(after, before + 16 * 1024) << (after - before) / kRounds << " bytes a round";
  }
}

}  // namespace
