// Host objects that call back into the plug-in from inside its calls, as real
// hosts do: a frame whose resizeView can release the view, a run loop whose
// registerTimer can release it and whose ticks can come after removal, and
// a component handler whose every answer can run host code first (release
// the view or the component, call setActive or setParamNormalized).
//
// Each object counts its references and checks them: a release below zero
// is a test failure. The objects live as long as the test keeps them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "vst3/abi/edit_controller.h"
#include "vst3/abi/iids.h"
#include "vst3/abi/plug_view.h"
#include "vst3/abi/run_loop.h"

namespace corvex::testing {

// Reference counting shared by the objects below.
class counted {
 public:
  int32_t references() const { return references_.load(); }

 protected:
  uint32_t addRef() { return static_cast<uint32_t>(++references_); }
  uint32_t release() {
    int32_t left = --references_;
    EXPECT_GE(left, 0) << "released more often than referenced";
    return static_cast<uint32_t>(left);
  }

 private:
  std::atomic<int32_t> references_{0};
};

// IRunLoop. registerTimer holds the handler (one reference) and runs
// `onRegister` before answering; unregisterTimer lets it go, or with
// `keepRemoved` keeps it and its reference so tick() still fires it, as a
// host with a tick already queued would. tick() calls each timer once,
// holding no reference of its own for the call. Thread-safe.
class ReentrantRunLoop : public counted {
 public:
  ReentrantRunLoop() {
    static const ::vst3::IRunLoopVtbl vtbl = {query, addRefFn, releaseFn, registerEvents, unregisterEvents,
                                              registerTimer, unregisterTimer};
    face_ = {{&vtbl}, this};
  }
  ~ReentrantRunLoop() { releaseAll(); }
  ::vst3::IRunLoop* face() { return &face_.face; }

  // Lets go of every handler held; call before the module that made them
  // is unloaded.
  void releaseAll() {
    std::vector<::vst3::ITimerHandler*> held;
    {
      std::lock_guard lock(mu_);
      held.swap(removed_);
      held.insert(held.end(), timers_.begin(), timers_.end());
      timers_.clear();
    }
    for (auto* h : held) h->vtbl->release(h);
  }

  std::function<void(::vst3::ITimerHandler*)> onRegister;
  std::function<void(::vst3::ITimerHandler*)> onTick;  // before each onTimer
  bool refuse = false;  // registerTimer answers kResultFalse
  bool keepRemoved = false;

  void tick() {
    std::vector<::vst3::ITimerHandler*> due;
    {
      std::lock_guard lock(mu_);
      due = timers_;
      due.insert(due.end(), removed_.begin(), removed_.end());
    }
    for (auto* h : due) {
      if (onTick) onTick(h);
      h->vtbl->onTimer(h);
    }
  }
  size_t registered() const {
    std::lock_guard lock(mu_);
    return timers_.size();
  }

 private:
  struct Face {
    ::vst3::IRunLoop face;
    ReentrantRunLoop* owner;
  };
  static ReentrantRunLoop* of(void* self) { return static_cast<Face*>(self)->owner; }
  static ::vst3::tresult query(void* self, const uint8_t* iid, void** out) {
    *out = nullptr;
    if (!::vst3::kFUnknownIID.matches(iid) && !::vst3::kIRunLoopIID.matches(iid)) return ::vst3::kNoInterface;
    *out = self;
    of(self)->addRef();
    return ::vst3::kResultOk;
  }
  static uint32_t addRefFn(void* self) { return of(self)->addRef(); }
  static uint32_t releaseFn(void* self) { return of(self)->release(); }
  static ::vst3::tresult registerEvents(void*, ::vst3::IEventHandler*, ::vst3::FileDescriptor) {
    return ::vst3::kNotImplemented;
  }
  static ::vst3::tresult unregisterEvents(void*, ::vst3::IEventHandler*) { return ::vst3::kNotImplemented; }
  static ::vst3::tresult registerTimer(void* self, ::vst3::ITimerHandler* handler, ::vst3::TimerInterval) {
    ReentrantRunLoop* loop = of(self);
    if (loop->refuse) return ::vst3::kResultFalse;
    handler->vtbl->addRef(handler);
    {
      std::lock_guard lock(loop->mu_);
      loop->timers_.push_back(handler);
    }
    if (loop->onRegister) loop->onRegister(handler);
    return ::vst3::kResultOk;
  }
  static ::vst3::tresult unregisterTimer(void* self, ::vst3::ITimerHandler* handler) {
    ReentrantRunLoop* loop = of(self);
    {
      std::lock_guard lock(loop->mu_);
      auto& t = loop->timers_;
      auto it = std::find(t.begin(), t.end(), handler);
      if (it == t.end()) return ::vst3::kInvalidArgument;
      t.erase(it);
      if (loop->keepRemoved) {
        loop->removed_.push_back(handler);
        return ::vst3::kResultOk;
      }
    }
    handler->vtbl->release(handler);
    return ::vst3::kResultOk;
  }

  Face face_;
  mutable std::mutex mu_;
  std::vector<::vst3::ITimerHandler*> timers_, removed_;
};

// IPlugFrame offering `loop` (when given) through queryInterface.
// resizeView runs `onResize` (default: the view's onSize with the rectangle,
// as a host does) and answers with its result.
class ReentrantFrame : public counted {
 public:
  explicit ReentrantFrame(ReentrantRunLoop* loop = nullptr) : loop_(loop) {
    static const ::vst3::IPlugFrameVtbl vtbl = {query, addRefFn, releaseFn, resizeView};
    face_ = {{&vtbl}, this};
    onResize = [](::vst3::IPlugView* view, ::vst3::ViewRect* rect) { return view->vtbl->onSize(view, rect); };
  }
  ::vst3::IPlugFrame* face() { return &face_.face; }

  std::function<::vst3::tresult(::vst3::IPlugView*, ::vst3::ViewRect*)> onResize;

 private:
  struct Face {
    ::vst3::IPlugFrame face;
    ReentrantFrame* owner;
  };
  static ReentrantFrame* of(void* self) { return static_cast<Face*>(self)->owner; }
  static ::vst3::tresult query(void* self, const uint8_t* iid, void** out) {
    *out = nullptr;
    ReentrantFrame* frame = of(self);
    if (::vst3::kFUnknownIID.matches(iid) || ::vst3::kIPlugFrameIID.matches(iid)) {
      *out = self;
      frame->addRef();
      return ::vst3::kResultOk;
    }
    if (frame->loop_ != nullptr && ::vst3::kIRunLoopIID.matches(iid)) {
      return frame->loop_->face()->vtbl->queryInterface(frame->loop_->face(), iid, out);
    }
    return ::vst3::kNoInterface;
  }
  static uint32_t addRefFn(void* self) { return of(self)->addRef(); }
  static uint32_t releaseFn(void* self) { return of(self)->release(); }
  static ::vst3::tresult resizeView(void* self, ::vst3::IPlugView* view, ::vst3::ViewRect* rect) {
    return of(self)->onResize(view, rect);
  }

  Face face_;
  ReentrantRunLoop* loop_;
};

// IComponentHandler and IComponentHandler2. Each call runs its hook (if
// set) before answering kResultOk; `onRelease` runs after a release with
// the count left. restartComponent flags are recorded.
class ReentrantHandler : public counted {
 public:
  ReentrantHandler() {
    static const ::vst3::IComponentHandlerVtbl vtbl = {query, addRefFn, releaseFn, beginEdit, performEdit, endEdit,
                                                       restartComponent};
    static const ::vst3::IComponentHandler2Vtbl vtbl2 = {query2, addRef2, release2, setDirty, openEditor,
                                                         startGroup, finishGroup};
    face_ = {{&vtbl}, this};
    face2_ = {{&vtbl2}, this};
  }
  ::vst3::IComponentHandler* face() { return &face_.face; }

  std::function<void()> onBeginEdit, onPerformEdit, onEndEdit, onSetDirty;
  std::function<void(int32_t flags)> onRestart;
  std::function<void(uint32_t left)> onRelease;

  std::vector<int32_t> restarts() const {
    std::lock_guard lock(mu_);
    return restarts_;
  }

 private:
  template <class Vtbl>
  struct Face {
    Vtbl face;
    ReentrantHandler* owner;
  };
  using Face1 = Face<::vst3::IComponentHandler>;
  using Face2 = Face<::vst3::IComponentHandler2>;
  static ReentrantHandler* of(void* self) { return static_cast<Face1*>(self)->owner; }
  static ReentrantHandler* of2(void* self) { return static_cast<Face2*>(self)->owner; }
  static ::vst3::tresult queryOn(ReentrantHandler* h, const uint8_t* iid, void** out) {
    *out = nullptr;
    if (::vst3::kFUnknownIID.matches(iid) || ::vst3::kIComponentHandlerIID.matches(iid)) {
      *out = &h->face_;
    } else if (::vst3::kIComponentHandler2IID.matches(iid)) {
      *out = &h->face2_;
    } else {
      return ::vst3::kNoInterface;
    }
    h->addRef();
    return ::vst3::kResultOk;
  }
  static uint32_t releaseOn(ReentrantHandler* h) {
    uint32_t left = h->release();
    if (h->onRelease) h->onRelease(left);
    return left;
  }
  static ::vst3::tresult run(const std::function<void()>& hook) {
    if (hook) hook();
    return ::vst3::kResultOk;
  }
  static ::vst3::tresult query(void* self, const uint8_t* iid, void** out) { return queryOn(of(self), iid, out); }
  static uint32_t addRefFn(void* self) { return of(self)->addRef(); }
  static uint32_t releaseFn(void* self) { return releaseOn(of(self)); }
  static ::vst3::tresult beginEdit(void* self, ::vst3::ParamID) { return run(of(self)->onBeginEdit); }
  static ::vst3::tresult performEdit(void* self, ::vst3::ParamID, ::vst3::ParamValue) {
    return run(of(self)->onPerformEdit);
  }
  static ::vst3::tresult endEdit(void* self, ::vst3::ParamID) { return run(of(self)->onEndEdit); }
  static ::vst3::tresult restartComponent(void* self, int32_t flags) {
    ReentrantHandler* h = of(self);
    {
      std::lock_guard lock(h->mu_);
      h->restarts_.push_back(flags);
    }
    if (h->onRestart) h->onRestart(flags);
    return ::vst3::kResultOk;
  }
  static ::vst3::tresult query2(void* self, const uint8_t* iid, void** out) { return queryOn(of2(self), iid, out); }
  static uint32_t addRef2(void* self) { return of2(self)->addRef(); }
  static uint32_t release2(void* self) { return releaseOn(of2(self)); }
  static ::vst3::tresult setDirty(void* self, ::vst3::TBool) { return run(of2(self)->onSetDirty); }
  static ::vst3::tresult openEditor(void*, ::vst3::FIDString) { return ::vst3::kNotImplemented; }
  static ::vst3::tresult startGroup(void*) { return ::vst3::kNotImplemented; }
  static ::vst3::tresult finishGroup(void*) { return ::vst3::kNotImplemented; }

  Face1 face_;
  Face2 face2_;
  mutable std::mutex mu_;
  std::vector<int32_t> restarts_;
};

}  // namespace corvex::testing
