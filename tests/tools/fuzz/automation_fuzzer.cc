// libFuzzer target: what `corvex render` reads from its user, against the
// Coilwarm editions in this process. The first byte picks the edition and
// the reader: even, the rest is an automation file (ParseAutomation at
// 48 kHz for a 1 s input); odd, a --set value ("TITLE=VALUE":
// SplitAssignment, FindWritableParameter, ParseParameterValue). Beyond the
// sanitizers' own checks it insists that
//   - every accepted point lies at or after sample 0, names a parameter of
//     the edition and carries a normalized value in [0, 1], and no
//     parameter's points go back in time;
//   - an automation error names the file and a line ("fuzz.txt:N: ...").
// Build with -DCORVEX_SANITIZE=fuzzer-no-link,address,undefined (clang).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "corvex/automation.h"
#include "corvex/parameter_value.h"
#include "product.h"  // Coilwarm's
#include "tests/support/coilwarm_sessions.h"

void corvexProductStartup() { coilwarm::Product().MustRegister(); }

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "automation fuzzer: %s: %s\n", what, detail.c_str());
  std::abort();
}

bool known(const corvex::hostlib::Session& s, uint32_t id) {
  for (const auto& p : s.parameters()) {
    if (p.id == id) return true;
  }
  return false;
}

void checkValue(double normalized, const std::string& text) {
  if (!(normalized >= 0.0 && normalized <= 1.0)) fail("a value outside [0, 1]", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& sessions = corvex::testing::coilwarmSessions();
  if (size < 1) return 0;
  const corvex::hostlib::Session& s = *sessions[(data[0] >> 1) % sessions.size()];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  if ((data[0] & 1) == 0) {
    std::vector<corvex::cli::AutomationPoint> points;
    std::vector<std::string> warnings;
    if (corvex::Error err = corvex::cli::ParseAutomation(text, "fuzz.txt", s, 48000.0, 48000, &points, &warnings)) {
      if (err.Message().rfind("fuzz.txt:", 0) != 0) fail("an error without its place", err.Message());
      return 0;
    }
    std::map<uint32_t, int64_t> latest;
    for (const auto& p : points) {
      if (p.sample < 0) fail("a point before the start", text);
      if (!known(s, p.id)) fail("a point for a parameter the edition does not have", text);
      checkValue(p.normalized, text);
      auto [at, first] = latest.emplace(p.id, p.sample);
      if (!first && p.sample < at->second) fail("a parameter's points went back in time", text);
      at->second = p.sample;
    }
    return 0;
  }
  std::string title, value;
  if (corvex::cli::SplitAssignment(text, &title, &value)) return 0;
  const corvex::hostlib::ParameterReport* param = nullptr;
  if (corvex::cli::FindWritableParameter(s.parameters(), title, &param)) return 0;
  if (param == nullptr || !known(s, param->id)) fail("FindParameter gave no parameter of the edition", text);
  double normalized = -1.0;
  if (corvex::cli::ParseParameterValue(s, *param, value, &normalized)) return 0;
  checkValue(normalized, text);
  return 0;
}
