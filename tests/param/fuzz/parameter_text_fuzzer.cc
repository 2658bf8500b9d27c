// libFuzzer target: host text for a parameter value, through the
// controller's getParamValueByString into the parameter's parser, for every
// parameter of every Coilwarm edition. The first byte picks the edition and
// parameter; the rest fills the host's 128-unit field as UTF-16 units
// (little-endian pairs), the field's remaining units either zero or, when
// the second byte is odd, non-zero (an unterminated field: nothing may read
// past its 128 units; it is a heap block of exactly that size). Beyond the
// sanitizers' own checks it insists that
//   - an accepted text gives a normalized value in [0, 1];
//   - the display text of that value (getParamStringByValue) is terminated
//     inside its field and is itself accepted.
// Build with -DCORVEX_SANITIZE=fuzzer-no-link,address,undefined (clang).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "product.h"  // Coilwarm's
#include "tests/support/coilwarm_sessions.h"

void corvexProductStartup() { coilwarm::Product().MustRegister(); }

namespace {

[[noreturn]] void fail(const char* what, uint32_t id) {
  std::fprintf(stderr, "parameter text fuzzer: %s (parameter %u)\n", what, id);
  std::abort();
}

constexpr size_t kField = 128;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& sessions = corvex::testing::coilwarmSessions();
  if (size < 2) return 0;
  const corvex::hostlib::Session& s = *sessions[data[0] % sessions.size()];
  const auto& params = s.parameters();
  if (params.empty()) std::abort();
  const uint32_t id = params[(data[0] / sessions.size()) % params.size()].id;
  const bool unterminated = (data[1] & 1) != 0;
  data += 2;
  size -= 2;

  auto field = std::make_unique<char16_t[]>(kField);
  for (size_t i = 0; i < kField; ++i) {
    field[i] = 2 * i + 1 < size ? static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8))
                                : (unterminated ? u'9' : u'\0');
  }
  ::vst3::IEditController* c = s.controller();
  double value = -1.0;
  if (c->vtbl->getParamValueByString(c, id, field.get(), &value) != ::vst3::kResultOk) return 0;
  if (!(value >= 0.0 && value <= 1.0)) fail("an accepted text gave a value outside [0, 1]", id);

  auto display = std::make_unique<char16_t[]>(kField);
  for (size_t i = 0; i < kField; ++i) display[i] = u'x';
  if (c->vtbl->getParamStringByValue(c, id, value, display.get()) != ::vst3::kResultOk) {
    fail("no display text for an accepted value", id);
  }
  size_t end = 0;
  while (end < kField && display[end] != 0) ++end;
  if (end == kField) fail("an unterminated display text", id);
  double again = -1.0;
  if (c->vtbl->getParamValueByString(c, id, display.get(), &again) != ::vst3::kResultOk) {
    fail("the display text of a value was refused", id);
  }
  if (!(again >= 0.0 && again <= 1.0)) fail("a display text gave a value outside [0, 1]", id);
  return 0;
}
