/*
 * Answers resizeView and interface queries for one frame. A resize request is recorded, then
 * refused or passed straight to the view's onSize, whose result is kept for lastOnSizeResult. A
 * RunLoop, when given, is reached through query.
 */
#include "hostlib/plug_frame.h"

#include "hostlib/run_loop.h"
#include "vst3/abi/iids.h"

namespace corvex::hostlib {

PlugFrame::PlugFrame(RunLoop* loop) : loop_(loop) {
  static const ::vst3::IPlugFrameVtbl vtbl = {query, addRef, release, resizeView};
  face_ = {{&vtbl}, this};
}

PlugFrame* PlugFrame::of(void* self) { return static_cast<Face*>(self)->owner; }

::vst3::tresult PlugFrame::query(void* self, const uint8_t* iid, void** out) {
  if (out == nullptr) return ::vst3::kInvalidArgument;
  *out = nullptr;
  PlugFrame* frame = of(self);
  if (::vst3::kFUnknownIID.matches(iid) || ::vst3::kIPlugFrameIID.matches(iid)) {
    *out = self;
    addRef(self);
    return ::vst3::kResultOk;
  }
  if (frame->loop_ != nullptr && ::vst3::kIRunLoopIID.matches(iid)) {
    // Passed on to the run loop's own face; this frame's count is not touched.
    return ::vst3::queryInterface(frame->loop_->face(), ::vst3::kIRunLoopIID, out);
  }
  return ::vst3::kNoInterface;
}
// The stored count starts at 0 and the +1 stands for the owner: the first addRef answers 2, its
// release 1.
uint32_t PlugFrame::addRef(void* self) { return static_cast<uint32_t>(++of(self)->references_ + 1); }
uint32_t PlugFrame::release(void* self) { return static_cast<uint32_t>(--of(self)->references_ + 1); }

::vst3::tresult PlugFrame::resizeView(void* self, ::vst3::IPlugView* view, ::vst3::ViewRect* rect) {
  PlugFrame* frame = of(self);
  if (view == nullptr || rect == nullptr) return ::vst3::kInvalidArgument;
  // Recorded before the refusal test, so refused requests are listed too.
  frame->requests_.push_back(*rect);
  if (frame->refuse_) return ::vst3::kResultFalse;
  ::vst3::ViewRect granted = *rect;
  frame->lastOnSize_ = view->vtbl->onSize(view, &granted);
  return ::vst3::kResultOk;
}

}  // namespace corvex::hostlib
