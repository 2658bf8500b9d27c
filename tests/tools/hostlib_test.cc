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
#include "hostlib/host_context.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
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
  // The test macros that return early cannot be used in a constructor, so a failure is recorded
  // with ADD_FAILURE and the constructor returns by hand. If dlopen fails, handle_ stays null and
  // the destructor has nothing to undo.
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
    // Cleared before the module gets its address, so a module that is never called leaves events()
    // empty, as the first two rows of CallsBeforeRefusal expect.
    std::memset(&log_, 0, sizeof log_);
    attach(&log_);
  }
  ~AttachedLog() {
    if (handle_ == nullptr) return;
    // Detach before closing: a bundle opened elsewhere, such as the one in the WorkingFactory
    // fixture, can keep the module loaded after this object is gone, and its later calls would
    // then write into a dead log_.
    if (auto attach = reinterpret_cast<FakeAttachFn>(dlsym(handle_, "FakeAttach"))) attach(nullptr);
    dlclose(handle_);
  }
  std::string events() const { return log_.events; }
  void* handle() const { return handle_; }
  // The handle the module recorded when its ModuleEntry ran, to compare with handle().
  void* entryHandle() const { return log_.entryHandle; }

 private:
  void* handle_ = nullptr;
  // The module writes here through the address given to attach, from the constructor until
  // attach(nullptr), so the object must stay where it was built.
  FakeLog log_{};
};

// Each row breaks one thing and checks the error's kind, its exact text and that no Bundle is
// handed out.
TEST(BundleOpen, RefusedBundles) {
  ScratchDir scratch;
  // The suffix is right here, so only the check for a folder can refuse this path.
  const std::string plainFile = scratch.WriteFile("Plain.vst3", "not a folder");
  const std::string noSuffix = scratch.MakeDir("Folder");
  const std::string empty = scratch.MakeDir("Empty.vst3");
  const std::string wrongName = scratch.MakeDir("Wrong.vst3");
  // The module sits in the right folder, but the loader looks for the bundle's own stem, Wrong.so,
  // and must not settle for Other.so.
  scratch.WriteFile("Wrong.vst3/Contents/x86_64-linux/Other.so", "");
  const std::string notElf = scratch.MakeDir("Text.vst3");
  scratch.WriteFile("Text.vst3/Contents/x86_64-linux/Text.so", "plain text, no ELF header\n");

  struct Case {
    const char* label;
    std::string path;
    // A reference to the error value that Is() compares against, so the table holds no copies of
    // the errors.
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
    // Kind and text are checked apart: callers branch on the kind, while the text must quote the
    // path just as it was passed in.
    EXPECT_TRUE(Is(err, c.kind)) << err.Message();
    EXPECT_EQ(err.Message(), "open bundle \"" + c.path + "\": " + c.message);
    EXPECT_EQ(b, nullptr);
  }
}

// Kept out of the RefusedBundles table because the end of this message comes from the dynamic
// loader and differs between systems. Only the prefix is compared exactly.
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
  // The events string holds one letter per call in the order made: E for ModuleEntry, G for
  // GetPluginFactory, X for ModuleExit.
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
    // Declared before b, so the bundle is destroyed first and the log is still attached while it
    // closes.
    AttachedLog log(c.name);
    std::unique_ptr<Bundle> b;
    // That Open fails is enough here; RefusedBundles checks the reason.
    EXPECT_TRUE(Bundle::Open(FakeBundle(c.name), &b));
    EXPECT_EQ(log.events(), c.events);
  }
}

// Follows one bundle from Open through Close to destruction, comparing the whole event string at
// each stage so that an extra or misplaced call shows.
TEST(BundleOpen, WorkingModuleLifecycle) {
  AttachedLog log("FakeWorking");
  std::unique_ptr<Bundle> b;
  ASSERT_FALSE(Bundle::Open(FakeBundle("FakeWorking"), &b));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(log.events(), "EG");
  EXPECT_EQ(log.entryHandle(), log.handle());  // ModuleEntry gets the dlopen handle
  // The handles can be compared because dlopen returns the same handle for a module that is
  // already loaded.
  EXPECT_EQ(b->libraryHandle(), log.handle());
  EXPECT_EQ(b->modulePath(), FakeModule("FakeWorking"));
  EXPECT_NE(b->factory(), nullptr);
  EXPECT_NE(b->Symbol<FakeAttachFn>("FakeAttach"), nullptr);
  EXPECT_EQ(b->RawSymbol("NoSuchSymbol"), nullptr);

  // Close drops the factory reference (destroying it), then ModuleExit.
  EXPECT_FALSE(b->Close());
  // R and D are the release and destruction of the factory. They must come before X, since the
  // factory's code and data belong to the module that ModuleExit shuts down.
  EXPECT_EQ(log.events(), "EGRDX");
  EXPECT_EQ(b->factory(), nullptr);
  EXPECT_EQ(b->libraryHandle(), nullptr);
  // The log's own handle still keeps the module loaded, so the null comes from the closed Bundle
  // and not from a failed lookup in the loader.
  EXPECT_EQ(b->RawSymbol("FakeAttach"), nullptr);
  EXPECT_FALSE(b->Close());  // idempotent
  // Destroying a bundle that was already closed must not add a second X.
  b.reset();
  EXPECT_EQ(log.events(), "EGRDX");
}

TEST(BundleOpen, DestructorCloses) {
  AttachedLog log("FakeWorking");
  {
    // The inner scope ends the bundle's life before the log is read; without an explicit Close the
    // events must be the same as with one.
    std::unique_ptr<Bundle> b;
    ASSERT_FALSE(Bundle::Open(FakeBundle("FakeWorking"), &b));
  }
  EXPECT_EQ(log.events(), "EGRDX");
}

// The module name is derived from the folder name, and the text after the last slash is empty
// here, so the slash has to be dropped before the name is taken.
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

// Opens the working fake anew for each test. A failed ASSERT in SetUp keeps the test body from
// running, so factory() is not reached with a null bundle_.
class WorkingFactory : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(Bundle::Open(FakeBundle("FakeWorking"), &bundle_)); }
  ::vst3::IPluginFactory* factory() const { return bundle_->factory(); }
  // Owns the factory that factory() lends out. It outlives the locals of a test body, so instances
  // held there are released while the module is still loaded.
  std::unique_ptr<Bundle> bundle_;
};

TEST_F(WorkingFactory, FactoryInfo) {
  FactoryInfo info;
  ASSERT_FALSE(GetFactoryInfo(factory(), &info));
  // Quotes here, and the ampersand in the URL below, must come through unescaped; escaping is left
  // to whoever prints them.
  EXPECT_EQ(info.vendor, "Fake \"Vendor\"");
  EXPECT_EQ(info.url, "https://fake.example/path?a=1&b=2");
  EXPECT_EQ(info.email, "fake@example.org");
  // The value is 81. Bit 0x40 has no name in FactoryFlagNames, yet it must be passed on and not
  // masked away.
  EXPECT_EQ(info.flags, 16 | 1 | 0x40);
}

TEST_F(WorkingFactory, Classes) {
  std::vector<ClassInfo> classes;
  ASSERT_FALSE(GetClasses(factory(), &classes));
  ASSERT_EQ(classes.size(), 3u);
  // The sixteen bytes are printed in memory order, two upper-case hex digits each, with no
  // regrouping.
  EXPECT_EQ(FormatUid(classes[0].cid), "000102030405060708090A0B0C0D0E0F");
  EXPECT_EQ(classes[0].cardinality, ::vst3::kManyInstances);
  EXPECT_EQ(classes[0].category, "Audio Module Class");
  EXPECT_EQ(classes[0].name, "Fake \"Quoted\" \\ Effect");
  EXPECT_EQ(FormatUid(classes[1].cid), "FFEEDDCCBBAA99887766554433221100");
  // The name is UTF-8: the two bytes C3 BC are one letter, and the tab is kept as it is.
  EXPECT_EQ(classes[1].name, "Gr\xC3\xBCn\tTab");
  // Fields filled to the last byte without a terminator are read whole and
  // no further.
  EXPECT_EQ(classes[2].category, std::string(32, 'C'));
  EXPECT_EQ(classes[2].name, std::string(64, 'N'));
}

TEST_F(WorkingFactory, ClassIndexOutOfRange) {
  ClassInfo info;
  // The factory has three classes, so the valid indexes are 0 to 2 and these two lie just outside
  // either end.
  for (int32_t index : {-1, 3}) {
    Error err = GetClassInfo(factory(), index, &info);
    EXPECT_EQ(err.Message(), "getClassInfo(" + std::to_string(index) + "): kResultFalse");
  }
}

TEST_F(WorkingFactory, CreateInstanceAndRefs) {
  std::vector<ClassInfo> classes;
  ASSERT_FALSE(GetClasses(factory(), &classes));

  // Starts as a non-null value, so the null check after the refused call proves that
  // CreateInstance cleared it.
  void* obj = reinterpret_cast<void*>(1);
  Error err = CreateInstance(factory(), classes[1].cid, ::vst3::kFUnknownIID, &obj);
  EXPECT_EQ(err.Message(), "createInstance(FFEEDDCCBBAA99887766554433221100): kNoInterface");
  EXPECT_EQ(obj, nullptr);

  // Attached after SetUp has opened the bundle, so E and G are not in this log; it sees only the
  // instance created (I) and freed (F).
  AttachedLog log("FakeWorking");
  ASSERT_FALSE(CreateInstance(factory(), classes[0].cid, ::vst3::kFUnknownIID, &obj));
  {
    // Adopt takes over the reference that createInstance returned, without adding one. Query adds
    // its own, so two are held until again is reset.
    Ref instance = Ref::Adopt(obj);
    Ref again = instance.Query(::vst3::kFUnknownIID);
    EXPECT_EQ(again.get(), instance.get());
    // An interface the object does not offer gives an empty Ref.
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
  // Named bits come in ascending order, and a bit without a name is shown as eight hex digits. The
  // last row sets the sign bit, which must print as 0x80000000 although the int32_t is negative.
  const Case cases[] = {
      {0, {}},
      {16, {"kUnicode"}},
      {1 | 2 | 8 | 16, {"kClassesDiscardable", "kLicenseCheck", "kComponentNonDiscardable", "kUnicode"}},
      {16 | 0x40, {"kUnicode", "0x00000040"}},
      {static_cast<int32_t>(0x80000000u), {"0x80000000"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FactoryFlagNames(c.flags), c.names) << c.flags;
}

// The host context plug-ins ask for the objects they send between component
// and controller: a name, messages and attribute lists that keep what is
// set, and nothing else.
TEST(HostContext, NameMessagesAndAttributes) {
  ::vst3::FUnknown* host = HostContext();
  void* app = nullptr;
  ASSERT_EQ(::vst3::queryInterface(host, ::vst3::kIHostApplicationIID, &app), ::vst3::kResultOk);
  // An interface pointer points at an object whose first word is its vtable pointer, hence the
  // cast to a pointer to a pointer and one dereference. The message and the lists below are
  // reached the same way.
  auto* vt = *static_cast<const IHostApplicationVtbl**>(app);
  ::vst3::String128 name{};
  ASSERT_EQ(vt->getName(app, name), ::vst3::kResultOk);
  EXPECT_EQ(std::u16string(name), u"corvex");

  // Counted relative to this start, so messages alive from elsewhere do not disturb the checks.
  const int64_t live = LiveMessages();
  void* msg = nullptr;
  ASSERT_EQ(vt->createInstance(app, kIMessageIID.bytes, kIMessageIID.bytes, &msg), ::vst3::kResultOk);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(LiveMessages(), live + 1);
  auto* mv = *static_cast<const IMessageVtbl**>(msg);
  mv->setMessageID(msg, "gain");
  EXPECT_STREQ(mv->getMessageID(msg), "gain");
  // The list belongs to the message: it is not released here, and it is not used after the
  // message's release.
  void* attrs = mv->getAttributes(msg);
  ASSERT_NE(attrs, nullptr);
  auto* av = *static_cast<const IAttributeListVtbl**>(attrs);
  EXPECT_EQ(av->setFloat(attrs, "value", 0.25), ::vst3::kResultOk);
  EXPECT_EQ(av->setInt(attrs, "count", -7), ::vst3::kResultOk);
  const char16_t text[] = u"hello";
  EXPECT_EQ(av->setString(attrs, "text", text), ::vst3::kResultOk);
  const uint8_t blob[3] = {1, 2, 3};
  EXPECT_EQ(av->setBinary(attrs, "blob", blob, 3), ::vst3::kResultOk);
  double f = 0;
  int64_t i = 0;
  EXPECT_EQ(av->getFloat(attrs, "value", &f), ::vst3::kResultOk);
  EXPECT_EQ(f, 0.25);
  EXPECT_EQ(av->getInt(attrs, "count", &i), ::vst3::kResultOk);
  EXPECT_EQ(i, -7);
  // A key that was never set is reported as kResultFalse.
  EXPECT_EQ(av->getFloat(attrs, "missing", &f), ::vst3::kResultFalse);
  ::vst3::char16 small[3];
  // The size is in bytes, not characters: 6 bytes hold three char16 units, which leaves room for
  // two letters and the terminator.
  EXPECT_EQ(av->getString(attrs, "text", small, sizeof small), ::vst3::kResultOk);
  EXPECT_EQ(std::u16string(small), u"he");  // cut to the room given, terminated
  const void* data = nullptr;
  uint32_t size = 0;
  // Returns a pointer and a size instead of filling a buffer, so the bytes are compared before the
  // message is released.
  EXPECT_EQ(av->getBinary(attrs, "blob", &data, &size), ::vst3::kResultOk);
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(std::memcmp(data, blob, 3), 0);
  mv->release(msg);
  EXPECT_EQ(LiveMessages(), live);

  void* list = nullptr;
  ASSERT_EQ(vt->createInstance(app, kIAttributeListIID.bytes, kIAttributeListIID.bytes, &list), ::vst3::kResultOk);
  (*static_cast<const IAttributeListVtbl**>(list))->release(list);
  EXPECT_EQ(LiveMessages(), live);
  // Only what a host makes: a message asked for as an attribute list, or a
  // class the host does not know, is refused with a cleared pointer.
  void* other = &other;
  // The pointer holds its own address before the call, so finding null afterwards shows that the
  // refusal wrote to it.
  EXPECT_EQ(vt->createInstance(app, kIMessageIID.bytes, kIAttributeListIID.bytes, &other), ::vst3::kNoInterface);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(vt->createInstance(app, ::vst3::kIComponentIID.bytes, ::vst3::kIComponentIID.bytes, &other),
            ::vst3::kNoInterface);
}

// A plug-in fills the host's output list during process: after Reserve the
// queues and their points are reused from call to call.
TEST(ParameterChanges, OutputListReusesItsQueues) {
  ParameterChanges out;
  // Reserved once, outside the loop; the three rounds then stand for three process calls on the
  // same list.
  out.Reserve(4, 8);
  auto* face = out.face();
  for (int call = 0; call < 3; ++call) {
    // Without this the second round would find the queues of the first, with their old points
    // still in them.
    out.Clear();
    const ::vst3::ParamID a = 7, b = 9;
    // An impossible index, so a call that forgets to write it fails the check for 0.
    int32_t index = -1;
    ::vst3::IParamValueQueue* qa = face->vtbl->addParameterData(face, &a, &index);
    EXPECT_EQ(index, 0);
    ::vst3::IParamValueQueue* qb = face->vtbl->addParameterData(face, &b, &index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(face->vtbl->addParameterData(face, &a, &index), qa);  // the same ID, the same queue
    EXPECT_EQ(index, 0);
    qa->vtbl->addPoint(qa, 0, 0.5, &index);
    qa->vtbl->addPoint(qa, 10, 0.75, &index);
    qb->vtbl->addPoint(qb, 3, 1.0, &index);
    EXPECT_EQ(out.count(), 2);
    // Two points in the queue for ID 7 and one in the queue for ID 9.
    EXPECT_EQ(out.pointCount(), 3);
    EXPECT_EQ(qa->vtbl->getPointCount(qa), 2);  // nothing left over from the call before
  }
}

TEST(Transport, PlayingAt120BpmIn44) {
  ::vst3::ProcessContext t{};
  // The context starts zeroed, so the flags tested below can only have been set by this call.
  StartTransport(&t, 48000);
  EXPECT_NE(t.state & ::vst3::kTempoValid, 0u);
  EXPECT_NE(t.state & ::vst3::kTimeSigValid, 0u);
  EXPECT_NE(t.state & ::vst3::kProjectTimeMusicValid, 0u);
  EXPECT_NE(t.state & ::vst3::kBarPositionValid, 0u);
  MoveTransport(&t, 5 * 48000 / 2);  // 2.5 s: 5 quarter notes, in the second bar
  EXPECT_EQ(t.projectTimeSamples, 120000);
  EXPECT_DOUBLE_EQ(t.projectTimeMusic, 5.0);
  // This is where the current bar starts, not the place within it: with four quarter notes to a
  // bar, position 5 lies in the bar from 4 to 8.
  EXPECT_DOUBLE_EQ(t.barPositionMusic, 4.0);
}

}  // namespace
}  // namespace corvex::hostlib
