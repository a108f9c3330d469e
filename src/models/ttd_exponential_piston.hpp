// The exponential-piston model (Maloszewski and Zuber 1982, J. Hydrol. 57,
// 207-231), ETA >= 1 (ETA = 1: the exponential model):
//   g(tau) = (ETA/T) exp(-ETA (tau - t_p) / T) for tau >= t_p = T (ETA - 1) / ETA,
//   G_s(x) = A (1 - exp(-k (x - t_p))),  k = ETA/T + s,  A = exp(-s t_p) (ETA/T) / k.
// Geometric windows past the delay.
#pragma once

#include "models/transit_distribution.hpp"

namespace zorvek::exact {

class ExponentialPistonDistribution final : public PieceDistribution {
public:
    // T > 0, ETA >= 1; std::invalid_argument otherwise.
    void configure(double meanTransitTime, double eta, const Channels& channels);
};

}  // namespace zorvek::exact
