// What the process-call benchmarks (bench_process_call, count_points,
// bench_lv2, bench_threads) share: an instance opened the way a host opens
// it, the input signal, and one stereo block loaded with
//   plain       no automation, no events
//   automation  16 points on 2 parameters (IDs 0 and 1, 8 points each)
//   events      8 note events
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/bundle.h"
#include "hostlib/event_list.h"
#include "hostlib/factory.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/iids.h"

namespace benchload {

enum class load { plain, automation, events };

// Sample i of input channel c: a quiet sawtooth, different per channel.
inline float inputSample(int64_t i, int c) { return 0.25f * static_cast<float>((i * (7 + c)) % 23) / 23.0f; }

struct instance {
  std::unique_ptr<corvex::hostlib::Bundle> bundle;
  void* component = nullptr;
  vst3::IAudioProcessor* audio = nullptr;

  // Opens the bundle for this instance alone.
  instance(const char* path, const char* className, int32_t block) {
    if (corvex::hostlib::Bundle::Open(path, &bundle)) return;
    std::vector<corvex::hostlib::ClassInfo> classes;
    if (corvex::hostlib::GetClasses(bundle->factory(), &classes)) return;
    for (const auto& c : classes) {
      if (c.name == className) start(bundle->factory(), c.cid, block);
    }
  }
  // From a factory the caller keeps open.
  instance(vst3::IPluginFactory* factory, const vst3::Uid& cid, int32_t block) { start(factory, cid, block); }
  instance(const instance&) = delete;
  instance& operator=(const instance&) = delete;
  ~instance() {
    using namespace vst3;
    if (component == nullptr) return;
    auto* c = static_cast<IComponent*>(component);
    audio->vtbl->setProcessing(audio, 0);
    c->vtbl->setActive(component, 0);
    c->vtbl->terminate(component);
    release(audio);
    release(component);
  }
  int32_t process(vst3::ProcessData* data) { return audio->vtbl->process(audio, data); }

 private:
  // createInstance, initialize, setupProcessing (48 kHz), setActive, setProcessing.
  void start(vst3::IPluginFactory* f, const vst3::Uid& cid, int32_t block) {
    using namespace vst3;
    f->vtbl->createInstance(f, reinterpret_cast<const char*>(cid.bytes),
                            reinterpret_cast<const char*>(kIComponentIID.bytes), &component);
    if (component == nullptr) return;
    void* p = nullptr;
    queryInterface(component, kIAudioProcessorIID, &p);
    audio = static_cast<IAudioProcessor*>(p);
    auto* c = static_cast<IComponent*>(component);
    ProcessSetup setup{kRealtime, kSample32, block, 48000.0};
    c->vtbl->initialize(component, nullptr);
    audio->vtbl->setupProcessing(audio, &setup);
    c->vtbl->setActive(component, 1);
    audio->vtbl->setProcessing(audio, 1);
  }
};

// One stereo block of n frames with its automation or events attached.
struct block {
  corvex::hostlib::ProcessBlock data;
  corvex::hostlib::ParameterChanges changes;
  corvex::hostlib::EventList events;

  block(int32_t n, load what) : data({2}, {2}, n) {
    for (int c = 0; c < 2; ++c) {
      auto& s = data.samples(0, 0, c);
      for (int32_t i = 0; i < n; ++i) s[i] = inputSample(i, c);
    }
    if (what == load::automation) {
      for (uint32_t id = 0; id < 2; ++id) {
        auto& q = changes.AddQueue(id);
        for (int k = 0; k < 8; ++k) q.AddPoint((n * k) / 8 + static_cast<int32_t>(id), 0.1 * k + 0.05 * id);
      }
      data.data()->inputParameterChanges = changes.face();
    } else if (what == load::events) {
      for (int k = 0; k < 4; ++k) {
        events.AddNoteOn((n * k) / 4, 0, static_cast<int16_t>(60 + k), 0.8f);
        events.AddNoteOff((n * k) / 4 + n / 8, 0, static_cast<int16_t>(60 + k), 0.0f);
      }
      data.data()->inputEvents = events.face();
    }
  }
};

}  // namespace benchload
