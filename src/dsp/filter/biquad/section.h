// Second-order filter section in transposed direct form II:
//
//     y[n] = B0 x[n] + B1 x[n-1] + B2 x[n-2] - A1 y[n-1] - A2 y[n-2]
//
// with the leading feedback coefficient normalised to 1. Everything is double
// precision; each product is rounded on its own (no fused multiply-add) in
// the order written in ProcessSample, which the block kernels of
// dsp/arch reproduce bit for bit.
//
// A Section belongs to one user and is driven from one thread. Nothing here
// allocates.
#pragma once

#include <cstddef>
#include <span>

namespace corvex::dsp::biquad {

struct Coefficients {
  double B0 = 0.0;
  double B1 = 0.0;
  double B2 = 0.0;
  double A1 = 0.0;  // enters with a minus sign
  double A2 = 0.0;  // enters with a minus sign
};

struct Section {
  Coefficients coefficients;
  double d0 = 0.0;
  double d1 = 0.0;

  Section() = default;
  explicit Section(const Coefficients& c) : coefficients(c) {}

  // Filters one sample. d0 is updated before d1 and uses the old d1.
  double ProcessSample(double x) {
    const Coefficients& c = coefficients;
    double y = (c.B0 * x) + d0;
    d0 = ((c.B1 * x) - (c.A1 * y)) + d1;
    d1 = (c.B2 * x) - (c.A2 * y);
    return y;
  }

  // Filters `samples` in place, sample by sample.
  void ProcessBlock(std::span<double> samples) {
    for (double& s : samples) s = ProcessSample(s);
  }

  // Clears the state; the coefficients stay. Changing coefficients (assigning
  // `coefficients`) leaves the state alone.
  void Reset() {
    d0 = 0.0;
    d1 = 0.0;
  }
};

}  // namespace corvex::dsp::biquad
