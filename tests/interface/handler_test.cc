// The host's component handler: one held reference, released on replacement
// and on the final release, and the latency notification through it.
#include "hostlib/component_handler.h"
#include "instance_fixture.h"

namespace {

using namespace vst3;
using corvex::hostlib::ComponentHandler;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;
using corvex::testing::ScopedEnv;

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

}  // namespace
