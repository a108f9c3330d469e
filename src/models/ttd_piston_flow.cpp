#include "models/ttd_piston_flow.hpp"

#include <stdexcept>

namespace zorvek::exact {

void PistonFlowDistribution::configure(double t, const Channels& channels) {
    if (!(std::isfinite(t) && t > 0)) throw std::invalid_argument("the mean transit time T must be positive");
    t_ = t;
    for (int c = 0; c < 2; ++c) decayed_[c] = std::exp(-channels.rate[c] * t);
}

}  // namespace zorvek::exact
