// The plug-view bridge's fallback to the main run loop, over the stand-in
// run-loop library: a frame without IRunLoop, an interval rounded up to
// whole milliseconds, ticks reaching the editor, and removal stopping the
// timer once. Then, with a host run loop, what no host can time exactly: a
// tick already past the host's timer when the timer stops, and the thread
// the editor's teardown runs on. The editor here is in-process, so the test
// holds its context and the bridge's timer table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "fake_run_loop.h"
#include "framework/plugin/capabilities.h"
#include "framework/plugin/class_table.h"
#include "framework/plugin/editor.h"
#include "hostlib/plug_frame.h"
#include "hostlib/run_loop.h"
#include "vst3/component/editor_view_bridge.h"
#include "vst3/bridge/instance.h"
#include "product/product.h"
#include "ui/uitimer/uitimer.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/iids.h"
#include "vst3/abi/plug_view.h"
#include "vst3/errors.h"

using namespace corvex;
using namespace std::chrono_literals;

namespace {

struct editorState {
  plugin::EditorContext* context = nullptr;
  int ticks = 0;
  plugin::EditorContext::CancelTimer cancel;
  std::function<void()> duringTick;  // runs inside each tick when set
  std::thread::id removedOn, destroyedOn;
  std::optional<plugin::EditorSize> constrainTo;  // ConstrainSize's answer, else the wanted size
};
editorState editor;

class tickingEditor final : public plugin::EditorView, public plugin::ResizableEditor {
 public:
  explicit tickingEditor(plugin::EditorContext& context) { editor.context = &context; }
  ~tickingEditor() override {
    editor.context = nullptr;
    editor.destroyedOn = std::this_thread::get_id();
  }
  Error Attach(const plugin::EditorPlatform&, void*) override {
    auto started = editor.context->StartTimer(1500us, [] {
      ++editor.ticks;
      if (editor.duringTick) editor.duringTick();
    });
    editor.cancel = started.cancel;
    return started.err;
  }
  plugin::EditorSize InitialSize() override { return {100, 100}; }
  void Remove() override { editor.removedOn = std::this_thread::get_id(); }
  plugin::EditorSize ConstrainSize(plugin::EditorSize wanted) override { return editor.constrainTo.value_or(wanted); }
  Error Resize(plugin::EditorSize) override { return Error(); }
  bool SupportsPlatform(const plugin::EditorPlatform&) override { return true; }
};

struct editorProcessor final : plugin::Processor, plugin::EditorProvider {
  bus::Configuration* GetBuses() override { return nullptr; }
  int32_t GetLatencySamples() override { return 0; }
  param::Registry* GetParameters() override { return nullptr; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double, int32_t) override { return Error(); }
  void ProcessAudio(process::Context&) override {}
  Error SetActive(bool) override { return Error(); }
  std::unique_ptr<plugin::EditorView> CreateEditor(plugin::EditorContext& context) override {
    return std::make_unique<tickingEditor>(context);
  }
};

struct editorPlugin final : plugin::Plugin {
  std::unique_ptr<plugin::Processor> CreateProcessor() override { return std::make_unique<editorProcessor>(); }
  plugin::Info GetInfo() override { return {"org.corvex.tests.fallback", "Fallback", "1", "V", "Fx"}; }
};

uitimer::Loader standIn() {
  uitimer::Loader l = uitimer::SystemLoader();
  l.open = [](const std::string&, void** lib) -> Error {
    *lib = dlopen(FAKE_RUN_LOOP, RTLD_NOW | RTLD_GLOBAL);
    return *lib ? Error() : Error::New("stand-in not found");
  };
  return l;
}

}  // namespace

void corvexProductStartup() {
  product::Product p{"Fallback tests", {"Vendor", "", ""}, {}};
  p.Plugins = {std::make_shared<editorPlugin>()};
  p.MustRegister();
}

namespace {

TEST(ViewFallback, WithoutAHostRunLoopTheMainRunLoopTicks) {
  FakeRunLoopState& fake = *fakeRunLoopState();
  fake.now = 50;
  uitimer::ResetForTesting(standIn());
  void* component = bridge::createInstance(plugin::loadClassTable()->at(0));
  ASSERT_NE(component, nullptr);
  void* face = nullptr;
  ASSERT_EQ(::vst3::queryInterface(component, ::vst3::kIEditControllerIID, &face), ::vst3::kResultOk);
  auto* controller = static_cast<::vst3::IEditController*>(face);
  ::vst3::IPlugView* view = controller->vtbl->createView(controller, "editor");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(editor.context, nullptr);
  EXPECT_TRUE(corvex::vst3::IsKind(editor.context->StartTimer(1ms, [] {}).err, corvex::vst3::ErrNotImplemented))
      << "no timer before the attach";

  hostlib::PlugFrame frame;  // offers no IRunLoop
  view->vtbl->setFrame(view, frame.face());
  int parent = 0;
  ASSERT_EQ(view->vtbl->attached(view, &parent, "Any"), ::vst3::kResultOk);
  ASSERT_EQ(fake.timers.size(), 1u);
  EXPECT_EQ(fake.timers[0].interval, 0.002) << "1.5 ms rounded up to whole milliseconds";
  EXPECT_EQ(fake.timers[0].fireDate, 50.002);
  fakeRunLoopAdvance(0.0045);
  EXPECT_EQ(editor.ticks, 2);

  EXPECT_EQ(view->vtbl->removed(view), ::vst3::kResultOk);
  EXPECT_EQ(fake.timers[0].invalidated, 1);
  EXPECT_EQ(fake.timers[0].released, 1);
  editor.cancel();  // after the removal: nothing more
  EXPECT_EQ(fake.timers[0].invalidated, 1);
  fakeRunLoopAdvance(0.01);
  EXPECT_EQ(editor.ticks, 2);

  EXPECT_EQ(view->vtbl->release(view), 0u);
  EXPECT_EQ(frame.references(), 0);
  ::vst3::release(controller);
  EXPECT_EQ(::vst3::release(component), 0u);
}

// A view on the host run loop `loop`, attached on this thread, its timer
// ticked once.
struct hostedView {
  explicit hostedView(hostlib::RunLoop& loop) : frame(&loop) {
    editor = editorState();
    component = bridge::createInstance(plugin::loadClassTable()->at(0));
    void* face = nullptr;
    EXPECT_EQ(::vst3::queryInterface(component, ::vst3::kIEditControllerIID, &face), ::vst3::kResultOk);
    controller = static_cast<::vst3::IEditController*>(face);
    view = controller->vtbl->createView(controller, "editor");
    view->vtbl->setFrame(view, frame.face());
    int parent = 0;
    EXPECT_EQ(view->vtbl->attached(view, &parent, "Any"), ::vst3::kResultOk);
    loop.advance(2);
    EXPECT_EQ(editor.ticks, 1);
  }
  ~hostedView() {
    if (view) view->vtbl->release(view);
    ::vst3::release(controller);
    EXPECT_EQ(::vst3::release(component), 0u);
  }
  void* component = nullptr;
  ::vst3::IEditController* controller = nullptr;
  ::vst3::IPlugView* view = nullptr;
  hostlib::PlugFrame frame;
};

// A tick the host delivered just before the timer stopped (off the UI
// thread, say) may reach the bridge after it: it never reaches the editor,
// whether removal or the editor's own cancel stopped the timer.
TEST(ViewTimers, ATickInFlightWhenItsTimerStopsNeverReachesTheEditor) {
  for (bool removal : {true, false}) {
    SCOPED_TRACE(removal ? "removed" : "cancelled");
    // Timer callback handles count up: the next one is known.
    const uint64_t before = bridge::registerTimerCallback([] {});
    bridge::unregisterTimerCallback(before);
    hostlib::RunLoop loop;
    hostedView h(loop);
    auto inFlight = bridge::lookupTimerCallback(before + 1);
    ASSERT_NE(inFlight, nullptr);
    if (removal) {
      EXPECT_EQ(h.view->vtbl->removed(h.view), ::vst3::kResultOk);
    } else {
      editor.cancel();
    }
    EXPECT_EQ(loop.timerCount(), 0u);
    (*inFlight)();
    EXPECT_EQ(editor.ticks, 1) << "the tick stopped at the bridge";
  }
}

// The editor's teardown (removal, timers, destruction) runs on the thread
// that makes the host's last release, or on the one that ends the last
// call still in progress then; never beside another call of the editor.
TEST(ViewTimers, TheTeardownRunsOnTheThreadThatEndsTheViewsLastUse) {
  {
    SCOPED_TRACE("released on a worker, nothing in progress");
    hostlib::RunLoop loop;
    hostedView h(loop);
    std::thread::id worker;
    std::thread([&] {
      worker = std::this_thread::get_id();
      EXPECT_EQ(h.view->vtbl->release(h.view), 0u);
    }).join();
    h.view = nullptr;
    EXPECT_EQ(editor.removedOn, worker);
    EXPECT_EQ(editor.destroyedOn, worker);
    EXPECT_EQ(loop.timerCount(), 0u);
  }
  {
    SCOPED_TRACE("released on a worker while the UI thread ticks");
    hostlib::RunLoop loop;
    hostedView h(loop);
    editor.duringTick = [&] {
      editor.duringTick = nullptr;
      std::thread([&] { h.view->vtbl->release(h.view); }).join();
      EXPECT_EQ(editor.destroyedOn, std::thread::id()) << "the tick still runs";
    };
    loop.advance(2);
    h.view = nullptr;
    EXPECT_EQ(editor.ticks, 2);
    EXPECT_EQ(editor.removedOn, std::this_thread::get_id());
    EXPECT_EQ(editor.destroyedOn, std::this_thread::get_id());
    EXPECT_EQ(loop.timerCount(), 0u);
  }
}

// An editor's answer to a size constraint is used only when both sides
// are at least 1.
TEST(ViewSizes, AConstraintAnswerBelowOnePixelIsRefused) {
  hostlib::RunLoop loop;
  hostedView h(loop);
  const struct {
    plugin::EditorSize answer;
    ::vst3::tresult result;
  } rows[] = {{{0, 50}, ::vst3::kResultFalse},
              {{50, 0}, ::vst3::kResultFalse},
              {{-3, 50}, ::vst3::kResultFalse},
              {{1, 1}, ::vst3::kResultOk}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.answer.Width << "x" << row.answer.Height);
    editor.constrainTo = row.answer;
    ::vst3::ViewRect rect{10, 20, 310, 220};
    EXPECT_EQ(h.view->vtbl->checkSizeConstraint(h.view, &rect), row.result);
    if (row.result == ::vst3::kResultOk) {
      EXPECT_EQ(rect.right, 11);
      EXPECT_EQ(rect.bottom, 21);
    } else {
      EXPECT_EQ(rect.right, 310) << "a refused answer leaves the rectangle";
    }
  }
}

}  // namespace
