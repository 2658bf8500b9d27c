/*
 * Carries saved state between a host stream and either the component or its editor, reporting each
 * outcome as a tresult. Setting reads the stream to its end before any byte is loaded; getting
 * builds the complete state before the stream is wrapped, so a failed save leaves the host's
 * stream untouched. The controller pair uses the editor's state if there is one and otherwise
 * falls through to the component pair.
 */
#include "vst3/component/component_state.h"

#include <optional>

#include "framework/state/buffer.h"
#include "vst3/component/component_handler.h"
#include "vst3/component/component_impl.h"
#include "vst3/bridge/entry_frame.h"
#include "vst3/stream.h"

namespace corvex::bridge {

namespace {

// Null when the wrapped component is of another type, so callers test it before reaching for the
// processor.
componentImpl* impl(componentWrapper& w) { return dynamic_cast<componentImpl*>(w.component.get()); }

// getEditorStateProvider: the processor, if the component is ours and its
// processor keeps an editor state.
plugin::EditorStateProvider* getEditorStateProvider(componentWrapper& w) {
  componentImpl* c = impl(w);
  return c ? plugin::capability<plugin::EditorStateProvider>(c->processor()) : nullptr;
}

bool watchesLatency(componentWrapper& w) {
  componentImpl* c = impl(w);
  return c && plugin::capability<plugin::LatencyChangeProcessor>(c->processor()) != nullptr;
}

}  // namespace

::vst3::tresult componentSetState(componentWrapper& w, void* stream) {
  std::optional<vst3::StreamWrapper> host = vst3::NewStreamWrapper(stream);
  if (!host) return kFalse;
  auto [bytes, err] = host->ReadAll();
  if (err) return kFalse;
  const bool watch = watchesLatency(w);
  // Has to be read before SetState, which may change it. With 64 before and 256 after, the host is
  // told; with 64 both times it is not. The 0 is never compared, as watch is tested first.
  const uint32_t latencyBefore = watch ? w.component->GetLatencySamples() : 0;
  // ErrNoCustomLoader fails the call too, though the values were loaded.
  if (w.component->SetState(bytes)) return kFalse;
  if (watch && w.component->GetLatencySamples() != latencyBefore) notifyLatencyChanged(w);
  return kOk;
}

::vst3::tresult componentGetState(componentWrapper& w, void* stream) {
  Result<std::vector<uint8_t>> state = w.component->GetState();
  if (state.err) return kFalse;
  std::optional<vst3::StreamWrapper> host = vst3::NewStreamWrapper(stream);
  if (!host) return kFalse;  // the state was computed and is dropped
  return toResult(host->Write(state.value).second);
}

::vst3::tresult controllerSetState(componentWrapper& w, void* stream) {
  plugin::EditorStateProvider* editor = getEditorStateProvider(w);
  // The fallback brings the latency check with it; the editor path below has none.
  if (editor == nullptr) return componentSetState(w, stream);
  std::optional<vst3::StreamWrapper> host = vst3::NewStreamWrapper(stream);
  if (!host) return kFalse;
  auto [bytes, err] = host->ReadAll();
  if (err) return kFalse;
  state::BufferReader reader(bytes);
  return toResult(editor->LoadEditorState(reader));
}

::vst3::tresult controllerGetState(componentWrapper& w, void* stream) {
  // Must choose the same way as controllerSetState, or a saved blob would be loaded by the wrong
  // reader.
  plugin::EditorStateProvider* editor = getEditorStateProvider(w);
  if (editor == nullptr) return componentGetState(w, stream);
  state::BufferWriter writer;
  if (editor->SaveEditorState(writer)) return kFalse;
  std::optional<vst3::StreamWrapper> host = vst3::NewStreamWrapper(stream);
  if (!host) return kFalse;
  return toResult(host->Write(writer.bytes()).second);  // an empty state writes nothing
}

}  // namespace corvex::bridge
