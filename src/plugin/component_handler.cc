/*
 * Keeps one counted reference to the host's handler in the wrapper. Replacement swaps the pointer
 * under the exclusive lock, while users take their own reference under the shared lock, so a swap
 * during a notification cannot drop the reference in use.
 */
#include "plugin/component_handler.h"

#include <unistd.h>

#include <mutex>

#include "plugin/abi/host_objects.h"

namespace corvex::bridge {

void setComponentHandler(componentWrapper& wrapper, void* handler) {
  // Taken before the old reference is dropped, so setting the same handler again never lets its
  // count reach zero in between.
  iface::hostAddRef(handler);
  void* previous;
  {
    std::unique_lock lock(wrapper.handlerMu);
    previous = wrapper.componentHandler;
    wrapper.componentHandler = handler;
  }
  iface::hostRelease(previous);
}

void releaseComponentHandler(componentWrapper& wrapper) { setComponentHandler(wrapper, nullptr); }

void* retainComponentHandler(componentWrapper& wrapper) {
  std::shared_lock lock(wrapper.handlerMu);
  void* handler = wrapper.componentHandler;
  // Must happen before unlocking: afterwards a swap could already have released the handler.
  iface::hostAddRef(handler);
  return handler;
}

void notifyLatencyChanged(componentWrapper& wrapper) {
  void* handler = retainComponentHandler(wrapper);
  if (handler == nullptr) return;
  iface::componentHandlerLatencyChanged(handler);
  iface::hostRelease(handler);
}

void logLine(const std::string& text) {
  ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
  (void)n;
}

}  // namespace corvex::bridge
