// Plug views through the test bundle's editors (CORVEX_TESTPLUG=editor),
// without a display: the headless platform type stands in for a window.
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "hostlib/component_handler.h"
#include "hostlib/plug_frame.h"
#include "hostlib/run_loop.h"
#include "reentrant_host.h"
#include "tests/support/stderr_capture.h"
#include "view_fixture.h"

namespace {

using namespace vst3;
using corvex::hostlib::ComponentHandler;
using corvex::hostlib::PlugFrame;
using corvex::hostlib::RunLoop;
using corvex::testing::EditorSession;
using Edit = ComponentHandler::Edit;

// A real platform type the test editor does not take here (it takes the
// build's own native one), and whether a main-loop timer exists without the
// host's run loop: on Windows the module's Win32 timer; on Linux none.
#if defined(_WIN32)
constexpr const char* kForeignPlatform = "X11EmbedWindowID";
// Picks the expected outcome in the two tests that start a timer without a usable host run loop.
constexpr bool kMainLoopTimer = true;
#else
constexpr const char* kForeignPlatform = "HWND";
constexpr bool kMainLoopTimer = false;
#endif

TEST(PlugView, OnlyTheNameEditorOfAnEditorProcessorGivesAView) {
  struct Case {
    const char* className;
    const char* name;
    bool view;
  } cases[] = {
      {"Testplug Editor", "editor", true},     {"Testplug Editor", "Editor", false},
      {"Testplug Editor", "editor ", false},   {"Testplug Editor", "", false},
      {"Testplug Editor", nullptr, false},     {"Testplug Fixed Editor", "editor", true},
      {"Testplug Zero Editor", "editor", false},  // 0 x 100
      {"Testplug No Editor", "editor", false},
  };
  for (const Case& c : cases) {
    // A fresh session for each row gives it a trace of its own, so the createView count below
    // starts from nothing.
    EditorSession s(c.className);
    IPlugView* v = s.f.controller->vtbl->createView(s.f.controller, c.name);
    EXPECT_EQ(v != nullptr, c.view) << c.className << " " << (c.name ? c.name : "(null)");
    if (v) {
      // A remaining count of 0 shows that createView returned an object with a single reference,
      // separate from the view the session already holds.
      EXPECT_EQ(v->vtbl->release(v), 0u);
    }
    bool nameMatched = c.name != nullptr && std::string(c.name) == "editor";
    // The session's constructor has already called createView with "editor", which accounts for
    // one line. A matching name adds the second, even for the zero-sized editor that then yields
    // no view; "Editor" or null leaves the count at 1.
    EXPECT_EQ(s.trace.grep("host IEditController.createView").size(), nameMatched ? 2u : 1u)
        << "other names never reach the framework";
  }
}

TEST(PlugView, TheViewHoldsItsComponentUntilItsLastRelease) {
  EditorSession s;
  ASSERT_NE(s.view, nullptr);
  // The component goes first here, the reverse of what the session's destructor does, so only the
  // view keeps it alive from now on.
  EXPECT_EQ(corvex::testing::BundleFixture::release(s.f), 1u) << "the view's reference remains";
  EXPECT_EQ(s.view->vtbl->addRef(s.view), 2u);
  EXPECT_EQ(s.view->vtbl->release(s.view), 1u);
  EXPECT_EQ(s.view->vtbl->release(s.view), 0u);
  // Cleared by hand because the reference is already given back; the destructor would otherwise
  // release a dead view.
  s.view = nullptr;
  EXPECT_EQ(s.trace.grep("host IComponent.terminate").size(), 1u) << "the view's release was the final one";
}

TEST(PlugView, AttachAndRemoveFollowTheAttachment) {
  EditorSession s;
  int parent = 0;
  struct Step {
    const char* what;
    tresult result;
  };
  // The rows run in order on one view, and each expected result depends on the state the rows
  // before it left behind. Inserting or moving a row also changes the trace counts below.
  const Step steps[] = {
      {"remove while detached", kResultFalse},
      {"attach null parent", kInvalidArgument},
      {"attach null type", kInvalidArgument},
      {"attach unsupported type", kResultFalse},
      {"attach", kResultOk},
      {"attach twice", kResultFalse},
      {"remove", kResultOk},
      {"remove again", kResultFalse},
      {"attach after remove", kResultOk},
  };
  for (const Step& step : steps) {
    std::string w = step.what;
    tresult r;
    // Matches the three rows that begin with "remove"; "attach after remove" does not begin with
    // it and falls through to the plain attach at the end.
    if (w.rfind("remove", 0) == 0) {
      r = s.view->vtbl->removed(s.view);
    } else if (w == "attach null parent") {
      r = s.view->vtbl->attached(s.view, nullptr, "TestplugHeadless");
    } else if (w == "attach null type") {
      r = s.view->vtbl->attached(s.view, &parent, nullptr);
    } else if (w == "attach unsupported type") {
      r = s.view->vtbl->attached(s.view, &parent, kForeignPlatform);
    } else {
      r = s.attach();
    }
    EXPECT_EQ(r, step.result) << step.what;
  }
  // Six rows call attached, but the null parent and the null type are turned away before the
  // trace. The unsupported type, the first attach, the second one and the one after the removal
  // make 4.
  EXPECT_EQ(s.trace.grep("host IPlugView.attached").size(), 4u) << "traced also when attaching fails";
  EXPECT_EQ(s.trace.grep("host IPlugView.removed").size(), 3u);
  // Only the two successful attaches reach the editor; the unsupported type and the repeated
  // attach are answered before it. Likewise one of the three removed calls gets through, since the
  // other two find the view detached.
  EXPECT_EQ(s.trace.grep("editor Attach").size(), 2u);
  EXPECT_EQ(s.trace.grep("editor Remove").size(), 1u);
}

// A null type is simply not supported here and gives kResultFalse, whereas attached answers the
// same null with kInvalidArgument.
TEST(PlugView, SupportedPlatformsAreTheEditorsChoice) {
  EditorSession full, fixed("Testplug Fixed Editor");
  struct Case {
    IPlugView* view;
    const char* type;
    tresult result;
  } cases[] = {
      {full.view, "TestplugHeadless", kResultOk}, {full.view, kForeignPlatform, kResultFalse},
      {full.view, nullptr, kResultFalse},         {fixed.view, "TestplugHeadless", kResultOk},
      {fixed.view, "TestplugHeadlessFailing", kResultFalse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.view->vtbl->isPlatformTypeSupported(c.view, c.type), c.result) << (c.type ? c.type : "(null)");
  }
}

TEST(PlugView, OnSizeChecksTheRectangleAndTheRectangleChangesOnlyThere) {
  EditorSession s;
  const ViewRect initial{0, 0, 200, 120};
  EXPECT_EQ(s.size(), initial);
  EXPECT_EQ(s.view->vtbl->getSize(s.view, nullptr), kInvalidArgument);
  // The full span from kMin to kMax is 4294967295, which does not fit in an int32_t, so a width
  // computed by plain 32-bit subtraction would overflow.
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    ViewRect rect;
    tresult result;
  } cases[] = {
      {{0, 0, 0, 100}, kInvalidArgument},      // zero width
      {{0, 0, 100, -5}, kInvalidArgument},     // negative height
      {{kMin, 0, kMax, 100}, kInvalidArgument},  // width beyond 32 bits
      {{0, 0, 900, 100}, kResultFalse},        // the editor refuses
  };
  for (const Case& c : cases) {
    // onSize takes a pointer to a mutable rectangle, so it gets a copy and the table stays const.
    ViewRect r = c.rect;
    EXPECT_EQ(s.view->vtbl->onSize(s.view, &r), c.result);
    EXPECT_EQ(s.size(), initial) << "unchanged after a refused onSize";
  }
  EXPECT_EQ(s.view->vtbl->onSize(s.view, nullptr), kInvalidArgument);
  // The rectangle is 300 by 200 at an offset of (10, 20). getSize afterwards reports the same
  // extent from the origin: the position is dropped and only width and height are kept. The view
  // is detached throughout, so resizing does not depend on an attachment.
  ViewRect r{10, 20, 310, 220};
  EXPECT_EQ(s.view->vtbl->onSize(s.view, &r), kResultOk);
  EXPECT_EQ(s.size(), (ViewRect{0, 0, 300, 200}));
}

TEST(PlugView, SizeConstraintsOnlyForResizableEditors) {
  EditorSession full, fixed("Testplug Fixed Editor");
  EXPECT_EQ(full.view->vtbl->canResize(full.view), kResultOk);
  EXPECT_EQ(fixed.view->vtbl->canResize(fixed.view), kResultFalse);
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    IPlugView* view;
    // The first row shows the limits: 50 x 1000 becomes 100 x 600, with width raised and height
    // lowered. The second is 300 x 200 and passes with its origin (5, 7) intact. In the third the
    // width of 10 would have to grow to 100, which puts the right edge 90 past the 32-bit maximum,
    // so the request is refused.
    ViewRect in, out;
    tresult result;
  } cases[] = {
      {full.view, {0, 0, 50, 1000}, {0, 0, 100, 600}, kResultOk},
      {full.view, {5, 7, 305, 207}, {5, 7, 305, 207}, kResultOk},
      {full.view, {kMax - 10, 0, kMax, 100}, {kMax - 10, 0, kMax, 100}, kResultFalse},  // right beyond 32 bits
      {full.view, {-2147483647 - 1, 0, kMax, 100}, {-2147483647 - 1, 0, kMax, 100}, kInvalidArgument},
      {fixed.view, {0, 0, 300, 200}, {0, 0, 300, 200}, kResultFalse},
  };
  for (const Case& c : cases) {
    ViewRect r = c.in;
    EXPECT_EQ(c.view->vtbl->checkSizeConstraint(c.view, &r), c.result);
    // For the refused rows out equals in, so a failed check must leave the host's rectangle as it
    // was, not half adjusted.
    EXPECT_EQ(r, c.out);
  }
  EXPECT_EQ(full.view->vtbl->checkSizeConstraint(full.view, nullptr), kInvalidArgument);
}

TEST(PlugView, ScaleSupportOnlyForEditorsThatScale) {
  EditorSession full, fixed("Testplug Fixed Editor");
  // Points at itself merely to be non-null, so that the null check after the failed query proves
  // the call cleared it.
  void* face = &face;
  EXPECT_EQ(queryInterface(fixed.view, kIPlugViewContentScaleSupportIID, &face), kNoInterface);
  EXPECT_EQ(face, nullptr);
  ASSERT_EQ(queryInterface(full.view, kIPlugViewContentScaleSupportIID, &face), kResultOk);
  auto* scale = static_cast<IPlugViewContentScaleSupport*>(face);
  void* back = nullptr;
  ASSERT_EQ(scale->vtbl->queryInterface(scale, kIPlugViewIID.bytes, &back), kResultOk);
  EXPECT_EQ(back, full.view) << "the second face leads to the same object";
  struct Case {
    // Zero, negative, NaN and infinite factors are invalid for any editor. 8 is a valid number
    // that this editor declines, hence kResultFalse instead of kInvalidArgument.
    float factor;
    tresult result;
  } cases[] = {{0.0f, kInvalidArgument},
               {-1.0f, kInvalidArgument},
               {std::nanf(""), kInvalidArgument},
               {std::numeric_limits<float>::infinity(), kInvalidArgument},
               {2.0f, kResultOk},
               {8.0f, kResultFalse}};
  for (const Case& c : cases) EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, c.factor), c.result) << c.factor;
  // createView gave one reference and the two queries added one each, so the count stands at 3.
  // Releasing the scale face leaves 2 and releasing the view leaves 1, which belongs to the
  // session's destructor.
  EXPECT_EQ(scale->vtbl->release(scale), 2u) << "both faces count together";
  EXPECT_EQ(full.view->vtbl->release(full.view), 1u);
  void* none = &none;
  EXPECT_EQ(queryInterface(full.view, kIPluginBaseIID, &none), kNoInterface);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(full.view->vtbl->queryInterface(full.view, nullptr, &none), kInvalidArgument);
}

TEST(PlugView, InputReachesOnlyAnAttachedEditorWithInput) {
  EditorSession full, fixed("Testplug Fixed Editor");
  // Both editors get the same refusals while detached, so the differences checked after the loop
  // come from the editors and not from the attachment.
  for (EditorSession* s : {&full, &fixed}) {
    IPlugView* v = s->view;
    EXPECT_EQ(v->vtbl->onWheel(v, 1), kResultFalse) << "detached";
    EXPECT_EQ(v->vtbl->onFocus(v, 1), kResultFalse);
    EXPECT_EQ(v->vtbl->onKeyDown(v, 'x', 0, 0), kResultFalse);
    ASSERT_EQ(s->attach(), kResultOk);
  }
  EXPECT_EQ(full.view->vtbl->onWheel(full.view, 1), kResultOk);
  EXPECT_EQ(full.view->vtbl->onWheel(full.view, 0), kResultFalse) << "not handled";
  EXPECT_EQ(full.view->vtbl->onFocus(full.view, 1), kResultOk);
  EXPECT_EQ(full.view->vtbl->onKeyDown(full.view, 'x', 0, 0), kResultFalse) << "not handled";
  // The key is 'd' because a press of it does act in this editor, marking the state dirty; a
  // refusal here therefore comes from the key going up and not from an unknown key.
  EXPECT_EQ(full.view->vtbl->onKeyUp(full.view, 'd', 0, 0), kResultFalse) << "key up is not a command";
  EXPECT_EQ(fixed.view->vtbl->onWheel(fixed.view, 1), kResultFalse) << "no input interface";
  EXPECT_EQ(fixed.view->vtbl->onFocus(fixed.view, 1), kResultFalse);
}

TEST(PlugView, TheFrameIsHeldOnceAndResizesThroughOnSize) {
  // The frames are declared before the session so that they are destroyed after it; the view may
  // hold a reference to one of them until its last release.
  PlugFrame frame, other;
  EditorSession s;
  ASSERT_EQ(s.attach(), kResultOk);
  // For 'r' the key code carries the width and the modifiers carry the height. The 1 in the text
  // is kResultFalse.
  EXPECT_EQ(s.key('r', 300, 200), "host resizeView returned 1") << "no frame yet";
  EXPECT_EQ(s.view->vtbl->setFrame(s.view, frame.face()), kResultOk);
  // Setting the same frame twice must not add a second reference, which the count of 1 below
  // verifies.
  EXPECT_EQ(s.view->vtbl->setFrame(s.view, frame.face()), kResultOk);
  EXPECT_EQ(frame.references(), 1);
  EXPECT_EQ(s.key('r', 300, 200), "ok");
  EXPECT_EQ(frame.resizeRequests().size(), 1u);
  EXPECT_EQ(frame.lastOnSizeResult(), kResultOk) << "the host's onSize from inside resizeView";
  EXPECT_EQ(s.size(), (ViewRect{0, 0, 300, 200}));
  EXPECT_EQ(frame.references(), 1) << "the call's own reference is returned";
  EXPECT_EQ(s.key('r', 0, 50), "invalid argument");
  // Two results are kept apart here: resizeView's own, which the editor sees as ok, and that of
  // the onSize nested inside it, which fails for a width of 2000 and leaves the size at 300 x 200.
  EXPECT_EQ(s.key('r', 2000, 50), "ok") << "the host's onSize then fails; the request itself was granted";
  EXPECT_EQ(frame.lastOnSizeResult(), kResultFalse);
  EXPECT_EQ(s.size(), (ViewRect{0, 0, 300, 200}));
  other.refuseResize();
  EXPECT_EQ(s.view->vtbl->setFrame(s.view, other.face()), kResultOk);
  // Installing another frame releases the previous one at once, without waiting for the view to
  // go.
  EXPECT_EQ(frame.references(), 0);
  EXPECT_EQ(s.key('r', 250, 150), "host resizeView returned 1");
  EXPECT_EQ(s.size(), (ViewRect{0, 0, 300, 200}));
  // The view is still attached and has not been given a null frame, so this release alone has to
  // drop the frame.
  EXPECT_EQ(s.view->vtbl->release(s.view), 0u);
  s.view = nullptr;
  EXPECT_EQ(other.references(), 0) << "the last release lets go of the frame";
}

TEST(PlugView, HostTimersRunOnlyWhileAttached) {
  RunLoop loop;
  // The frame is how the plug-in gets at the run loop, so setFrame has to come before attach for
  // the editor's timer to be registered there.
  PlugFrame frame(&loop);
  EditorSession s;
  ASSERT_EQ(s.view->vtbl->setFrame(s.view, frame.face()), kResultOk);
  ASSERT_EQ(s.attach(), kResultOk);
  ASSERT_EQ(loop.intervals(), std::vector<uint64_t>{10}) << "the editor's own timer";
  struct Case {
    // The 't' key passes milliseconds in the key code and microseconds in the modifiers.
    int16_t ms, us;
    std::string outcome;
    // The loop is given whole milliseconds, rounded up: 1 ms and 500 us is registered as 2.
    // Rounding down would turn 1 us into an interval of 0.
    uint64_t registered;  // 0: none
  } cases[] = {
      {0, 0, "invalid argument", 0},
      {-5, 0, "invalid argument", 0},
      {0, -300, "invalid argument", 0},
      {0, 1, "ok", 1},  // 1 us rounds up to 1 ms
      {1, 500, "ok", 2},
      {1500, 0, "ok", 1500},
  };
  std::vector<uint64_t> expected{10};
  for (const Case& c : cases) {
    EXPECT_EQ(s.key('t', c.ms, c.us), c.outcome) << c.ms << " ms " << c.us << " us";
    // Rejected intervals add nothing to the list, so the comparison after the loop also proves
    // that they registered no timer. In full it expects 10, 1, 2, 1500.
    if (c.registered) expected.push_back(c.registered);
  }
  EXPECT_EQ(loop.intervals(), expected);
  const size_t before = s.trace.grep("editor tick").size();
  loop.advance(20);
  // A lower bound, because the 2 ms timer registered above is also running and may add ticks of
  // its own.
  EXPECT_GE(s.trace.grep("editor tick").size(), before + 2 + 20) << "the 10 ms timer twice, the 1 ms one 20 times";
  EXPECT_EQ(s.key('c', 1), "(no outcome)");
  EXPECT_EQ(s.key('c', 1), "(no outcome)");
  // The same timer is cancelled twice, yet the loop hears of it once.
  EXPECT_EQ(loop.unregistrations(), 1) << "a second cancel does nothing";
  EXPECT_EQ(s.view->vtbl->removed(s.view), kResultOk);
  // Three timers are still registered at this point, at least one of them started by a key and not
  // by the attach; removal has to take them down together.
  EXPECT_EQ(loop.timerCount(), 0u) << "removal stops every timer";
  EXPECT_EQ(s.view->vtbl->onKeyDown(s.view, 't', 5, 0), kResultFalse) << "a detached editor gets no keys";
  EXPECT_EQ(loop.timerCount(), 0u);
  EXPECT_EQ(s.view->vtbl->release(s.view), 0u);
  s.view = nullptr;
  EXPECT_EQ(loop.references(), 0) << "every timer let go of the run loop";
  EXPECT_EQ(frame.references(), 0);
}

TEST(PlugView, AFailedAttachStopsItsTimers) {
  RunLoop loop;  // host objects outlive the view
  PlugFrame frame(&loop);
  EditorSession s;
  ASSERT_EQ(s.view->vtbl->setFrame(s.view, frame.face()), kResultOk);
  // This type gets as far as starting a timer before it fails, so the refusal comes with something
  // to undo: one timer is registered and then unregistered.
  EXPECT_EQ(s.attach("TestplugHeadlessFailing"), kResultFalse);
  EXPECT_EQ(loop.timerCount(), 0u);
  EXPECT_EQ(loop.unregistrations(), 1) << "the timer started during the attach";
  // An attached view would answer kResultFalse to another attach, so success here proves that the
  // failed attempt left the view detached.
  EXPECT_EQ(s.attach(), kResultOk) << "back to detached";
}

TEST(PlugView, FaultsInTheEditorAreContained) {
  RunLoop loop;
  PlugFrame frame(&loop);
  EditorSession s;
  ASSERT_EQ(s.view->vtbl->setFrame(s.view, frame.face()), kResultOk);
  corvex::testing::StderrCapture attachFault;
  // The fault must not cross into the host: it shows up as an ordinary kResultFalse and a line on
  // stderr.
  EXPECT_EQ(s.attach("TestplugHeadlessFaulting"), kResultFalse);
  EXPECT_NE(attachFault.take().find("corvex: panic in BridgePlugViewAttach: testplug editor: attach fault\n"),
            std::string::npos);
  EXPECT_EQ(loop.timerCount(), 0u) << "the half-done attach is undone";
  ASSERT_EQ(s.attach(), kResultOk);
  // This key only prepares the fault. The key call itself succeeds, and the panic appears in the
  // timer's tick below.
  EXPECT_EQ(s.key('f'), "(no outcome)");
  corvex::testing::StderrCapture tickFault;
  // 10 ms is the editor's own interval, so advancing by 10 fires its timer once.
  loop.advance(10);
  EXPECT_NE(tickFault.take().find("corvex: panic in BridgePlugViewTimerTick: testplug editor: tick fault\n"),
            std::string::npos);
  // Counted after the faulting tick, so the extra line must come from a later tick, which shows
  // that the fault did not cancel the timer.
  const size_t ticks = s.trace.grep("editor tick").size();
  loop.advance(10);
  EXPECT_EQ(s.trace.grep("editor tick").size(), ticks + 1) << "the timer keeps running";
}

TEST(PlugView, WithoutAHostRunLoopTheMainRunLoopIsTriedAndFailsClearlyOnLinux) {
  PlugFrame frame;  // no IRunLoop
  EditorSession s;
  ASSERT_EQ(s.view->vtbl->setFrame(s.view, frame.face()), kResultOk);
  EXPECT_EQ(s.attach(), kResultOk) << "the headless editor goes on without its timer";
  std::vector<std::string> outcome = s.trace.grep("editor StartTimer");
  ASSERT_EQ(outcome.size(), 1u);
  if (kMainLoopTimer) {
    EXPECT_EQ(outcome[0], "editor StartTimer -> ok") << "the module's own timer";
    return;
  }
  // Only the beginning is compared; what follows the path is the reason given for the failed load,
  // which may differ between systems.
  EXPECT_EQ(outcome[0].rfind("editor StartTimer -> not implemented: uitimer: cannot load "
                             "/System/Library/Frameworks/CoreFoundation.framework/CoreFoundation: ",
                             0),
            0u)
      << outcome[0];
  // key returns just the text after the arrow, so the prefix is put back before comparing.
  // Equality covers the whole line, including the reason that was not checked above.
  EXPECT_EQ("editor StartTimer -> " + s.key('t', 5, 0), outcome[0]) << "the failed load is remembered";
}

TEST(PlugView, EditorStateChangesMarkTheHostDirtyOnce) {
  struct Case {
    const char* what;
    bool handler, offersHandler2;
    std::string outcome;
    // Three presses give 3 calls: each change reaches the host once, and separate changes are not
    // merged.
    int32_t dirty;
  } cases[] = {
      {"no handler", false, false, "not implemented", 0},
      {"handler without IComponentHandler2", true, false, "not implemented", 0},
      {"handler with IComponentHandler2", true, true, "ok", 3},
  };
  for (const Case& c : cases) {
    // Created before the session, so it outlives the controller that may still hold a reference to
    // it.
    ComponentHandler handler(c.offersHandler2);
    EditorSession s;
    if (c.handler) s.f.controller->vtbl->setComponentHandler(s.f.controller, handler.face());
    ASSERT_EQ(s.attach(), kResultOk);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.key('d'), c.outcome) << c.what;
    EXPECT_EQ(handler.dirtyCalls(), c.dirty) << c.what;
    // The one reference is the controller's own from setComponentHandler; anything above it would
    // be left over from the dirty notifications.
    EXPECT_EQ(handler.references(), c.handler ? 1 : 0) << c.what << ": the reference count is as it was";
  }
}

TEST(PlugView, EditGesturesStoreThenTellTheHostInOrder) {
  // Begin, perform and end work the same with or without IComponentHandler2, unlike marking the
  // state dirty, so both kinds of handler must give identical results.
  for (bool offersHandler2 : {true, false}) {
    ComponentHandler handler(offersHandler2);
    EditorSession s;
    s.f.controller->vtbl->setComponentHandler(s.f.controller, handler.face());
    ASSERT_EQ(s.attach(), kResultOk);
    EXPECT_EQ(s.key('b', 0), "ok");
    // For the edit keys the code is the parameter and, for 'p', the modifiers are its value in
    // thousandths: 250 means 0.25, and 1700 would be 1.7 and is limited to 1.
    EXPECT_EQ(s.key('p', 0, 250), "ok");
    EXPECT_EQ(s.key('p', 0, 1700), "ok") << "limited to 1";
    EXPECT_EQ(s.key('e', 0), "ok");
    EXPECT_EQ(s.key('b', 9), "invalid argument") << "unregistered: the host hears nothing";
    EXPECT_EQ(s.key('p', 9, 100), "invalid argument");
    // The two calls for parameter 9 are absent, and the limited value appears as 1.0, so the host
    // is told what was stored and not what was asked for.
    const std::vector<Edit> want{{Edit::kBegin, 0, 0}, {Edit::kPerform, 0, 0.25}, {Edit::kPerform, 0, 1.0},
                                 {Edit::kEnd, 0, 0}};
    EXPECT_EQ(handler.edits(), want);
    EXPECT_EQ(s.f.controller->vtbl->getParamNormalized(s.f.controller, 0), 1.0);
    EXPECT_EQ(s.trace.grep("call ControllerParameterChanged"),
              (std::vector<std::string>{"call ControllerParameterChanged 0 0.25", "call ControllerParameterChanged 0 1"}));
    EXPECT_EQ(handler.references(), 1);
  }
  EditorSession s;  // no handler: the value is still stored
  ASSERT_EQ(s.attach(), kResultOk);
  EXPECT_EQ(s.key('b', 0), "not implemented");
  // The reported failure concerns only telling the host. 300 thousandths is stored regardless, as
  // the next line reads back.
  EXPECT_EQ(s.key('p', 0, 300), "not implemented");
  EXPECT_EQ(s.f.controller->vtbl->getParamNormalized(s.f.controller, 0), 0.3);
}

// The editor's notifications use a handler retained outside handlerMu, so a
// host that replaces its handler meanwhile neither blocks nor frees one in use.
TEST(PlugView, EditsWhileTheHostReplacesItsHandler) {
  ComponentHandler first, second;
  EditorSession s;
  ASSERT_EQ(s.attach(), kResultOk);
  std::thread host([&] {
    for (int i = 0; i < 300; ++i) {
      ComponentHandler& h = i % 2 ? first : second;
      // Every third pass sets no handler at all and the others alternate between the two, so an
      // edit can meet a handler arriving, being replaced or missing.
      s.f.controller->vtbl->setComponentHandler(s.f.controller, i % 3 == 2 ? nullptr : h.face());
    }
  });
  // Results are ignored because whether a handler is present at a given press depends on timing.
  // The stored value does not: only this thread edits, and its last press is 299, or 0.299.
  for (int i = 0; i < 300; ++i) s.view->vtbl->onKeyDown(s.view, 'p', 0, static_cast<int16_t>(i));
  host.join();
  // The last pass of the loop, i = 299, already sets null since 299 % 3 is 2. Clearing again keeps
  // the zero counts below true if the number of passes is changed.
  s.f.controller->vtbl->setComponentHandler(s.f.controller, nullptr);
  EXPECT_EQ(first.references(), 0);
  EXPECT_EQ(second.references(), 0);
  EXPECT_EQ(s.f.controller->vtbl->getParamNormalized(s.f.controller, 0), 0.299);
}

TEST(PlugView, CoilwarmRefusesEveryView) {
  corvex::testing::BundleFixture bundle(COILWARM_BUNDLE);
  std::vector<corvex::hostlib::ClassInfo> classes;
  ASSERT_FALSE(corvex::hostlib::GetClasses(bundle.factory(), &classes));
  ASSERT_EQ(classes.size(), 5u);
  for (const auto& c : classes) {
    corvex::testing::Faces f = bundle.create(c.cid);
    // The cast gives the null the same type as the literals, without which the list's element type
    // could not be deduced.
    for (const char* name : {"editor", "Editor", "", static_cast<const char*>(nullptr)}) {
      EXPECT_EQ(f.controller->vtbl->createView(f.controller, name), nullptr) << c.name;
    }
    // A count of 0 after four refused views shows that a refusal leaves no reference on the
    // component.
    EXPECT_EQ(corvex::testing::BundleFixture::release(f), 0u);
  }
}

}  // namespace

// --- Hosts that call back ----------------------------------------------------
//
// A host may release the view, the component or its own objects from inside
// any call the plug-in makes to it. Whatever it releases, everything the
// plug-in's call still uses stays alive until that call returns to the host;
// the editor's own code never runs on freed memory.

namespace {

using namespace vst3;
using corvex::testing::ReentrantFrame;
using corvex::testing::ReentrantHandler;
using corvex::testing::ReentrantRunLoop;

// One full editor with re-entrant host objects, which outlive it.
struct Hosted {
  // The handler is set before the view is created and the frame before any attach, so the host
  // objects are in place by the time the editor first calls out.
  explicit Hosted(bool withHandler = true) {
    f = bundle.create(bundle.classNamed("Testplug Editor"));
    if (withHandler) f.controller->vtbl->setComponentHandler(f.controller, handler.face());
    view = f.controller->vtbl->createView(f.controller, "editor");
    view->vtbl->setFrame(view, frame.face());
  }
  ~Hosted() {
    releaseView();
    releaseComponent();
    loop.releaseAll();  // while the module is still loaded
  }
  void releaseView() {
    // The member is cleared before the release, not after it, so anything that runs during the
    // release, and the destructor later on, finds null and does not release again.
    if (IPlugView* v = std::exchange(view, nullptr)) v->vtbl->release(v);
  }
  void releaseComponent() {
    if (f.component) corvex::testing::BundleFixture::release(f);
  }
  tresult attach() {
    static int parent;
    IPlugView* v = view;  // the host's call may release it
    return v->vtbl->attached(v, &parent, "TestplugHeadless");
  }
  tresult key(char c, int16_t code = 0, int16_t modifiers = 0) {
    // Copied for the same reason as in attach: the callback may clear the member while this call
    // is running.
    IPlugView* v = view;
    return v->vtbl->onKeyDown(v, static_cast<char16>(c), code, modifiers);
  }

  // Members are destroyed in reverse order, so the host objects declared here go after the bundle
  // and can still take releases from the plug-in while it is torn down.
  ReentrantRunLoop loop;
  ReentrantFrame frame{&loop};
  ReentrantHandler handler;
  corvex::testing::TraceFile trace;
  corvex::testing::BundleFixture bundle{TESTPLUG_BUNDLE};
  corvex::testing::Faces f;
  IPlugView* view = nullptr;
};

// Each row: the host drops the component first (or not), then releases its
// last view reference from inside the named call the editor's key or tick
// makes. The editor finishes its call, is removed once after it, and then
// everything goes.
TEST(PlugViewReentry, TheHostReleasesTheViewFromInsideACallback) {
  // With kKey the editor calls the host during the key press itself. With kTick the key only
  // arranges for an edit that the next tick makes, so the release happens inside a timer call.
  enum Trigger { kKey, kTick };
  struct Case {
    const char* name;
    bool componentFirst;
    Trigger trigger;
    char c;
    int16_t code, modifiers;
    std::string outcome;  // the editor's traced outcome of its call
    // A plain function pointer is enough because the outer lambdas capture nothing; they install
    // the inner callback on the Hosted made for their row.
    void (*arm)(Hosted&);
  } cases[] = {
      {"resizeView, after the component", true, kKey, 'r', 300, 200, "editor RequestResize -> ok",
       [](Hosted& h) {
         h.frame.onResize = [&h](IPlugView*, ViewRect*) {
           h.releaseView();
           return kResultOk;
         };
       }},
      {"resizeView calls onSize, then releases", true, kKey, 'r', 300, 200, "editor RequestResize -> ok",
       [](Hosted& h) {
         h.frame.onResize = [&h](IPlugView* v, ViewRect* r) {
           // onSize has to come first and its result be saved, since after the last release the
           // view would refuse the call.
           tresult result = v->vtbl->onSize(v, r);
           h.releaseView();
           return result;
         };
       }},
      {"performEdit, after the component", true, kKey, 'p', 0, 250, "editor PerformEdit -> ok",
       [](Hosted& h) { h.handler.onPerformEdit = [&h] { h.releaseView(); }; }},
      {"beginEdit", false, kKey, 'b', 0, 0, "editor BeginEdit -> ok",
       [](Hosted& h) { h.handler.onBeginEdit = [&h] { h.releaseView(); }; }},
      {"setDirty, after the component", true, kKey, 'd', 0, 0, "editor MarkDirty -> ok",
       [](Hosted& h) { h.handler.onSetDirty = [&h] { h.releaseView(); }; }},
      {"performEdit from a tick", false, kTick, 'g', 0, 400, "editor TickEdit -> ok",
       [](Hosted& h) { h.handler.onPerformEdit = [&h] { h.releaseView(); }; }},
      {"performEdit from a tick, after the component", true, kTick, 'g', 0, 400, "editor TickEdit -> ok",
       [](Hosted& h) { h.handler.onPerformEdit = [&h] { h.releaseView(); }; }},
      {"performEdit from a tick releases view and component", false, kTick, 'g', 0, 400, "editor TickEdit -> ok",
       [](Hosted& h) {
         // Both references go inside one callback, component first, so for the rest of the tick
         // only what the plug-in itself holds keeps the editor alive.
         h.handler.onPerformEdit = [&h] {
           h.releaseComponent();
           h.releaseView();
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hosted h;
    ASSERT_EQ(h.attach(), kResultOk);
    if (c.componentFirst) h.releaseComponent();
    c.arm(h);
    if (c.trigger == kKey) {
      // The call still reports success although the view was released during it, because the
      // editor handled the key.
      EXPECT_EQ(h.key(c.c, c.code, c.modifiers), kResultOk);
    } else {
      ASSERT_EQ(h.key(c.c, c.code, c.modifiers), kResultOk);
      h.loop.tick();
    }
    EXPECT_EQ(h.view, nullptr) << "the host's callback ran";
    EXPECT_EQ(h.trace.grep(c.outcome).size(), 1u) << "the editor finished its call";
    // Nobody called removed, so this single removal was triggered by the release, and it must not
    // happen a second time.
    EXPECT_EQ(h.trace.grep("editor Remove").size(), 1u);
    h.releaseComponent();
    EXPECT_EQ(h.trace.grep("host IComponent.terminate").size(), 1u);
    // The remaining checks look for leaks: no timer is registered and the plug-in holds no
    // reference to the loop, the frame or the handler.
    EXPECT_EQ(h.loop.registered(), 0u);
    EXPECT_EQ(h.loop.references(), 0);
    EXPECT_EQ(h.frame.references(), 0);
    EXPECT_EQ(h.handler.references(), 0);
  }
}

// After its last release, from inside a callback of a call still in
// progress, every view call the host makes through its old pointer answers
// kResultFalse and reaches no editor; the editor is removed after the call.
TEST(PlugViewReentry, ViewCallsAfterTheReleaseInsideACallbackAreRefused) {
  Hosted h;
  ASSERT_EQ(h.attach(), kResultOk);
  ViewRect rect{};
  // Shows that getSize works before the release, so its refusal afterwards can be put down to the
  // release.
  ASSERT_EQ(h.view->vtbl->getSize(h.view, &rect), kResultOk);
  std::vector<tresult> after;
  h.handler.onPerformEdit = [&] {
    // Kept because releaseView clears the member. The pointer stays usable only while the key call
    // that led here is still running and holding the view.
    IPlugView* v = h.view;
    h.releaseView();
    ViewRect r{0, 0, 300, 200};
    // The arguments are ones the same editor accepts in other tests, such as 300 x 200 and the 'd'
    // key, so five times kResultFalse means the view is closed and not that the input was bad. A
    // braced list runs its calls from left to right.
    after = {v->vtbl->getSize(v, &r), v->vtbl->onSize(v, &r), v->vtbl->onKeyDown(v, 'd', 0, 0),
             v->vtbl->removed(v), v->vtbl->isPlatformTypeSupported(v, "TestplugHeadless")};
  };
  EXPECT_EQ(h.key('p', 0, 250), kResultOk);
  EXPECT_EQ(after, std::vector<tresult>(5, kResultFalse));
  EXPECT_EQ(h.trace.grep("editor Resize").size(), 0u);
  EXPECT_EQ(h.trace.grep("editor MarkDirty").size(), 0u);
  EXPECT_EQ(h.trace.grep("editor Remove").size(), 1u) << "once, after the call";
}

// The view released inside registerTimer while attached runs: the attach
// reports failure, the editor is still removed, its timer unregistered, and
// a tick the host delivers after that does nothing.
TEST(PlugViewReentry, TheHostReleasesTheViewInsideRegisterTimer) {
  for (bool componentFirst : {false, true}) {
    SCOPED_TRACE(componentFirst ? "component released first" : "component held");
    Hosted h;
    // Lets the loop go on firing a timer after it was unregistered, which the tick below relies
    // on.
    h.loop.keepRemoved = true;
    if (componentFirst) h.releaseComponent();
    // Runs in the middle of attached, when the editor has asked for its timer and the host has not
    // yet answered.
    h.loop.onRegister = [&h](ITimerHandler*) { h.releaseView(); };
    EXPECT_EQ(h.attach(), kResultFalse) << "the view is gone";
    // The editor's own request still succeeds; only the attach as a whole is reported as failed.
    EXPECT_EQ(h.trace.grep("editor StartTimer -> ok").size(), 1u);
    EXPECT_EQ(h.trace.grep("editor Remove").size(), 1u);
    EXPECT_EQ(h.loop.registered(), 0u);
    h.loop.tick();
    EXPECT_EQ(h.trace.grep("editor tick").size(), 0u) << "a tick after removal does nothing";
    h.releaseComponent();
    EXPECT_EQ(h.frame.references(), 0);
    EXPECT_EQ(h.loop.references(), 0) << "the timer let go of the run loop";
  }
}

// The frame's call holds the frame and the view: inside resizeView the
// host drops both of its references and the plug-in still holds one each.
TEST(PlugViewReentry, ResizeViewHoldsTheFrameAndTheViewForTheCall) {
  Hosted h;
  ASSERT_EQ(h.attach(), kResultOk);
  uint32_t viewLeft = 0;
  int32_t frameLeft = 0;
  h.frame.onResize = [&](IPlugView* v, ViewRect*) {
    // Takes away the reference the view keeps on its frame, so what is counted next is held by the
    // running resizeView call alone.
    v->vtbl->setFrame(v, nullptr);
    frameLeft = h.frame.references();
    // Released directly and not through releaseView because the returned count is what the test
    // needs; the member is then cleared by hand for the destructor's sake.
    viewLeft = v->vtbl->release(v);  // the host's own reference
    h.view = nullptr;
    return kResultOk;
  };
  EXPECT_EQ(h.key('r', 300, 200), kResultOk);
  EXPECT_EQ(frameLeft, 1) << "the call's reference on the frame";
  EXPECT_EQ(viewLeft, 1u) << "the call's reference on the view";
  // Both extra references lasted just for the call: back here the frame has none left, and the
  // editor has been removed.
  EXPECT_EQ(h.frame.references(), 0);
  EXPECT_EQ(h.trace.grep("editor Remove").size(), 1u);
}

// A tick holds its timer for the call: the host drops its registration
// and the view from inside the tick, and the plug-in still holds the
// timer it is running (its own reference and the tick's) until it returns.
TEST(PlugViewReentry, ATickHoldsItsTimerForTheCall) {
  Hosted h;
  ASSERT_EQ(h.attach(), kResultOk);
  ASSERT_EQ(h.loop.registered(), 1u);
  // Arranges an edit for the next tick, which gives the host a callback to act from while the
  // timer is running.
  ASSERT_EQ(h.key('g', 0, 500), kResultOk);
  ITimerHandler* running = nullptr;
  // Notes which timer the loop is firing, without taking a reference, so that the count read later
  // is not raised by the test.
  h.loop.onTick = [&](ITimerHandler* t) { running = t; };
  uint32_t heldByPlugin = 0;
  h.handler.onPerformEdit = [&] {
    h.loop.releaseAll();  // the host closes its loop
    h.releaseView();
    // Release returns the remaining count, so adding a reference and dropping it again reads the
    // count without changing it.
    running->vtbl->addRef(running);
    heldByPlugin = running->vtbl->release(running);
  };
  h.loop.tick();
  EXPECT_EQ(heldByPlugin, 2u) << "the timer's own reference and the tick's";
  EXPECT_EQ(h.trace.grep("editor TickEdit -> ok").size(), 1u);
  EXPECT_EQ(h.trace.grep("editor Remove").size(), 1u);
}

// The host's run loop refuses the timer: the editor hears the refusal (the
// main run loop, tried next, does not exist on Linux) and nothing is held.
TEST(PlugViewReentry, ARunLoopThatRefusesTheTimer) {
  Hosted h;
  // The refusal is set before attach, since that is when the editor asks for its timer.
  h.loop.refuse = true;
  EXPECT_EQ(h.attach(), kResultOk) << "the headless editor goes on without its timer";
  std::vector<std::string> outcome = h.trace.grep("editor StartTimer");
  ASSERT_EQ(outcome.size(), 1u);
  if (kMainLoopTimer) {
    EXPECT_EQ(outcome[0], "editor StartTimer -> ok") << "the module's own timer took over";
  } else {
    EXPECT_EQ(outcome[0].rfind("editor StartTimer -> not implemented: uitimer: ", 0), 0u) << outcome[0];
  }
  EXPECT_EQ(h.loop.registered(), 0u);
  EXPECT_EQ(h.loop.references(), 0) << "the refused timer let go of the run loop";
}

// The host's last view release on another thread while the UI thread ticks
// (a tick holds what it uses; the release waits for nothing): rounds of
// ticks racing one release each, for ASan and TSan.
TEST(PlugViewReentry, ALastReleaseOnAnotherThreadWhileTheUIThreadTicks) {
  // Each round sets up a new editor and races a single release against its ticks; repeating it
  // gives different interleavings a chance to occur.
  for (int round = 0; round < 40; ++round) {
    Hosted h;
    h.loop.keepRemoved = true;  // the loop may still fire a timer the release stopped
    ASSERT_EQ(h.attach(), kResultOk);
    ASSERT_EQ(h.key('t', 1, 0), kResultOk);  // a second timer
    // The next tick will also call the host with an edit, so the release may land inside a
    // callback as well as between ticks.
    ASSERT_EQ(h.key('g', 0, 300), kResultOk);
    // In odd rounds the view holds the last reference to the component, so the other thread's
    // release may bring down the component too.
    if (round % 2) h.releaseComponent();
    std::atomic<bool> go{false};
    // Moves the host's reference to the local pointer for the other thread to release; the
    // destructor then finds null and does not release it twice.
    IPlugView* v = std::exchange(h.view, nullptr);
    std::thread host([&] {
      while (!go.load()) std::this_thread::yield();
      // Waits between 0 and 6 yields depending on the round, which shifts the release to different
      // points among the ticks.
      for (int i = 0; i < round % 7; ++i) std::this_thread::yield();
      v->vtbl->release(v);
    });
    go.store(true);
    for (int i = 0; i < 200; ++i) h.loop.tick();
    host.join();
    // One more tick once the release is certain to have returned: a timer the loop still fires
    // must do nothing and must not lead to a second removal.
    h.loop.tick();
    EXPECT_EQ(h.trace.grep("editor Remove").size(), 1u);
    EXPECT_EQ(h.loop.registered(), 0u);
  }
}

}  // namespace
