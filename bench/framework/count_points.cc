// Fixed work for callgrind (instructions.sh): BLOCKS process calls of one
// loaded block through a built bundle, nothing else that varies with BLOCKS.
//   count_points idle|coilwarm plain|automation|events FRAMES BLOCKS
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process_load.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s idle|coilwarm plain|automation|events FRAMES BLOCKS\n", argv[0]);
    return 2;
  }
  const bool idle = std::strcmp(argv[1], "idle") == 0;
  benchload::load what = benchload::load::plain;
  if (std::strcmp(argv[2], "automation") == 0) what = benchload::load::automation;
  if (std::strcmp(argv[2], "events") == 0) what = benchload::load::events;
  const int32_t frames = std::atoi(argv[3]);
  const int blocks = std::atoi(argv[4]);
  benchload::instance in(idle ? TESTPLUG_BUNDLE : COILWARM_BUNDLE, idle ? "Testplug Idle" : "Coilwarm (Retained x86)",
                         frames);
  if (in.audio == nullptr) {
    std::fprintf(stderr, "count_points: could not set up the instance\n");
    return 1;
  }
  benchload::block block(frames, what);
  int failed = 0;
  for (int i = 0; i < blocks; ++i) failed += in.process(block.data.data()) != 0;
  return failed == 0 ? 0 : 1;
}
