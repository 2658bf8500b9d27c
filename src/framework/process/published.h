// An object that the control thread replaces while the audio thread uses it,
// such as a processor's signal engine.
//
//   Publish(object)     [control thread] one atomic store of a complete object;
//                       the one it replaces is kept until no reader holds it
//   Reader r(p); r.get() [audio thread] lock-free and allocation-free; the
//                       object stays valid until `r` is destroyed
//   Collect()           [control thread] frees replaced objects that no reader
//                       can still hold
//
// A reader counts itself in before it loads the pointer and out after its
// last use. A writer that finds the count at zero after its exchange knows
// that every reader that loaded a replaced object has left (any later reader
// loads the new one), so it may free what it replaced. Frees happen on the
// control thread only: the audio thread never drops an object. Writers
// (Publish, Collect, destruction) must be serialised by the caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvex::process {

template <typename T>
class Published {
 public:
  Published() = default;
  ~Published() { delete current_.load(); }  // no reader may remain
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  class Reader {
   public:
    explicit Reader(const Published& published) : published_(published) {
      published_.readers_.fetch_add(1);
      object_ = published_.current_.load();
    }
    ~Reader() { published_.readers_.fetch_sub(1); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    T* get() const { return object_; }

   private:
    const Published& published_;
    T* object_ = nullptr;
  };

  void Publish(std::unique_ptr<T> object) {
    retired_.reserve(retired_.size() + 1);  // nothing can throw after the exchange
    T* replaced = current_.exchange(object.release());
    if (replaced != nullptr) retired_.emplace_back(replaced);
    Collect();
  }

  void Collect() {
    if (retired_.empty() || readers_.load() != 0) return;
    retired_.clear();
  }

  // Whether an object is published (any thread).
  bool HasObject() const { return current_.load() != nullptr; }
  // Replaced objects not yet freed (control thread; tests).
  size_t PendingRetired() const { return retired_.size(); }

 private:
  std::atomic<T*> current_{nullptr};
  mutable std::atomic<uint32_t> readers_{0};
  std::vector<std::unique_ptr<T>> retired_;
};

}  // namespace corvex::process
