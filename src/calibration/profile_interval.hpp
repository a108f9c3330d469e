// The profile intervals of T: the objective bounds that make them, and the
// search of their ends along the profile outward from a solution.
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <vector>

#include "calibration/calibrate.hpp"

namespace zorvek::calibration {

// The objective bounds of the 95 % and 68 % intervals around the best value
// of a model with k free parameters and n observations; NaN when the best
// value is not finite, or without errors when n <= k. Under the relative
// error model the bound is best + n ln(1 + F(1, n - k) / (n - k)), the
// increment of the SS rule on n ln SS (calibration/error_model.hpp).
struct IntervalBounds {
    double bound95 = std::numeric_limits<double>::quiet_NaN();
    double bound68 = std::numeric_limits<double>::quiet_NaN();
};
IntervalBounds intervalBounds(double best, bool chiSquare, int n, int k,
                              ErrorModelKind errorModel = ErrorModelKind::Constant);

// A point of the profile sequence: log T, the objective (+inf where the point
// is not trusted), and the shape coordinate u of the point (ETA, or log PD)
// with how far from it the best shape at that T may lie.
struct ProfileValue {
    double logT;
    double value;
    double shape = 0;
    double spread = 0;  // 0: u is the minimiser; half a grid step for a point of the grid profile
};

// The profile outward from a solution along one side: the solution's point
// first, then that side's points in order of distance from it.
using Walk = std::vector<ProfileValue>;

// An end of an interval in log T (NaN: no interval), open when it is the last
// point of the walk.
struct IntervalEnd {
    double logT = std::numeric_limits<double>::quiet_NaN();
    bool open = false;
};

// The profile at log T = x, the objective minimised over the other
// parameters there, found between the neighbouring points a and b of a walk.
using ProfileAt = std::function<ProfileValue(double x, const ProfileValue& a, const ProfileValue& b)>;

// The 95 % and 68 % ends of one side of a solution. The 95 % end is the
// first crossing of its bound; the 68 % one the first crossing of its bound
// on the profile known up to the 95 % end (the points the first search
// evaluated in their places), so it lies between the solution and the 95 %
// end whatever the shape of the profile between grid points.
std::array<IntervalEnd, 2> sideEnds(const Walk& w, double bound95, double bound68, const ProfileAt& profileAt);

// The walk from position p of the sequence in direction dir (-1 or +1).
Walk walkFrom(const std::vector<ProfileValue>& s, std::size_t p, int dir);

}  // namespace zorvek::calibration
