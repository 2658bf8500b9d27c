// The test editor's real X11 window inside a parent this test creates, under
// Xvfb (with_xvfb.sh): attach, drawing, resize through the host frame, ticks
// through the host run loop, a pointer drag that edits a parameter, and
// removal and release in every order without a leaked window or timer.
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "hostlib/component_handler.h"
#include "hostlib/plug_frame.h"
#include "hostlib/run_loop.h"
#include "reentrant_host.h"
#include "view_fixture.h"

namespace {

using namespace vst3;
using corvex::hostlib::ComponentHandler;
using corvex::hostlib::PlugFrame;
using corvex::hostlib::RunLoop;
using corvex::testing::BundleFixture;
using corvex::testing::EditorSession;
using Edit = ComponentHandler::Edit;

// These tests play the plug-in host against a live X server. Display opens its own connection,
// creates the parent window and passes its id to the view's attached(); it then judges the editor
// from outside by asking the server for child windows, pixels and sizes. Input goes the same way,
// as events sent to the child window, and turns into edits while the test advances its RunLoop by
// hand. Host objects are declared before the EditorSession, so they outlive it and their reference
// counts can be checked once it is gone.
constexpr uint32_t kEditorColour = 0x3366CC;

// The host side of the display: a mapped top-level window for the editor.
class Display {
 public:
  Display() {
    c_ = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, so the error must be asked for. Leaving early
    // keeps parent_ at 0, which usable() and the destructor both test.
    if (xcb_connection_has_error(c_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = screen->root;
    parent_ = xcb_generate_id(c_);
    const uint32_t values[] = {screen->black_pixel};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, parent_, root_, 0, 0, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(c_, parent_);
    // xcb buffers requests. Without this round trip the server might not know the parent yet when
    // the editor names its id from elsewhere.
    sync();
  }
  ~Display() {
    // Destroying a window also destroys its remaining children, so leaks must be checked while the
    // Display is alive.
    if (parent_) xcb_destroy_window(c_, parent_);
    xcb_disconnect(c_);
  }
  bool usable() const { return !xcb_connection_has_error(c_) && parent_ != 0; }
  // The pointer carries the 32-bit window id itself, not an address.
  void* parent() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(parent_)); }

  // Any request with a reply would do: the server handles one connection's requests in order, so
  // once the reply is here all earlier ones have been carried out.
  void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
  std::vector<xcb_window_t> children() {
    sync();
    std::vector<xcb_window_t> out;
    if (auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, parent_), nullptr)) {
      xcb_window_t* w = xcb_query_tree_children(tree);
      // The ids lie inside the reply, so they are copied before it is freed.
      out.assign(w, w + xcb_query_tree_children_length(tree));
      std::free(tree);
    }
    return out;
  }
  uint32_t pixel(xcb_window_t w, int16_t x, int16_t y) {
    sync();
    auto* image = xcb_get_image_reply(c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, x, y, 1, 1, ~0u), nullptr);
    // Real results are masked to 24 bits, so this value can never equal a colour.
    if (image == nullptr) return 0xFFFFFFFF;
    uint32_t value = 0;
    std::memcpy(&value, xcb_get_image_data(image), std::min<int>(4, xcb_get_image_data_length(image)));
    std::free(image);
    return value & 0xFFFFFF;
  }
  std::pair<int, int> size(xcb_window_t w) {
    sync();
    auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
    // A failed query gives -1, which no real window size matches.
    std::pair<int, int> out{g ? g->width : -1, g ? g->height : -1};
    std::free(g);
    return out;
  }
  // A synthetic pointer event sent to the editor's window, as a user's.
  void pointer(xcb_window_t w, uint8_t type, int16_t x, int16_t y) {
    // Press, release and motion events share one layout in the X protocol, so this struct serves
    // all three.
    xcb_button_press_event_t e{};
    e.response_type = type;
    e.detail = type == XCB_MOTION_NOTIFY ? 0 : 1;
    e.root = root_;
    e.event = w;
    e.event_x = x;
    e.event_y = y;
    e.same_screen = 1;
    // The state field describes the buttons just before the event: none for the press, button 1
    // held for the motion and the release.
    e.state = type == XCB_BUTTON_PRESS ? 0 : XCB_BUTTON_MASK_1;
    const uint32_t mask = type == XCB_BUTTON_PRESS     ? XCB_EVENT_MASK_BUTTON_PRESS
                          : type == XCB_BUTTON_RELEASE ? XCB_EVENT_MASK_BUTTON_RELEASE
                                                       : XCB_EVENT_MASK_POINTER_MOTION;
    // With propagation 0 and this mask, the event reaches only clients that selected that event
    // type on w itself.
    xcb_send_event(c_, 0, w, mask, reinterpret_cast<const char*>(&e));
    sync();
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0, parent_ = 0;
};

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: run through with_xvfb.sh";
    ASSERT_TRUE(display.usable());
  }
  Display display;
};

TEST_F(RealWindow, TheEditorDrawsResizesAndTurnsADragIntoEdits) {
  ComponentHandler handler;  // host objects outlive the instance
  RunLoop loop;
  // The frame is given the loop's address, so the loop is declared first and destroyed after it.
  PlugFrame frame(&loop);
  EditorSession s;
  ASSERT_EQ(s.f.controller->vtbl->setComponentHandler(s.f.controller, handler.face()), kResultOk);
  ASSERT_EQ(s.view->vtbl->setFrame(s.view, frame.face()), kResultOk);
  ASSERT_EQ(s.view->vtbl->isPlatformTypeSupported(s.view, "X11EmbedWindowID"), kResultOk);
  ASSERT_EQ(s.view->vtbl->attached(s.view, display.parent(), "X11EmbedWindowID"), kResultOk);
  EXPECT_EQ(loop.intervals(), std::vector<uint64_t>{10});

  std::vector<xcb_window_t> children = display.children();
  ASSERT_EQ(children.size(), 1u) << "the editor's child window";
  const xcb_window_t editor = children[0];
  // The loop has not been advanced yet, so this drawing cannot depend on a tick from it.
  EXPECT_EQ(display.pixel(editor, 5, 5), kEditorColour) << "the editor drew";

  EXPECT_EQ(s.key('r', 300, 200), "ok");
  EXPECT_EQ(s.size(), (ViewRect{0, 0, 300, 200}));
  EXPECT_EQ(display.size(editor), (std::pair<int, int>{300, 200})) << "resized through the host's onSize";

  display.pointer(editor, XCB_BUTTON_PRESS, 30, 50);
  for (int16_t x : {90, 150, 210}) display.pointer(editor, XCB_MOTION_NOTIFY, x, 50);
  display.pointer(editor, XCB_BUTTON_RELEASE, 240, 50);
  // Each round advances the loop by one 10-unit interval and sleeps 5 ms so events can arrive; 400
  // rounds give up after about two seconds.
  for (int i = 0; i < 400; ++i) {  // the editor reads its events on its ticks
    loop.advance(10);
    std::vector<Edit> e = handler.edits();
    if (!e.empty() && e.back().kind == Edit::kEnd) break;
    usleep(5000);
  }
  std::vector<Edit> edits = handler.edits();
  // The least possible is a begin, one perform and an end; the number of performs is left open
  // because moves may be merged.
  ASSERT_GE(edits.size(), 3u);
  EXPECT_EQ(edits.front(), (Edit{Edit::kBegin, 0, 0}));
  EXPECT_EQ(edits.back(), (Edit{Edit::kEnd, 0, 0}));
  // Starts below any expected value, so the first perform passes, and a run without performs fails
  // the 0.8 check.
  double last = -1;
  for (size_t i = 1; i + 1 < edits.size(); ++i) {
    EXPECT_EQ(edits[i].kind, Edit::kPerform);
    EXPECT_GT(edits[i].value, last) << "values rise with the drag";
    last = edits[i].value;
  }
  // The release at x = 240 in the resized window gives 240 / 300 = 0.8. Stopping at the last move
  // would give 210 / 300 = 0.7.
  EXPECT_DOUBLE_EQ(last, 0.8);
  EXPECT_DOUBLE_EQ(s.f.controller->vtbl->getParamNormalized(s.f.controller, 0), 0.8);

  EXPECT_EQ(s.view->vtbl->removed(s.view), kResultOk);
  EXPECT_EQ(loop.timerCount(), 0u);
  EXPECT_TRUE(display.children().empty()) << "the window goes with the removal";
}

TEST_F(RealWindow, RemovalAndReleaseInEveryOrderLeaveNothingBehind) {
  for (const corvex::testing::RemovalOrder& c : corvex::testing::kRemovalOrders) {
    SCOPED_TRACE(c.name);
    // New host objects for each order keep one case's references and timers out of the next.
    ComponentHandler handler;
    RunLoop loop;
    PlugFrame frame(&loop);
    {
      EditorSession s;
      s.f.controller->vtbl->setComponentHandler(s.f.controller, handler.face());
      s.view->vtbl->setFrame(s.view, frame.face());
      ASSERT_EQ(s.view->vtbl->attached(s.view, display.parent(), "X11EmbedWindowID"), kResultOk);
      loop.advance(30);
      EXPECT_EQ(display.children().size(), 1u);
      for (corvex::testing::ViewStep step : c.steps) corvex::testing::applyStep(s, step);
      // Exactly one removal is expected, whichever order the steps take.
      EXPECT_EQ(s.trace.grep("editor Remove").size(), 1u);
    }
    EXPECT_TRUE(display.children().empty()) << "no leaked window";
    EXPECT_EQ(loop.timerCount(), 0u) << "no leaked timer";
    EXPECT_EQ(loop.references(), 0);
    EXPECT_EQ(frame.references(), 0);
    EXPECT_EQ(handler.references(), 0);
  }
}

// Without a host run loop no timer can start on Linux, and the window needs
// one: the attach fails and takes its window with it.
TEST_F(RealWindow, AnAttachWhoseTimerCannotStartLeavesNoWindow) {
  PlugFrame frame;  // no IRunLoop
  EditorSession s;
  ASSERT_EQ(s.view->vtbl->setFrame(s.view, frame.face()), kResultOk);
  EXPECT_EQ(s.view->vtbl->attached(s.view, display.parent(), "X11EmbedWindowID"), kResultFalse);
  EXPECT_TRUE(display.children().empty()) << "no leaked window";
  // The same view is attached again, so the failed attempt must not have left it marked as
  // attached.
  EXPECT_EQ(s.view->vtbl->attached(s.view, display.parent(), "TestplugHeadless"), kResultOk) << "back to detached";
}

// A drag read in the editor's tick becomes an edit, and the host's
// performEdit drops its last view reference: the tick finishes, then the
// editor is removed and its window goes.
TEST_F(RealWindow, ADragWhosePerformEditReleasesTheView) {
  for (bool componentFirst : {false, true}) {
    SCOPED_TRACE(componentFirst ? "component released first" : "component held");
    corvex::testing::ReentrantHandler handler;
    RunLoop loop;
    PlugFrame frame(&loop);
    {
      EditorSession s;
      s.f.controller->vtbl->setComponentHandler(s.f.controller, handler.face());
      s.view->vtbl->setFrame(s.view, frame.face());
      ASSERT_EQ(s.view->vtbl->attached(s.view, display.parent(), "X11EmbedWindowID"), kResultOk);
      std::vector<xcb_window_t> children = display.children();
      ASSERT_EQ(children.size(), 1u);
      if (componentFirst) BundleFixture::release(s.f);
      // The exchange clears s.view before the release, so a further performEdit finds null and
      // does not release twice. The cleared pointer also ends the wait loop below.
      handler.onPerformEdit = [&] {
        if (IPlugView* v = std::exchange(s.view, nullptr)) v->vtbl->release(v);
      };
      // No button release is sent, so the view goes away in the middle of the gesture.
      display.pointer(children[0], XCB_BUTTON_PRESS, 30, 50);
      display.pointer(children[0], XCB_MOTION_NOTIFY, 90, 50);
      for (int i = 0; i < 400 && s.view != nullptr; ++i) {
        loop.advance(10);
        usleep(5000);
      }
      EXPECT_EQ(s.view, nullptr) << "the drag reached the host";
      // Nothing here calls removed(), so this one removal has to follow from the release inside
      // performEdit.
      EXPECT_EQ(s.trace.grep("editor Remove").size(), 1u);
    }
    EXPECT_TRUE(display.children().empty()) << "no leaked window";
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(loop.references(), 0);
    EXPECT_EQ(frame.references(), 0);
    EXPECT_EQ(handler.references(), 0);
  }
}

}  // namespace
