// editorViewBridge: the framework side of one plug view (an editor shown by
// the host), reached from the view entries through a view handle of its
// own.
//
// Everything here runs on the host's UI thread and takes no lock of its
// own; the handle tables (views and host-timer callbacks) are the only
// shared structures, since host timers may tick on another thread.
//
// Lifetime: a host may drop its last view reference from inside any call
// the editor makes to it, and from any thread. Every view entry and every
// tick is a call (enter/leave); the last release only marks the view
// released, and the teardown (removal, timers, the view object) runs when
// no call is in progress, on the thread that ends the last one (the editor
// contract states this rule for editors). Nobody waits. The bridge holds the component's wrapper, so the processor the
// editor uses lives as long as the editor.
//
// Attachment: detached -> attaching (the editor's Attach runs) -> attached
// -> removing (its Remove runs) -> detached; a failed attach goes back to
// detached. Input reaches the editor only while attached; timers start only
// while attaching or attached and are all stopped by removal and by a
// failed attach.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

#include "framework/plugin/editor.h"
#include "vst3/abi/plug_view.h"

namespace corvex::bridge {

class componentImpl;
struct componentWrapper;

enum editorAttachment : uint8_t {
  attachDetached = 0,
  attachAttaching = 1,
  attachAttached = 2,
  attachRemoving = 3,
};

struct editorTimer {
  std::function<void()> stop;
  // Cleared before `stop` runs: a tick already past the host's timer but
  // not yet at the editor checks it inside its view call (ticks may come on
  // another thread than the removal).
  std::shared_ptr<std::atomic<bool>> running;
  void halt() {
    running->store(false, std::memory_order_release);
    stop();
  }
};

struct editorViewBridge : std::enable_shared_from_this<editorViewBridge> {
  ~editorViewBridge();  // stops any timer still running

  // The instance, held for the editor's life: declared first, freed last.
  std::shared_ptr<componentWrapper> instance;
  // Given to the editor at creation; declared before it so they outlive it.
  std::unique_ptr<plugin::EditorParameters> parameters;
  std::unique_ptr<plugin::EditorContext> context;

  std::unique_ptr<plugin::EditorView> view;
  componentImpl* component = nullptr;  // instance's component
  void* native = nullptr;              // the interface layer's view object; null once torn down
  uint64_t handle = 0;                 // in the view table
  ::vst3::ViewRect rect{};             // left and top stay 0
  editorAttachment attachment = attachDetached;
  std::unique_ptr<std::unordered_set<std::shared_ptr<editorTimer>>> timers;  // made on first use

  // A call on the view: false once the view is released (the call then
  // does nothing). Each true enter is followed by one leave.
  bool enter();
  void leave();
  // The host's last reference went: tears down now, or when the last call
  // in progress leaves. [any thread]
  void release();
  bool released() const { return (calls.load(std::memory_order_acquire) & 1) != 0; }

  // Algorithms of the view calls; results are tresult values.
  ::vst3::tresult attach(void* parent, const char* type);
  bool remove();
  ::vst3::tresult resize(const ::vst3::ViewRect& host);
  ::vst3::tresult constrainSize(::vst3::ViewRect& host);
  ::vst3::tresult wheel(float distance);
  ::vst3::tresult key(char16_t character, int16_t code, int16_t modifiers, bool down);
  ::vst3::tresult focus(bool state);
  ::vst3::tresult scale(float factor);

  // The editor's context operations.
  Error requestResize(plugin::EditorSize size);
  plugin::EditorContext::TimerStart startTimer(std::chrono::nanoseconds interval,
                                               plugin::EditorContext::TimerCallback callback);
  void stopAllTimers();

 private:
  void teardown();
  // Calls in progress times two, plus one once released.
  std::atomic<uint64_t> calls{0};
};

// One call on a view, entered for the scope. [any thread]
class viewCall {
 public:
  explicit viewCall(editorViewBridge& view) : view_(view), entered_(view.enter()) {}
  ~viewCall() {
    if (entered_) view_.leave();
  }
  viewCall(const viewCall&) = delete;
  viewCall& operator=(const viewCall&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  editorViewBridge& view_;
  bool entered_;
};

// View handles: start at 1, never reused. [any thread]
uint64_t registerView(std::shared_ptr<editorViewBridge> view);
std::shared_ptr<editorViewBridge> lookupView(uint64_t handle);
void unregisterView(uint64_t handle);

// Host-timer callbacks, named by the handle the interface layer's timer
// object passes back on each tick. [any thread]
uint64_t registerTimerCallback(std::function<void()> callback);
std::shared_ptr<const std::function<void()>> lookupTimerCallback(uint64_t handle);
void unregisterTimerCallback(uint64_t handle);

}  // namespace corvex::bridge
