// A minimal host, built inside a Debian 11 root with that system's own
// compiler (scripts/old-glibc-check.sh): loads a bundle's module there, and
// renders a second of a sine through every audio class of it, failing on a
// load error, a refused call or a sample that is not finite. C++17 and our
// own interface declarations only, so that the old compiler builds it.
//
//   old_glibc_host BUNDLE.vst3
//   old_glibc_host BUNDLE.vst3 --refused CLASS
// The second form creates CLASS, whose creation raises a fault inside the
// module, and passes when the module catches it and refuses: the throw
// unwinds through the module's own unwinder and its stand-in for
// _dl_find_object on this glibc.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/iids.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocks = 94;  // a second at 48 kHz

bool check(vst3::tresult r, const char* what, const char* name) {
  if (r == vst3::kResultOk) return true;
  std::fprintf(stderr, "old_glibc_host: %s: %s returned %d\n", name, what, static_cast<int>(r));
  return false;
}

// The channel counts of the class's active audio buses in one direction.
std::vector<int> audioBuses(vst3::IComponent* c, vst3::BusDirection dir) {
  std::vector<int> channels;
  const int32_t n = c->vtbl->getBusCount(c, vst3::kAudio, dir);
  for (int32_t i = 0; i < n; ++i) {
    vst3::BusInfo info{};
    if (c->vtbl->getBusInfo(c, vst3::kAudio, dir, i, &info) != vst3::kResultOk) info.channelCount = 0;
    channels.push_back(info.channelCount);
  }
  return channels;
}

// Renders the class; returns false (after saying why) on any failure.
bool renderClass(vst3::IPluginFactory* factory, const vst3::PClassInfo& cls) {
  const char* name = cls.name;
  void* obj = nullptr;
  if (!check(factory->vtbl->createInstance(factory, reinterpret_cast<const char*>(cls.cid),
                                           reinterpret_cast<const char*>(vst3::kIComponentIID.bytes), &obj),
             "createInstance", name))
    return false;
  auto* component = static_cast<vst3::IComponent*>(obj);
  bool ok = check(component->vtbl->initialize(component, nullptr), "initialize", name);
  void* procObj = nullptr;
  ok = ok && check(vst3::queryInterface(component, vst3::kIAudioProcessorIID, &procObj),
                   "queryInterface(IAudioProcessor)", name);
  auto* proc = static_cast<vst3::IAudioProcessor*>(procObj);

  const std::vector<int> ins = ok ? audioBuses(component, vst3::kInput) : std::vector<int>();
  const std::vector<int> outs = ok ? audioBuses(component, vst3::kOutput) : std::vector<int>();
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, kRate};
  ok = ok && check(proc->vtbl->setupProcessing(proc, &setup), "setupProcessing", name);
  ok = ok && check(component->vtbl->setActive(component, 1), "setActive", name);
  if (ok) proc->vtbl->setProcessing(proc, 1);  // optional for a class; its answer is not checked

  // One buffer per channel, inputs filled with a 440 Hz sine at half scale.
  std::vector<std::vector<float>> inBuf, outBuf;
  std::vector<std::vector<float*>> inPtr(ins.size()), outPtr(outs.size());
  std::vector<vst3::AudioBusBuffers> inBus(ins.size()), outBus(outs.size());
  for (size_t b = 0; b < ins.size(); ++b) {
    for (int ch = 0; ch < ins[b]; ++ch) inBuf.emplace_back(kBlock);
  }
  for (size_t b = 0; b < outs.size(); ++b) {
    for (int ch = 0; ch < outs[b]; ++ch) outBuf.emplace_back(kBlock);
  }
  size_t next = 0;
  for (size_t b = 0; b < ins.size(); ++b) {
    for (int ch = 0; ch < ins[b]; ++ch) inPtr[b].push_back(inBuf[next++].data());
    inBus[b].numChannels = ins[b];
    inBus[b].channelBuffers32 = inPtr[b].data();
  }
  next = 0;
  for (size_t b = 0; b < outs.size(); ++b) {
    for (int ch = 0; ch < outs[b]; ++ch) outPtr[b].push_back(outBuf[next++].data());
    outBus[b].numChannels = outs[b];
    outBus[b].channelBuffers32 = outPtr[b].data();
  }

  double peak = 0.0;
  long samples = 0;
  for (int block = 0; ok && block < kBlocks; ++block) {
    for (auto& buf : inBuf) {
      for (int i = 0; i < kBlock; ++i) {
        const double t = (static_cast<double>(block) * kBlock + i) / kRate;
        buf[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * t));
      }
    }
    vst3::ProcessData data{};
    data.processMode = vst3::kRealtime;
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = kBlock;
    data.numInputs = static_cast<int32_t>(inBus.size());
    data.numOutputs = static_cast<int32_t>(outBus.size());
    data.inputs = inBus.empty() ? nullptr : inBus.data();
    data.outputs = outBus.empty() ? nullptr : outBus.data();
    ok = check(proc->vtbl->process(proc, &data), "process", name);
    for (const auto& buf : outBuf) {
      for (float v : buf) {
        if (!std::isfinite(v)) {
          std::fprintf(stderr, "old_glibc_host: %s: a sample that is not finite in block %d\n", name, block);
          ok = false;
          break;
        }
        peak = std::fmax(peak, std::fabs(static_cast<double>(v)));
        ++samples;
      }
    }
  }
  if (ok && !outBuf.empty() && peak == 0.0) {
    std::fprintf(stderr, "old_glibc_host: %s: the output is silent\n", name);
    ok = false;
  }

  if (proc != nullptr) {
    proc->vtbl->setProcessing(proc, 0);
    component->vtbl->setActive(component, 0);
    vst3::release(proc);
  }
  component->vtbl->terminate(component);
  vst3::release(component);
  if (ok) std::printf("%s: %ld samples, all finite, peak %.3f\n", name, samples, peak);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool refusal = argc == 4 && std::strcmp(argv[2], "--refused") == 0;
  if (argc != 2 && !refusal) {
    std::fprintf(stderr, "usage: old_glibc_host BUNDLE.vst3 [--refused CLASS]\n");
    return 2;
  }
  std::string bundle = argv[1];
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  const size_t slash = bundle.find_last_of('/');
  std::string stem = bundle.substr(slash == std::string::npos ? 0 : slash + 1);
  stem = stem.substr(0, stem.size() - std::strlen(".vst3"));
  const std::string module = bundle + "/Contents/x86_64-linux/" + stem + ".so";

  void* lib = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "old_glibc_host: %s\n", dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<vst3::ModuleEntryFn>(dlsym(lib, "ModuleEntry"));
  auto exitFn = reinterpret_cast<vst3::ModuleExitFn>(dlsym(lib, "ModuleExit"));
  auto getFactory = reinterpret_cast<vst3::GetPluginFactoryFn>(dlsym(lib, "GetPluginFactory"));
  if (entry == nullptr || exitFn == nullptr || getFactory == nullptr || !entry(lib)) {
    std::fprintf(stderr, "old_glibc_host: %s: missing or failing entry points\n", module.c_str());
    return 1;
  }
  vst3::IPluginFactory* factory = getFactory();
  if (factory == nullptr) {
    std::fprintf(stderr, "old_glibc_host: %s: no factory\n", module.c_str());
    return 1;
  }
  int rendered = 0;
  bool ok = true;
  const int32_t count = factory->vtbl->countClasses(factory);
  for (int32_t i = 0; i < count; ++i) {
    vst3::PClassInfo cls{};
    if (!check(factory->vtbl->getClassInfo(factory, i, &cls), "getClassInfo", module.c_str())) {
      ok = false;
      continue;
    }
    if (std::strncmp(cls.category, "Audio Module Class", sizeof cls.category) != 0) continue;
    if (refusal) {
      if (std::strncmp(cls.name, argv[3], sizeof cls.name) != 0) continue;
      void* obj = nullptr;
      const vst3::tresult r = factory->vtbl->createInstance(
          factory, reinterpret_cast<const char*>(cls.cid),
          reinterpret_cast<const char*>(vst3::kIComponentIID.bytes), &obj);
      if (r == vst3::kResultOk || obj != nullptr) {
        std::fprintf(stderr, "old_glibc_host: %s: createInstance succeeded (expected a refusal)\n", cls.name);
        ok = false;
        if (obj != nullptr) vst3::release(obj);
      } else {
        std::printf("%s: the fault inside the module was caught; createInstance answered %d\n", cls.name,
                    static_cast<int>(r));
      }
      ++rendered;
      continue;
    }
    ok = renderClass(factory, cls) && ok;
    ++rendered;
  }
  vst3::release(factory);
  exitFn();
  dlclose(lib);
  if (rendered == 0) {
    std::fprintf(stderr, "old_glibc_host: %s: no audio class%s%s\n", module.c_str(), refusal ? " named " : "",
                 refusal ? argv[3] : "");
    return 1;
  }
  if (!refusal) std::printf("%d classes rendered\n", rendered);
  return ok ? 0 : 1;
}
