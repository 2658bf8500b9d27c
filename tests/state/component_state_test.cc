// The component's state operations behind the bridge entries, with a
// processor that keeps a custom section, reports its latency and may keep an
// editor state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/param/builder.h"
#include "hostlib/component_handler.h"
#include "hostlib/memory_stream.h"
#include "vst3/component/component_handler.h"
#include "vst3/component/component_impl.h"
#include "vst3/component/component_state.h"
#include "vst3/bridge/wrapper.h"

namespace {

using namespace corvex;
using corvex::hostlib::ComponentHandler;
using corvex::hostlib::MemoryStream;
using Bytes = std::vector<uint8_t>;

// Custom section: one byte, the latency in samples.
class latencyProcessor : public plugin::Processor,
                         public plugin::StatefulProcessor,
                         public plugin::LatencyChangeProcessor,
                         public plugin::HostCallObserver {
 public:
  // Members are initialized before the constructor body runs, so registry and gain are ready here.
  // Add returns an Error that tests true on failure, hence EXPECT_FALSE.
  latencyProcessor() { EXPECT_FALSE(registry.Add(gain)); }
  bus::Configuration* GetBuses() override { return nullptr; }
  int32_t GetLatencySamples() override { return latency; }
  param::Registry* GetParameters() override { return &registry; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double, int32_t) override { return Error(); }
  void ProcessAudio(process::Context&) override {}
  Error SetActive(bool) override { return Error(); }
  Error SaveCustomState(plugin::ByteWriter& w) override {
    // The section holds one byte, so a latency survives a save and load only from 0 to 255: 32 is
    // stored as 0x20, while 256 would be stored as 0.
    const uint8_t b = static_cast<uint8_t>(latency);
    size_t put = 0;
    return w.Write(&b, 1, put);
  }
  Error LoadCustomState(plugin::ByteReader& r) override {
    uint8_t b = 0;
    // latency is assigned only after a full read, so a missing byte returns the error and leaves
    // the old latency in place.
    if (Error err = plugin::ReadFull(r, &b, 1)) return err;
    latency = b;
    return Error();
  }
  void SetLatencyChangeNotifier(std::function<void()>) override {}
  void ObserveHostCall(const plugin::HostCall& call) override {
    calls.push_back(std::string(call.Method) + " " + std::to_string(call.Int[0]));
  }

  param::Registry registry;
  param::ParameterPtr gain = param::New(0, "gain").Build();
  int32_t latency = 0;
  std::vector<std::string> calls;
};

class editorProcessor final : public latencyProcessor, public plugin::EditorStateProvider {
 public:
  Error LoadEditorState(plugin::ByteReader& r) override {
    // Clearing first makes a load replace the bytes instead of appending. Reading then goes byte
    // by byte until an error or an empty read, and both count as the end.
    editor.clear();
    uint8_t b = 0;
    size_t got = 0;
    while (!r.Read(&b, 1, got) && got == 1) editor.push_back(b);
    return Error();
  }
  Error SaveEditorState(plugin::ByteWriter& w) override {
    size_t put = 0;
    return w.Write(editor.data(), editor.size(), put);
  }
  Bytes editor;
};

// The component inside w owns the processor; proc is a plain pointer taken before the move, valid
// only while w holds that component.
struct Instance {
  latencyProcessor* proc;
  bridge::componentWrapper w;
  explicit Instance(std::unique_ptr<latencyProcessor> p) : proc(p.get()) {
    w.component = std::make_unique<bridge::componentImpl>(std::move(p));
  }
  ~Instance() { bridge::releaseComponentHandler(w); }
  Bytes save() {
    MemoryStream s;
    EXPECT_EQ(bridge::componentGetState(w, s.face()), ::vst3::kResultOk);
    return s.bytes();
  }
  ::vst3::tresult load(const Bytes& b) {
    MemoryStream s(b);
    return bridge::componentSetState(w, s.face());
  }
};

TEST(ComponentState, AChangedLatencyIsAnnouncedOnce) {
  Instance a(std::make_unique<latencyProcessor>());
  ComponentHandler handler;
  bridge::setComponentHandler(a.w, handler.face());
  // Writing the field directly bypasses the bridge; it only shapes the two blobs, whose custom
  // byte is 32 in one and 0 in the other.
  a.proc->latency = 32;
  const Bytes with32 = a.save();
  a.proc->latency = 0;
  const Bytes with0 = a.save();

  EXPECT_EQ(a.load(with0), ::vst3::kResultOk);
  EXPECT_TRUE(handler.restarts().empty()) << "unchanged latency";
  // The latency goes from 0 to 32 here, so one restart is expected; the load before it went from 0
  // to 0.
  EXPECT_EQ(a.load(with32), ::vst3::kResultOk);
  EXPECT_EQ(handler.restarts(), std::vector<int32_t>{::vst3::kLatencyChanged});
  EXPECT_EQ(a.proc->latency, 32);
  EXPECT_EQ(handler.references(), 1);

  Bytes bad = with0;
  // Breaks the first magic byte. with0 carries latency 0, so applying the blob despite the refusal
  // would show as 0 instead of 32.
  bad[0] = 'X';
  EXPECT_EQ(a.load(bad), ::vst3::kResultFalse);
  EXPECT_EQ(a.proc->latency, 32);
  EXPECT_EQ(handler.restarts().size(), 1u);
}

TEST(ComponentState, TracesCarryTheBlobLength) {
  Instance a(std::make_unique<latencyProcessor>());
  const Bytes blob = a.save();
  // Drops what the save recorded, so the entry searched for below can come only from the load.
  a.proc->calls.clear();
  EXPECT_EQ(a.load(blob), ::vst3::kResultOk);
  ASSERT_FALSE(a.proc->calls.empty());
  EXPECT_NE(std::find(a.proc->calls.begin(), a.proc->calls.end(), "IComponent.setState " + std::to_string(blob.size())),
            a.proc->calls.end());
}

TEST(ComponentState, ComponentErrorsAreWrapped) {
  Instance a(std::make_unique<latencyProcessor>());
  auto* impl = static_cast<bridge::componentImpl*>(a.w.component.get());
  // Calls the component directly because the bridge entry returns only a result code, not the
  // message. The bytes are a magic ending in Y instead of X, then version 2; the magic is refused.
  Error err = impl->SetState({'C', 'O', 'R', 'V', 'E', 'Y', 2, 0, 0, 0});
  EXPECT_EQ(err.Message(), "set component state: invalid state format: bad magic header");
  EXPECT_EQ(impl->SetState({}).Message(), "set component state: read state header: EOF");
}

TEST(ComponentState, TheEditorStateIsTheControllersOwn) {
  auto p = std::make_unique<editorProcessor>();
  // Instance keeps only a base-class pointer, so the editor bytes are reached through this one,
  // taken before the move.
  editorProcessor* ed = p.get();
  Instance a(std::move(p));
  ed->editor = {4, 5, 6};
  MemoryStream out;
  EXPECT_EQ(bridge::controllerGetState(a.w, out.face()), ::vst3::kResultOk);
  EXPECT_EQ(out.bytes(), (Bytes{4, 5, 6}));
  // Emptied so that the bytes checked below can come only from the stream, which is rewound
  // because the write left its position at the end.
  ed->editor.clear();
  out.rewind();
  EXPECT_EQ(bridge::controllerSetState(a.w, out.face()), ::vst3::kResultOk);
  EXPECT_EQ(ed->editor, (Bytes{4, 5, 6}));
  EXPECT_EQ(bridge::controllerSetState(a.w, nullptr), ::vst3::kResultFalse);
  EXPECT_EQ(bridge::controllerGetState(a.w, nullptr), ::vst3::kResultFalse);
  ed->editor.clear();
  MemoryStream empty;
  EXPECT_EQ(bridge::controllerGetState(a.w, empty.face()), ::vst3::kResultOk);
  EXPECT_EQ(empty.writeCalls, 0) << "an empty editor state writes nothing";
}

}  // namespace
