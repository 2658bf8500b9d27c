// uitimer on Windows: Windows hosts offer no run loop, so each timer is a
// Win32 timer on a hidden message-only window of the module's own, made on
// the calling (UI) thread; WM_TIMER reaches it through the host's message
// loop on that thread. The window functions are USER32's, looked up by name
// once per process through the Loader, so the module imports nothing beyond
// KERNEL32 and the C runtime and a host without a desktop never maps USER32.
//
// Same guarantees as the run-loop timer: after stop no callback runs (a
// WM_TIMER already queued finds no callback), and stop may be called from
// inside the callback (the window is destroyed from its own procedure,
// which Win32 allows; the callback lives until it returns).
#include <windows.h>

#include <atomic>
#include <memory>

#include "base/format.h"
#include "ui/uitimer/callbacks.h"
#include "ui/uitimer/load_once.h"
#include "ui/uitimer/uitimer.h"

namespace corvex::uitimer {

namespace {

constexpr const char* kUser32 = "user32.dll";
constexpr UINT_PTR kTimerID = 1;

struct entryPoints {
  ATOM(WINAPI* registerClass)(const WNDCLASSEXW*);
  BOOL(WINAPI* unregisterClass)(LPCWSTR, HINSTANCE);
  HWND(WINAPI* createWindow)(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID);
  BOOL(WINAPI* destroyWindow)(HWND);
  LRESULT(WINAPI* defWindowProc)(HWND, UINT, WPARAM, LPARAM);
  UINT_PTR(WINAPI* setTimer)(HWND, UINT_PTR, UINT, TIMERPROC);
  BOOL(WINAPI* killTimer)(HWND, UINT_PTR);
  LONG_PTR(WINAPI* setWindowLongPtr)(HWND, int, LONG_PTR);
  LONG_PTR(WINAPI* getWindowLongPtr)(HWND, int);
};

// The entry points and the window class, written once by the load and only
// read afterwards.
entryPoints user32{};
HINSTANCE module = nullptr;
wchar_t className[64] = {};
ATOM windowClass = 0;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kTimerID) {
    Fire(static_cast<uintptr_t>(user32.getWindowLongPtr(window, GWLP_USERDATA)));
    return 0;
  }
  return user32.defWindowProc(window, message, wParam, lParam);
}

// The class is named after this copy of the module, so two modules built on
// the framework (or one loaded twice) never share a class and its procedure.
Error registerWindowClass() {
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&windowProc), &module)) {
    return Error::New("uitimer: the module's own handle is unknown");
  }
  swprintf(className, sizeof className / sizeof className[0], L"CorvexUiTimer%p",
           reinterpret_cast<void*>(&windowProc));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = module;
  wc.lpszClassName = className;
  windowClass = user32.registerClass(&wc);
  if (windowClass == 0) return Errorf("uitimer: RegisterClassExW failed (%d)", static_cast<int>(GetLastError()));
  return Error();
}

// The class goes with the module: a window class outliving its procedure
// would crash the host at the next module of the same address.
struct classKeeper {
  ~classKeeper() {
    if (windowClass != 0 && user32.unregisterClass) user32.unregisterClass(className, module);
  }
} keeper;

Error resolveAll(Loader& loader) {
  void* library = nullptr;
  if (Error err = loader.open(kUser32, &library)) return err;
  struct {
    const char* name;
    void** slot;
  } symbols[] = {
      {"RegisterClassExW", reinterpret_cast<void**>(&user32.registerClass)},
      {"UnregisterClassW", reinterpret_cast<void**>(&user32.unregisterClass)},
      {"CreateWindowExW", reinterpret_cast<void**>(&user32.createWindow)},
      {"DestroyWindow", reinterpret_cast<void**>(&user32.destroyWindow)},
      {"DefWindowProcW", reinterpret_cast<void**>(&user32.defWindowProc)},
      {"SetTimer", reinterpret_cast<void**>(&user32.setTimer)},
      {"KillTimer", reinterpret_cast<void**>(&user32.killTimer)},
      {"SetWindowLongPtrW", reinterpret_cast<void**>(&user32.setWindowLongPtr)},
      {"GetWindowLongPtrW", reinterpret_cast<void**>(&user32.getWindowLongPtr)},
  };
  user32 = entryPoints{};
  for (auto& s : symbols) {
    if (Error err = loader.symbol(library, s.name, s.slot)) {
      user32 = entryPoints{};
      return err;
    }
  }
  return registerWindowClass();
}

LoadOnce& once() {
  static LoadOnce load(resolveAll, "USER32");
  return load;
}

}  // namespace

Started Start(std::chrono::nanoseconds interval, Callback callback) {
  if (interval.count() <= 0 || !callback) return {Stop(), Error::New("uitimer: invalid interval or callback")};
  if (Error err = once().Load()) return {Stop(), err};

  // Whole milliseconds, rounded up (Win32 timers count in them).
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(interval).count();
  if (ms > static_cast<long long>(USER_TIMER_MAXIMUM)) return {Stop(), Error::New("uitimer: invalid interval or callback")};

  HWND window = user32.createWindow(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
  if (window == nullptr) return {Stop(), Error::New("uitimer: CreateWindowExW failed")};
  const uintptr_t id = Remember(std::move(callback));
  user32.setWindowLongPtr(window, GWLP_USERDATA, static_cast<LONG_PTR>(id));
  if (user32.setTimer(window, kTimerID, static_cast<UINT>(ms), nullptr) == 0) {
    Forget(id);
    user32.destroyWindow(window);
    return {Stop(), Error::New("uitimer: SetTimer failed")};
  }

  auto stopped = std::make_shared<std::atomic<bool>>(false);
  Stop stop = [id, window, stopped] {
    if (stopped->exchange(true)) return;
    Forget(id);
    user32.killTimer(window, kTimerID);
    user32.destroyWindow(window);
  };
  return {std::move(stop), Error()};
}

void ResetForTesting(Loader loader) {
  once().Reset(std::move(loader), [] {
    if (windowClass != 0) user32.unregisterClass(className, module);
    windowClass = 0;
    user32 = entryPoints{};
  });
}

}  // namespace corvex::uitimer
