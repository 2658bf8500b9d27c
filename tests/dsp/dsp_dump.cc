// Prints the bit patterns of designs, resampler outputs, section outputs and
// every kernel's output over fixed signals, one item per line.
// scripts/dsp-compare.sh runs this in several build folders (compilers, build
// types, -march levels) and requires identical output.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dsp/arch/kernels.h"
#include "dsp/arch/registry.h"
#include "dsp/filter/biquad/kernels.h"
#include "dsp/filter/biquad/section.h"
#include "dsp/filter/hilbert/design.h"
#include "dsp/resample/downsampler.h"
#include "dsp/resample/upsampler.h"
#include "tests/dsp/signals.h"

namespace {

using namespace corvex::dsp;

// Fixed-width hex of the bits keeps differences that decimal output could round away, and shows
// the sign of zero: 1.0 prints 3ff0000000000000 and -0.0 prints 8000000000000000.
void put(const char* label, size_t i, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::printf("%s[%zu] %016" PRIx64 "\n", label, i, bits);
}

// Overload for float, so a float keeps its own 8-digit pattern instead of being widened to double:
// 1.0f prints 3f800000.
void put(const char* label, size_t i, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::printf("%s[%zu] %08" PRIx32 "\n", label, i, bits);
}

struct design {
  int n;
  double transition;
};

const design kDesigns[] = {{6, 0.49}, {6, 0.24}, {1, 0.25}, {2, 0.1},  {4, 0.05},
                           {8, 0.3},  {12, 0.01}, {3, 0.45}, {16, 0.2}};

void dumpDesigns() {
  for (const design& d : kDesigns) {
    auto [coefficients, err] = hilbert::DesignCoefficients(d.n, d.transition);
    char label[64];
    // 17 significant digits identify a double uniquely, so 0.49 appears as 0.48999999999999999.
    std::snprintf(label, sizeof label, "design n=%d t=%.17g", d.n, d.transition);
    // A rejected design still prints a line, so error texts are part of the compared output.
    if (err) {
      std::printf("%s error %s\n", label, err.Message().c_str());
      continue;
    }
    for (size_t i = 0; i < coefficients.size(); ++i) put(label, i, coefficients[i]);
  }
}

void dumpResamplers() {
  const std::vector<float> noise = testing::NoiseFloat(256);
  for (const design& d : {design{6, 0.49}, design{6, 0.24}, design{1, 0.25}, design{3, 0.1}}) {
    auto [up, upErr] = resample::NewAllpassUpsampler2x32(d.n, d.transition);
    auto [down, downErr] = resample::NewAllpassDownsampler2x32(d.n, d.transition);
    if (upErr || downErr) {
      std::printf("resampler n=%d error\n", d.n);
      continue;
    }
    char label[80];
    std::snprintf(label, sizeof label, "up impulse n=%d t=%.17g", d.n, d.transition);
    // Each input gives two outputs, numbered 2i and 2i + 1, so 64 inputs fill indices 0 to 127.
    for (size_t i = 0; i < 64; ++i) {
      auto [a, b] = up->ProcessSample(i == 0 ? 1.0f : 0.0f);
      put(label, 2 * i, a);
      put(label, 2 * i + 1, b);
    }
    std::snprintf(label, sizeof label, "down impulse n=%d t=%.17g", d.n, d.transition);
    for (size_t i = 0; i < 64; ++i) put(label, i, down->ProcessSample(i == 0 ? 1.0f : 0.0f, 0.0f));
    // Both have just run the impulse, and what is left of it in their state would otherwise leak
    // into the noise run.
    up->Reset();
    down->Reset();
    std::snprintf(label, sizeof label, "up/down noise n=%d t=%.17g", d.n, d.transition);
    for (size_t i = 0; i < noise.size(); ++i) {
      auto [a, b] = up->ProcessSample(noise[i]);
      put(label, 2 * i, a);
      put(label, 2 * i + 1, b);
      // The pair goes straight back down under the same label, so input 1 prints [2], [3] and then
      // [1]; position tells the lines apart.
      put(label, i, down->ProcessSample(a, b));
    }
  }
}

const biquad::Coefficients kSections[] = {
    {0.25, 1.0, 0.0, 0.25, 0.0},                                  // first-order allpass
    {0.0675, 0.135, 0.0675, -1.1429805025399011, 0.41280159809618877},  // low-pass
    {0.98, -1.96, 0.98, -1.9596, 0.9604},                          // DC blocker-like
    {1.0, -1.8, 0.81, 1.7, 0.72250001},                           // near the unit circle
};

void dumpSections() {
  // 203 is 8 * 25 + 3, so a kernel stepping by 2, 4 or 8 samples has a remainder to handle.
  const std::vector<double> noise = testing::NoiseDouble(203);
  int index = 0;
  for (const biquad::Coefficients& c : kSections) {
    char label[64];
    std::snprintf(label, sizeof label, "section %d", index);
    biquad::Section s(c);
    for (size_t i = 0; i < noise.size(); ++i) put(label, i, s.ProcessSample(noise[i]));
    // The final state follows the samples, at indices 203 and 204.
    put(label, noise.size(), s.d0);
    put(label, noise.size() + 1, s.d1);

    const arch::Coefficients k{c.B0, c.B1, c.B2, c.A1, c.A2};
    for (const arch::OpEntry& e : arch::Global.Entries()) {
      // Running a kernel above the CPU's level could stop on an illegal instruction, so which
      // kernel lines appear depends on the machine.
      if (e.SIMDLevel > arch::MaxSIMDLevel(arch::DetectCpuFeatures())) continue;
      std::snprintf(label, sizeof label, "kernel %s %d", e.Name.c_str(), index);
      // ProcessBlock overwrites its buffer, so each kernel gets a fresh copy of the noise.
      std::vector<double> buf = noise;
      arch::BlockState st = e.ProcessBlock(k, 0.0, 0.0, buf);
      for (size_t i = 0; i < buf.size(); ++i) put(label, i, buf[i]);
      put(label, buf.size(), st.d0);
      put(label, buf.size() + 1, st.d1);
    }
    ++index;
  }
}

}  // namespace

int main() {
  // Must precede dumpSections, which finds its kernels by walking arch::Global.
  biquad::RegisterBuiltinKernels();
  dumpDesigns();
  dumpResamplers();
  dumpSections();
  return 0;
}
