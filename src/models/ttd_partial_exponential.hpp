// The partial exponential model (Jurgens, Bohlke and Eberts 2012, TracerLPM,
// USGS Techniques and Methods 4-F3; Jurgens et al. 2016, J. Hydrol. 543,
// 109-126): an unconfined aquifer of the exponential model (uniform
// recharge, constant thickness H, age increasing with depth z as
// tau(z) = Ta ln(H / (H - z)), Ta the mean age of the whole aquifer), sampled
// by a well screened over part of it. With the unsampled thicknesses above
// and below the screen as ratios to the screen length (TracerLPM's PEM
// ratios), n_u = above / screen and n_l = below / screen, H = (n_u + 1 + n_l) s
// and the screen takes the transit times [tau_1, tau_2],
//   tau_1 = Ta ln((n_u + 1 + n_l) / (1 + n_l)),  tau_2 = Ta ln((n_u + 1 + n_l) / n_l)
// (tau_2 = infinity for n_l = 0), each depth of the screen with the same
// flow, so
//   g(tau) = (H / s) (1/Ta) e^(-tau/Ta) = ((1 + n_l)/Ta) e^(-(tau - tau_1)/Ta) on [tau_1, tau_2],
// which integrates to ((H - above) - below) / s = 1. Its mean is
//   T = Ta (1 + (1 + n_l) ln((n_u + 1 + n_l)/(1 + n_l)) - n_l ln((n_u + 1 + n_l)/n_l)),
// so Ta follows from the sample's mean T. G_s in closed form:
//   G_s(x) = ((1 + n_l)/Ta) e^(-s tau_1) (1 - e^(-k (min(x, tau_2) - tau_1))) / k,  k = 1/Ta + s.
// n_l = 0 is the exponential-piston model with ETA = 1 + ln(1 + n_u) (its
// delay tau_1 = T (ETA - 1)/ETA); n_u = n_l = 0 the exponential model.
// Geometric windows inside [tau_1, tau_2].
#pragma once

#include "models/transit_distribution.hpp"

namespace zorvek::exact {

class PartialExponentialDistribution final : public PieceDistribution {
public:
    // T > 0, both ratios finite and not negative; std::invalid_argument otherwise.
    void configure(double meanTransitTime, double upperRatio, double lowerRatio, const Channels& channels);
    // The mean age of the whole aquifer, Ta.
    double aquiferMean() const { return aquiferMean_; }

private:
    double aquiferMean_ = 0;
};

}  // namespace zorvek::exact
