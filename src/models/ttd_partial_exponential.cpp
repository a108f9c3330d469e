#include "models/ttd_partial_exponential.hpp"

#include <stdexcept>

namespace zorvek::exact {

void PartialExponentialDistribution::configure(double t, double upper, double lower, const Channels& channels) {
    if (!(std::isfinite(t) && t > 0)) throw std::invalid_argument("the mean transit time T must be positive");
    if (!(std::isfinite(upper) && upper >= 0))
        throw std::invalid_argument("the upper unsampled-thickness ratio must be finite and not negative");
    if (!(std::isfinite(lower) && lower >= 0))
        throw std::invalid_argument("the lower unsampled-thickness ratio must be finite and not negative");
    // ln((n_u + 1 + n_l)/(1 + n_l)) and n_l ln((n_u + 1 + n_l)/n_l) (0 at n_l = 0).
    const double l1 = std::log1p(upper / (1 + lower));
    const double l2 = lower > 0 ? std::log1p((upper + 1) / lower) : std::numeric_limits<double>::infinity();
    const double below = lower > 0 ? lower * l2 : 0.0;
    const double ratio = 1 + (1 + lower) * l1 - below;  // T / Ta
    mean_ = t;
    aquiferMean_ = t / ratio;
    const double ta = aquiferMean_;
    piece_.lower = ta * l1;
    piece_.upper = lower > 0 ? ta * l2 : std::numeric_limits<double>::infinity();
    for (int c = 0; c < 2; ++c) {
        const double s = channels.rate[c];
        piece_.k[c] = 1 / ta + s;
        piece_.atLower[c] = (1 + lower) / ta * std::exp(-s * piece_.lower);
    }
}

}  // namespace zorvek::exact
