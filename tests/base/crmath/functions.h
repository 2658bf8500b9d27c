#pragma once

// The unary functions under test: ours (fast and exact paths), the C
// library's and MPFR's, by name and by Function.

#include <cmath>
#include <string>

#include "base/crmath/crmath.h"
#include "base/crmath/slow.h"
#include "tests/base/crmath/domains.h"
#include "tests/base/crmath/mpfr_reference.h"

namespace corvex::crmath::testing {

struct UnaryFunction {
  const char* name;
  Function f;
  double (*ours)(double);
  double (*slow)(double);
  double (*libc)(double);
  MpfrUnary mpfr;
};

inline const UnaryFunction kUnaryFunctions[] = {
    {"exp", Function::kExp, crmath::exp, slow::exp, ::exp, mpfr_exp},
    {"expm1", Function::kExpm1, crmath::expm1, slow::expm1, ::expm1, mpfr_expm1},
    {"log", Function::kLog, crmath::log, slow::log, ::log, mpfr_log},
    {"log1p", Function::kLog1p, crmath::log1p, slow::log1p, ::log1p, mpfr_log1p},
    {"sin", Function::kSin, crmath::sin, slow::sin, ::sin, mpfr_sin},
    {"cos", Function::kCos, crmath::cos, slow::cos, ::cos, mpfr_cos},
    {"tan", Function::kTan, crmath::tan, slow::tan, ::tan, mpfr_tan},
};

inline const UnaryFunction& unaryFunction(Function f) {
  for (const UnaryFunction& u : kUnaryFunctions) {
    if (u.f == f) return u;
  }
  return kUnaryFunctions[0];
}

// nullptr for pow and unknown names.
inline const UnaryFunction* unaryFunctionNamed(const std::string& name) {
  for (const UnaryFunction& u : kUnaryFunctions) {
    if (name == u.name) return &u;
  }
  return nullptr;
}

}  // namespace corvex::crmath::testing
