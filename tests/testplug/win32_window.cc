/*
 * Creates a child window whose procedure turns left-button messages into queued pointer events.
 * Open links the window to its object through GWLP_USERDATA, the procedure follows that link to
 * queue(), and poll() empties the queue. The first window registers the window class and the last
 * destructor removes it. Neither the count nor the queue is locked, so all of this belongs on the
 * thread that runs the window's messages.
 */
#include "win32_window.h"

#include <windows.h>
#include <windowsx.h>

#include <cwchar>

namespace testplug {

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages sent during CreateWindowExW, before Open has stored the pointer; hence the
  // checks below.
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // These macros keep the sign: a coordinate of -1 stays -1, where LOWORD would give 65535.
  const int32_t x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_LBUTTONDOWN:
      if (self) self->queue({PointerEvent::kPress, x, y});
      return 0;
    case WM_MOUSEMOVE:
      if (self && (wParam & MK_LBUTTON)) self->queue({PointerEvent::kMotion, x, y});
      return 0;
    case WM_LBUTTONUP:
      if (self) self->queue({PointerEvent::kRelease, x, y});
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Named after this copy of the module, so no other module's class and
// procedure are ever taken for it.
const wchar_t* className() {
  static wchar_t name[64] = {};
  if (name[0] == 0) swprintf(name, 64, L"TestplugEditor%p", reinterpret_cast<void*>(&windowProc));
  return name;
}

// Finds the module from an address inside it, as GetModuleHandle(nullptr) would give the host's
// executable. The reference count is unchanged, so there is nothing to release.
HINSTANCE ownModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&windowProc), &module);
  return module;
}

// Registered while a window exists, so the class never outlives the module.
int windows = 0;

}  // namespace

std::unique_ptr<Win32Window> Win32Window::Open(void* parent, int32_t width, int32_t height, uint32_t colour,
                                               std::string* error) {
  // Owned from the start, so every early return runs the destructor, which frees the brush and
  // takes back the count.
  std::unique_ptr<Win32Window> w(new Win32Window());
  w->width_ = width;
  w->height_ = height;
  // COLORREF is 0x00BBGGRR.
  w->brush_ = CreateSolidBrush(RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
  if (windows++ == 0) {  // the destructor gives the count back
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = ownModule();
    wc.lpszClassName = className();
    wc.hCursor = nullptr;
    if (RegisterClassExW(&wc) == 0) {
      *error = "RegisterClassExW failed";
      return nullptr;
    }
  }
  HWND window = CreateWindowExW(0, className(), L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                static_cast<HWND>(parent), nullptr, ownModule(), nullptr);
  if (window == nullptr) {
    *error = "CreateWindowExW failed";
    return nullptr;  // the destructor unregisters the class
  }
  w->window_ = window;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w.get()));
  SetClassLongPtrW(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(w->brush_));
  // The window was already visible before its brush was set, so its background has to be erased
  // again.
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  return w;
}

Win32Window::~Win32Window() {
  // The window goes first, since a class cannot be unregistered while one of its windows exists.
  if (window_ != nullptr) DestroyWindow(static_cast<HWND>(window_));
  if (brush_ != nullptr) DeleteObject(static_cast<HBRUSH>(brush_));
  if (--windows == 0) UnregisterClassW(className(), ownModule());
}

void Win32Window::resize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  // SWP_NOMOVE makes the two zeros for the position have no effect.
  SetWindowPos(static_cast<HWND>(window_), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

std::vector<PointerEvent> Win32Window::poll() {
  std::vector<PointerEvent> out;
  // The swap leaves pending_ empty, so each event is handed out once, in order of arrival.
  out.swap(pending_);
  return out;
}

}  // namespace testplug
