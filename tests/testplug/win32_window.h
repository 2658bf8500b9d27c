// The test editor's native window on Windows: a Win32 child window of the
// host's parent (HWND), painted in one colour. Pointer events arrive at its
// window procedure through the host's message loop and wait there until
// poll(), which the editor calls from its timer, as the X11 window's do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pointer_event.h"

namespace testplug {

class Win32Window {
 public:
  // Creates a visible child of `parent` (an HWND); null with `*error` set
  // when that fails.
  static std::unique_ptr<Win32Window> Open(void* parent, int32_t width, int32_t height, uint32_t colour,
                                           std::string* error);
  ~Win32Window();  // destroys the window

  void resize(int32_t width, int32_t height);
  std::vector<PointerEvent> poll();
  int32_t width() const { return width_; }

  // The window procedure's way back to its object.
  void queue(const PointerEvent& e) { pending_.push_back(e); }

 private:
  Win32Window() = default;

  void* window_ = nullptr;  // HWND
  void* brush_ = nullptr;   // HBRUSH
  int32_t width_ = 0, height_ = 0;
  std::vector<PointerEvent> pending_;
};

}  // namespace testplug
