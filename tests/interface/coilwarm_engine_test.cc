// Coilwarm's engine through the binary interface, as a host drives it: the
// audio thread processes while the UI thread edits parameters, reads their
// text and saves and loads state; between runs the host stops, sets up
// processing at a new rate (which builds a new engine) and starts again.
// Run under ThreadSanitizer in CI; every build checks the output stays
// finite and audible.
#include <atomic>
#include <cmath>
#include <thread>

#include "hostlib/memory_stream.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "instance_fixture.h"

namespace {

using namespace vst3;
using corvex::hostlib::MemoryStream;
using corvex::hostlib::ParameterChanges;
using corvex::hostlib::ProcessBlock;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;

// The audio thread runs while `run` is set and acknowledges a pause.
struct audioThread {
  std::atomic<bool> run{true}, pause{false}, paused{false};
  std::atomic<long> blocks{0}, refused{0}, nonFinite{0}, audible{0};
};

void processLoop(Faces f, audioThread& t, ParamID automated) {
  ProcessBlock block({2}, {2}, 128);
  ParameterChanges changes;
  int i = 0;
  while (t.run.load()) {
    if (t.pause.load()) {
      t.paused.store(true);
      while (t.pause.load() && t.run.load()) std::this_thread::yield();
      t.paused.store(false);
      continue;
    }
    for (int s = 0; s < 128; ++s) {
      block.samples(0, 0, 0)[s] = 0.5f * static_cast<float>((s + i) % 29) / 29.0f - 0.25f;
      block.samples(0, 0, 1)[s] = 0.3f * static_cast<float>((s * 7 + i) % 31) / 31.0f;
    }
    changes.Clear();
    changes.AddQueue(automated).AddPoint((i * 13) % 128, (i % 10) / 10.0);
    block.data()->inputParameterChanges = changes.face();
    if (f.audio->vtbl->process(f.audio, block.data()) != kResultOk) t.refused.fetch_add(1);
    for (int c = 0; c < 2; ++c) {
      for (float v : block.samples(1, 0, c)) {
        if (!std::isfinite(v)) t.nonFinite.fetch_add(1);
        if (v != 0.0f) t.audible.fetch_add(1);
      }
    }
    t.blocks.fetch_add(1);
    ++i;
  }
}

void pauseAudio(audioThread& t) {
  t.pause.store(true);
  while (!t.paused.load()) std::this_thread::yield();
}

void resumeAudio(audioThread& t) {
  t.pause.store(false);
  while (t.paused.load()) std::this_thread::yield();
}

TEST(CoilwarmEngine, SwappedUnderTheHostProtocol) {
  BundleFixture bundle(COILWARM_BUNDLE);
  for (const char* name : {"Coilwarm (Oct 2011 x86)", "Coilwarm (Retained x64)",
                           "Coilwarm (Isolating Transformer)"}) {
    SCOPED_TRACE(name);
    Faces f = bundle.create(bundle.classNamed(name));
    const bool damping = std::string(name) != "Coilwarm (Oct 2011 x86)";
    ASSERT_EQ(f.c()->vtbl->initialize(f.component, nullptr), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 128, 48000.0};
    ASSERT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
    ASSERT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
    ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 1), kResultOk);

    audioThread t;
    std::thread audio(processLoop, f, std::ref(t), damping ? 1u : 0u);
    const double rates[] = {44100.0, 96000.0, 48000.0, 192000.0};
    for (int cycle = 0; cycle < 40; ++cycle) {
      // UI thread while processing: parameters, their text, state.
      for (int k = 0; k < 20; ++k) {
        const double v = ((cycle + k) % 11) / 10.0;
        f.controller->vtbl->setParamNormalized(f.controller, 0, v);
        (void)f.controller->vtbl->getParamNormalized(f.controller, 0);
        char16_t text[128];
        f.controller->vtbl->getParamStringByValue(f.controller, damping ? 1 : 0, v, text);
      }
      MemoryStream saved;
      ASSERT_EQ(f.c()->vtbl->getState(f.component, saved.face()), kResultOk);
      saved.rewind();
      ASSERT_EQ(f.c()->vtbl->setState(f.component, saved.face()), kResultOk);
      // The host stops, sets up a new rate while inactive, starts again.
      pauseAudio(t);
      ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 0), kResultOk);
      ASSERT_EQ(f.c()->vtbl->setActive(f.component, 0), kResultOk);
      setup.sampleRate = rates[cycle % 4];
      ASSERT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
      ASSERT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
      ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 1), kResultOk);
      resumeAudio(t);
      const long before = t.blocks.load();
      while (t.blocks.load() < before + 3) std::this_thread::yield();
    }
    t.run.store(false);
    audio.join();
    EXPECT_EQ(t.refused.load(), 0);
    EXPECT_EQ(t.nonFinite.load(), 0);
    EXPECT_GT(t.audible.load(), 0) << "the engine ran";
    ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 0), kResultOk);
    ASSERT_EQ(f.c()->vtbl->setActive(f.component, 0), kResultOk);
    ASSERT_EQ(f.c()->vtbl->terminate(f.component), kResultOk);
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
}

}  // namespace
