// The test editor's native window on Linux: an X11 child window of the
// host's parent, on a connection of its own, painted in one colour.
// Pointer events are read by poll(), which the editor calls from its timer
// (the only callback it registers).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pointer_event.h"

struct xcb_connection_t;

namespace testplug {

class X11Window {
 public:
  // Opens the display named by DISPLAY and maps a child of `parent`; null
  // with `*error` set when that fails.
  static std::unique_ptr<X11Window> Open(uint32_t parent, int32_t width, int32_t height, uint32_t colour,
                                         std::string* error);
  ~X11Window();  // destroys the window and closes the connection

  void resize(int32_t width, int32_t height);
  // Pending pointer events; repaints on exposure.
  std::vector<PointerEvent> poll();
  int32_t width() const { return width_; }

 private:
  X11Window() = default;
  void paint();
  void sync();

  ::xcb_connection_t* connection_ = nullptr;
  uint32_t window_ = 0;
  uint32_t gc_ = 0;
  uint32_t colour_ = 0;
  int32_t width_ = 0, height_ = 0;
};

}  // namespace testplug
