// Helpers for tests that create instances through a loaded bundle.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/iids.h"
#include "vst3/abi/midi_mapping.h"
#include "vst3/abi/unit_info.h"

namespace corvex::testing {

// The faces of one instance, taken from the IComponent pointer.
struct Faces {
  void* component = nullptr;
  vst3::IComponent* c() const { return static_cast<vst3::IComponent*>(component); }
  vst3::IAudioProcessor* audio = nullptr;
  vst3::IEditController* controller = nullptr;
};

class BundleFixture {
 public:
  explicit BundleFixture(const char* path) {
    Error err = hostlib::Bundle::Open(path, &bundle_);
    EXPECT_FALSE(err) << err.Message();
  }
  vst3::IPluginFactory* factory() const { return bundle_ ? bundle_->factory() : nullptr; }

  vst3::Uid classNamed(const std::string& name) const {
    std::vector<hostlib::ClassInfo> classes;
    EXPECT_FALSE(hostlib::GetClasses(factory(), &classes));
    for (const auto& c : classes) {
      if (c.name == name) return c.cid;
    }
    ADD_FAILURE() << "no class " << name;
    return {};
  }

  // createInstance with IComponent, then the audio and controller faces
  // (each query adds a reference; release() drops them all).
  Faces create(const vst3::Uid& cid) const {
    Faces f;
    vst3::IPluginFactory* fac = factory();
    vst3::tresult r = fac->vtbl->createInstance(fac, reinterpret_cast<const char*>(cid.bytes),
                                                reinterpret_cast<const char*>(vst3::kIComponentIID.bytes),
                                                &f.component);
    EXPECT_EQ(r, vst3::kResultOk);
    if (r != vst3::kResultOk) return f;
    void* p = nullptr;
    EXPECT_EQ(vst3::queryInterface(f.component, vst3::kIAudioProcessorIID, &p), vst3::kResultOk);
    f.audio = static_cast<vst3::IAudioProcessor*>(p);
    EXPECT_EQ(vst3::queryInterface(f.component, vst3::kIEditControllerIID, &p), vst3::kResultOk);
    f.controller = static_cast<vst3::IEditController*>(p);
    return f;
  }

  // Drops the two face references, then the host's; returns the final count.
  static uint32_t release(Faces& f) {
    vst3::release(f.audio);
    vst3::release(f.controller);
    uint32_t count = vst3::release(f.component);
    f = Faces{};
    return count;
  }

 private:
  std::unique_ptr<hostlib::Bundle> bundle_;
};

// An instance set up for 1024 samples at 48 kHz, active and processing (the
// scripted test processor unless another class is named); torn down in
// reverse, expecting the last reference to go.
class ProcessingSession {
 public:
  explicit ProcessingSession(const BundleFixture& bundle, const std::string& className = "Testplug Scripted") {
    f = bundle.create(bundle.classNamed(className));
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 1024, 48000.0};
    EXPECT_EQ(f.c()->vtbl->initialize(f.component, nullptr), vst3::kResultOk);
    EXPECT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), vst3::kResultOk);
    EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), vst3::kResultOk);
    EXPECT_EQ(f.audio->vtbl->setProcessing(f.audio, 1), vst3::kResultOk);
  }
  ~ProcessingSession() {
    f.audio->vtbl->setProcessing(f.audio, 0);
    f.c()->vtbl->setActive(f.component, 0);
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
  ProcessingSession(const ProcessingSession&) = delete;
  ProcessingSession& operator=(const ProcessingSession&) = delete;

  vst3::tresult process(vst3::ProcessData* data) { return f.audio->vtbl->process(f.audio, data); }
  double param(vst3::ParamID id) { return f.controller->vtbl->getParamNormalized(f.controller, id); }
  vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection dir, int32_t index, bool on) {
    return f.c()->vtbl->activateBus(f.component, type, dir, index, on ? 1 : 0);
  }

  Faces f;
};

// The scripted test processor's trace file, set for the processors created
// while it lives.
class TraceFile {
 public:
  TraceFile() {
    char tmpl[] = "/tmp/corvex-trace-XXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    path_ = tmpl;
    corvex::platform::SetEnvironment("CORVEX_TESTPLUG_TRACE", path_.c_str());
  }
  ~TraceFile() {
    corvex::platform::UnsetEnvironment("CORVEX_TESTPLUG_TRACE");
    unlink(path_.c_str());
  }
  std::vector<std::string> lines() const {
    std::ifstream in(path_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The lines that start with `prefix`.
  std::vector<std::string> grep(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& l : lines()) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }

 private:
  std::string path_;
};

// Sets an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { corvex::platform::SetEnvironment(name, value); }
  ~ScopedEnv() { corvex::platform::UnsetEnvironment(name_); }

 private:
  const char* name_;
};

}  // namespace corvex::testing
