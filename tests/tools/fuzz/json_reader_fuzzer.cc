// libFuzzer target: the JSON reader corvex uses for moduleinfo.json. Beyond
// the sanitizers' own checks it insists that an error names a line and a
// column, and that what it reads is within the nesting it allows.
// Build with -DCORVEX_SANITIZE=fuzzer-no-link,address,undefined (clang).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "corvex/json_reader.h"

namespace {

int depth(const corvex::cli::JsonValue& v) {
  int deepest = 0;
  for (const auto& item : v.items) deepest = std::max(deepest, depth(item));
  for (const auto& m : v.members) deepest = std::max(deepest, depth(m.value));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvex::cli::JsonValue v;
  if (corvex::Error err = corvex::cli::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), &v)) {
    if (err.Message().rfind("line ", 0) != 0) {
      std::fprintf(stderr, "json fuzzer: an error without its place: %s\n", err.Message().c_str());
      std::abort();
    }
    return 0;
  }
  if (depth(v) > 66) {
    std::fprintf(stderr, "json fuzzer: nested deeper than allowed\n");
    std::abort();
  }
  return 0;
}
