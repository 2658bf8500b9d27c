// Class IDs, class registration and product registration.
#include <gtest/gtest.h>

#include <memory>

#include "edition.h"
#include "framework/plugin/class_table.h"
#include "framework/plugin/factory_info.h"
#include "framework/plugin/startup_state.h"
#include "product.h"
#include "product/product.h"
#include "tests/support/stderr_capture.h"

namespace corvex::plugin {
namespace {

class FakePlugin : public Plugin {
 public:
  FakePlugin(std::string id, std::string name = "Fake") : id_(std::move(id)), name_(std::move(name)) {}
  std::unique_ptr<Processor> CreateProcessor() override { return nullptr; }
  Info GetInfo() override { return Info{id_, name_, "1", "v", "c"}; }

 private:
  std::string id_, name_;
};

// Returns the base pointer type so that brace lists can mix fakes with nullptr, as the null plugin
// case does.
std::shared_ptr<Plugin> fake(std::string id, std::string name = "Fake") {
  return std::make_shared<FakePlugin>(std::move(id), std::move(name));
}

// The class table, factory information and startup state are process-wide, so each test must start
// from cleared globals and leave none of its own behind for the next one.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    resetClassTableForTesting();
    resetFactoryInfoForTesting();
    resetStartupStateForTesting();
  }
  void TearDown() override { SetUp(); }
};

TEST(ClassID, DerivedFromIdentifierWithVersionAndVariantBits) {
  const ClassID abc = {0x90, 0x01, 0x50, 0x98, 0x3C, 0xD2, 0x4F, 0xB0,
                       0x96, 0x96, 0x3F, 0x7D, 0x28, 0xE1, 0x7F, 0x72};
  // A fixed input with a fixed answer. The free function and Info::UID() must agree, since the
  // other fields of Info are blank here and only the ID feeds the result.
  EXPECT_EQ(generateDeterministicUID("abc"), abc);
  EXPECT_EQ((Info{"abc", "", "", "", ""}.UID()), abc);
  // An Error converts to true when it holds a failure, so EXPECT_TRUE means the empty ID is
  // rejected and EXPECT_FALSE below means "x" is accepted.
  EXPECT_TRUE(Info{}.ValidateUID());
  EXPECT_EQ(Info{}.ValidateUID().Message(), "plugin ID cannot be empty");
  EXPECT_FALSE((Info{"x", "", "", "", ""}.ValidateUID()));
}

// Hosts store these in projects: they may never change.
TEST(ClassID, CoilwarmEditionsArePinned) {
  // Rows pair by index with ids and with product.Plugins, so reordering any one of the three
  // breaks the test.
  const ClassID pinned[5] = {
      {0xE4, 0xA4, 0xB6, 0x0B, 0x06, 0xA5, 0x4E, 0x35, 0xB5, 0x53, 0xB6, 0xED, 0x0F, 0x9A, 0x84, 0xF3},
      {0x40, 0x92, 0x36, 0x72, 0x3D, 0x46, 0x44, 0x5B, 0x89, 0x73, 0x35, 0x86, 0xB7, 0x3B, 0x00, 0x1F},
      {0xD9, 0x59, 0x38, 0x42, 0x04, 0x6D, 0x45, 0x7F, 0xBE, 0x6B, 0x07, 0x9D, 0xDE, 0xB7, 0xCD, 0x55},
      {0x94, 0xBE, 0xC0, 0xB7, 0xEC, 0x8C, 0x4F, 0x97, 0x99, 0x37, 0x24, 0xB1, 0x57, 0x9A, 0x6A, 0x07},
      {0xF3, 0x5B, 0xB3, 0x38, 0xC9, 0xEC, 0x48, 0x92, 0xA9, 0x58, 0x26, 0x86, 0xAA, 0xC0, 0x6A, 0x72},
  };
  const char* ids[5] = {"com.quillmere.coilwarm.october-2011.x86", "com.quillmere.coilwarm.october-2011.x64",
                        "com.quillmere.coilwarm.retained.x86", "com.quillmere.coilwarm.retained.x64",
                        "com.quillmere.coilwarm.isolating"};
  auto product = coilwarm::Product();
  // ASSERT rather than EXPECT, because the loop below indexes five entries and must not run on a
  // shorter list.
  ASSERT_EQ(product.Plugins.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    Info info = product.Plugins[i]->GetInfo();
    EXPECT_EQ(info.ID, ids[i]);
    // The class ID follows from the identifier string, so editing an edition's identifier would
    // change the class ID as well.
    EXPECT_EQ(info.UID(), pinned[i]) << info.ID;
    EXPECT_EQ(info.Version, CORVEX_PROJECT_VERSION);
    EXPECT_EQ(info.Vendor, "Quillmere");
    EXPECT_EQ(info.Category, "Fx|Distortion");
  }
}

// The number in each message is the zero-based position of the first offending plugin: {a, b, ""}
// fails at 2, and a duplicate is reported at its second occurrence, here 1.
TEST_F(Registration, ClassErrors) {
  const struct {
    const char* name;
    std::vector<std::shared_ptr<Plugin>> plugins;
    const char* message;
  } cases[] = {
      {"empty list", {}, "register classes: at least one plugin is required"},
      {"null plugin", {fake("a"), nullptr}, "register class 1: plugin is nil"},
      {"duplicate", {fake("same"), fake("same")}, "register class 1: duplicate class ID for \"same\""},
      {"empty ID", {fake("a"), fake("b"), fake("")}, "register class 2: plugin ID cannot be empty"},
  };
  for (const auto& c : cases) {
    Error err = RegisterClasses(c.plugins);
    EXPECT_EQ(err.Message(), c.message) << c.name;
    // The table is not reset between cases, so it stays null only if every earlier case also
    // published nothing.
    EXPECT_EQ(loadClassTable(), nullptr) << c.name << ": nothing is published on failure";
  }
}

TEST_F(Registration, FailureKeepsThePreviousTable) {
  ASSERT_FALSE(RegisterClasses({fake("a", "A"), fake("b", "B")}));
  const factoryClasses* first = loadClassTable();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(RegisterClasses({fake("c"), fake("c")}));
  // Compares addresses, not contents: a failed registration must leave the very same table object
  // in place.
  EXPECT_EQ(loadClassTable(), first);
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[0].name, "A");
  EXPECT_EQ((*first)[1].name, "B");
  // The class ID comes from the ID "b", not from the display name "B".
  EXPECT_EQ((*first)[1].cid, generateDeterministicUID("b"));
}

// Factory information is replaced as a whole or not at all. A vendor alone blanks the URL and
// e-mail instead of keeping their defaults, while an entirely empty record or an empty plugin list
// leaves the defaults.
TEST_F(Registration, ProductFactoryInformation) {
  const struct {
    const char* name;
    FactoryInfo info;
    std::vector<std::shared_ptr<Plugin>> plugins;
    FactoryInfo want;
  } cases[] = {
      {"no plugins: nothing changes", {"V", "U", "E"}, {}, {kDefaultVendor, kDefaultURL, kDefaultEmail}},
      {"vendor only: URL and e-mail empty", {"V", "", ""}, {fake("a")}, {"V", "", ""}},
      {"entirely empty: defaults stay", {}, {fake("a")}, {kDefaultVendor, kDefaultURL, kDefaultEmail}},
  };
  for (const auto& c : cases) {
    // Restores the defaults by hand, since the fixture resets only once per test and the cases
    // would otherwise see each other's vendor.
    SetUp();
    product::Product p{"P", c.info, c.plugins};
    // A product without plugins registers successfully, although RegisterClasses reports an error
    // for an empty list.
    EXPECT_FALSE(p.Register()) << c.name;
    const FactoryInfo& got = globalFactoryInfo();
    EXPECT_EQ(got.Vendor, c.want.Vendor) << c.name;
    EXPECT_EQ(got.URL, c.want.URL) << c.name;
    EXPECT_EQ(got.Email, c.want.Email) << c.name;
  }
}

TEST_F(Registration, ProductErrorsArePrefixedAndFactoryInfoStaysReplaced) {
  product::Product p{"Coilwarm", {"Q", "", ""}, {fake("x"), fake("x")}};
  Error err = p.Register();
  EXPECT_EQ(err.Message(), "Coilwarm: register class 1: duplicate class ID for \"x\"");
  // The vendor is applied even though class registration fails, and it is not rolled back
  // afterwards.
  EXPECT_EQ(globalFactoryInfo().Vendor, "Q");
}

// Both calls fail for the same reason, yet the captured text must hold exactly one line. The
// failure also sets the global startup flag, which the fixture clears again.
TEST_F(Registration, MustRegisterFailureIsReportedOnceAndMarksTheModule) {
  product::Product p{"Broken", {}, {fake("")}};
  testing::StderrCapture capture;
  p.MustRegister();
  p.MustRegister();
  std::string out = capture.take();
  EXPECT_EQ(out, "corvex: Broken: register class 0: plugin ID cannot be empty\n");
  EXPECT_TRUE(startupFailed());
}

TEST_F(Registration, CoilwarmRegistersFiveClassesInEditionOrder) {
  auto p = coilwarm::Product();
  ASSERT_FALSE(p.Register());
  const factoryClasses* table = loadClassTable();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->size(), 5u);
  // Position in the table must match position in the editions array.
  for (int i = 0; i < 5; ++i) EXPECT_EQ((*table)[i].name, coilwarm::editions[i].name);
  EXPECT_EQ(globalFactoryInfo().Vendor, "Quillmere");
  EXPECT_EQ(globalFactoryInfo().Email, "");
}

}  // namespace
}  // namespace corvex::plugin
