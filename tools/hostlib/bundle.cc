/*
 * Turns the path of a .vst3 folder into a loaded module with a live plug-in factory, and takes it
 * down again in reverse order. FindModule checks the folder and derives the module's path, then
 * Bundle::Open loads that library, looks up its three entry points, enters the module and asks for
 * the factory. Close releases the factory, calls the module's exit and unloads the library, and
 * the destructor runs it too. RawModule exposes entry, exit and factory as separate calls and
 * leaves their order to the caller.
 */
#include "hostlib/bundle.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/format.h"
#include "platform/library.h"

namespace corvex::hostlib {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBundleSuffix = ".vst3";

// Where each platform's module lives in the bundle, and the entry points
// the host calls around its use.
#if defined(_WIN32)
constexpr std::string_view kModuleFolder = "Contents/x86_64-win/";
constexpr std::string_view kModuleSuffix = ".vst3";
constexpr const char* kEntryName = "InitDll";
constexpr const char* kExitName = "ExitDll";
using ModuleEntryFn = bool (*)();
// The entry takes no argument here, so the library handle is accepted only to keep one signature
// for both platforms.
bool callEntry(void* entry, void* /*library*/) { return reinterpret_cast<ModuleEntryFn>(entry)(); }
#else
constexpr std::string_view kModuleFolder = "Contents/x86_64-linux/";
constexpr std::string_view kModuleSuffix = ".so";
constexpr const char* kEntryName = "ModuleEntry";
constexpr const char* kExitName = "ModuleExit";
bool callEntry(void* entry, void* library) { return reinterpret_cast<::vst3::ModuleEntryFn>(entry)(library); }
#endif

}  // namespace

// Writes *modulePath only on success. On Linux "/p/Gain.vst3" yields
// "/p/Gain.vst3/Contents/x86_64-linux/Gain.so": the module's file name must match the folder's
// name without its suffix.
Error FindModule(const std::string& bundlePath, std::string* modulePath) {
  std::error_code ec;
  const fs::file_status st = fs::status(bundlePath, ec);
  // Tested before ec, because a missing path can set ec as well and would then lose its
  // ErrNoSuchPath.
  if (st.type() == fs::file_type::not_found) {
    return Errorf("open bundle %q: %w", bundlePath, ErrNoSuchPath);
  }
  if (ec) return Errorf("open bundle %q: %s", bundlePath, ec.message());
  if (st.type() != fs::file_type::directory) {
    return Errorf("open bundle %q: %w: not a folder", bundlePath, ErrNotBundle);
  }

  // "X.vst3/" names the same folder as "X.vst3".
  fs::path dir = fs::absolute(fs::path(bundlePath), ec).lexically_normal();
  if (ec) return Errorf("open bundle %q: %s", bundlePath, ec.message());
  // Normalizing keeps a trailing slash, which leaves the last component empty; parent_path drops
  // it.
  if (!dir.has_filename()) dir = dir.parent_path();
  const std::string folder = dir.filename().string();
  // With <=, a folder called just ".vst3" is refused too, as it would leave an empty module name.
  if (folder.size() <= kBundleSuffix.size() ||
      std::string_view(folder).substr(folder.size() - kBundleSuffix.size()) != kBundleSuffix) {
    return Errorf("open bundle %q: %w: the folder name does not end in .vst3", bundlePath,
                  ErrNotBundle);
  }
  const std::string name = folder.substr(0, folder.size() - kBundleSuffix.size());
  const std::string relative = std::string(kModuleFolder) + name + std::string(kModuleSuffix);
  const fs::path module = dir / relative;
  if (!fs::is_regular_file(module, ec)) {
    return Errorf("open bundle %q: %w: no module %s", bundlePath, ErrNotBundle, relative);
  }
  *modulePath = module.string();
  return {};
}

Error Bundle::Open(const std::string& bundlePath, std::unique_ptr<Bundle>* out) {
  // Any bundle already held by the caller is destroyed first, and every failure below leaves *out
  // null.
  out->reset();
  std::string modulePath;
  if (Error err = FindModule(bundlePath, &modulePath)) return err;

  // modulePath is absolute, so the loader never searches the library path.
  std::string why;
  void* handle = platform::OpenLibrary(modulePath, platform::SymbolScope::Local, &why);
  if (handle == nullptr) {
    return Errorf("open bundle %q: %w: %s", bundlePath, ErrLoadFailed, why);
  }

  // The order matters: symbols[0], [1] and [2] are used below as entry, exit and factory getter.
  const char* const names[] = {kEntryName, kExitName, "GetPluginFactory"};
  void* symbols[3] = {};
  std::vector<std::string> missing;
  for (int i = 0; i < 3; ++i) {
    symbols[i] = platform::LibrarySymbol(handle, names[i], &why);
    if (symbols[i] == nullptr) missing.emplace_back(names[i]);
  }
  // All three are looked up before this test so that one error names every missing symbol. The
  // module has not been entered yet, so it is closed without an exit call.
  if (!missing.empty()) {
    platform::CloseLibrary(handle, &why);
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
    return Errorf("open bundle %q: %w%s %s", bundlePath, ErrMissingEntryPoint,
                  missing.size() > 1 ? "s" : "", list);
  }
  auto moduleExit = reinterpret_cast<::vst3::ModuleExitFn>(symbols[1]);
  auto getPluginFactory = reinterpret_cast<::vst3::GetPluginFactoryFn>(symbols[2]);

  if (!callEntry(symbols[0], handle)) {
    // A module that refused entry gets no ModuleExit.
    platform::CloseLibrary(handle, &why);
    return Errorf("open bundle %q: %w", bundlePath, ErrModuleEntryFailed);
  }
  ::vst3::IPluginFactory* factory = getPluginFactory();
  // Entry has succeeded by now, so this path must call the exit before unloading.
  if (factory == nullptr) {
    moduleExit();
    platform::CloseLibrary(handle, &why);
    return Errorf("open bundle %q: %w", bundlePath, ErrNoFactory);
  }

  std::unique_ptr<Bundle> b(new Bundle());
  b->path_ = bundlePath;
  b->modulePath_ = std::move(modulePath);
  b->handle_ = handle;
  b->moduleExit_ = moduleExit;
  b->factory_ = factory;
  *out = std::move(b);
  return {};
}

Bundle::~Bundle() { (void)Close(); }

// A null handle_ marks a closed bundle, so a second call, or the destructor after an explicit
// Close, does nothing.
Error Bundle::Close() {
  if (handle_ == nullptr) return {};
  std::vector<Error> errs;
  // The factory's code lives in the library, so it is released while the module is still entered
  // and loaded.
  if (factory_ != nullptr) {
    factory_->vtbl->release(factory_);
    factory_ = nullptr;
  }
  // A false return is recorded but does not stop the unloading; both errors can be reported
  // together.
  if (!moduleExit_()) errs.push_back(Errorf("close bundle %q: %s returned false", path_, kExitName));
  moduleExit_ = nullptr;
  std::string why;
  if (!platform::CloseLibrary(handle_, &why)) {
    errs.push_back(Errorf("close bundle %q: dlclose failed: %s", path_, why));
  }
  handle_ = nullptr;
  return Join(std::move(errs));
}

// Null means either a closed bundle or a symbol that was not found. Don't use the pointer after
// Close.
void* Bundle::RawSymbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  std::string why;
  return platform::LibrarySymbol(handle_, name, &why);
}

// Loads and resolves without entering the module; the caller does that with Enter.
std::unique_ptr<RawModule> RawModule::Load(const std::string& modulePath, std::string* why) {
  std::unique_ptr<RawModule> m(new RawModule());
  m->handle_ = platform::OpenLibrary(modulePath, platform::SymbolScope::Local, why);
  if (m->handle_ == nullptr) return nullptr;
  std::string missing;
  m->entry_ = platform::LibrarySymbol(m->handle_, kEntryName, &missing);
  m->exit_ = platform::LibrarySymbol(m->handle_, kExitName, &missing);
  m->getFactory_ = platform::LibrarySymbol(m->handle_, "GetPluginFactory", &missing);
  if (m->entry_ == nullptr || m->exit_ == nullptr || m->getFactory_ == nullptr) {
    *why = "missing entry point: " + missing;
    // Returning here destroys m, which closes the library.
    return nullptr;
  }
  return m;
}

// Does not call the module's exit: a caller that has entered must call Exit first.
RawModule::~RawModule() {
  std::string why;
  platform::CloseLibrary(handle_, &why);
}

bool RawModule::Enter() { return callEntry(entry_, handle_); }
bool RawModule::Exit() { return reinterpret_cast<::vst3::ModuleExitFn>(exit_)(); }
::vst3::IPluginFactory* RawModule::GetFactory() {
  return reinterpret_cast<::vst3::GetPluginFactoryFn>(getFactory_)();
}

}  // namespace corvex::hostlib
