// Piston flow: g = delta(tau - T), G_s(x) = e^(-s T) for x >= T.
#pragma once

#include "models/transit_distribution.hpp"

namespace zorvek::exact {

class PistonFlowDistribution final : public TransitDistribution {
public:
    // T > 0; std::invalid_argument otherwise.
    void configure(double meanTransitTime, const Channels& channels);
    Scheme scheme() const override { return Scheme::Point; }
    double cdf(int c, double x) const override { return x >= t_ ? decayed_[c] : 0.0; }
    double beyond(int c, double x) const override { return x < t_ ? decayed_[c] : 0.0; }
    double mean() const override { return t_; }
    double supportLower() const override { return t_; }
    double supportUpper() const override { return t_; }
    // e^(-s T) of channel c.
    double decayed(int c) const { return decayed_[c]; }

private:
    double t_ = 0;
    double decayed_[2] = {1, 1};
};

}  // namespace zorvek::exact
