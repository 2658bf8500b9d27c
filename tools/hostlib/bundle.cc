#include "hostlib/bundle.h"

#include <dlfcn.h>

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/format.h"

namespace corvex::hostlib {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBundleSuffix = ".vst3";

std::string lastDlError() {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : std::string("unknown error");
}

}  // namespace

Error FindModule(const std::string& bundlePath, std::string* modulePath) {
  std::error_code ec;
  const fs::file_status st = fs::status(bundlePath, ec);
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
  if (!dir.has_filename()) dir = dir.parent_path();
  const std::string folder = dir.filename().string();
  if (folder.size() <= kBundleSuffix.size() ||
      std::string_view(folder).substr(folder.size() - kBundleSuffix.size()) != kBundleSuffix) {
    return Errorf("open bundle %q: %w: the folder name does not end in .vst3", bundlePath,
                  ErrNotBundle);
  }
  const std::string name = folder.substr(0, folder.size() - kBundleSuffix.size());
  const std::string relative = "Contents/x86_64-linux/" + name + ".so";
  const fs::path module = dir / relative;
  if (!fs::is_regular_file(module, ec)) {
    return Errorf("open bundle %q: %w: no module %s", bundlePath, ErrNotBundle, relative);
  }
  *modulePath = module.string();
  return {};
}

Error Bundle::Open(const std::string& bundlePath, std::unique_ptr<Bundle>* out) {
  out->reset();
  std::string modulePath;
  if (Error err = FindModule(bundlePath, &modulePath)) return err;

  // modulePath is absolute, so dlopen never searches the library path.
  void* handle = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    return Errorf("open bundle %q: %w: %s", bundlePath, ErrLoadFailed, lastDlError());
  }

  const char* const names[] = {"ModuleEntry", "ModuleExit", "GetPluginFactory"};
  void* symbols[3] = {};
  std::vector<std::string> missing;
  for (int i = 0; i < 3; ++i) {
    symbols[i] = dlsym(handle, names[i]);
    if (symbols[i] == nullptr) missing.emplace_back(names[i]);
  }
  if (!missing.empty()) {
    dlclose(handle);
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
    return Errorf("open bundle %q: %w%s %s", bundlePath, ErrMissingEntryPoint,
                  missing.size() > 1 ? "s" : "", list);
  }
  auto moduleEntry = reinterpret_cast<::vst3::ModuleEntryFn>(symbols[0]);
  auto moduleExit = reinterpret_cast<::vst3::ModuleExitFn>(symbols[1]);
  auto getPluginFactory = reinterpret_cast<::vst3::GetPluginFactoryFn>(symbols[2]);

  if (!moduleEntry(handle)) {
    // A module that refused entry gets no ModuleExit.
    dlclose(handle);
    return Errorf("open bundle %q: %w", bundlePath, ErrModuleEntryFailed);
  }
  ::vst3::IPluginFactory* factory = getPluginFactory();
  if (factory == nullptr) {
    moduleExit();
    dlclose(handle);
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

Error Bundle::Close() {
  if (handle_ == nullptr) return {};
  std::vector<Error> errs;
  if (factory_ != nullptr) {
    factory_->vtbl->release(factory_);
    factory_ = nullptr;
  }
  if (!moduleExit_()) errs.push_back(Errorf("close bundle %q: ModuleExit returned false", path_));
  moduleExit_ = nullptr;
  if (dlclose(handle_) != 0) {
    errs.push_back(Errorf("close bundle %q: dlclose failed: %s", path_, lastDlError()));
  }
  handle_ = nullptr;
  return Join(std::move(errs));
}

void* Bundle::RawSymbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace corvex::hostlib
