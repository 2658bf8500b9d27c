// The one rounding the model uses: to single precision and back.
#pragma once

namespace coilwarm {

inline double toSingle(double x) { return static_cast<double>(static_cast<float>(x)); }

}  // namespace coilwarm
