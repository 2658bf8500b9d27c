// The bundle loader against fake modules: every way a bundle can be refused,
// and the order of host calls on a working one.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "hostlib/ref.h"
#include "tests/tools/fake_log.h"
#include "tests/tools/test_dirs.h"
#include "vst3/abi/iids.h"

namespace corvex::hostlib {
namespace {

using testing::FakeBundle;
using testing::FakeModule;
using testing::ScratchDir;

// Loads a fake module on its own first, so its log is attached before the
// bundle's ModuleEntry runs; dlopen of the same path shares the instance.
class AttachedLog {
 public:
  explicit AttachedLog(const std::string& name) {
    handle_ = dlopen(FakeModule(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      ADD_FAILURE() << dlerror();
      return;
    }
    auto attach = reinterpret_cast<FakeAttachFn>(dlsym(handle_, "FakeAttach"));
    if (attach == nullptr) {
      ADD_FAILURE() << "FakeAttach missing";
      return;
    }
    std::memset(&log_, 0, sizeof log_);
    attach(&log_);
  }
  ~AttachedLog() {
    if (handle_ == nullptr) return;
    if (auto attach = reinterpret_cast<FakeAttachFn>(dlsym(handle_, "FakeAttach"))) attach(nullptr);
    dlclose(handle_);
  }
  std::string events() const { return log_.events; }
  void* handle() const { return handle_; }
  void* entryHandle() const { return log_.entryHandle; }

 private:
  void* handle_ = nullptr;
  FakeLog log_{};
};

TEST(BundleOpen, RefusedBundles) {
  ScratchDir scratch;
  const std::string plainFile = scratch.WriteFile("Plain.vst3", "not a folder");
  const std::string noSuffix = scratch.MakeDir("Folder");
  const std::string empty = scratch.MakeDir("Empty.vst3");
  const std::string wrongName = scratch.MakeDir("Wrong.vst3");
  scratch.WriteFile("Wrong.vst3/Contents/x86_64-linux/Other.so", "");
  const std::string notElf = scratch.MakeDir("Text.vst3");
  scratch.WriteFile("Text.vst3/Contents/x86_64-linux/Text.so", "plain text, no ELF header\n");

  struct Case {
    const char* label;
    std::string path;
    const Error& kind;
    std::string message;  // after `open bundle "PATH": `
  };
  const Case cases[] = {
      {"missing path", scratch.path() + "/Missing.vst3", ErrNoSuchPath, "no such file or directory"},
      {"plain file", plainFile, ErrNotBundle, "not a VST 3 bundle: not a folder"},
      {"no .vst3 suffix", noSuffix, ErrNotBundle,
       "not a VST 3 bundle: the folder name does not end in .vst3"},
      {"empty folder", empty, ErrNotBundle,
       "not a VST 3 bundle: no module Contents/x86_64-linux/Empty.so"},
      {"module of another name", wrongName, ErrNotBundle,
       "not a VST 3 bundle: no module Contents/x86_64-linux/Wrong.so"},
      {"no entry points", FakeBundle("FakeNoEntry"), ErrMissingEntryPoint,
       "missing entry points ModuleEntry, ModuleExit, GetPluginFactory"},
      {"factory only", FakeBundle("FakeFactoryOnly"), ErrMissingEntryPoint,
       "missing entry points ModuleEntry, ModuleExit"},
      {"ModuleEntry false", FakeBundle("FakeEntryFalse"), ErrModuleEntryFailed,
       "ModuleEntry returned false"},
      {"null factory", FakeBundle("FakeNullFactory"), ErrNoFactory,
       "GetPluginFactory returned null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<Bundle> b;
    Error err = Bundle::Open(c.path, &b);
    ASSERT_TRUE(err);
    EXPECT_TRUE(Is(err, c.kind)) << err.Message();
    EXPECT_EQ(err.Message(), "open bundle \"" + c.path + "\": " + c.message);
    EXPECT_EQ(b, nullptr);
  }
}

TEST(BundleOpen, DlopenFailureCarriesLoaderText) {
  ScratchDir scratch;
  const std::string bundle = scratch.MakeDir("Text.vst3");
  const std::string module =
      scratch.WriteFile("Text.vst3/Contents/x86_64-linux/Text.so", "plain text, no ELF header\n");
  std::unique_ptr<Bundle> b;
  Error err = Bundle::Open(bundle, &b);
  ASSERT_TRUE(Is(err, ErrLoadFailed)) << err.Message();
  const std::string prefix = "open bundle \"" + bundle + "\": dlopen failed: ";
  EXPECT_EQ(err.Message().substr(0, prefix.size()), prefix);
  // dlerror names the file it could not load.
  EXPECT_NE(err.Message().find(module), std::string::npos) << err.Message();
}

// Which host calls each refusing module saw before the loader gave up.
TEST(BundleOpen, CallsBeforeRefusal) {
  struct Case {
    const char* name;
    const char* events;
  };
  const Case cases[] = {
      {"FakeNoEntry", ""},          // nothing called
      {"FakeFactoryOnly", ""},      // GetPluginFactory not called without ModuleEntry
      {"FakeEntryFalse", "E"},      // no ModuleExit after a refused entry
      {"FakeNullFactory", "EGX"},  // ModuleExit balances the accepted entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttachedLog log(c.name);
    std::unique_ptr<Bundle> b;
    EXPECT_TRUE(Bundle::Open(FakeBundle(c.name), &b));
    EXPECT_EQ(log.events(), c.events);
  }
}

TEST(BundleOpen, WorkingModuleLifecycle) {
  AttachedLog log("FakeWorking");
  std::unique_ptr<Bundle> b;
  ASSERT_FALSE(Bundle::Open(FakeBundle("FakeWorking"), &b));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(log.events(), "EG");
  EXPECT_EQ(log.entryHandle(), log.handle());  // ModuleEntry gets the dlopen handle
  EXPECT_EQ(b->libraryHandle(), log.handle());
  EXPECT_EQ(b->modulePath(), FakeModule("FakeWorking"));
  EXPECT_NE(b->factory(), nullptr);
  EXPECT_NE(b->Symbol<FakeAttachFn>("FakeAttach"), nullptr);
  EXPECT_EQ(b->RawSymbol("NoSuchSymbol"), nullptr);

  // Close drops the factory reference (destroying it), then ModuleExit.
  EXPECT_FALSE(b->Close());
  EXPECT_EQ(log.events(), "EGRDX");
  EXPECT_EQ(b->factory(), nullptr);
  EXPECT_EQ(b->libraryHandle(), nullptr);
  EXPECT_EQ(b->RawSymbol("FakeAttach"), nullptr);
  EXPECT_FALSE(b->Close());  // idempotent
  b.reset();
  EXPECT_EQ(log.events(), "EGRDX");
}

TEST(BundleOpen, DestructorCloses) {
  AttachedLog log("FakeWorking");
  {
    std::unique_ptr<Bundle> b;
    ASSERT_FALSE(Bundle::Open(FakeBundle("FakeWorking"), &b));
  }
  EXPECT_EQ(log.events(), "EGRDX");
}

TEST(BundleOpen, TrailingSlashNamesTheSameBundle) {
  std::unique_ptr<Bundle> b;
  ASSERT_FALSE(Bundle::Open(FakeBundle("FakeWorking") + "/", &b));
  EXPECT_EQ(b->modulePath(), FakeModule("FakeWorking"));
}

TEST(FindModule, RelativePathBecomesAbsolute) {
  std::string module;
  ASSERT_FALSE(FindModule(FakeBundle("FakeWorking"), &module));
  EXPECT_EQ(module, FakeModule("FakeWorking"));
  EXPECT_EQ(module.front(), '/');
}

class WorkingFactory : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(Bundle::Open(FakeBundle("FakeWorking"), &bundle_)); }
  ::vst3::IPluginFactory* factory() const { return bundle_->factory(); }
  std::unique_ptr<Bundle> bundle_;
};

TEST_F(WorkingFactory, FactoryInfo) {
  FactoryInfo info;
  ASSERT_FALSE(GetFactoryInfo(factory(), &info));
  EXPECT_EQ(info.vendor, "Fake \"Vendor\"");
  EXPECT_EQ(info.url, "https://fake.example/path?a=1&b=2");
  EXPECT_EQ(info.email, "fake@example.org");
  EXPECT_EQ(info.flags, 16 | 1 | 0x40);
}

TEST_F(WorkingFactory, Classes) {
  std::vector<ClassInfo> classes;
  ASSERT_FALSE(GetClasses(factory(), &classes));
  ASSERT_EQ(classes.size(), 3u);
  EXPECT_EQ(FormatUid(classes[0].cid), "000102030405060708090A0B0C0D0E0F");
  EXPECT_EQ(classes[0].cardinality, ::vst3::kManyInstances);
  EXPECT_EQ(classes[0].category, "Audio Module Class");
  EXPECT_EQ(classes[0].name, "Fake \"Quoted\" \\ Effect");
  EXPECT_EQ(FormatUid(classes[1].cid), "FFEEDDCCBBAA99887766554433221100");
  EXPECT_EQ(classes[1].name, "Gr\xC3\xBCn\tTab");
  // Fields filled to the last byte without a terminator are read whole and
  // no further.
  EXPECT_EQ(classes[2].category, std::string(32, 'C'));
  EXPECT_EQ(classes[2].name, std::string(64, 'N'));
}

TEST_F(WorkingFactory, ClassIndexOutOfRange) {
  ClassInfo info;
  for (int32_t index : {-1, 3}) {
    Error err = GetClassInfo(factory(), index, &info);
    EXPECT_EQ(err.Message(), "getClassInfo(" + std::to_string(index) + "): kResultFalse");
  }
}

TEST_F(WorkingFactory, CreateInstanceAndRefs) {
  std::vector<ClassInfo> classes;
  ASSERT_FALSE(GetClasses(factory(), &classes));

  void* obj = reinterpret_cast<void*>(1);
  Error err = CreateInstance(factory(), classes[1].cid, ::vst3::kFUnknownIID, &obj);
  EXPECT_EQ(err.Message(), "createInstance(FFEEDDCCBBAA99887766554433221100): kNoInterface");
  EXPECT_EQ(obj, nullptr);

  AttachedLog log("FakeWorking");
  ASSERT_FALSE(CreateInstance(factory(), classes[0].cid, ::vst3::kFUnknownIID, &obj));
  {
    Ref instance = Ref::Adopt(obj);
    Ref again = instance.Query(::vst3::kFUnknownIID);
    EXPECT_EQ(again.get(), instance.get());
    EXPECT_FALSE(instance.Query(::vst3::kIComponentIID));
    again.reset();
    EXPECT_EQ(log.events(), "I");  // one reference still held
  }
  EXPECT_EQ(log.events(), "IF");
}

TEST(FactoryFlagNames, NamedAndUnnamedBits) {
  struct Case {
    int32_t flags;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0, {}},
      {16, {"kUnicode"}},
      {1 | 2 | 8 | 16, {"kClassesDiscardable", "kLicenseCheck", "kComponentNonDiscardable", "kUnicode"}},
      {16 | 0x40, {"kUnicode", "0x00000040"}},
      {static_cast<int32_t>(0x80000000u), {"0x80000000"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FactoryFlagNames(c.flags), c.names) << c.flags;
}

}  // namespace
}  // namespace corvex::hostlib
