// Ref: owns one reference to an interface pointer and releases it when it
// goes away, so a test that fails half-way does not leak module objects.
//
//   void* obj;  CreateInstance(f, cid, ::vst3::kIComponentIID, &obj);
//   Ref component = Ref::Adopt(obj);      // takes over the caller's reference
//   Ref audio = component.Query(::vst3::kIAudioProcessorIID);  // null if refused
#pragma once

#include <utility>

#include "vst3/abi/funknown.h"

namespace corvex::hostlib {

class Ref {
 public:
  Ref() = default;
  static Ref Adopt(void* obj) { return Ref(obj); }
  // Adds one reference of its own.
  static Ref Retain(void* obj) {
    if (obj != nullptr) ::vst3::addRef(obj);
    return Ref(obj);
  }

  ~Ref() { reset(); }
  Ref(Ref&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      reset();
      obj_ = std::exchange(other.obj_, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  // queryInterface; an empty Ref when the object does not offer `iid`.
  Ref Query(const ::vst3::Uid& iid) const {
    void* out = nullptr;
    if (obj_ == nullptr || ::vst3::queryInterface(obj_, iid, &out) != ::vst3::kResultOk) {
      return Ref();
    }
    return Ref(out);
  }

  void* get() const { return obj_; }
  template <class T>
  T* as() const {
    return static_cast<T*>(obj_);
  }
  explicit operator bool() const { return obj_ != nullptr; }

  // Gives the reference up to the caller.
  void* release() { return std::exchange(obj_, nullptr); }
  void reset() {
    if (void* obj = std::exchange(obj_, nullptr)) ::vst3::release(obj);
  }

 private:
  explicit Ref(void* obj) : obj_(obj) {}
  void* obj_ = nullptr;
};

}  // namespace corvex::hostlib
