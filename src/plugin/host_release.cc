/*
 * Drops the wrapper's handler reference and writes diagnostics. The pointer is taken and cleared
 * under one exclusive lock, so a second release finds null and the reference is given back once.
 */
#include "plugin/host_release.h"

#include <unistd.h>

#include <mutex>

#include "plugin/abi/host_objects.h"

namespace corvex::bridge {

void releaseComponentHandler(componentWrapper& wrapper) {
  void* handler = nullptr;
  {
    std::unique_lock lock(wrapper.handlerMu);
    handler = wrapper.componentHandler;
    wrapper.componentHandler = nullptr;
  }
  // The host call is made after unlocking.
  if (handler) iface::hostRelease(handler);
}

void logLine(const std::string& text) {
  // One attempt only: a failed or short write is not retried.
  ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
  (void)n;
}

}  // namespace corvex::bridge
