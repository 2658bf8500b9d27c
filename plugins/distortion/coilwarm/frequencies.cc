/*
 * Turns normalized parameter values into filter frequencies along one exponential curve, snapping
 * defaults to round values and letting an untouched damping control stand for 12 kHz.
 */
#include "frequencies.h"

#include <cmath>

#include "base/crmath/crmath.h"
#include "edition.h"
#include "precision.h"

namespace coilwarm {

namespace {

bool sameAtSingle(double a, double b) { return static_cast<float>(a) == static_cast<float>(b); }

// log1p(k) of the two curves the engine uses, once (the processor asks for
// them on every parameter change).
const double kLog1p2 = corvex::crmath::log1p(2.0);
const double kLog1p100 = corvex::crmath::log1p(100.0);

double log1pOf(double k) { return k == 100 ? kLog1p100 : k == 2 ? kLog1p2 : corvex::crmath::log1p(k); }

}  // namespace

double unitRange(double v, double k) {
  const double v32 = toSingle(v);
  return toSingle(corvex::crmath::expm1(log1pOf(k) * v32) / k);
}

double dcFrequency(double v, double defaultValue) {
  if (sameAtSingle(v, defaultValue)) return 12.0;
  // v = 0 gives 1 Hz and v = 1 gives 100 Hz.
  return toSingle(1 + 99 * unitRange(v, 100));
}

dampingSetting dampingFrequency(const specification& spec, double d, double defaultValue,
                                bool edited) {
  // In a retained edition d = 0 means 12 kHz while unedited but 10 kHz once edited, as the curve
  // then adds nothing to 10000.
  const bool assigned = !spec.unassignedDamp || edited || d != 0;
  if (!assigned) return {false, 12000.0};
  if (!spec.unassignedDamp && sameAtSingle(d, defaultValue)) return {true, 12000.0};
  return {true, toSingle(10000 + 6000 * unitRange(d, 2))};
}

}  // namespace coilwarm
