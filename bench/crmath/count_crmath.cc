// Instruction counts per call for callgrind: one function over the bench's
// domain arguments, many times, so the per-call count is the total divided
// by the calls (the setup is a small constant).
//
//   valgrind --tool=callgrind build/bench/crmath/count_crmath tan [libc|exact]
//
// "exact" runs the exact evaluation alone (slow.h) on 1/100 of the calls.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/crmath/crmath.h"
#include "base/crmath/slow.h"
#include "tests/base/crmath/domains.h"

namespace {

using corvex::crmath::testing::Args;
using corvex::crmath::testing::ArgSource;
using corvex::crmath::testing::Function;

const char* const kNames[] = {"exp", "expm1", "log", "log1p", "sin", "cos", "tan", "pow"};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int f = 0;
  while (f < 8 && std::strcmp(argv[1], kNames[f]) != 0) ++f;
  if (f == 8) return 2;
  const bool libc = argc > 2 && std::strcmp(argv[2], "libc") == 0;
  const bool exact = argc > 2 && std::strcmp(argv[2], "exact") == 0;
  ArgSource source(99);
  std::vector<Args> args;
  while (args.size() < 4096) {
    args.push_back(source.next(static_cast<Function>(f)));
    source.next(static_cast<Function>(f));  // the whole-range draw, as in the bench
    Args& a = args.back();
    if (exact && (a.x == 0 || a.x == 1)) a.x = 0.5;  // the exact path's preconditions
    if (exact && a.y == 0) a.y = 2;
  }
  using Unary = double (*)(double);
  const Unary ours[] = {corvex::crmath::exp, corvex::crmath::expm1, corvex::crmath::log, corvex::crmath::log1p,
                        corvex::crmath::sin, corvex::crmath::cos, corvex::crmath::tan};
  const Unary theirs[] = {::exp, ::expm1, ::log, ::log1p, ::sin, ::cos, ::tan};
  const Unary slow[] = {corvex::crmath::slow::exp, corvex::crmath::slow::expm1, corvex::crmath::slow::log,
                        corvex::crmath::slow::log1p, corvex::crmath::slow::sin, corvex::crmath::slow::cos,
                        corvex::crmath::slow::tan};
  volatile double sink = 0;
  const int kRounds = exact ? 1 : 100;
  for (int round = 0; round < kRounds; ++round) {
    double s = 0;
    for (const Args& a : args) {
      if (f == 7) {
        s += libc ? ::pow(a.x, a.y) : exact ? corvex::crmath::slow::pow(a.x, a.y) : corvex::crmath::pow(a.x, a.y);
      } else {
        s += (libc ? theirs : exact ? slow : ours)[f](a.x);
      }
    }
    sink = sink + s;
  }
  std::printf("%s %s: %d calls\n", kNames[f], libc ? "libc" : exact ? "exact" : "ours", 4096 * kRounds);
  return 0;
}
