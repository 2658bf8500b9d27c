// Runs one edition's engine over N blocks of 512 frames for callgrind's
// instruction counts (bench/coilwarm/instructions.sh runs it twice and
// divides the difference by the extra frames, so set-up cancels out).
//
//   count_frames EDITION PATH INPUT BLOCKS
//     PATH   scalar | twolane | scheduled
//     INPUT  signal | silence | quiet | quiet-unsettled (see bench_coilwarm)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/coilwarm/signals.h"
#include "transformer.h"

int main(int argc, char** argv) {
  using namespace coilwarm;
  if (argc != 5) {
    std::fprintf(stderr, "usage: count_frames EDITION scalar|twolane|scheduled INPUT BLOCKS\n");
    return 2;
  }
  const int edition = std::atoi(argv[1]);
  const std::string path = argv[2], input = argv[3];
  const long blocks = std::atol(argv[4]);
  if (edition < 0 || edition > 4 || blocks < 0) return 2;
  constexpr size_t kBlock = 512;
  auto [engine, err] = newTransformer(48000.0, editions[edition]);
  if (err) return 1;
  engine->configure(true, 12.0, 12000.0);
  const auto noise = testing::noise(kBlock * 64);
  const auto zeros = testing::silence(kBlock);
  std::vector<float> l(kBlock), r(kBlock);
  const bool quiet = input == "quiet" || input == "quiet-unsettled";
  if (quiet) {  // a signal, then 12 s of silence
    for (size_t b = 0; b < noise.size(); b += kBlock) {
      engine->processScalar(noise.left.data() + b, noise.right.data() + b, l.data(), r.data(), kBlock);
    }
    for (size_t b = 0; b < 12 * 48000; b += kBlock) {
      engine->processScalar(zeros.left.data(), zeros.right.data(), l.data(), r.data(), kBlock);
    }
    if (input == "quiet") engine->settleQuietState();
  }
  for (long b = 0; b < blocks; ++b) {
    const float* inL = input == "signal" ? noise.left.data() + (b % 64) * kBlock : zeros.left.data();
    const float* inR = input == "signal" ? noise.right.data() + (b % 64) * kBlock : zeros.right.data();
    if (path == "scalar") {
      engine->processScalar(inL, inR, l.data(), r.data(), kBlock);
    } else if (path == "twolane") {
      engine->processTwoLane(inL, inR, l.data(), r.data(), kBlock);
    } else {
      engine->processScheduled(inL, inR, l.data(), r.data(), kBlock);
    }
    if (input != "quiet-unsettled") engine->settleQuietState();
  }
  std::printf("%08x\n", static_cast<unsigned>(l[0] * 1e6f));  // keeps the work observable
  return 0;
}
