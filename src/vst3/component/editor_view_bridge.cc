#include "vst3/component/editor_view_bridge.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "base/format.h"
#include "vst3/objects/timer_object.h"
#include "vst3/objects/view_object.h"
#include "vst3/component/component_impl.h"
#include "vst3/bridge/fault.h"
#include "ui/uitimer/uitimer.h"
#include "vst3/errors.h"

namespace corvex::bridge {

namespace {

constexpr ::vst3::tresult kOk = ::vst3::kResultOk;
constexpr ::vst3::tresult kFalse = ::vst3::kResultFalse;
constexpr ::vst3::tresult kInvalid = ::vst3::kInvalidArgument;

bool fits32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}
int64_t widthOf(const ::vst3::ViewRect& r) { return int64_t{r.right} - r.left; }
int64_t heightOf(const ::vst3::ViewRect& r) { return int64_t{r.bottom} - r.top; }

template <class T>
struct handleTable {
  std::mutex mu;
  std::unordered_map<uint64_t, T> entries;
  uint64_t next = 0;

  uint64_t add(T value) {
    std::lock_guard lock(mu);
    entries.emplace(++next, std::move(value));
    return next;
  }
  T find(uint64_t handle) {
    std::lock_guard lock(mu);
    auto it = entries.find(handle);
    return it == entries.end() ? T() : it->second;
  }
  void erase(uint64_t handle) {
    T gone;  // dropped after unlocking
    std::lock_guard lock(mu);
    auto it = entries.find(handle);
    if (it == entries.end()) return;
    gone = std::move(it->second);
    entries.erase(it);
  }
};

handleTable<std::shared_ptr<editorViewBridge>>& views() {
  static handleTable<std::shared_ptr<editorViewBridge>> table;
  return table;
}
handleTable<std::shared_ptr<const std::function<void()>>>& timerCallbacks() {
  static handleTable<std::shared_ptr<const std::function<void()>>> table;
  return table;
}

}  // namespace

uint64_t registerView(std::shared_ptr<editorViewBridge> view) { return views().add(std::move(view)); }
std::shared_ptr<editorViewBridge> lookupView(uint64_t handle) { return views().find(handle); }
void unregisterView(uint64_t handle) { views().erase(handle); }

uint64_t registerTimerCallback(std::function<void()> callback) {
  return timerCallbacks().add(std::make_shared<const std::function<void()>>(std::move(callback)));
}
std::shared_ptr<const std::function<void()>> lookupTimerCallback(uint64_t handle) {
  return timerCallbacks().find(handle);
}
void unregisterTimerCallback(uint64_t handle) { timerCallbacks().erase(handle); }

editorViewBridge::~editorViewBridge() {
  guardedVoid("BridgePlugViewDestroy", [&] { stopAllTimers(); });
}

bool editorViewBridge::enter() {
  uint64_t seen = calls.load(std::memory_order_acquire);
  while ((seen & 1) == 0) {
    if (calls.compare_exchange_weak(seen, seen + 2, std::memory_order_acq_rel, std::memory_order_acquire)) return true;
  }
  return false;
}

// Once released no call enters, so exactly one leave sees the count reach
// zero with the mark set.
void editorViewBridge::leave() {
  if (calls.fetch_sub(2, std::memory_order_acq_rel) == 3) teardown();
}

void editorViewBridge::release() {
  if (calls.fetch_or(1, std::memory_order_acq_rel) == 0) teardown();
}

// No call is in progress and none can start. The caller holds a reference
// to this bridge, so dropping the table's is safe.
void editorViewBridge::teardown() {
  void* object = native;
  native = nullptr;  // the editor reaches the host no more
  guardedVoid("BridgePlugViewDestroy", [&] {
    remove();
    stopAllTimers();
  });
  iface::finishPlugView(object);
  unregisterView(handle);
}

// Traced before the state check, so a refused attach is seen too.
::vst3::tresult editorViewBridge::attach(void* parent, const char* type) {
  component->TraceHostCall("IPlugView.attached", 0, 0, 0, 0);
  const plugin::EditorPlatform platform(type);
  if (attachment != attachDetached || !view->SupportsPlatform(platform)) return kFalse;
  attachment = attachAttaching;
  // Any way out that leaves the attach half done (an error or a fault)
  // stops what the editor started and goes back to detached.
  struct halfDone {
    editorViewBridge& b;
    ~halfDone() {
      if (b.attachment != attachAttaching) return;
      b.stopAllTimers();
      b.attachment = attachDetached;
    }
  } guard{*this};
  if (view->Attach(platform, parent)) return kFalse;
  attachment = attachAttached;
  // Released meanwhile (say from inside registerTimer): the teardown after
  // this call removes the editor again.
  return released() ? kFalse : kOk;
}

bool editorViewBridge::remove() {
  component->TraceHostCall("IPlugView.removed", 0, 0, 0, 0);
  if (attachment != attachAttached) return false;
  attachment = attachRemoving;
  stopAllTimers();
  struct detach {
    editorViewBridge& b;
    ~detach() { b.attachment = attachDetached; }
  } guard{*this};
  view->Remove();
  return true;
}

::vst3::tresult editorViewBridge::resize(const ::vst3::ViewRect& host) {
  const int64_t w = widthOf(host), h = heightOf(host);
  if (!fits32(w) || !fits32(h) || w <= 0 || h <= 0) return kInvalid;
  plugin::EditorSize size{static_cast<int32_t>(w), static_cast<int32_t>(h)};
  if (view->Resize(size)) return kFalse;
  rect = {0, 0, size.Width, size.Height};
  return kOk;
}

::vst3::tresult editorViewBridge::constrainSize(::vst3::ViewRect& host) {
  const int64_t w = widthOf(host), h = heightOf(host);
  if (!fits32(w) || !fits32(h)) return kInvalid;
  auto* resizable = dynamic_cast<plugin::ResizableEditor*>(view.get());
  if (resizable == nullptr) return kFalse;
  plugin::EditorSize answer = resizable->ConstrainSize({static_cast<int32_t>(w), static_cast<int32_t>(h)});
  if (answer.Width < 1 || answer.Height < 1 || !fits32(int64_t{host.left} + answer.Width) ||
      !fits32(int64_t{host.top} + answer.Height)) {
    return kFalse;
  }
  host.right = host.left + answer.Width;
  host.bottom = host.top + answer.Height;
  return kOk;
}

::vst3::tresult editorViewBridge::wheel(float distance) {
  auto* input = dynamic_cast<plugin::EditorInput*>(view.get());
  if (attachment != attachAttached || input == nullptr) return kFalse;
  return input->OnWheel(distance) ? kOk : kFalse;
}

::vst3::tresult editorViewBridge::key(char16_t character, int16_t code, int16_t modifiers, bool down) {
  auto* input = dynamic_cast<plugin::EditorInput*>(view.get());
  if (attachment != attachAttached || input == nullptr) return kFalse;
  return input->OnKey({static_cast<uint16_t>(character), code, modifiers}, down) ? kOk : kFalse;
}

::vst3::tresult editorViewBridge::focus(bool state) {
  auto* input = dynamic_cast<plugin::EditorInput*>(view.get());
  if (attachment != attachAttached || input == nullptr) return kFalse;
  input->OnFocus(state);
  return kOk;
}

::vst3::tresult editorViewBridge::scale(float factor) {
  if (!(factor > 0) || std::isinf(factor)) return kInvalid;  // NaN fails the comparison
  auto* scalable = dynamic_cast<plugin::ScalableEditor*>(view.get());
  if (scalable == nullptr) return kFalse;
  return scalable->SetScaleFactor(factor) ? kFalse : kOk;
}

// `rect` follows only when the host then calls onSize.
Error editorViewBridge::requestResize(plugin::EditorSize size) {
  // A call of its own too, for an editor that asks from outside a view call.
  std::shared_ptr<editorViewBridge> self = shared_from_this();
  viewCall call(*this);
  if (!call || native == nullptr) return vst3::MakeError(vst3::ErrNotImplemented);
  if (size.Width <= 0 || size.Height <= 0 || !fits32(int64_t{rect.left} + size.Width) ||
      !fits32(int64_t{rect.top} + size.Height)) {
    return vst3::MakeError(vst3::ErrInvalidArgument);
  }
  ::vst3::ViewRect wanted{rect.left, rect.top, rect.left + size.Width, rect.top + size.Height};
  int32_t result = iface::requestPlugViewResize(native, &wanted);
  if (result != 0) return Errorf("host resizeView returned %d", result);
  return Error();
}

plugin::EditorContext::TimerStart editorViewBridge::startTimer(std::chrono::nanoseconds interval,
                                                               plugin::EditorContext::TimerCallback callback) {
  if (!callback || interval.count() <= 0) return {{}, vst3::MakeError(vst3::ErrInvalidArgument)};
  std::shared_ptr<editorViewBridge> self = shared_from_this();  // as in requestResize
  viewCall call(*this);
  if (!call || native == nullptr || (attachment != attachAttaching && attachment != attachAttached)) {
    return {{}, vst3::MakeError(vst3::ErrNotImplemented)};
  }
  const int64_t ns = interval.count();
  const uint64_t ms = static_cast<uint64_t>(ns / 1000000 + (ns % 1000000 != 0 ? 1 : 0));
  // A tick is a call on the view: it holds the bridge (and so the editor
  // and the instance) until it returns, and does nothing once released or
  // once its timer is stopped (removal stops every timer before the
  // editor's Remove).
  auto running = std::make_shared<std::atomic<bool>>(true);
  callback = [weak = weak_from_this(), running, editor = std::move(callback)] {
    std::shared_ptr<editorViewBridge> b = weak.lock();
    if (!b) return;
    viewCall call(*b);
    if (call && running->load(std::memory_order_acquire)) editor();
  };

  auto timer = std::make_shared<editorTimer>();
  timer->running = std::move(running);
  const uint64_t handle = registerTimerCallback(callback);
  if (void* host = iface::startPlugViewTimer(native, handle, ms)) {
    timer->stop = [host, handle] {
      iface::stopPlugViewTimer(host);
      unregisterTimerCallback(handle);
    };
  } else {
    unregisterTimerCallback(handle);
    uitimer::Started started = uitimer::Start(std::chrono::milliseconds(ms), std::move(callback));
    if (started.err) return {{}, Errorf("%w: %w", vst3::MakeError(vst3::ErrNotImplemented), started.err)};
    timer->stop = std::move(started.stop);
  }
  if (!timers) timers = std::make_unique<std::unordered_set<std::shared_ptr<editorTimer>>>();
  timers->insert(timer);

  std::weak_ptr<editorViewBridge> owner = weak_from_this();
  std::weak_ptr<editorTimer> which = timer;
  auto cancel = [owner, which] {
    std::shared_ptr<editorViewBridge> b = owner.lock();
    std::shared_ptr<editorTimer> t = which.lock();
    if (!b || !t || !b->timers || b->timers->erase(t) == 0) return;
    t->halt();
  };
  return {std::move(cancel), Error()};
}

void editorViewBridge::stopAllTimers() {
  if (!timers) return;
  std::unordered_set<std::shared_ptr<editorTimer>> running;
  running.swap(*timers);  // a stop that cancels again finds nothing
  for (const auto& t : running) t->halt();
}

}  // namespace corvex::bridge
