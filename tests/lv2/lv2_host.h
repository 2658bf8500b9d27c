// A minimal LV2 host for the tests: loads a bundle's binary with dlopen as a
// host does, maps URIDs, offers options, and keeps state properties.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

namespace corvex::testing {

// Owns the library handle. Descriptors point into the loaded library, so the module has to outlive
// them and the instances made from them.
class Lv2Module {
 public:
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. A failed load leaves
  // a null handle, which loaded() reports.
  explicit Lv2Module(const std::string& binary) : handle_(dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Lv2Module() {
    if (handle_) dlclose(handle_);
  }
  bool loaded() const { return handle_ != nullptr; }
  // The descriptor with this URI, or null.
  const LV2_Descriptor* descriptor(const std::string& uri) const {
    auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(handle_, "lv2_descriptor"));
    for (uint32_t i = 0; entry != nullptr; ++i) {
      const LV2_Descriptor* d = entry(i);
      if (d == nullptr) break;
      if (uri == d->URI) return d;
    }
    return nullptr;
  }

 private:
  void* handle_;
};

// URID map and the feature list of one host.
class Lv2Features {
 public:
  // The features hold pointers to this object's own members, so it must stay in place while a
  // plugin uses them. With maxBlock 0 no options feature is offered at all.
  explicit Lv2Features(int32_t maxBlock = 0, bool withMap = true) : maxBlock_(maxBlock) {
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Lv2Features*>(h)->urid(uri); };
    mapFeature_ = {LV2_URID__map, &map_};
    if (withMap) list_.push_back(&mapFeature_);
    if (maxBlock > 0) {
      options_[0] = {LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                     urid(LV2_ATOM__Int), &maxBlock_};
      options_[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
      optionsFeature_ = {LV2_OPTIONS__options, options_};
      list_.push_back(&optionsFeature_);
    }
    list_.push_back(nullptr);
  }
  const LV2_Feature* const* features() const { return list_.data(); }
  LV2_URID_Map* mapFeature() { return &map_; }
  // Ids start at 1 because 0 is no valid URID. A known URI keeps its id, since emplace then
  // inserts nothing: the third new URI gets 3, and asking again still gives 3. The lock lets
  // several threads map at once.
  LV2_URID urid(const char* uri) {
    std::lock_guard lock(mu_);
    auto [it, added] = ids_.emplace(uri, static_cast<LV2_URID>(ids_.size() + 1));
    return it->second;
  }

 private:
  std::mutex mu_;
  std::map<std::string, LV2_URID> ids_;
  LV2_URID_Map map_{};
  LV2_Feature mapFeature_{}, optionsFeature_{};
  int32_t maxBlock_;
  LV2_Options_Option options_[2]{};
  std::vector<const LV2_Feature*> list_;
};

// The properties one save stored.
struct Lv2State {
  struct property {
    uint32_t key, type, flags;
    std::vector<uint8_t> value;
  };
  std::vector<property> properties;

  // Copies the bytes, as the plugin's pointer need not last beyond the call. A repeated key is
  // appended, not replaced.
  static LV2_State_Status store(LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type,
                                uint32_t flags) {
    auto* self = static_cast<Lv2State*>(h);
    const auto* bytes = static_cast<const uint8_t*>(value);
    self->properties.push_back({key, type, flags, std::vector<uint8_t>(bytes, bytes + size)});
    return LV2_STATE_SUCCESS;
  }
  // The first property with the key wins. The pointer leads into this state's own vector, so the
  // state must outlive the restore. An absent key gives null and leaves the outputs untouched,
  // which is how an empty state stands for no blob.
  static const void* retrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    auto* self = static_cast<Lv2State*>(h);
    for (const property& p : self->properties) {
      if (p.key != key) continue;
      *size = p.value.size();
      *type = p.type;
      *flags = p.flags;
      return p.value.data();
    }
    return nullptr;
  }
};

}  // namespace corvex::testing
