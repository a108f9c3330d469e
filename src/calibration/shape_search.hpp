// The profile at one T: Brent's search over the shape parameter alone.
#pragma once

#include <algorithm>
#include <cmath>

#include "calibration/calibrate.hpp"

namespace zorvek::calibration {

// The profile at one T: the objective minimised over the shape alone, in
// the coordinate u (ETA, or log PD). From a predicted u0 and a step h, a
// bracket of the minimum by steps doubling downhill (Press et al. 2007,
// Numerical Recipes, 3rd ed., sec. 10.1), then Brent's parabolic
// interpolation with golden sections inside it (Brent 1973, Algorithms for
// Minimization without Derivatives, ch. 5; Boost.Math brent_find_minima).
// A one-dimensional minimum needs a handful of evaluations where a simplex
// needs dozens.
struct ShapeSearch {
    const Objective& objective;
    FitModel model;
    Range shape;
    bool shapeFree;
    bool logShape;
    // Brent's relative precision in u: 2^(1 - bits), about 1e-6. The profile
    // is flat in the shape at its best, so 1e-6 in u is 1e-12 in the objective.
    static constexpr int bits = 21;

    double low() const { return logShape ? std::log(shape.low) : shape.low; }
    double high() const { return logShape ? std::log(shape.high) : shape.high; }
    double coordinate(double s) const { return logShape ? std::log(s) : s; }
    double shapeAt(double u) const { return std::clamp(logShape ? std::exp(u) : u, shape.low, shape.high); }
    // The smallest step worth taking from u: a few times Brent's precision.
    double leastStep(double u) const { return 8 * std::ldexp(1.0, 1 - bits) * (std::fabs(u) + 1); }

    // The minimum over u at T = tv; u is the prediction on entry and the
    // minimiser found on return.
    double minimum(double tv, double& u, double h, Workspace& space, long long& evaluations) const;
};

}  // namespace zorvek::calibration
