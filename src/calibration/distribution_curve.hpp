// The transit-time distribution of a model point as a curve to draw: the
// density g(tau) on a log-spaced axis of transit time, and for a binary
// mixture each component's share of it (f g1 and (1 - f) g2). Each value is
// the mean density over its bin, (G(b) - G(a)) / (b - a) from the units'
// distribution functions (models/transit_distribution.hpp), so a
// piston-flow component shows as a spike of its mass over one bin.
#pragma once

#include <string>
#include <vector>

#include "calibration/model_point.hpp"

namespace zorvek::calibration {

struct DistributionCurve {
    std::vector<double> age;                      // bin centres (geometric) [time unit]
    std::vector<double> density;                  // g of the whole distribution [1 / time unit]
    std::vector<std::vector<double>> components;  // a mixture's f g1 and (1 - f) g2; empty otherwise
};

// From a hundredth of the smallest mean to 30 times the largest (a table's
// support), `points` bins.
DistributionCurve distributionCurve(const ModelPoint& point, int points = 400);

}  // namespace zorvek::calibration
