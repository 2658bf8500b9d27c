// Coefficients of a half-band polyphase IIR filter built from two parallel
// chains of first-order allpass sections (the classic elliptic half-band
// design: transition -> modulus and nome -> one theta-series ratio per
// coefficient).
//
//     auto [coefficients, err] = hilbert::DesignCoefficients(6, 0.49);
//
// `transition` is the width of the transition band as a fraction of the
// sample rate, in (0, 0.5). The result holds `n` doubles, index 0 first; for
// the designs this system uses they lie in (0, 1) and rise with the index.
// Even indices belong to one allpass chain, odd indices to the other.
//
// Every operation runs in double precision, one at a time, in a fixed order,
// so the same libm gives the same bits in every build. Pure; any thread.
#pragma once

#include <utility>
#include <vector>

#include "base/error.h"

namespace corvex::dsp::hilbert {

// The design for `n` coefficients; on error the vector is empty.
std::pair<std::vector<double>, Error> DesignCoefficients(int n, double transition);

}  // namespace corvex::dsp::hilbert
