/*
 * Builds the processors of the "editor" product, which make no sound and exist for the views they
 * create, chosen by EditorKind. The processor owns the parameter registry and the trace file and
 * lends the trace to its views by reference, so it has to outlive them. The full view starts a
 * timer in Attach and from then on acts on ticks, pointer events and scripted key presses, each of
 * which can call back into the editor context. Calls and their outcomes go to the trace in the
 * order they happen.
 */
#include "testplug_editor.h"

#include <cstdlib>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "base/format.h"
#include "platform/files.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/plugin/capabilities.h"
#include "framework/plugin/editor.h"
#include "vst3/bridge/fault.h"
#include "native_window.h"

namespace testplug {

using corvex::Error;
using corvex::Sprintf;
namespace plugin = corvex::plugin;

namespace {

constexpr const char* kHeadless = "TestplugHeadless";
constexpr const char* kHeadlessFailing = "TestplugHeadlessFailing";
constexpr const char* kHeadlessFaulting = "TestplugHeadlessFaulting";
constexpr uint32_t kColour = 0x3366CC;

// Appends lines to the file named by CORVEX_TESTPLUG_TRACE. With the variable unset or empty fd_
// stays -1 and line() does nothing, so callers trace without asking first.
class traceFile {
 public:
  traceFile() {
    const char* path = std::getenv("CORVEX_TESTPLUG_TRACE");
    if (path && *path) fd_ = corvex::platform::OpenForAppend(path);
  }
  ~traceFile() {
    corvex::platform::CloseFile(fd_);
  }
  void line(const std::string& text) const {
    if (fd_ < 0) return;
    std::string l = text + "\n";
    (void)corvex::platform::WriteAll(fd_, l);
  }

 private:
  int fd_ = -1;
};

std::string outcome(const Error& err) { return err ? err.Message() : "ok"; }

// The plainest view: it accepts the headless platform alone, keeps the last size it was given and
// traces what it is told. fullEditor builds on it and reuses its size and its Resize.
class fixedEditor : public plugin::EditorView {
 public:
  fixedEditor(plugin::EditorContext& context, const traceFile& trace, plugin::EditorSize initial)
      : context_(context), trace_(trace), size_(initial) {}

  Error Attach(const plugin::EditorPlatform& platform, void*) override {
    trace_.line("editor Attach " + platform);
    return Error();
  }
  plugin::EditorSize InitialSize() override { return size_; }
  void Remove() override { trace_.line("editor Remove"); }
  Error Resize(plugin::EditorSize size) override {
    trace_.line(Sprintf("editor Resize %d %d", size.Width, size.Height));
    size_ = size;
    return Error();
  }
  bool SupportsPlatform(const plugin::EditorPlatform& platform) override { return platform == kHeadless; }

 protected:
  plugin::EditorContext& context_;
  const traceFile& trace_;
  plugin::EditorSize size_;
};

class fullEditor final : public fixedEditor,
                         public plugin::ResizableEditor,
                         public plugin::ScalableEditor,
                         public plugin::EditorInput {
 public:
  using fixedEditor::fixedEditor;
  // The timer callbacks hold this, so every timer is cancelled before the members they use go
  // away. That includes timers already cancelled by key 'c', as entries are not removed.
  ~fullEditor() override {
    for (auto& cancel : timers_) cancel();  // safe once the view has stopped them
  }

  bool SupportsPlatform(const plugin::EditorPlatform& platform) override {
#if CORVEX_TESTPLUG_NATIVE
    if (platform == kNativePlatform) return true;
#endif
    return platform == kHeadless || platform == kHeadlessFailing || platform == kHeadlessFaulting;
  }

  Error Attach(const plugin::EditorPlatform& platform, void* parent) override {
    trace_.line("editor Attach " + platform);
#if CORVEX_TESTPLUG_NATIVE
    if (platform == kNativePlatform) {
      std::string why;
      // The window opens before the timer starts, as tick() polls it; if opening fails, no timer
      // is running yet that would need undoing.
      window_ = OpenNative(parent, size_.Width, size_.Height, kColour, &why);
      if (!window_) return Error::New("testplug editor: " + why);
    }
#else
    (void)parent;
#endif
    auto started = context_.StartTimer(std::chrono::milliseconds(10), [this] { tick(); });
    trace_.line("editor StartTimer -> " + outcome(started.err));
    // The window needs its timer to read events; headless it is only counted.
    if (started.err && platform != kHeadless) {
#if CORVEX_TESTPLUG_NATIVE
      window_.reset();  // an attach that fails leaves no window behind
#endif
      return started.err;
    }
    // Stored before the two failing cases below, so that a timer started by an attach that then
    // fails can still be cancelled, by the destructor at the latest.
    if (started.cancel) timers_.push_back(std::move(started.cancel));
    if (platform == kHeadlessFailing) return Error::New("testplug editor: attach refused");
    if (platform == kHeadlessFaulting) corvex::bridge::raiseFault("testplug editor: attach fault");
    return Error();
  }

  void Remove() override {
    trace_.line("editor Remove");
#if CORVEX_TESTPLUG_NATIVE
    window_.reset();
#endif
  }

  Error Resize(plugin::EditorSize size) override {
    // Refused before anything is stored or traced: 801 x 100 returns the error, leaves size_ as it
    // was and writes no line. Small sizes pass here; the minimum of 100 x 60 is applied by
    // ConstrainSize alone.
    if (size.Width > 800 || size.Height > 600) return Error::New("testplug editor: too large");
    fixedEditor::Resize(size);
#if CORVEX_TESTPLUG_NATIVE
    if (window_) window_->resize(size.Width, size.Height);
#endif
    return Error();
  }

  // Each side is limited by itself, with no fixed ratio: 50 x 700 becomes 100 x 600.
  plugin::EditorSize ConstrainSize(plugin::EditorSize wanted) override {
    auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
    return {clamp(wanted.Width, 100, 800), clamp(wanted.Height, 60, 600)};
  }

  Error SetScaleFactor(float factor) override {
    // Traced before the check, so a refused factor shows in the trace as well. Exactly 4 is still
    // accepted.
    trace_.line(Sprintf("editor SetScaleFactor %v", factor));
    if (factor > 4) return Error::New("testplug editor: scale too large");
    return Error();
  }

  void OnFocus(bool focused) override { trace_.line(Sprintf("editor OnFocus %v", focused)); }
  bool OnWheel(float distance) override { return distance != 0; }

  // Only key-down counts, so a press and its release run a command once. A true result means the
  // character was a command, even if the call behind it failed; that outcome is in the trace
  // alone.
  bool OnKey(plugin::EditorKey key, bool down) override {
    if (!down) return false;
    switch (key.Character) {
      case 't': {
        // Code 5 with modifiers 250 makes a period of 5.25 ms. The new timer runs beside the one
        // from Attach and calls the same tick().
        auto started = context_.StartTimer(
            std::chrono::milliseconds(key.Code) + std::chrono::microseconds(key.Modifiers), [this] { tick(); });
        if (started.cancel) timers_.push_back(std::move(started.cancel));
        trace_.line("editor StartTimer -> " + outcome(started.err));
        return true;
      }
      case 'c':
        // Index 0 is the timer from Attach if that one started, and those of 't' follow. Entries
        // stay in place after a cancel, so indices do not shift, and an index out of range is only
        // traced.
        if (key.Code >= 0 && static_cast<size_t>(key.Code) < timers_.size()) timers_[key.Code]();
        trace_.line(Sprintf("editor CancelTimer %d", key.Code));
        return true;
      case 'r':
        trace_.line("editor RequestResize -> " + outcome(context_.RequestResize({key.Code, key.Modifiers})));
        return true;
      case 'f': faultNextTick_ = true; return true;
      // Stored for tick() to carry out: id 0 with modifiers 250 gives the value 0.25. A second 'g'
      // before the tick replaces the first.
      case 'g': tickEdit_ = {key.Code, key.Modifiers / 1000.0}; return true;
      case 'd': trace_.line("editor MarkDirty -> " + outcome(context_.MarkDirty())); return true;
      case 'b':
        trace_.line("editor BeginEdit -> " + outcome(context_.Parameters.BeginEdit(key.Code)));
        return true;
      case 'p':
        trace_.line("editor PerformEdit -> " +
                    outcome(context_.Parameters.PerformEdit(key.Code, key.Modifiers / 1000.0)));
        return true;
      case 'e':
        trace_.line("editor EndEdit -> " + outcome(context_.Parameters.EndEdit(key.Code)));
        return true;
      default: return false;
    }
  }

 private:
  void tick() {
    trace_.line("editor tick");
    if (faultNextTick_) {
      // Cleared before the raise, so that one request makes one faulting tick even when control
      // does not return here.
      faultNextTick_ = false;
      corvex::bridge::raiseFault("testplug editor: tick fault");
    }
    if (tickEdit_) {
      // One gesture from inside the tick, as a drag makes it.
      auto [id, value] = *tickEdit_;
      // The pair was copied out above, so the request can be dropped before the calls; a tick that
      // arrives while they run will not repeat the gesture.
      tickEdit_.reset();
      Error err = context_.Parameters.BeginEdit(static_cast<uint32_t>(id));
      if (!err) err = context_.Parameters.PerformEdit(static_cast<uint32_t>(id), value);
      if (!err) err = context_.Parameters.EndEdit(static_cast<uint32_t>(id));
      trace_.line("editor TickEdit -> " + outcome(err));
    }
#if CORVEX_TESTPLUG_NATIVE
    if (!window_) return;
    for (const PointerEvent& e : window_->poll()) drag(e);
#endif
  }

#if CORVEX_TESTPLUG_NATIVE
  // A drag across the window sets parameter 0 to x over the width.
  void drag(const PointerEvent& e) {
    // At x = 50 in a window 200 wide the value is 0.25.
    double value = static_cast<double>(e.x) / window_->width();
    switch (e.kind) {
      case PointerEvent::kPress:
        dragging_ = true;
        context_.Parameters.BeginEdit(0);
        context_.Parameters.PerformEdit(0, value);
        break;
      case PointerEvent::kMotion:
        if (dragging_) context_.Parameters.PerformEdit(0, value);
        break;
      case PointerEvent::kRelease:
        if (!dragging_) break;
        dragging_ = false;
        context_.Parameters.PerformEdit(0, value);
        context_.Parameters.EndEdit(0);
        break;
    }
  }
  std::unique_ptr<NativeWindow> window_;
  bool dragging_ = false;
#endif
  std::vector<plugin::EditorContext::CancelTimer> timers_;
  bool faultNextTick_ = false;
  std::optional<std::pair<int16_t, double>> tickEdit_;  // the next tick's gesture: id, value
};

// Has no buses and no audio work; what matters is its parameter, its editor and the two hooks that
// record calls in the same trace the views write to.
class editorProcessor final : public plugin::Processor,
                              public plugin::EditorProvider,
                              public plugin::ControllerParameterProcessor,
                              public plugin::HostCallObserver {
 public:
  explicit editorProcessor(EditorKind kind) : kind_(kind) {
    registry_.Add(corvex::param::New(0, "Gain").ShortName("Gain").Range(0, 1).Default(0.5).Build());
  }
  corvex::bus::Configuration* GetBuses() override { return nullptr; }
  int32_t GetLatencySamples() override { return 0; }
  corvex::param::Registry* GetParameters() override { return &registry_; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double, int32_t) override { return Error(); }
  void ProcessAudio(corvex::process::Context&) override {}
  Error SetActive(bool) override { return Error(); }

  std::unique_ptr<plugin::EditorView> CreateEditor(plugin::EditorContext& context) override {
    switch (kind_) {
      case EditorKind::kFull: return std::make_unique<fullEditor>(context, trace_, plugin::EditorSize{200, 120});
      case EditorKind::kFixed: return std::make_unique<fixedEditor>(context, trace_, plugin::EditorSize{200, 120});
      case EditorKind::kZero: return std::make_unique<fixedEditor>(context, trace_, plugin::EditorSize{0, 100});
      case EditorKind::kNone: break;
    }
    return nullptr;
  }
  void ControllerParameterChanged(uint32_t id, double normalized) override {
    trace_.line(Sprintf("call ControllerParameterChanged %d %v", id, normalized));
  }
  void ObserveHostCall(const plugin::HostCall& call) override {
    trace_.line(Sprintf("host %s %d %d %d %v", call.Method, call.Int[0], call.Int[1], call.Int[2], call.Float));
  }

 private:
  EditorKind kind_;
  traceFile trace_;
  corvex::param::Registry registry_;
};

}  // namespace

std::unique_ptr<plugin::Processor> newEditorProcessor(EditorKind kind) {
  return std::make_unique<editorProcessor>(kind);
}

}  // namespace testplug
