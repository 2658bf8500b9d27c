// One instance of an editor class of the test bundle (CORVEX_TESTPLUG=editor)
// with its view, and the editor's trace.
#pragma once

#include <cmath>

#include "instance_fixture.h"
#include "vst3/abi/plug_view.h"

namespace corvex::testing {

struct EditorSession {
  explicit EditorSession(const char* className = "Testplug Editor") : bundle(TESTPLUG_BUNDLE) {
    f = bundle.create(bundle.classNamed(className));
    view = f.controller ? f.controller->vtbl->createView(f.controller, "editor") : nullptr;
  }
  ~EditorSession() {
    if (view) view->vtbl->release(view);
    if (f.component) BundleFixture::release(f);
  }

  vst3::tresult attach(const char* type = "TestplugHeadless") {
    static int parent;  // any non-null parent for the headless editor
    return view->vtbl->attached(view, &parent, type);
  }
  // A scripted key press (testplug_editor.h) and the editor's traced outcome.
  std::string key(char c, int16_t code = 0, int16_t modifiers = 0) {
    size_t before = trace.lines().size();
    EXPECT_EQ(view->vtbl->onKeyDown(view, static_cast<vst3::char16>(c), code, modifiers), vst3::kResultOk) << c;
    std::vector<std::string> lines = trace.lines();
    for (size_t i = lines.size(); i > before; --i) {
      const std::string& l = lines[i - 1];
      auto arrow = l.find(" -> ");
      if (l.rfind("editor ", 0) == 0 && arrow != std::string::npos) return l.substr(arrow + 4);
    }
    return "(no outcome)";
  }
  vst3::ViewRect size() const {
    vst3::ViewRect r{-1, -1, -1, -1};
    EXPECT_EQ(view->vtbl->getSize(view, &r), vst3::kResultOk);
    return r;
  }

  TraceFile trace;  // before the instance, whose processor opens it
  BundleFixture bundle;
  Faces f;
  vst3::IPlugView* view = nullptr;
};

// The orders in which a host may remove an attached view and release it and
// its component; each must leave no window, timer or reference behind.
enum class ViewStep { kRemove, kReleaseView, kReleaseComponent };
struct RemovalOrder {
  const char* name;
  std::vector<ViewStep> steps;
};
inline const std::vector<RemovalOrder> kRemovalOrders = {
    {"remove, release the view, release the component",
     {ViewStep::kRemove, ViewStep::kReleaseView, ViewStep::kReleaseComponent}},
    {"release the component, remove, release the view",
     {ViewStep::kReleaseComponent, ViewStep::kRemove, ViewStep::kReleaseView}},
    {"release the view while attached", {ViewStep::kReleaseView, ViewStep::kReleaseComponent}},
    {"release the component, then the view while attached", {ViewStep::kReleaseComponent, ViewStep::kReleaseView}},
};
inline void applyStep(EditorSession& s, ViewStep step) {
  switch (step) {
    case ViewStep::kRemove: EXPECT_EQ(s.view->vtbl->removed(s.view), vst3::kResultOk); break;
    case ViewStep::kReleaseView:
      s.view->vtbl->release(s.view);
      s.view = nullptr;
      break;
    case ViewStep::kReleaseComponent: BundleFixture::release(s.f); break;
  }
}

}  // namespace corvex::testing

namespace vst3 {
inline bool operator==(const ViewRect& a, const ViewRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const ViewRect& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace vst3
