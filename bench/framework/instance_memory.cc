// Memory per instance as a host loading a project sees it: N instances of a
// class are created, then all initialized, then all set up (48 kHz, 512
// frames), and after each step the process's resident memory and the bytes
// in use at malloc are printed per instance, against the process before
// the first instance.
//
//   instance_memory BUNDLE CLASS [N]      (N = 1000)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/iids.h"

namespace {

// Resident bytes, from /proc/self/statm.
double residentBytes() {
  std::ifstream statm("/proc/self/statm");
  double size = 0, resident = 0;
  statm >> size >> resident;
  return resident * 4096.0;
}

// Bytes in use at malloc, its own mappings for large blocks included.
double mallocBytes() { return static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd); }

}  // namespace

int main(int argc, char** argv) {
  using namespace vst3;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BUNDLE CLASS [N]\n", argv[0]);
    return 2;
  }
  const int n = argc > 3 ? std::atoi(argv[3]) : 1000;
  std::unique_ptr<corvex::hostlib::Bundle> bundle;
  if (corvex::Error err = corvex::hostlib::Bundle::Open(argv[1], &bundle)) {
    std::fprintf(stderr, "%s\n", err.Message().c_str());
    return 1;
  }
  std::vector<corvex::hostlib::ClassInfo> classes;
  corvex::hostlib::GetClasses(bundle->factory(), &classes);
  const corvex::hostlib::ClassInfo* cls = nullptr;
  for (const auto& c : classes) {
    if (c.name == argv[2]) cls = &c;
  }
  if (cls == nullptr) {
    std::fprintf(stderr, "no class %s\n", argv[2]);
    return 1;
  }
  std::vector<void*> components(static_cast<size_t>(n), nullptr);
  std::vector<IAudioProcessor*> audio(static_cast<size_t>(n), nullptr);
  const double rss0 = residentBytes(), heap0 = mallocBytes();
  auto report = [&](const char* step) {
    std::printf("%-18s %9.1f KiB resident %9.1f KiB at malloc per instance\n", step,
                (residentBytes() - rss0) / n / 1024.0, (mallocBytes() - heap0) / n / 1024.0);
  };
  IPluginFactory* f = bundle->factory();
  for (int i = 0; i < n; ++i) {
    f->vtbl->createInstance(f, reinterpret_cast<const char*>(cls->cid.bytes),
                            reinterpret_cast<const char*>(kIComponentIID.bytes), &components[i]);
    if (components[i] == nullptr) return 1;
    void* p = nullptr;
    queryInterface(components[i], kIAudioProcessorIID, &p);
    audio[i] = static_cast<IAudioProcessor*>(p);
  }
  std::printf("%d x %s\n", n, argv[2]);
  report("createInstance");
  for (int i = 0; i < n; ++i) static_cast<IComponent*>(components[i])->vtbl->initialize(components[i], nullptr);
  report("initialize");
  ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
  for (int i = 0; i < n; ++i) audio[i]->vtbl->setupProcessing(audio[i], &setup);
  report("setupProcessing");
  for (int i = 0; i < n; ++i) {
    static_cast<IComponent*>(components[i])->vtbl->terminate(components[i]);
    release(audio[i]);
    release(components[i]);
  }
  return 0;
}
