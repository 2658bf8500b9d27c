// A host's IPlugFrame, optionally offering a RunLoop through queryInterface
// (as Linux hosts do). resizeView behaves as a host's: it calls the view's
// onSize with the new rectangle from inside the call, then answers.
//
//   hostlib::PlugFrame frame;             // no IRunLoop
//   view->vtbl->setFrame(view, frame.face());
//   ... the editor asks for 300 x 200: the view's onSize(0, 0, 300, 200) runs
//   frame.resizeRequests() == {{0, 0, 300, 200}}
//
// refuseResize() makes resizeView answer kResultFalse without calling onSize.
// Reference counts are only counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "vst3/abi/plug_view.h"

namespace corvex::hostlib {

class RunLoop;

class PlugFrame {
 public:
  explicit PlugFrame(RunLoop* loop = nullptr);
  PlugFrame(const PlugFrame&) = delete;
  PlugFrame& operator=(const PlugFrame&) = delete;

  ::vst3::IPlugFrame* face() { return &face_.face; }
  int32_t references() const { return references_.load(); }

  void refuseResize() { refuse_ = true; }
  std::vector<::vst3::ViewRect> resizeRequests() const { return requests_; }
  ::vst3::tresult lastOnSizeResult() const { return lastOnSize_; }

 private:
  struct Face {
    ::vst3::IPlugFrame face;
    PlugFrame* owner;
  };
  static PlugFrame* of(void* self);
  static ::vst3::tresult query(void* self, const uint8_t* iid, void** out);
  static uint32_t addRef(void* self);
  static uint32_t release(void* self);
  static ::vst3::tresult resizeView(void* self, ::vst3::IPlugView* view, ::vst3::ViewRect* rect);

  Face face_;
  RunLoop* loop_;
  std::atomic<int32_t> references_{0};
  bool refuse_ = false;
  std::vector<::vst3::ViewRect> requests_;  // UI thread only
  ::vst3::tresult lastOnSize_ = ::vst3::kResultOk;
};

}  // namespace corvex::hostlib
