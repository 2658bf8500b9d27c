// The test editor's real Win32 child window inside a top-level window this
// test creates, under Wine (with an X server: xvfb-run): attach, size,
// resize through the host frame, a pointer drag that edits a parameter
// through the module's own Win32 timer (Windows hosts offer no run loop),
// and removal and release in every order without a leaked window or timer.
#include <windows.h>

#include <chrono>
#include <utility>

#include "hostlib/component_handler.h"
#include "hostlib/plug_frame.h"
#include "reentrant_host.h"
#include "view_fixture.h"

namespace {

using namespace vst3;
using corvex::hostlib::ComponentHandler;
using corvex::hostlib::PlugFrame;
using corvex::testing::BundleFixture;
using corvex::testing::EditorSession;
using Edit = ComponentHandler::Edit;

// The host side: a top-level window for the editor, and its message loop.
class HostWindow {
 public:
  HostWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CorvexTestHost";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, L"CorvexTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~HostWindow() {
    if (parent_) DestroyWindow(parent_);
  }
  bool usable() const { return parent_ != nullptr; }
  void* parent() const { return parent_; }

  // Runs the message loop (the module's timer ticks in it) until `done`
  // or two seconds.
  template <class Done>
  void pump(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done() && std::chrono::steady_clock::now() < end) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(2);
    }
  }
  void pumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pump([&] { return std::chrono::steady_clock::now() >= end; });
  }
  std::vector<HWND> children() const {
    std::vector<HWND> out;
    for (HWND c = GetWindow(parent_, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    return out;
  }
  static std::pair<int, int> size(HWND w) {
    RECT r{};
    GetClientRect(w, &r);
    return {r.right - r.left, r.bottom - r.top};
  }
  // A pointer event posted to the editor's window, as a user's.
  static void pointer(HWND w, UINT message, int x, int y) {
    PostMessageW(w, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
  }

 private:
  HWND parent_ = nullptr;
};

class Win32Window : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.usable()) << "no window station: run under xvfb-run"; }
  HostWindow host;
};

TEST_F(Win32Window, TheEditorOpensResizesAndTurnsADragIntoEditsOnItsOwnTimer) {
  ComponentHandler handler;  // host objects outlive the instance
  PlugFrame frame;           // no IRunLoop, as Windows hosts
  EditorSession s;
  ASSERT_EQ(s.f.controller->vtbl->setComponentHandler(s.f.controller, handler.face()), kResultOk);
  ASSERT_EQ(s.view->vtbl->setFrame(s.view, frame.face()), kResultOk);
  ASSERT_EQ(s.view->vtbl->isPlatformTypeSupported(s.view, "HWND"), kResultOk);
  EXPECT_EQ(s.view->vtbl->isPlatformTypeSupported(s.view, "X11EmbedWindowID"), kResultFalse);
  ASSERT_EQ(s.view->vtbl->attached(s.view, host.parent(), "HWND"), kResultOk);

  std::vector<HWND> children = host.children();
  ASSERT_EQ(children.size(), 1u) << "the editor's child window";
  const HWND editor = children[0];
  EXPECT_EQ(GetParent(editor), static_cast<HWND>(host.parent()));
  EXPECT_TRUE(IsWindowVisible(editor));
  EXPECT_EQ(HostWindow::size(editor), (std::pair<int, int>{200, 120}));

  EXPECT_EQ(s.key('r', 300, 200), "ok");
  EXPECT_EQ(s.size(), (ViewRect{0, 0, 300, 200}));
  EXPECT_EQ(HostWindow::size(editor), (std::pair<int, int>{300, 200})) << "resized through the host's onSize";

  HostWindow::pointer(editor, WM_LBUTTONDOWN, 30, 50);
  for (int x : {90, 150, 210}) HostWindow::pointer(editor, WM_MOUSEMOVE, x, 50);
  HostWindow::pointer(editor, WM_LBUTTONUP, 240, 50);
  host.pump([&] {
    std::vector<Edit> e = handler.edits();
    return !e.empty() && e.back().kind == Edit::kEnd;
  });
  std::vector<Edit> edits = handler.edits();
  ASSERT_GE(edits.size(), 3u) << "the module's timer read the drag";
  EXPECT_EQ(edits.front(), (Edit{Edit::kBegin, 0, 0}));
  EXPECT_EQ(edits.back(), (Edit{Edit::kEnd, 0, 0}));
  EXPECT_DOUBLE_EQ(edits[edits.size() - 2].value, 0.8);
  EXPECT_DOUBLE_EQ(s.f.controller->vtbl->getParamNormalized(s.f.controller, 0), 0.8);

  EXPECT_EQ(s.view->vtbl->removed(s.view), kResultOk);
  EXPECT_TRUE(host.children().empty()) << "the window goes with the removal";
  const size_t ticks = s.trace.grep("editor tick").size();
  host.pumpFor(60);
  EXPECT_EQ(s.trace.grep("editor tick").size(), ticks) << "no tick after removal";
}

TEST_F(Win32Window, RemovalAndReleaseInEveryOrderLeaveNothingBehind) {
  for (const corvex::testing::RemovalOrder& c : corvex::testing::kRemovalOrders) {
    SCOPED_TRACE(c.name);
    ComponentHandler handler;
    PlugFrame frame;
    {
      EditorSession s;
      s.f.controller->vtbl->setComponentHandler(s.f.controller, handler.face());
      s.view->vtbl->setFrame(s.view, frame.face());
      ASSERT_EQ(s.view->vtbl->attached(s.view, host.parent(), "HWND"), kResultOk);
      host.pump([&] { return !s.trace.grep("editor tick").empty(); });
      EXPECT_FALSE(s.trace.grep("editor tick").empty()) << "the module's timer ticks";
      EXPECT_EQ(host.children().size(), 1u);
      for (corvex::testing::ViewStep step : c.steps) corvex::testing::applyStep(s, step);
      EXPECT_EQ(s.trace.grep("editor Remove").size(), 1u);
      const size_t ticks = s.trace.grep("editor tick").size();
      host.pumpFor(40);
      EXPECT_EQ(s.trace.grep("editor tick").size(), ticks) << "no tick after removal";
    }
    EXPECT_TRUE(host.children().empty()) << "no leaked window";
    EXPECT_EQ(frame.references(), 0);
    EXPECT_EQ(handler.references(), 0);
  }
}

// A drag read in the editor's tick becomes an edit, and the host's
// performEdit drops its last view reference from inside that tick: the
// tick finishes, the editor is removed (its timer stopped from inside its
// own callback) and its window goes.
TEST_F(Win32Window, ADragWhosePerformEditReleasesTheView) {
  corvex::testing::ReentrantHandler handler;
  PlugFrame frame;
  {
    EditorSession s;
    s.f.controller->vtbl->setComponentHandler(s.f.controller, handler.face());
    s.view->vtbl->setFrame(s.view, frame.face());
    ASSERT_EQ(s.view->vtbl->attached(s.view, host.parent(), "HWND"), kResultOk);
    std::vector<HWND> children = host.children();
    ASSERT_EQ(children.size(), 1u);
    handler.onPerformEdit = [&] {
      if (IPlugView* v = std::exchange(s.view, nullptr)) v->vtbl->release(v);
    };
    HostWindow::pointer(children[0], WM_LBUTTONDOWN, 30, 50);
    HostWindow::pointer(children[0], WM_MOUSEMOVE, 90, 50);
    host.pump([&] { return s.view == nullptr; });
    EXPECT_EQ(s.view, nullptr) << "the drag reached the host";
    EXPECT_EQ(s.trace.grep("editor Remove").size(), 1u);
    host.pumpFor(40);
  }
  EXPECT_TRUE(host.children().empty()) << "no leaked window";
  EXPECT_EQ(frame.references(), 0);
  EXPECT_EQ(handler.references(), 0);
}

}  // namespace
