#include "models/ttd_exponential_piston.hpp"

#include <stdexcept>

namespace zorvek::exact {

void ExponentialPistonDistribution::configure(double t, double eta, const Channels& channels) {
    if (!(std::isfinite(t) && t > 0)) throw std::invalid_argument("the mean transit time T must be positive");
    if (!(std::isfinite(eta) && eta >= 1)) throw std::invalid_argument("ETA must be at least 1");
    mean_ = t;
    const double density = eta / t;
    piece_.lower = eta == 1 ? 0.0 : t * (eta - 1) / eta;
    piece_.upper = std::numeric_limits<double>::infinity();
    for (int c = 0; c < 2; ++c) {
        const double s = channels.rate[c];
        piece_.k[c] = density + s;
        piece_.atLower[c] = std::exp(-s * piece_.lower) * density;
    }
}

}  // namespace zorvek::exact
