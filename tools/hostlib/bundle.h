// Bundle: a VST 3 bundle loaded the way a Linux host loads it (built for
// Windows: the way a Windows host does, with Contents/x86_64-win/NAME.vst3,
// LoadLibrary and InitDll/ExitDll in place of the Linux names below).
//
// API (contract first; implementation in bundle.cc):
//
//   std::unique_ptr<Bundle> b;
//   if (Error err = Bundle::Open("/path/Coilwarm.vst3", &b)) { ... }
//   ::vst3::IPluginFactory* f = b->factory();       // borrowed, valid until Close
//   FactoryInfo fi;  GetFactoryInfo(f, &fi);         // hostlib/factory.h helpers
//   std::vector<ClassInfo> cs;  GetClasses(f, &cs);
//   void* obj;  CreateInstance(f, cid, ::vst3::kIComponentIID, &obj);
//   auto fn = b->Symbol<bool (*)()>("ModuleExit");  // raw access for tests
//   b->Close();                                      // or let the destructor do it
//
// Open(path):
//   1. `path` must exist                 -> else ErrNoSuchPath
//   2. be a folder named NAME.vst3 holding Contents/x86_64-linux/NAME.so
//                                        -> else ErrNotBundle (the message says which part)
//   3. dlopen(module, RTLD_NOW | RTLD_LOCAL)
//                                        -> else ErrLoadFailed, with dlerror's text
//   4. dlsym ModuleEntry, ModuleExit, GetPluginFactory
//                                        -> else ErrMissingEntryPoint, naming every missing one
//   5. ModuleEntry(handle) must return true
//                                        -> else ErrModuleEntryFailed (no ModuleExit, dlclose)
//   6. GetPluginFactory() must not be null
//                                        -> else ErrNoFactory (ModuleExit, dlclose)
//   Every error reads "open bundle \"PATH\": ..." and matches its kind with Is().
//   The bundle then holds the one factory reference GetPluginFactory gave.
//
// Close(): release that factory reference, ModuleExit(), dlclose(), in this
// order; idempotent. It reports ModuleExit returning false or dlclose failing
// as errors, but always finishes. The destructor calls it and drops the error.
// Objects created from the factory must be released before Close.
//
// Threads: a Bundle is used from one thread at a time (the host's main
// thread); the factory pointer may be handed to other threads while open.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "vst3/abi/factory.h"

namespace corvex::hostlib {

inline const Error ErrNoSuchPath = Error::New("no such file or directory");
inline const Error ErrNotBundle = Error::New("not a VST 3 bundle");
inline const Error ErrLoadFailed = Error::New("dlopen failed");
inline const Error ErrMissingEntryPoint = Error::New("missing entry point");
inline const Error ErrModuleEntryFailed = Error::New("ModuleEntry returned false");
inline const Error ErrNoFactory = Error::New("GetPluginFactory returned null");

// Where a bundle keeps its Linux module: BUNDLE/Contents/x86_64-linux/NAME.so
// for a folder named NAME.vst3. Checks steps 1 and 2 of Open without loading
// anything; *modulePath is absolute.
Error FindModule(const std::string& bundlePath, std::string* modulePath);

// A module's entry points with no Bundle around them, for tests of the raw
// protocol: Enter and Exit call this platform's pair (ModuleEntry with the
// library handle and ModuleExit; InitDll and ExitDll on Windows).
class RawModule {
 public:
  // Opens the module file (no entry call yet); null with the reason in *why.
  static std::unique_ptr<RawModule> Load(const std::string& modulePath, std::string* why);
  ~RawModule();
  RawModule(const RawModule&) = delete;
  RawModule& operator=(const RawModule&) = delete;

  bool Enter();
  bool Exit();
  ::vst3::IPluginFactory* GetFactory();

 private:
  RawModule() = default;
  void* handle_ = nullptr;
  void* entry_ = nullptr;
  void* exit_ = nullptr;
  void* getFactory_ = nullptr;
};

class Bundle {
 public:
  static Error Open(const std::string& bundlePath, std::unique_ptr<Bundle>* out);

  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  Error Close();

  const std::string& path() const { return path_; }              // as given to Open
  const std::string& modulePath() const { return modulePath_; }  // absolute
  void* libraryHandle() const { return handle_; }                // null after Close
  ::vst3::IPluginFactory* factory() const { return factory_; }   // null after Close

  // dlsym on the open module; null when absent or closed.
  void* RawSymbol(const char* name) const;
  template <class Fn>
  Fn Symbol(const char* name) const {
    return reinterpret_cast<Fn>(RawSymbol(name));
  }

 private:
  Bundle() = default;

  std::string path_;
  std::string modulePath_;
  void* handle_ = nullptr;
  ::vst3::ModuleExitFn moduleExit_ = nullptr;
  ::vst3::IPluginFactory* factory_ = nullptr;
};

}  // namespace corvex::hostlib
