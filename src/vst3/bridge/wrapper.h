// componentWrapper: the framework's per-instance record behind a handle id.
//
// Shared by the handle table, the component (which points back to it) and
// callables handed to the processor; a wrapper removed from the table stays
// valid for every call that looked it up before the removal.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>

#include "vst3/component/component.h"

namespace corvex::bridge {

struct componentWrapper : std::enable_shared_from_this<componentWrapper> {
  std::unique_ptr<Component> component;  // set at creation, never changed
  void* handle = nullptr;                // the interface layer's component object
  uint64_t id = 0;                       // handle id in the table
  void* componentHandler = nullptr;      // the host's IComponentHandler, guarded by handlerMu
  std::shared_mutex handlerMu;
  // Latency notifications wait while an entry holds a lock of ours
  // (heldNotifications, component_handler.h).
  std::atomic<int32_t> notificationHolds{0};
  std::atomic<bool> latencyPending{false};

  // One trace record {method, [first, 0, 0], 0}. [any thread]
  void traceHostCall(const char* method, int64_t first) {
    if (component) component->TraceHostCall(method, first, 0, 0, 0);
  }
};

}  // namespace corvex::bridge
