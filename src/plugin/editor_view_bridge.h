// editorViewBridge: the framework side of one plug view (an editor shown by
// the host), reached from the view entries through a view handle of its
// own.
//
// Everything here runs on the host's UI thread and takes no lock of its
// own; the handle tables (views and host-timer callbacks) are the only
// shared structures, since host timers may tick on another thread.
//
// Attachment: detached -> attaching (the editor's Attach runs) -> attached
// -> removing (its Remove runs) -> detached; a failed attach goes back to
// detached. Input reaches the editor only while attached; timers start only
// while attaching or attached and are all stopped by removal and by a
// failed attach.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

#include "framework/plugin/editor.h"
#include "vst3/abi/plug_view.h"

namespace corvex::bridge {

class componentImpl;

enum editorAttachment : uint8_t {
  attachDetached = 0,
  attachAttaching = 1,
  attachAttached = 2,
  attachRemoving = 3,
};

struct editorTimer {
  std::function<void()> stop;
};

struct editorViewBridge : std::enable_shared_from_this<editorViewBridge> {
  // Given to the editor at creation; declared first so they outlive it.
  std::unique_ptr<plugin::EditorParameters> parameters;
  std::unique_ptr<plugin::EditorContext> context;

  std::unique_ptr<plugin::EditorView> view;
  componentImpl* component = nullptr;  // kept alive by the view's reference on its component object
  void* native = nullptr;              // the interface layer's view object; null once destroyed
  ::vst3::ViewRect rect{};             // left and top stay 0
  editorAttachment attachment = attachDetached;
  std::unique_ptr<std::unordered_set<std::shared_ptr<editorTimer>>> timers;  // made on first use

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
