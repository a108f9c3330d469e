#include "models/ttd_linear_piston.hpp"

#include <stdexcept>

namespace zorvek::exact {

void LinearPistonDistribution::configure(double t, double eta, const Channels& channels) {
    if (!(std::isfinite(t) && t > 0)) throw std::invalid_argument("the mean transit time T must be positive");
    if (!(std::isfinite(eta) && eta >= 1)) throw std::invalid_argument("ETA must be at least 1");
    mean_ = t;
    const double density = eta / (2 * t);
    piece_.lower = t - t / eta;
    piece_.upper = t + t / eta;
    for (int c = 0; c < 2; ++c) {
        const double s = channels.rate[c];
        piece_.k[c] = s;
        piece_.atLower[c] = density * std::exp(-s * piece_.lower);
    }
}

}  // namespace zorvek::exact
