// The Coilwarm bundle through its exported entry points and factory table.
#include <gtest/gtest.h>

#include <cstring>

#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "vst3/abi/component.h"
#include "vst3/abi/iids.h"

namespace {

using corvex::hostlib::Bundle;
using namespace vst3;

// Calls the factory's function table directly and checks the result codes, the bytes written to
// output records and the counts that addRef and release return. Tests on the fixture get a Bundle
// that holds one factory reference throughout, so their counts start from 1. The CoilwarmModule
// tests load the module without a Bundle, which lets the factory's count reach 0 and leaves it to
// each test whether and when Enter and Exit are called.
class CoilwarmFactory : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps gtest from running the test body, so factory() can use bundle
  // without a null check.
  void SetUp() override { ASSERT_FALSE(Bundle::Open(COILWARM_BUNDLE, &bundle)) << COILWARM_BUNDLE; }
  IPluginFactory* factory() { return bundle->factory(); }
  std::unique_ptr<Bundle> bundle;
};

TEST_F(CoilwarmFactory, FactoryInformation) {
  PFactoryInfo info;
  std::memset(&info, 0x55, sizeof info);
  ASSERT_EQ(factory()->vtbl->getFactoryInfo(factory(), &info), kResultOk);
  EXPECT_STREQ(info.vendor, "Quillmere");
  EXPECT_STREQ(info.url, "https://www.quillmere.example");
  EXPECT_STREQ(info.email, "");
  EXPECT_EQ(info.flags, kUnicode);
  // Starts at the terminator: "Quillmere" has nine letters, so index 9 and everything after it
  // must be 0. A plain string copy would end the text but leave the 0x55 fill behind it.
  for (size_t i = std::strlen(info.vendor); i < sizeof info.vendor; ++i) ASSERT_EQ(info.vendor[i], 0);
  for (size_t i = 0; i < sizeof info.email; ++i) ASSERT_EQ(info.email[i], 0) << "the whole field is zeroed";
  EXPECT_EQ(factory()->vtbl->getFactoryInfo(factory(), nullptr), kInvalidArgument);
}

TEST_F(CoilwarmFactory, FiveClassesWithPinnedIDs) {
  // Entry i of ids and of names describes the factory's class at index i, so reordering the
  // factory's classes fails here even if no ID changes.
  const char* ids[5] = {"E4A4B60B06A54E35B553B6ED0F9A84F3", "409236723D46445B89733586B73B001F",
                        "D9593842046D457FBE6B079DDEB7CD55", "94BEC0B7EC8C4F97993724B1579A6A07",
                        "F35BB338C9EC4892A9582686AAC06A72"};
  const char* names[5] = {"Coilwarm (Oct 2011 x86)", "Coilwarm (Oct 2011 x64)", "Coilwarm (Retained x86)",
                          "Coilwarm (Retained x64)", "Coilwarm (Isolating Transformer)"};
  ASSERT_EQ(factory()->vtbl->countClasses(factory()), 5);
  for (int i = 0; i < 5; ++i) {
    corvex::hostlib::ClassInfo c;
    ASSERT_FALSE(corvex::hostlib::GetClassInfo(factory(), i, &c));
    EXPECT_EQ(corvex::hostlib::FormatUid(c.cid), ids[i]);
    EXPECT_EQ(c.name, names[i]);
    EXPECT_EQ(c.category, "Audio Module Class");
    EXPECT_EQ(c.cardinality, kManyInstances);
  }
  // The bytes themselves, as hosts compare them: Coilwarm (Oct 2011 x86)'s
  // ID in this platform's layout (COM's on Windows: the first word and the
  // two halves of the second little-endian).
  PClassInfo raw{};
  ASSERT_EQ(factory()->vtbl->getClassInfo(factory(), 0, &raw), kResultOk);
  const uint8_t linuxOrder[16] = {0xE4, 0xA4, 0xB6, 0x0B, 0x06, 0xA5, 0x4E, 0x35,
                                  0xB5, 0x53, 0xB6, 0xED, 0x0F, 0x9A, 0x84, 0xF3};
  // Worked from the text form E4A4B60B 06A54E35: the first word turns into 0B B6 A4 E4, then 06A5
  // into A5 06 and 4E35 into 35 4E. The last eight bytes are the same in both layouts.
  const uint8_t comOrder[16] = {0x0B, 0xB6, 0xA4, 0xE4, 0xA5, 0x06, 0x35, 0x4E,
                                0xB5, 0x53, 0xB6, 0xED, 0x0F, 0x9A, 0x84, 0xF3};
  EXPECT_EQ(std::memcmp(raw.cid, kComPlatform ? comOrder : linuxOrder, 16), 0);
  void* obj = nullptr;
  ASSERT_EQ(factory()->vtbl->createInstance(factory(), reinterpret_cast<const char*>(raw.cid),
                                            reinterpret_cast<const char*>(kIComponentIID.bytes), &obj),
            kResultOk)
      << "the reported bytes create the class";
  // createInstance hands over a single reference, so one release has to bring the count to 0.
  EXPECT_EQ(vst3::release(obj), 0u);
  // 5 is the first index past the end. -1 needs its own check, since a signed comparison with the
  // class count alone would let it through.
  for (int index : {5, -1}) {
    PClassInfo info;
    std::memset(&info, 0x55, sizeof info);
    EXPECT_EQ(factory()->vtbl->getClassInfo(factory(), index, &info), kResultFalse);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    for (size_t k = 0; k < sizeof info; ++k) ASSERT_EQ(bytes[k], 0) << "record left zeroed";
  }
  EXPECT_EQ(factory()->vtbl->getClassInfo(factory(), 0, nullptr), kInvalidArgument);
}

TEST_F(CoilwarmFactory, QueryInterfaceAndReferenceCounts) {
  // The value 1 stands for a stale pointer: a refused query must overwrite it with null, so that a
  // caller who ignores the result code does not use it.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory()->vtbl->queryInterface(factory(), kIPluginFactory2IID.bytes, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(factory()->vtbl->queryInterface(factory(), kIPluginFactory3IID.bytes, &obj), kNoInterface);
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory()->vtbl->queryInterface(factory(), nullptr, &obj), kNoInterface) << "a null interface ID";
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(factory()->vtbl->queryInterface(factory(), kIPluginFactoryIID.bytes, nullptr), kInvalidArgument)
      << "a null out pointer";
  EXPECT_EQ(factory()->vtbl->addRef(factory()), 2u) << "neither took a reference";
  EXPECT_EQ(factory()->vtbl->release(factory()), 1u);
  for (const Uid* iid : {&kFUnknownIID, &kIPluginFactoryIID}) {
    // A granted query raises the count from 1 to 2 and the release below returns it to 1, so the
    // second pass starts from the same count as the first.
    ASSERT_EQ(factory()->vtbl->queryInterface(factory(), iid->bytes, &obj), kResultOk);
    EXPECT_EQ(obj, factory());
    EXPECT_EQ(factory()->vtbl->release(factory()), 1u);
  }

  // Two GetPluginFactory calls share one object; after both releases a new one is made.
  auto get = bundle->Symbol<GetPluginFactoryFn>("GetPluginFactory");
  // GetPluginFactory gives its caller a reference. With the Bundle's own that makes 2, so addRef
  // reports 3; the two releases then undo the addRef and this call and leave the Bundle's
  // reference in place.
  IPluginFactory* again = get();
  EXPECT_EQ(again, factory());
  EXPECT_EQ(again->vtbl->addRef(again), 3u);
  EXPECT_EQ(again->vtbl->release(again), 2u);
  EXPECT_EQ(again->vtbl->release(again), 1u);
}

// The Coilwarm module opened with no Bundle around it (no entry call yet).
std::unique_ptr<corvex::hostlib::RawModule> loadRaw() {
  std::string module, why;
  EXPECT_FALSE(corvex::hostlib::FindModule(COILWARM_BUNDLE, &module));
  std::unique_ptr<corvex::hostlib::RawModule> raw = corvex::hostlib::RawModule::Load(module, &why);
  // ASSERT macros need a function that returns void, so a failure is only recorded here and the
  // callers check for null before they go on.
  EXPECT_NE(raw, nullptr) << why;
  return raw;
}

// Raw entry points, with no Bundle holding a reference meanwhile.
TEST(CoilwarmModule, FactoryIsSharedUntilItsLastRelease) {
  std::unique_ptr<corvex::hostlib::RawModule> raw = loadRaw();
  ASSERT_NE(raw, nullptr);
  auto get = [&] { return raw->GetFactory(); };
  ASSERT_TRUE(raw->Enter());
  IPluginFactory* a = get();
  IPluginFactory* b = get();
  ASSERT_EQ(a, b);
  EXPECT_EQ(a->vtbl->release(a), 1u);
  EXPECT_EQ(b->vtbl->release(b), 0u);
  // The count has reached 0, so this call must make a factory afresh. Its address is not compared
  // with a, because a new object may occupy the same memory.
  IPluginFactory* c = get();
  EXPECT_EQ(c->vtbl->addRef(c), 2u) << "a new factory starts with one reference";
  EXPECT_EQ(c->vtbl->release(c), 1u);
  EXPECT_EQ(c->vtbl->release(c), 0u);
  // Exit comes after the last release, so no factory reference is still held when the module is
  // told to shut down.
  EXPECT_TRUE(raw->Exit());
}

// A host that never calls the entry pair still gets a working factory.
TEST(CoilwarmModule, WorksForAHostThatNeverEnters) {
  std::unique_ptr<corvex::hostlib::RawModule> raw = loadRaw();
  ASSERT_NE(raw, nullptr);
  IPluginFactory* f = raw->GetFactory();
  ASSERT_NE(f, nullptr);
  std::vector<corvex::hostlib::ClassInfo> classes;
  ASSERT_FALSE(corvex::hostlib::GetClasses(f, &classes));
  ASSERT_EQ(classes.size(), 5u);
  void* obj = nullptr;
  ASSERT_FALSE(corvex::hostlib::CreateInstance(f, classes[0].cid, kIComponentIID, &obj));
  // The instance goes while f is still held. The 0 from f's own release then shows that neither
  // listing the classes nor creating an instance left a reference on the factory.
  EXPECT_EQ(vst3::release(obj), 0u);
  EXPECT_EQ(f->vtbl->release(f), 0u);
}

// Windows hosts may enter once per scan and once per use: InitDll and
// ExitDll are counted, and an ExitDll with no entry open is refused.
TEST(CoilwarmModule, WindowsEntriesAreCounted) {
  if (!kComPlatform) GTEST_SKIP() << "ModuleEntry and ModuleExit keep no count";
  std::unique_ptr<corvex::hostlib::RawModule> raw = loadRaw();
  ASSERT_NE(raw, nullptr);
  // The count is 0 here, runs 1, 2, 1, 0 over the next four calls, and the exit after those must
  // be refused without taking it below 0, or the later Enter and Exit pair would not balance.
  EXPECT_FALSE(raw->Exit()) << "no entry open";
  EXPECT_TRUE(raw->Enter());
  EXPECT_TRUE(raw->Enter());
  EXPECT_TRUE(raw->Exit());
  EXPECT_TRUE(raw->Exit());
  EXPECT_FALSE(raw->Exit()) << "both entries closed";
  EXPECT_TRUE(raw->Enter()) << "entered again after all exits";
  EXPECT_TRUE(raw->Exit());
}

TEST_F(CoilwarmFactory, CreateInstanceArguments) {
  corvex::hostlib::ClassInfo first;
  ASSERT_FALSE(corvex::hostlib::GetClassInfo(factory(), 0, &first));
  const char* cid = reinterpret_cast<const char*>(first.cid.bytes);
  const char* iid = reinterpret_cast<const char*>(kIComponentIID.bytes);
  void* obj = reinterpret_cast<void*>(1);
  // With a null out pointer there is nowhere to write, so obj still holds 1 when the next call has
  // to clear it.
  EXPECT_EQ(factory()->vtbl->createInstance(factory(), cid, iid, nullptr), kInvalidArgument);
  EXPECT_EQ(factory()->vtbl->createInstance(factory(), nullptr, iid, &obj), kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory()->vtbl->createInstance(factory(), cid, nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  // The other fourteen bytes are zero. In neither byte layout does this match one of the five
  // class IDs, and a well-formed but unknown ID gets kNoInterface where a null one gets
  // kInvalidArgument.
  const uint8_t unknown[16] = {0xDE, 0xAD};
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory()->vtbl->createInstance(factory(), reinterpret_cast<const char*>(unknown), iid, &obj),
            kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // An interface the instance does not offer (Coilwarm maps no MIDI
  // controllers): refused, and the new instance is gone again (the test
  // bundle's trace shows its teardown, lifecycle_test.cc).
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory()->vtbl->createInstance(factory(), cid, reinterpret_cast<const char*>(kIMidiMappingIID.bytes), &obj),
            kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

}  // namespace
