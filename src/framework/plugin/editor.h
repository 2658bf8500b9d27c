// The editor contract: what a processor's editor (EditorProvider) offers the
// plug-view bridge, and the context the bridge gives it.
//
// Scenario, as a host shows an editor:
//   createView("editor")   -> CreateEditor(context), InitialSize()
//   attached(parent, type) -> SupportsPlatform(type), Attach(type, parent);
//                             timers may be started from here on
//   onSize(rect)           -> Resize(size); the view's rectangle follows
//   removed()              -> every timer stopped, then Remove()
//   last release           -> removal if still attached, editor destroyed
// Every call comes on the host's UI thread, with one exception: the
// teardown of the last release (Remove() if still attached, the timers'
// stop, the destructor) runs on the thread that makes the host's last
// release of the view, or on the one that ends the last editor call still
// in progress then. Hosts release views on their UI thread; one that
// releases from a worker gets the teardown there, since the plug-in has no
// safe way back to the host's UI thread from an arbitrary thread. So
// Remove() and the destructor may touch only what the editor owns (its
// own windows and connections, not state that is current only on the UI
// thread). The teardown never runs beside another call of the editor: it
// starts once no call is in progress, and no call starts after it. A timer
// tick that arrives after its timer stopped (by removal or cancel) never
// reaches the editor, on whatever thread the host ticks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"

namespace corvex::plugin {

struct EditorSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

struct EditorKey {
  uint16_t Character = 0;
  int16_t Code = 0;
  int16_t Modifiers = 0;
};

// The host's platform type text, e.g. "X11EmbedWindowID" or "NSView".
using EditorPlatform = std::string;

// Required of every editor.
class EditorView {
 public:
  virtual ~EditorView() = default;
  // Embeds the editor in the host's native parent window.
  virtual Error Attach(const EditorPlatform& platform, void* parent) = 0;
  virtual EditorSize InitialSize() = 0;
  virtual void Remove() = 0;
  virtual Error Resize(EditorSize size) = 0;
  virtual bool SupportsPlatform(const EditorPlatform& platform) = 0;
};

// An editor the host may resize freely within its constraint.
class ResizableEditor {
 public:
  virtual ~ResizableEditor() = default;
  virtual EditorSize ConstrainSize(EditorSize wanted) = 0;
};

// An editor that follows the host's content scale.
class ScalableEditor {
 public:
  virtual ~ScalableEditor() = default;
  virtual Error SetScaleFactor(float factor) = 0;
};

// Keyboard, wheel and focus, delivered only while attached.
class EditorInput {
 public:
  virtual ~EditorInput() = default;
  virtual void OnFocus(bool focused) = 0;
  virtual bool OnKey(EditorKey key, bool down) = 0;  // true: handled
  virtual bool OnWheel(float distance) = 0;           // true: handled
};

// Edit gestures on the instance's parameters. Each operation tells the host
// (its component handler) after the value is stored.
class EditorParameters {
 public:
  virtual ~EditorParameters() = default;
  // The host's beginEdit; "not implemented" without a handler.
  virtual Error BeginEdit(uint32_t id) = 0;
  // Stores the value (limited to [0, 1]), runs the processor's controller
  // hook, then the host's performEdit. An unregistered ID or a value that
  // is not finite changes nothing and gives "invalid argument".
  virtual Error PerformEdit(uint32_t id, double normalized) = 0;
  virtual Error EndEdit(uint32_t id) = 0;
  // The stored normalized value; 0 for an unregistered ID.
  virtual double Normalized(uint32_t id) = 0;
};

// Given to CreateEditor; valid for the editor's whole life.
class EditorContext {
 public:
  using TimerCallback = std::function<void()>;
  using CancelTimer = std::function<void()>;  // safe to call more than once
  struct TimerStart {
    CancelTimer cancel;
    Error err;
  };

  EditorContext(EditorParameters& parameters, std::function<Error(EditorSize)> resize,
                std::function<TimerStart(std::chrono::nanoseconds, TimerCallback)> startTimer,
                std::function<Error()> markDirty)
      : Parameters(parameters),
        resize_(std::move(resize)),
        startTimer_(std::move(startTimer)),
        markDirty_(std::move(markDirty)) {}

  EditorParameters& Parameters;

  // Asks the host to resize the view; the new size arrives as Resize.
  Error RequestResize(EditorSize size) { return resize_(size); }
  // A periodic callback on the UI thread, while the view is attaching or
  // attached; the interval is rounded up to whole milliseconds.
  TimerStart StartTimer(std::chrono::nanoseconds interval, TimerCallback callback) {
    return startTimer_(interval, std::move(callback));
  }
  // Tells the host the editor's own state changed (IComponentHandler2).
  Error MarkDirty() { return markDirty_(); }

 private:
  std::function<Error(EditorSize)> resize_;
  std::function<TimerStart(std::chrono::nanoseconds, TimerCallback)> startTimer_;
  std::function<Error()> markDirty_;
};

}  // namespace corvex::plugin
