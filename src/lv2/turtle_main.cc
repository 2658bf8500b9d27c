// Build-time generator of an LV2 bundle's Turtle: runs the product's start-up
// (linked in from the bundle's own sources) and writes what it registered.
//   corvex_lv2_turtle BUNDLE-DIR BINARY VERSION
#include <cstdio>
#include <string>

#include "lv2/startup.h"
#include "lv2/turtle.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: corvex_lv2_turtle BUNDLE-DIR BINARY VERSION\n", stderr);
    return 2;
  }
  if (!corvex::lv2::moduleUsable()) return 1;  // the reason is on standard error
  auto [files, err] = corvex::lv2::BundleTurtle(argv[2], argv[3]);
  if (err) {
    std::fprintf(stderr, "corvex_lv2_turtle: %s\n", err.Message().c_str());
    return 1;
  }
  for (const auto& [name, text] : files) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "corvex_lv2_turtle: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
