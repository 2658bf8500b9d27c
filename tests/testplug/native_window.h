// The test editor's native window where the build has one: X11 on Linux
// (through xcb), Win32 on Windows, with the host's platform type text for
// it. CORVEX_TESTPLUG_NATIVE is 1 when there is one.
#pragma once

#if CORVEX_TESTPLUG_X11
#include <cstdint>

#include "x11_window.h"
#define CORVEX_TESTPLUG_NATIVE 1
namespace testplug {
using NativeWindow = X11Window;
inline constexpr const char* kNativePlatform = "X11EmbedWindowID";
// The parent is an X11 window ID, passed as a pointer-sized integer.
inline std::unique_ptr<NativeWindow> OpenNative(void* parent, int32_t width, int32_t height, uint32_t colour,
                                               std::string* error) {
  return X11Window::Open(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parent)), width, height, colour, error);
}
}  // namespace testplug
#elif CORVEX_TESTPLUG_WIN32
#include "win32_window.h"
#define CORVEX_TESTPLUG_NATIVE 1
namespace testplug {
using NativeWindow = Win32Window;
inline constexpr const char* kNativePlatform = "HWND";
inline std::unique_ptr<NativeWindow> OpenNative(void* parent, int32_t width, int32_t height, uint32_t colour,
                                               std::string* error) {
  return Win32Window::Open(parent, width, height, colour, error);
}
}  // namespace testplug
#else
#define CORVEX_TESTPLUG_NATIVE 0
#endif
