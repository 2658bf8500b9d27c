// Build-time generator of a bundle's moduleinfo.json: runs the product's
// start-up routine (linked in from the bundle's own sources) and prints
// what it registered.
//   corvex_moduleinfo NAME VERSION OUTPUT
#include <cstdio>
#include <string>

#include "vst3/bridge/startup.h"
#include "product/moduleinfo.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: corvex_moduleinfo NAME VERSION OUTPUT\n", stderr);
    return 2;
  }
  // The module's start-up as a host load runs it: kernels, then the product.
  if (!corvex::bridge::moduleUsable()) return 1;  // the reason is on standard error
  const std::string json = corvex::product::ModuleInfoJson(argv[1], argv[2]);
  std::FILE* f = std::fopen(argv[3], "wb");
  if (f == nullptr || std::fwrite(json.data(), 1, json.size(), f) != json.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "corvex_moduleinfo: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
