// One process call of one instance, after 20 to warm it, between two
// stores to `marker` that touched_lines.sh finds in a memory trace: the
// cache lines a call touches (its working set per instance) are the ones
// between them.
//
//   touched_lines BUNDLE CLASS-INDEX FRAMES   (prints the marker's address)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "hostlib/process_data.h"
#include "process_load.h"

volatile int marker;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: touched_lines BUNDLE CLASS-INDEX FRAMES\n");
    return 2;
  }
  const int frames = std::atoi(argv[3]);
  std::unique_ptr<corvex::hostlib::Bundle> bundle;
  if (corvex::Error err = corvex::hostlib::Bundle::Open(argv[1], &bundle)) {
    std::fprintf(stderr, "%s\n", err.Message().c_str());
    return 1;
  }
  std::vector<corvex::hostlib::ClassInfo> all, classes;
  corvex::hostlib::GetClasses(bundle->factory(), &all);
  for (const auto& c : all) {
    if (c.category == "Audio Module Class") classes.push_back(c);
  }
  const size_t index = static_cast<size_t>(std::atoi(argv[2]));
  if (index >= classes.size()) return 1;
  benchload::instance instance(bundle->factory(), classes[index].cid, frames);
  corvex::hostlib::ProcessBlock block({2}, {2}, frames);
  for (int ch = 0; ch < 2; ++ch) {
    for (int i = 0; i < frames; ++i) block.samples(0, 0, ch)[static_cast<size_t>(i)] = benchload::inputSample(i, ch);
  }
  for (int i = 0; i < 20; ++i) instance.process(block.data());
  std::printf("%lx\n", reinterpret_cast<unsigned long>(&marker));
  std::fflush(stdout);
  marker = 1;
  instance.process(block.data());
  marker = 2;
  return 0;
}
