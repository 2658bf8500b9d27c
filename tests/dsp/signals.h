// Fixed test signals, made without libm so every build sees the same bits.
#pragma once

#include <cstdint>
#include <vector>

namespace corvex::dsp::testing {

// Deterministic noise in [-1, 1): a 32-bit LCG, top 24 bits as a float.
inline std::vector<float> NoiseFloat(size_t n, uint32_t seed = 12345u) {
  std::vector<float> out(n);
  uint32_t s = seed;
  for (float& v : out) {
    s = (s * 1664525u) + 1013904223u;
    v = static_cast<float>(static_cast<int32_t>(s) >> 8) * (1.0f / 8388608.0f);
  }
  return out;
}

inline std::vector<double> NoiseDouble(size_t n, uint32_t seed = 777u) {
  std::vector<double> out(n);
  uint64_t s = seed;
  for (double& v : out) {
    s = (s * 6364136223846793005ull) + 1442695040888963407ull;
    v = static_cast<double>(static_cast<int64_t>(s) >> 11) * (1.0 / 4503599627370496.0);
  }
  return out;
}

}  // namespace corvex::dsp::testing
