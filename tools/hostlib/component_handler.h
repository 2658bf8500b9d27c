// A host's component handler (IComponentHandler and IComponentHandler2) that
// records what the plug-in asks of it. Tests hand it to setComponentHandler.
//
//   hostlib::ComponentHandler handler;
//   controller->vtbl->setComponentHandler(controller, handler.face());
//   ... handler.restarts() == {8}   (kLatencyChanged)
//   ... handler.edits() == {{kBegin, 0}, {kPerform, 0, 0.25}, {kEnd, 0}}
//
// ComponentHandler(false) offers no IComponentHandler2 (a host without
// setDirty).
//
// Its reference count is only counted, never acted on: the object lives as
// long as the test keeps it. Calls may come from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "vst3/abi/edit_controller.h"

namespace corvex::hostlib {

class ComponentHandler {
 public:
  // One edit call from the plug-in, in the order made.
  struct Edit {
    enum Kind { kBegin, kPerform, kEnd } kind;
    uint32_t id = 0;
    double value = 0;  // performEdit only
    bool operator==(const Edit&) const = default;
  };

  explicit ComponentHandler(bool offersHandler2 = true);
  ComponentHandler(const ComponentHandler&) = delete;
  ComponentHandler& operator=(const ComponentHandler&) = delete;

  ::vst3::IComponentHandler* face() { return &handler_.face; }

  // References held by others: addRef calls minus release calls.
  int32_t references() const { return references_.load(); }
  std::vector<int32_t> restarts() const;  // restartComponent flags, in order
  int32_t dirtyCalls() const { return dirty_.load(); }
  std::vector<Edit> edits() const;

 private:
  struct HandlerFace {
    ::vst3::IComponentHandler face;
    ComponentHandler* owner;
  };
  struct Handler2Face {
    ::vst3::IComponentHandler2 face;
    ComponentHandler* owner;
  };
  static ComponentHandler* of(void* self);
  static ::vst3::tresult query(void* self, const uint8_t* iid, void** out);
  static uint32_t addRef(void* self);
  static uint32_t release(void* self);
  static ::vst3::tresult beginEdit(void* self, ::vst3::ParamID id);
  static ::vst3::tresult performEdit(void* self, ::vst3::ParamID id, ::vst3::ParamValue value);
  static ::vst3::tresult endEdit(void* self, ::vst3::ParamID id);
  void record(Edit edit);
  static ::vst3::tresult restartComponent(void* self, int32_t flags);
  static ::vst3::tresult setDirty(void* self, ::vst3::TBool);
  static ::vst3::tresult requestOpenEditor(void*, ::vst3::FIDString);
  static ::vst3::tresult startGroupEdit(void*);
  static ::vst3::tresult finishGroupEdit(void*);

  HandlerFace handler_;
  Handler2Face handler2_;
  std::atomic<int32_t> references_{0};
  std::atomic<int32_t> dirty_{0};
  mutable std::mutex mu_;
  std::vector<int32_t> restarts_;
  std::vector<Edit> edits_;
  bool offersHandler2_;
};

}  // namespace corvex::hostlib
