// The test bundle: registration outcomes, factory information defaults,
// name truncation and faults below the factory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "tests/support/stderr_capture.h"
#include "vst3/abi/iids.h"

namespace {

using corvex::hostlib::Bundle;
using corvex::testing::countOf;
using corvex::testing::StderrCapture;
using namespace vst3;

// Scenario tests run in their own process with CORVEX_TESTPLUG set (see
// CMakeLists.txt); elsewhere the module was loaded for another scenario.
#define REQUIRE_SCENARIO(name)                                   \
  do {                                                           \
    const char* s = std::getenv("CORVEX_TESTPLUG");              \
    if (s == nullptr || std::strcmp(s, name) != 0) GTEST_SKIP(); \
  } while (0)

// A class name has room for 63 bytes and its terminator. The third long name stops at 62 because
// its next character takes more than one byte and is left out whole instead of being split.
TEST(Testplug, ClassNamesAreCutAtWholeCharacters) {
  std::unique_ptr<Bundle> bundle;
  // Open hands back an error that tests true on failure, so ASSERT_FALSE means success; stopping
  // here also keeps a null bundle from being dereferenced below.
  ASSERT_FALSE(Bundle::Open(TESTPLUG_BUNDLE, &bundle));
  std::vector<corvex::hostlib::ClassInfo> classes;
  ASSERT_FALSE(corvex::hostlib::GetClasses(bundle->factory(), &classes));
  ASSERT_GE(classes.size(), 5u);  // the three long names are classes 2 to 4
  EXPECT_EQ(classes[2].name, std::string(63, 'n'));
  EXPECT_EQ(classes[3].name, std::string(63, 'm'));
  EXPECT_EQ(classes[4].name, std::string(62, 'u'));
  corvex::hostlib::FactoryInfo info;
  ASSERT_FALSE(corvex::hostlib::GetFactoryInfo(bundle->factory(), &info));
  EXPECT_EQ(info.vendor, "Corvex Tests");
  EXPECT_EQ(info.url, "") << "vendor only: the rest is replaced by empty fields";
  EXPECT_EQ(info.email, "");
}

TEST(Testplug, AFaultBelowCreateInstanceIsLoggedOnce) {
  std::unique_ptr<Bundle> bundle;
  ASSERT_FALSE(Bundle::Open(TESTPLUG_BUNDLE, &bundle));
  corvex::hostlib::ClassInfo c;
  ASSERT_FALSE(corvex::hostlib::GetClassInfo(bundle->factory(), 1, &c));
  IPluginFactory* f = bundle->factory();
  // Starts as a non-null junk pointer, so the null check below can pass only if the failing
  // createInstance cleared it.
  void* obj = reinterpret_cast<void*>(1);
  // Capturing starts right before the call, so output from opening the bundle is not counted.
  StderrCapture capture;
  EXPECT_EQ(f->vtbl->createInstance(f, reinterpret_cast<const char*>(c.cid.bytes),
                                    reinterpret_cast<const char*>(kIComponentIID.bytes), &obj),
            kNoInterface);
  std::string out = capture.take();
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(countOf(out, "corvex: panic in "), 1u) << out;
  // rfind with position 0 matches only at the start. With the count above, this says the one panic
  // line comes first, while leaving open what follows it.
  EXPECT_EQ(out.rfind("corvex: panic in BridgeCreateInstance: testplug: processor creation fault\n", 0), 0u)
      << out;
}

TEST(TestplugScenario_defaults, EmptyFactoryInformationKeepsTheFrameworkDefaults) {
  REQUIRE_SCENARIO("defaults");
  std::unique_ptr<Bundle> bundle;
  ASSERT_FALSE(Bundle::Open(TESTPLUG_BUNDLE, &bundle));
  corvex::hostlib::FactoryInfo info;
  ASSERT_FALSE(corvex::hostlib::GetFactoryInfo(bundle->factory(), &info));
  EXPECT_EQ(info.vendor, "Corvex");
  // Only the vendor is held to a fixed default text; for these two it is enough that they are
  // filled in, unlike the vendor-only case, where they come back empty.
  EXPECT_FALSE(info.url.empty());
  EXPECT_FALSE(info.email.empty());
  EXPECT_EQ(corvex::hostlib::CountClasses(bundle->factory()), 1);
}

TEST(TestplugScenario_empty, NoClassesAndDefaultVendor) {
  REQUIRE_SCENARIO("empty");
  std::unique_ptr<Bundle> bundle;
  ASSERT_FALSE(Bundle::Open(TESTPLUG_BUNDLE, &bundle));
  corvex::hostlib::FactoryInfo info;
  ASSERT_FALSE(corvex::hostlib::GetFactoryInfo(bundle->factory(), &info));
  EXPECT_EQ(info.vendor, "Corvex") << "an empty product changes nothing";
  EXPECT_EQ(corvex::hostlib::CountClasses(bundle->factory()), 0);
}

TEST(TestplugScenario_fail_register, TheHostSurvivesAndTheModuleRefuses) {
  REQUIRE_SCENARIO("fail-register");
  std::string module;
  ASSERT_FALSE(corvex::hostlib::FindModule(TESTPLUG_BUNDLE, &module));
  StderrCapture capture;
  std::string why;
  // Bundle::Open reports the failed entry as an error, so the steps are driven one at a time
  // through RawModule, which loads even though its entry is refused.
  std::unique_ptr<corvex::hostlib::RawModule> raw = corvex::hostlib::RawModule::Load(module, &why);
  ASSERT_NE(raw, nullptr) << why;
  EXPECT_FALSE(raw->Enter());
  EXPECT_EQ(raw->GetFactory(), nullptr);
  EXPECT_FALSE(raw->Enter());
  EXPECT_EQ(raw->Exit(), !vst3::kComPlatform) << "ExitDll refuses an exit with no entry open";
  std::string out = capture.take();
  // The whole text is compared: two refused Enter calls and the factory request leave just this
  // one line, so the registration error is not printed again.
  EXPECT_EQ(out, "corvex: Testplug: register class 1: duplicate class ID for \"org.corvex.testplug.twice\"\n");
  raw.reset();

  std::unique_ptr<Bundle> bundle;
  corvex::Error err = Bundle::Open(TESTPLUG_BUNDLE, &bundle);
  EXPECT_TRUE(corvex::Is(err, corvex::hostlib::ErrModuleEntryFailed)) << err.Message();
}

}  // namespace
