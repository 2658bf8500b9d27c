#pragma once

// Constants of the correctly rounded functions, generated with MPFR by
// tools/crmath-tables/gen_tables.cc into tables.cc.

#include <cstdint>

namespace corvex::crmath::tables {

// Words of the fraction of 2/pi: enough bits to reduce any finite double at
// the slow path's highest precision.
constexpr int kTwoOverPiWords = 72;
// Words of the fractions of ln 2 and pi/4 (the slow path's highest precision
// plus guard words).
constexpr int kConstantWords = 38;
constexpr int kSinCosEntries = 52;

struct Pair {
  double hi, lo;
};
struct LogEntry {
  double c;       // about 1/m, a multiple of 2^-10
  double hi, lo;  // -log(c), minus ln 2 for entries 53 and up
};
struct SinCosEntry {
  double sinHi, sinLo, cosHi, cosLo;  // sin(j/64), cos(j/64)
};

extern const uint32_t kTwoOverPi[kTwoOverPiWords];
extern const uint32_t kLn2[kConstantWords];
extern const uint32_t kPiOver4[kConstantWords];
// Cody-Waite splits: the leading parts have few bits, so their products by
// the reduction's integer are exact.
extern const double kPiOver2Parts[4];     // 33, 33, 33, 53 bits; k < 2^20
extern const double kLn2Over128Parts[3];  // 35, 35, 53 bits; k < 2^18
extern const double kLn2Parts[2];         // 42, 53 bits; e < 2^11
extern const Pair kExp2[128];
extern const LogEntry kLog[128];
extern const SinCosEntry kSinCos[kSinCosEntries];
extern const Pair kTan[kSinCosEntries];  // tan(j/64)

}  // namespace corvex::crmath::tables
