// The host's component handler: one held reference, released on replacement
// and on the final release, and the latency notification through it.
#include "hostlib/component_handler.h"
#include "instance_fixture.h"
#include "reentrant_host.h"

namespace {

using namespace vst3;
using corvex::hostlib::ComponentHandler;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;
using corvex::testing::ReentrantHandler;
using corvex::testing::ScopedEnv;
using corvex::testing::TraceFile;

TEST(ComponentHandler, TheComponentHoldsExactlyOneReference) {
  BundleFixture bundle(COILWARM_BUNDLE);
  Faces f = bundle.create(bundle.classNamed("Coilwarm (Retained x64)"));
  ComponentHandler first, second;
  IEditController* c = f.controller;
  EXPECT_EQ(c->vtbl->setComponentHandler(c, first.face()), kResultOk);
  EXPECT_EQ(c->vtbl->setComponentHandler(c, first.face()), kResultOk);
  EXPECT_EQ(first.references(), 1) << "the same handler twice: still one reference";
  EXPECT_EQ(c->vtbl->setComponentHandler(c, second.face()), kResultOk);
  EXPECT_EQ(first.references(), 0) << "a replaced handler is released";
  EXPECT_EQ(second.references(), 1);
  EXPECT_EQ(c->vtbl->setComponentHandler(c, nullptr), kResultOk);
  EXPECT_EQ(second.references(), 0);
  EXPECT_EQ(c->vtbl->setComponentHandler(c, second.face()), kResultOk);
  EXPECT_EQ(BundleFixture::release(f), 0u);
  EXPECT_EQ(second.references(), 0) << "the final release drops the held handler";
}

TEST(ComponentHandler, ALatencyChangeRestartsTheComponent) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  ScopedEnv notify("CORVEX_TESTPLUG_NOTIFY", "SetActive");
  Faces f = bundle.create(bundle.classNamed("Testplug Scripted"));
  EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk) << "no handler yet: nothing to tell";
  ComponentHandler handler;
  ASSERT_EQ(f.controller->vtbl->setComponentHandler(f.controller, handler.face()), kResultOk);
  EXPECT_EQ(f.c()->vtbl->setActive(f.component, 0), kResultOk);
  EXPECT_EQ(handler.restarts(), std::vector<int32_t>{kLatencyChanged});
  EXPECT_EQ(handler.references(), 1) << "the notification's own reference is returned";
  BundleFixture::release(f);
  EXPECT_EQ(handler.references(), 0);
}

// The final release terminates first and drops the handler after: a
// processor that announces a latency change from Terminate still reaches it.
TEST(ComponentHandler, TheFinalReleaseDropsTheHandlerAfterTerminate) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  ScopedEnv notify("CORVEX_TESTPLUG_NOTIFY", "Terminate");
  Faces f = bundle.create(bundle.classNamed("Testplug Scripted"));
  ComponentHandler handler;
  ASSERT_EQ(f.controller->vtbl->setComponentHandler(f.controller, handler.face()), kResultOk);
  EXPECT_EQ(BundleFixture::release(f), 0u);
  EXPECT_EQ(handler.restarts(), std::vector<int32_t>{kLatencyChanged});
  EXPECT_EQ(handler.references(), 0);
}

// setComponentHandler is traced with whether a handler was given.
TEST(ComponentHandler, SetComponentHandlerIsTraced) {
  BundleFixture bundle(TESTPLUG_BUNDLE);
  TraceFile trace;
  Faces f = bundle.create(bundle.classNamed("Testplug Scripted"));
  ComponentHandler handler;
  ASSERT_EQ(f.controller->vtbl->setComponentHandler(f.controller, handler.face()), kResultOk);
  ASSERT_EQ(f.controller->vtbl->setComponentHandler(f.controller, nullptr), kResultOk);
  EXPECT_EQ(trace.grep("host IEditController.setComponentHandler"),
            (std::vector<std::string>{"host IEditController.setComponentHandler 1 0 0 0",
                                      "host IEditController.setComponentHandler 0 0 0 0"}));
  BundleFixture::release(f);
}

// A host answers the plug-in's notifications by calling straight back in.
// None of these may deadlock (a hang fails the test by its time limit) or
// leave the handler released while the plug-in still uses it.
TEST(ComponentHandlerReentry, TheHostCallsBackFromInsideItsAnswers) {
  struct Case {
    const char* name;
    const char* className;
    const char* notify;  // CORVEX_TESTPLUG_NOTIFY
    // Arms the handler, then makes the plug-in call it; `f` is the instance.
    void (*run)(ReentrantHandler& h, Faces& f);
    std::vector<int32_t> restarts;
  } cases[] = {
      // A processor that announces a latency change from SetActive; the host
      // deactivates and reactivates to pick the new latency up.
      {"restartComponent calls setActive", "Testplug Scripted", "SetActive",
       [](ReentrantHandler& h, Faces& f) {
         int depth = 0;
         h.onRestart = [&](int32_t) {
           if (depth++ > 0) return;  // once: the processor announces again on every setActive
           EXPECT_EQ(f.c()->vtbl->setActive(f.component, 0), kResultOk);
           EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
         };
         EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
         h.onRestart = nullptr;
       },
       {kLatencyChanged, kLatencyChanged, kLatencyChanged}},
      {"restartComponent from setupProcessing calls setActive", "Testplug Scripted", "Initialize",
       [](ReentrantHandler& h, Faces& f) {
         h.onRestart = [&](int32_t) { EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk); };
         ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
         EXPECT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
         h.onRestart = nullptr;
       },
       {kLatencyChanged}},
      // Calling under the lock, or without holding the handler, fails here:
      // the host drops the handler from inside its own answer.
      {"restartComponent replaces the handler", "Testplug Scripted", "SetActive",
       [](ReentrantHandler& h, Faces& f) {
         h.onRestart = [&](int32_t) {
           EXPECT_EQ(f.controller->vtbl->setComponentHandler(f.controller, nullptr), kResultOk);
           EXPECT_EQ(h.references(), 1) << "the notification holds the handler for its call";
         };
         EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
         EXPECT_EQ(h.references(), 0);
       },
       {kLatencyChanged}},
      {"restartComponent sets a parameter", "Testplug Scripted", "SetActive",
       [](ReentrantHandler& h, Faces& f) {
         h.onRestart = [&](int32_t) {
           EXPECT_EQ(f.controller->vtbl->setParamNormalized(f.controller, 0, 0.75), kResultOk);
         };
         EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
         EXPECT_EQ(f.controller->vtbl->getParamNormalized(f.controller, 0), 0.75);
       },
       {kLatencyChanged}},
      // A replaced handler's last release runs host code that comes back in:
      // released under the lock, this deadlocks.
      {"the replaced handler's release sets the handler again", "Coilwarm (Retained x64)", "",
       [](ReentrantHandler& h, Faces& f) {
         h.onRelease = [&](uint32_t left) {
           if (left != 0) return;
           h.onRelease = nullptr;
           EXPECT_EQ(f.controller->vtbl->setComponentHandler(f.controller, nullptr), kResultOk);
         };
         EXPECT_EQ(f.controller->vtbl->setComponentHandler(f.controller, nullptr), kResultOk);
       },
       {}},
      {"the replaced handler's release sets a parameter", "Coilwarm (Retained x64)", "",
       [](ReentrantHandler& h, Faces& f) {
         h.onRelease = [&](uint32_t left) {
           if (left == 0) {
             EXPECT_EQ(f.controller->vtbl->setParamNormalized(f.controller, 0, 0.25), kResultOk);
           }
         };
         ComponentHandler other;
         EXPECT_EQ(f.controller->vtbl->setComponentHandler(f.controller, other.face()), kResultOk);
         h.onRelease = nullptr;
         EXPECT_EQ(f.controller->vtbl->getParamNormalized(f.controller, 0), 0.25);
         EXPECT_EQ(f.controller->vtbl->setComponentHandler(f.controller, nullptr), kResultOk);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReentrantHandler handler;  // outlives the instance
    BundleFixture bundle(c.className[0] == 'C' ? COILWARM_BUNDLE : TESTPLUG_BUNDLE);
    ScopedEnv notify("CORVEX_TESTPLUG_NOTIFY", c.notify);
    Faces f = bundle.create(bundle.classNamed(c.className));
    ASSERT_EQ(f.controller->vtbl->setComponentHandler(f.controller, handler.face()), kResultOk);
    c.run(handler, f);
    EXPECT_EQ(handler.restarts(), c.restarts);
    EXPECT_EQ(BundleFixture::release(f), 0u);
    EXPECT_EQ(handler.references(), 0);
  }
}

}  // namespace
