// The linear-piston model (Maloszewski and Zuber 1982), ETA >= 1 (ETA = 1:
// the linear model): g = ETA / (2T) on [T - T/ETA, T + T/ETA],
//   G_s(x) = (ETA/2T) e^(-s a) (1 - e^(-s (min(x, b) - a))) / s on [a, b].
// Geometric windows inside the support (ratio e^(-s dt)).
#pragma once

#include "models/transit_distribution.hpp"

namespace zorvek::exact {

class LinearPistonDistribution final : public PieceDistribution {
public:
    // T > 0, ETA >= 1; std::invalid_argument otherwise.
    void configure(double meanTransitTime, double eta, const Channels& channels);
};

}  // namespace zorvek::exact
